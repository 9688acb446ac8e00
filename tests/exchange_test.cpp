// The built program on a book named by -f, --file or RUBRICA_FILE, in every mode, and the
// query that mail clients run.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "app/exchange.h"
#include "faulty_file_system.h"
#include "fixtures.h"
#include "program.h"
#include "store/book_file.h"

namespace {

// Replies to menu choice 1, one per line: surname, name, a blank address, telephone 06, then a
// blank mobile and a blank e-mail. The program stores them upper-cased, as the line Riga("ROSSI",
// "MARIO", "", "06").
const char kInserisci[] = "1\nrossi\nmario\n\n06\n\n\n";

// Each way of naming the book goes through the same chain of runs in its own directory: insert and
// save, leave a change unsaved, import, export, query. The steps depend on each other, since each
// one expects the book exactly as the previous ones left it. In the last way the option and the
// variable disagree, and altra.txt must never appear.
TEST(BookNameTest, EveryModeWorksOnTheBookNamedByFileOrEnvironment) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    const char* ambiente;
  } ways[] = {
      {"-f", {"-f", "agenda/casa.txt"}, nullptr},
      {"--file=", {"--file=agenda/casa.txt"}, nullptr},
      {"--file", {"--file", "agenda/casa.txt"}, nullptr},
      {"RUBRICA_FILE", {}, "agenda/casa.txt"},
      {"-f over RUBRICA_FILE", {"-f", "agenda/casa.txt"}, "altra.txt"},
  };
  const std::string rossi = Riga("ROSSI", "MARIO", "", "06") + "\n";
  for (const auto& w : ways) {
    SCOPED_TRACE(w.what);
    TempDir dir;
    ASSERT_EQ(mkdir("agenda", 0755), 0);
    // A bystander under the name the default book's save uses for its temporary file. With the
    // book in agenda, its contents must survive every run below.
    Scrivi("rubrica1.txt", "someone's\n");
    // Puts the arguments that name the book before those of the mode, so with({}) starts the menu
    // on that book. For RUBRICA_FILE the first part is empty and only the environment names it.
    const auto with = [&](std::vector<std::string> mode) {
      std::vector<std::string> args = w.args;
      args.insert(args.end(), mode.begin(), mode.end());
      return args;
    };

    // Choice 5 runs while the book does not exist yet, so the failed load must show the full name
    // given. The insertion and choice 7 then create the file, and the failed load does not spoil
    // the exit status.
    ProcessResult run = RunWithVariable(std::string("5\n") + kInserisci + "7\n", with({}),
                                        "RUBRICA_FILE", w.ambiente);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Impossibile aprire IN READ il file DI TESTO agenda/casa.txt\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("-- INIZIO SALVATAGGIO RUBRICA  SU FILE DI TESTO agenda/casa.txt --"),
              std::string::npos);
    EXPECT_EQ(Leggi("agenda/casa.txt"), rossi);
    // The mask can only be read by setting another one, so it is set to 0 and put back at once.
    // The program inherits it: with a mask of 022 the new book must have 0666 & ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat("agenda/casa.txt", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask) << "a new book gets the bits any new file gets";
    // The listing includes dot files, so this also shows that the lock was not made here. It lies
    // beside the book, as checked two steps below.
    EXPECT_EQ(ElencoCartella(), "agenda rubrica1.txt") << "nothing of the book's in the folder";
    EXPECT_EQ(Leggi("rubrica1.txt"), "someone's\n");
    EXPECT_TRUE(Esiste("agenda/.casa.txt.lock"));

    // Choice 3 takes away the only record and the input ends without a 7. The session's state goes
    // to a copy beside the book, empty because no record is left, and the exit status is 1. The
    // book itself keeps ROSSI, which the import below relies on.
    run = RunWithVariable("3\nrossi\nmario\n", with({}), "RUBRICA_FILE",
                          w.ambiente);  // a change the input leaves unsaved
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "rubrica: le modifiche non salvate di questa sessione sono nel file "
              "agenda/casa.txt.save\n");
    EXPECT_EQ(Leggi("agenda/casa.txt.save"), "");

    // The header names three of the six columns, and the others stay blank in the record. Names
    // are upper-cased on import while the e-mail keeps its case.
    Scrivi("nuovi.csv", "cognome,nome,email\nVerdi,Luca,l@v.it\n");
    run = RunWithVariable("", with({"--import", "nuovi.csv"}), "RUBRICA_FILE", w.ambiente);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "1 contatto aggiunto a agenda/casa.txt, 0 lasciati fuori.\n");
    EXPECT_EQ(Leggi("agenda/casa.txt"), rossi + Riga("VERDI", "LUCA", "", "", "", "l@v.it") + "\n");

    run = RunWithVariable("", with({"--export", "csv"}), "RUBRICA_FILE", w.ambiente);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "cognome,nome,indirizzo,telefono,cellulare,email\r\nROSSI,MARIO,,06,,\r\n"
              "VERDI,LUCA,,,,l@v.it\r\n");

    run = RunWithVariable("", with({"--query", "verdi"}), "RUBRICA_FILE", w.ambiente);
    EXPECT_EQ(run.status, 0);
    // The first line of a query's answer is free text, so the comparison starts after it. VERDI
    // has no telephone, hence the tab with nothing behind it.
    EXPECT_EQ(run.out.substr(run.out.find('\n') + 1), "l@v.it\tLUCA VERDI\t\n");

    EXPECT_EQ(Leggi("rubrica1.txt"), "someone's\n");
    EXPECT_FALSE(Esiste("rubrica.txt"));
    EXPECT_FALSE(Esiste("altra.txt"));
  }
}

// A bad name must be refused before any mode starts, with exit status 2 and nothing on standard
// output. The names come from the option and from the variable, and both are judged alike.
TEST(BookNameTest, ANameThatNamesNoFileIsAUsageErrorAndCreatesNothing) {
  const struct {
    std::vector<std::string> args;
    const char* ambiente;
    std::string err;
  } cases[] = {
      {{"-f", ""}, nullptr, "rubrica: il nome della rubrica e' vuoto"},
      {{"--file="}, nullptr, "rubrica: il nome della rubrica e' vuoto"},
      {{"-f", "dd/"}, nullptr, "rubrica: dd/ finisce con / e non e' il nome di un file"},
      {{"-f", "agenda"}, nullptr, "rubrica: agenda e' una cartella, non una rubrica"},
      {{"-f", "link", "--import", "x.csv"},
       nullptr,
       "rubrica: link e' una cartella, non una rubrica"},
      {{"--export", "csv"}, "agenda", "rubrica: agenda e' una cartella, non una rubrica"},
      {{}, "rubrica.txt", "rubrica: rubrica.txt e' una cartella, non una rubrica"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    TempDir dir;
    ASSERT_EQ(mkdir("agenda", 0755), 0);
    // Links to a folder count as folders too, so the check has to follow them. The second link
    // puts a folder at the default book's own name, used by the last case.
    ASSERT_EQ(symlink("agenda", "link"), 0);
    ASSERT_EQ(symlink("agenda", "rubrica.txt"), 0);
    Scrivi("x.csv", "cognome\nRossi\n");
    // A 7 waits in the input, so a menu that started by mistake would get a save request and could
    // leave files behind for the listings below to find.
    const ProcessResult run = RunWithVariable("7\n", c.args, "RUBRICA_FILE", c.ambiente);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.err + "\nProvare 'rubrica --help'.\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ElencoCartella(), "agenda link rubrica.txt x.csv") << "nothing is created";
    // ElencoCartella sees only the current directory, so agenda is checked on its own. The -A
    // makes ls list dot files as well, and a stray lock would show.
    EXPECT_EQ(Shell("test -z \"$(ls -A agenda)\""), 0) << "nothing is created in the folder";
  }
}

// The menu still runs, read-only, and ends with 0 because nothing was lost. Export, query and
// import cannot do their work, so they end with 1 and explain themselves on standard error.
TEST(BookNameTest, AMissingFolderIsNamedAsMissingInEveryMode) {
  TempDir dir;
  Scrivi("x.csv", "cognome\nRossi\n");
  // The same two lines are expected from the menu, the export and the query: on standard output
  // for the menu, on standard error for the other two. The import has a message of its own.
  const std::string load =
      "Impossibile aprire IN READ il file DI TESTO manca/agenda.txt\n"
      "\t(la cartella che dovrebbe contenerlo non esiste)\n";
  const ProcessResult menu = RunProgram("5\n7\n", {"-f", "manca/agenda.txt"});
  EXPECT_EQ(menu.status, 0);
  EXPECT_NE(menu.out.find("ATTENZIONE: la cartella di manca/agenda.txt non esiste: questa "
                          "sessione e' in sola lettura.\n\n" +
                          load),
            std::string::npos)
      << menu.out;
  const ProcessResult exported = RunProgram("", {"-f", "manca/agenda.txt", "--export", "csv"});
  EXPECT_EQ(exported.status, 1);
  EXPECT_EQ(exported.err, load);
  const ProcessResult query = RunProgram("", {"-f", "manca/agenda.txt", "--query", "x"});
  EXPECT_EQ(query.status, 1);
  EXPECT_EQ(query.err, load);
  const ProcessResult imported = RunProgram("", {"-f", "manca/agenda.txt", "--import", "x.csv"});
  EXPECT_EQ(imported.status, 1);
  EXPECT_EQ(imported.err,
            "rubrica: la cartella di manca/agenda.txt non esiste: nulla e' stato importato\n");
  // Neither the missing folder nor a book or lock was created by the four runs.
  EXPECT_EQ(ElencoCartella(), "x.csv");
}

// An empty variable counts as not set, unlike an empty -f, which is a usage error. COGNOME1000 is
// the surname in the one-record book written here, so finding it shows that rubrica.txt was read.
TEST(BookNameTest, AnEmptyRubricaFileMeansTheDefaultBook) {
  TempDir dir;
  Scrivi("rubrica.txt", LibroOrdinato(1));
  const ProcessResult run = RunWithVariable("", {"--export", "csv"}, "RUBRICA_FILE", "");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("COGNOME1000"), std::string::npos);
}

TEST(QueryTest, LinesForMailClientsSplitOnTabs) {
  TempDir dir;
  // The records reach the query by different roads: "verd" is in ROSSI's address and in the
  // surname VERDI, whose e-mail has leading blanks that must not be printed. CAFF ends in a single
  // Latin-1 byte. ULTIMO comes after 5 + 100 other lines, so a reader that stopped at 100 would
  // miss it.
  Scrivi("rubrica.txt", Riga("ROSSI", "MARIO", "VIA VERDI 1", "06 1", "333 1", "m@rossi.it") +
                            "\n" + Riga("VERDI", "", "", "", "", "  v@x.it") + "\n" +
                            Riga("VERDURA", "ANNA", "", "06 2") + "\n" +  // no e-mail: never shown
                            Riga("BIANCHI", "CARLO", "", "", "", "carlo@bianchi.it") + "\n" +
                            Riga("CAFF\xC8", "ZOE", "", "", "", "z@x.it") + "\n" +
                            LibroOrdinato(100) + Riga("ULTIMO", "U", "", "", "", "u@x.it") + "\n");
  const ProcessResult run = RunProgram("", {"--query", "  verd  "});
  EXPECT_EQ(run.status, 0);
  std::vector<std::vector<std::string>> lines;
  // Without any line end, find gives npos and adding 1 wraps to 0. The first line is then taken as
  // empty and the comparison below fails.
  std::size_t start = run.out.find('\n') + 1;  // the first line is free text
  EXPECT_EQ(run.out.substr(0, start), "rubrica: ricerca di \"  verd  \" in rubrica.txt\n");
  while (start < run.out.size()) {
    const std::size_t end = run.out.find('\n', start);
    const std::string line = run.out.substr(start, end - start);
    std::vector<std::string> fields;
    for (std::size_t p = 0;;) {
      const std::size_t tab = line.find('\t', p);
      fields.push_back(line.substr(p, tab == std::string::npos ? std::string::npos : tab - p));
      if (tab == std::string::npos) {
        break;
      }
      p = tab + 1;
    }
    lines.push_back(fields);
    start = end + 1;
  }
  EXPECT_EQ(lines, (std::vector<std::vector<std::string>>{
                       {"m@rossi.it", "MARIO ROSSI", "06 1, 333 1"},
                       {"v@x.it", "VERDI", ""},
                   }));

  // The byte C8 of the book is printed as the two UTF-8 bytes C3 88. The query itself is plain
  // ASCII, so only the output conversion is tried here.
  const ProcessResult utf8 = RunProgram("", {"--query", "caff"});
  EXPECT_EQ(utf8.status, 0);
  EXPECT_NE(utf8.out.find("z@x.it\tZOE CAFF\xC3\x88\t\n"), std::string::npos) << utf8.out;

  const ProcessResult past = RunProgram("", {"--query", "ultimo"});
  EXPECT_EQ(past.status, 0) << "every line is read, past the 100th too";
  EXPECT_EQ(past.out, "rubrica: ricerca di \"ultimo\" in rubrica.txt\nu@x.it\tU ULTIMO\t\n");

  // The free text line is printed even when nothing matches, and only the status of 1 tells the
  // caller so.
  const ProcessResult none = RunProgram("", {"--query", "cognome1099"});
  EXPECT_EQ(none.status, 1) << "a contact without e-mail is never shown";
  EXPECT_EQ(none.out, "rubrica: ricerca di \"cognome1099\" in rubrica.txt\n");

  unlink("rubrica.txt");
  const ProcessResult missing = RunProgram("", {"--query", "x"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "Impossibile aprire IN READ il file DI TESTO rubrica.txt\n\t(non esiste ancora: sara' "
            "creata con la scelta 7)\n");
  EXPECT_EQ(ElencoCartella(), "") << "no lock is taken";
}

// The words of a query are joined by "and", each free to match in a different field. "ferr giu"
// finds both FERRARI GIULIA and FERRO GIUSEPPE, while "giulia giuseppe" finds nobody because no
// record holds both.
TEST(QueryTest, EveryWordIsFoundInSomeFieldInAnyCase) {
  TempDir dir;
  // The literals around "3" are split because a hexadecimal escape takes every hex digit that
  // follows: written together, \x97 and 3 would be read as one escape.
  Scrivi("rubrica.txt",
         Riga("FERRARI", "GIULIA", "VIA PO 1, TORINO", "011 1", "", "giulia@ferrari.it") + "\n" +
             Riga("FERRO", "GIUSEPPE", "", "", "", "gf@x.it") + "\n" +
             Riga("NICCOL\xC3\x92", "\xC3\x89LODIE",
                  "SCALA 2\xC3\x97"
                  "3",
                  "", "", "en@x.it") +
             "\n" + Riga("BIANCHI", "-", "", "06 1", "", "b@x.it") + "\n" +
             Riga("ZANETTI", "ZOE", "", "", "", "z@x.it") + "\n");
  // In UTF-8 the accented capitals differ from their small letters by 20 hex in the second byte,
  // C3 92 against C3 B2. The signs C3 97 and C3 B7 differ by the same amount, so folding the whole
  // range would wrongly make them equal.
  const struct {
    const char* query;
    std::vector<std::string> emails;  // in the book's order
  } cases[] = {
      {"giulia ferr", {"giulia@ferrari.it"}},
      {"ferr giu", {"giulia@ferrari.it", "gf@x.it"}},
      {"  FERR   giuS ", {"gf@x.it"}},
      {"torino giulia", {"giulia@ferrari.it"}},  // the words in different fields
      {"giulia giuseppe", {}},
      {"niccol\xC3\xB2 \xC3\xA9lodie", {"en@x.it"}},  // accented letters in either case
      {"NICCOL\xC3\x92", {"en@x.it"}},
      {"2\xC3\xB7"
       "3",
       {}},  // the division sign is no letter: not the multiplication sign
      {"2\xC3\x97"
       "3",
       {"en@x.it"}},
      {"", {"giulia@ferrari.it", "gf@x.it", "en@x.it", "b@x.it", "z@x.it"}},
      {"Zanetti", {"z@x.it"}},  // a capital Z, in a word shorter than 8 bytes
      {"zoe z", {"z@x.it"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const ProcessResult run = RunProgram("", {"--query", c.query});
    std::vector<std::string> emails;
    // Starts after the free text line and takes each line up to its first tab, which is the
    // e-mail. After the last line end p equals the size and the loop stops.
    for (std::size_t p = run.out.find('\n') + 1; p < run.out.size();
         p = run.out.find('\n', p) + 1) {
      emails.push_back(run.out.substr(p, run.out.find('\t', p) - p));
    }
    EXPECT_EQ(emails, c.emails);
    EXPECT_EQ(run.status, c.emails.empty() ? 1 : 0);
  }
  // The name of this record is a lone "-", which is treated as no name and left out of the output.
  EXPECT_NE(RunProgram("", {"--query", "bianchi"}).out.find("b@x.it\tBIANCHI\t06 1\n"),
            std::string::npos)
      << "a contact without a name is shown by its surname alone";
}

// Esporta is called inside the test process because the read error comes from a substitute file
// system, which the built program could not be given.
TEST(ExportReadTest, ABookWhoseReadingStopsHalfwayIsNamedWithItsCause) {
  TempDir dir;
  Scrivi("rubrica.txt", LibroOrdinato(3));
  FaultyFileSystem fs;
  fs.Fail(FileOp::kRead, EIO);
  // Opening works and reading fails, so the message must say "leggere" and give the disk error,
  // not the "aprire IN READ" of a book that cannot be opened.
  EXPECT_EQ(Esporta(fs, kFileRubrica, Formato::kVCard, Visibilita{}), 1);
  EXPECT_EQ(fs.errors(),
            "Impossibile leggere il file DI TESTO rubrica.txt: errore di lettura o scrittura sul "
            "disco\n");
}

}  // namespace
