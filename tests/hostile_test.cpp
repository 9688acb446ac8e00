// The built program against files and input that a careless script or another program could
// hand it: files that are not regular, lines past 180 columns, limits, closed pipes, huge
// replies, causes of failure, and folders it does not own.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "program.h"

namespace {

// The message ends with an empty line, and the tests append the line in brackets that gives the
// cause.
const std::string kNonLetto = "Impossibile aprire IN READ il file DI TESTO rubrica.txt\n\n";
const char kInserisci[] = "1\nrossi\nmario\n\n06\n\n\n";
// A command prefix that kills the program after 20 seconds. Opening a pipe without a writer can
// block and /dev/zero never ends, so a regression would otherwise hang the whole test run.
const std::vector<std::string> kTimeout = {"timeout", "-s", "KILL", "20"};

// Uses lstat, so a link is reported as a link and not as what it points to. Whatever is none of
// the listed kinds comes back as "file".
std::string Tipo(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    return "missing";
  }
  return S_ISLNK(st.st_mode)    ? "link"
         : S_ISFIFO(st.st_mode) ? "fifo"
         : S_ISCHR(st.st_mode)  ? "chardev"
         : S_ISDIR(st.st_mode)  ? "dir"
                                : "file";
}

// The insertion must not be lost even though the book can be neither loaded nor replaced: it goes
// to rubrica.txt.save and the exit status is 1. What stood at the book's name must be of the same
// kind afterwards.
TEST(HostileFileTest, ABookThatIsNotARegularFileIsNeverReadNorReplaced) {
  const struct {
    const char* what;
    bool (*make)();
    bool needs_root;
    const char* kind;  // what stands at the name before and after
  } cases[] = {
      {"a pipe", [] { return mkfifo("rubrica.txt", 0600) == 0; }, false, "fifo"},
      {"a link to /dev/zero", [] { return symlink("/dev/zero", "rubrica.txt") == 0; }, false,
       "link"},
      {"a link to a device made here",
       [] {
         return mkdir("dev", 0755) == 0 && mknod("dev/nul", S_IFCHR | 0666, makedev(1, 3)) == 0 &&
                symlink("dev/nul", "rubrica.txt") == 0;
       },
       true, "link"},
  };
  for (const auto& c : cases) {
    // Making a device node needs root's powers, so this case is passed over without them.
    if (c.needs_root && geteuid() != 0) {
      std::cout << "skipped without root: " << c.what << "\n";
      continue;
    }
    TempDir dir;
    ASSERT_TRUE(c.make()) << c.what;
    const ProcessResult run = RunProgram(std::string(kInserisci) + "7\n", {}, kTimeout);
    EXPECT_EQ(run.status, 1) << c.what << ": the insertion is left in a copy";
    EXPECT_EQ(Leggi("rubrica.txt.save"), Riga("ROSSI", "MARIO", "", "06") + "\n") << c.what;
    EXPECT_NE(run.out.find(kNonLetto + "\t(non e' un file regolare)\n\n"), std::string::npos)
        << c.what << "\n"
        << run.out;
    EXPECT_NE(run.out.find("esiste ma non e' stato caricato: non viene sovrascritto"),
              std::string::npos)
        << c.what;
    EXPECT_EQ(Tipo("rubrica.txt"), c.kind) << c.what;
    // The link could survive while its target was replaced by a regular file, so the device behind
    // it is checked too.
    if (std::string(c.what) == "a link to a device made here") {
      EXPECT_EQ(Tipo("dev/nul"), "chardev");
    }
  }
}

// A record takes 180 columns, and whatever follows on the line must come through loading and
// saving unchanged.
TEST(HostileFileTest, EveryByteOfALineLongerThanARecordIsWrittenBack) {
  const std::string a = Riga("ALFA", "A", "VIA 1", "1");
  const std::string b = Riga("BETA", "B", "VIA 2", "2");
  const std::string c = Riga("GAMMA", "C", "VIA 3", "3");
  // The first line is 180 + 220 = 400 columns. In the CR-only book no LF is found, so the three
  // records form one long line: the inner CRs are kept as data and only the last one gives way to
  // an LF. The joined lines make one of 360 columns, and the CRLF after the third record becomes
  // an LF.
  const struct {
    const char* what;
    std::string book;
    std::string saved;  // the same bytes with LF line ends
  } cases[] = {
      {"a 400-column line", a + std::string(220, '#') + "\n" + b + "\n",
       a + std::string(220, '#') + "\n" + b + "\n"},
      {"a book with CR-only line ends", a + "\r" + b + "\r" + c + "\r",
       a + "\r" + b + "\r" + c + "\n"},
      {"two lines joined by cat", a + b + "\n" + c + "\r\n", a + b + "\n" + c + "\n"},
  };
  for (const auto& k : cases) {
    TempDir dir;
    Scrivi("rubrica.txt", k.book);
    // Loads and saves with no change in between, so any difference in the file comes from the
    // reading and writing alone.
    const ProcessResult run = RunProgram("5\n7\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Attenzione: la riga 1 del file DI TESTO"), std::string::npos);
    EXPECT_EQ(Leggi("rubrica.txt"), k.saved) << k.what;
  }

  // Updating another record keeps the long line whole; the updated record keeps its own tail.
  TempDir dir;
  Scrivi("rubrica.txt", a + "+tail of alfa\n" + b + "+tail of beta\n");
  // Choice 2 finds the record by surname and name, then takes a new address, telephone, mobile and
  // e-mail. The first 180 columns are rewritten, while the text behind them stays with its record.
  RunProgram("2\nalfa\na\nvia nuova\n9\n\n\n7\n");
  EXPECT_EQ(Leggi("rubrica.txt"),
            Riga("ALFA", "A", "VIA NUOVA", "9") + "+tail of alfa\n" + b + "+tail of beta\n");
}

TEST(HostileFileTest, ASaveOverTheFileSizeLimitFailsAndKeepsTheBook) {
  TempDir dir;
  const std::string book = LibroOrdinato(20);  // 3620 bytes: past a limit of 2 KiB
  Scrivi("rubrica.txt", book);
  // The limit is the program's alone: its output goes through cat, which has none.
  const ProcessResult run =
      RunCommand(std::string(kInserisci) + "7\n",
                 {"bash", "-c", "(ulimit -f 2; exec " + Quoted(RUBRICA_BINARY) + ") | cat"});
  // This is the status of cat, the last command of the pipeline. The program's own result is
  // judged by its output below.
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("Impossibile scrivere il file DI TESTO rubrica1.txt: superato il "
                         "limite di dimensione dei file"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\tEsito salvataggio: NEGATIVO!!"), std::string::npos);
  EXPECT_EQ(Leggi("rubrica.txt"), book);
  // The partly written rubrica1.txt is gone again, and only the lock file stays beside the book.
  EXPECT_EQ(ElencoCartella(), ".rubrica.txt.lock rubrica.txt");
}

TEST(HostileFileTest, OutputToAClosedPipeFailsQuietlyAndSevenStillSaves) {
  TempDir dir;
  Scrivi("in.txt", std::string(kInserisci) + "7\n");
  // The reader, true, never reads and ends at once, so the program's output meets a closed pipe.
  // PIPESTATUS[0] hands back the program's status instead of that of true, and needs bash. The
  // standard error goes to a file, which must stay empty.
  const int status = Shell("bash -c " + Quoted("sleep 0.2 | true; " + Quoted(RUBRICA_BINARY) +
                                               " < in.txt 2> err.txt | true; "
                                               "exit ${PIPESTATUS[0]}"));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Leggi("err.txt"), "");
  EXPECT_EQ(Leggi("rubrica.txt"), Riga("ROSSI", "MARIO", "", "06") + "\n");
}

// The line that is too long must be read to its end and thrown away without being stored. The
// replies after it then have to be understood as those of an ordinary insertion.
TEST(HostileInputTest, AHugeReplyLineIsRefusedInLittleMemory) {
  TempDir dir;
  Scrivi("rubrica.txt", "");
  // 300 MB of surname, then the replies of a normal insertion; bash waits for all of them, so
  // the peak is the largest of the pipeline's processes.
  const std::string script =
      "{ printf '1\\n'; head -c 300000000 /dev/zero | tr '\\\\0' a; "
      "printf '\\nrossi\\nmario\\n\\n06\\n\\n\\n7\\n'; } | exec " +
      Quoted(RUBRICA_BINARY);
  const ProcessResult run = RunCommand("", {"bash", "-c", script});
  EXPECT_EQ(run.status, 0);
  // Two surname prompts in a row show that the huge line was refused exactly once before rossi was
  // accepted.
  EXPECT_NE(run.out.find("Cognome : Cognome : Nome : "), std::string::npos);
  EXPECT_EQ(Leggi("rubrica.txt"), Riga("ROSSI", "MARIO", "", "06") + "\n");
  // The limit is 64 * 1024 = 65536 KiB, or 64 MiB, well below the 300 MB line, so a program that
  // kept the line whole would go over it.
  EXPECT_LT(run.peak_rss_kib, 64 * 1024) << "KiB at the peak";
}

TEST(HostileFileTest, EachFailureNamesItsCause) {
  // Root is not stopped by permission bits, so the cases about permissions run through this
  // command prefix as another user. It is empty when that cannot be done, and those cases are then
  // skipped.
  const std::vector<std::string> other = AsOtherUser();
  const struct {
    const char* what;
    bool (*make)();
    bool as_other;  // run without root's powers
    std::string shown;
  } cases[] = {
      {"a book that may not be read",
       [] { return Scrivi("rubrica.txt", ""), chmod("rubrica.txt", 0) == 0; }, true,
       kNonLetto + "\t(permesso negato)\n\n"},
      {"a link to itself", [] { return symlink("rubrica.txt", "rubrica.txt") == 0; }, false,
       kNonLetto + "\t(troppi collegamenti simbolici)\n\n"},
      {"a folder that may not be written",
       [] {
         // The book itself is made writable for everybody, which leaves the folder as the only
         // obstacle. The folder is closed last, because the book has to be created in it first.
         return Scrivi("rubrica.txt", ""), chmod("rubrica.txt", 0666) == 0 && chmod(".", 0555) == 0;
       },
       true,
       "\tATTENZIONE: la cartella di rubrica.txt non e' scrivibile: questa sessione e' in sola "
       "lettura.\n\n"},
  };
  for (const auto& c : cases) {
    if (c.as_other && other.empty()) {
      std::cout << "skipped, this process cannot run as another user: " << c.what << "\n";
      continue;
    }
    TempDir dir;
    // Opens the new directory to the other user, so that a refusal comes from what the case sets
    // up. The case about the folder closes it again.
    ASSERT_EQ(chmod(".", 0777), 0);
    ASSERT_TRUE(c.make()) << c.what;
    const ProcessResult run =
        RunProgram(std::string(kInserisci) + "7\n", {}, c.as_other ? other : kTimeout);
    EXPECT_NE(run.out.find(c.shown), std::string::npos) << c.what << "\n" << run.out;
    // Gives the owner back the right to write here, without which an ordinary user could not
    // delete the entries when TempDir cleans up.
    chmod(".", 0755);
  }
}

// The program goes on running in a directory that no longer exists, where creating a file fails
// with "no such file or directory". The save must pass that cause on.
TEST(HostileFileTest, AWorkingFolderRemovedBeforeTheSaveIsNamedAsTheCause) {
  TempDir dir;
  Scrivi("rubrica.txt", "");
  // The insertion is read and done; then the folder goes, and only then comes the 7.
  const std::string script =
      "{ printf '%s' \"$1\"; sleep 0.5; rm -rf \"$PWD\"; printf '7\\nS\\n'; } | "
      "exec \"$0\"";
  const ProcessResult run = RunCommand("", {"bash", "-c", script, RUBRICA_BINARY, kInserisci});
  EXPECT_NE(run.out.find("Impossibile aprire IN WRITE il file DI TESTO rubrica1.txt\n\n\t(file o "
                         "cartella inesistente)\n\n"),
            std::string::npos)
      << run.out;
}

// The book is a link, so the save works in the folder of its target, data. Both folders hold a
// rubrica1.txt from elsewhere, and neither may be overwritten or removed.
TEST(HostileFileTest, TheSaveBesideALinkTargetLeavesOtherFilesThereAlone) {
  TempDir dir;
  ASSERT_EQ(mkdir("data", 0755), 0);
  Scrivi("data/libro.txt", Riga("VECCHIO", "V") + "\n");
  Scrivi("data/rubrica1.txt", "someone else's\n");
  Scrivi("rubrica1.txt", "our leftover\n");
  ASSERT_EQ(symlink("data/libro.txt", "rubrica.txt"), 0);
  EXPECT_EQ(RunProgram(std::string(kInserisci) + "7\n").status, 0);
  // The link's target holds the new record before the old one, ROSSI sorting before VECCHIO, so
  // the save went through the link and did not replace it.
  EXPECT_EQ(Leggi("data/libro.txt"),
            Riga("ROSSI", "MARIO", "", "06") + "\n" + Riga("VECCHIO", "V") + "\n");
  EXPECT_EQ(Leggi("data/rubrica1.txt"), "someone else's\n");
  EXPECT_EQ(Leggi("rubrica1.txt"), "our leftover\n") << "a file of that name is never removed";
  EXPECT_EQ(ElencoCartella(), "data rubrica.txt rubrica1.txt");
  EXPECT_EQ(Tipo("rubrica.txt"), "link");
  // The lock is named after the target and lies beside it. The listing above shows that none was
  // made beside the link.
  EXPECT_TRUE(Esiste("data/.libro.txt.lock"));
}

// A second book kept as rubrica1.txt, the fixed name of the default book's temporary, is never
// removed nor changed by a save: not by choice 7, the import or the sync, each of which warns.
TEST(HostileFileTest, ASecondBookCalledRubrica1IsNeverRemoved) {
  TempDir dir;
  const std::string altra = Riga("ALTRA", "RUBRICA") + "\n";
  // The same contact, Rossi Mario, arrives by three roads: as menu replies, as CSV on standard
  // input, and as a card in the vdir folder. The menu warns on standard output, the other two on
  // standard error.
  const struct {
    const char* nome;
    std::string input;
    std::vector<std::string> args;
    const char* dove;  // where the run writes its warning: "out" or "err"
  } cases[] = {
      {"choice 7", std::string(kInserisci) + "7\n", {}, "out"},
      {"the import", "cognome,nome\nRossi,Mario\n", {"--import", "-"}, "err"},
      {"the sync", "", {"--sync", "vdir"}, "err"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nome);
    // All the cases share one directory, so the book, the folder and the hidden files of the
    // previous case are cleared first. Leftovers of the earlier case could change the result.
    Shell("rm -rf vdir rubrica.txt .rubrica* && mkdir vdir");
    Scrivi("vdir/c.vcf",
           "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:c1\r\nN:Rossi;Mario;;;\r\nEND:VCARD\r\n");
    Scrivi("rubrica.txt", Riga("VECCHIO", "V") + "\n");
    Scrivi("rubrica1.txt", altra);
    const ProcessResult run = RunProgram(c.input, c.args);
    EXPECT_EQ(Leggi("rubrica1.txt"), altra);
    // Shows that a save really took place. Without it, an untouched rubrica1.txt would prove
    // nothing.
    EXPECT_NE(Leggi("rubrica.txt").find("ROSSI"), std::string::npos) << run.out << run.err;
    const std::string& detto = std::string(c.dove) == "out" ? run.out : run.err;
    EXPECT_NE(detto.find("il file rubrica1.txt c'e' gia' e resta com'e'"), std::string::npos)
        << detto;
  }
}

// A file that root creates belongs to root, so a save that puts a new file in the book's place
// must give it the old owner, group and mode. Otherwise the user could lose access to their own
// book.
TEST(HostileFileTest, ASaveAsRootKeepsTheBooksOwner) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "only root can give a file to another user";
  }
  TempDir dir;
  Scrivi("rubrica.txt", Riga("VECCHIO", "V") + "\n");
  ASSERT_EQ(chown("rubrica.txt", kOtherUser, kOtherUser), 0);
  ASSERT_EQ(chmod("rubrica.txt", 0640), 0);
  EXPECT_EQ(RunProgram(std::string(kInserisci) + "7\n").status, 0);
  struct stat st;
  ASSERT_EQ(stat("rubrica.txt", &st), 0);
  EXPECT_EQ(st.st_uid, kOtherUser);
  EXPECT_EQ(st.st_gid, kOtherUser);
  // The mask 07777 takes in the set-id and sticky bits along with the permissions, so none of them
  // may have been added either.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Leggi("rubrica.txt"),
            Riga("ROSSI", "MARIO", "", "06") + "\n" + Riga("VECCHIO", "V") + "\n");
}

}  // namespace
