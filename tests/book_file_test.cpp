/*
 * Checks the loading, saving and emergency copying of a book against real files in temporary
 * folders, with a file system that can be told to fail at a chosen operation. Most tests share a
 * fixture whose table, record count and tail a load fills and a save reads, so a test either
 * writes a file and loads it, or fills the table and sets the count before it saves. A record is a
 * line of 180 bytes; what exceeds it stays with the record, and lines the table has no room for
 * stay in the tail. The closing tests go without the fixture, on text in memory or on the plain
 * file system.
 */
#include "store/book_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "faulty_file_system.h"
#include "fixtures.h"

namespace {

using Esito = Caricamento::Esito;
using Step = ReplaceOutcome::Step;

// Holds the state that loads and saves pass between them. The table, count and tail outlive a
// call, so a second load or save in the same test starts from what the first one left.
class BookFileTest : public ::testing::Test {
 protected:
  Caricamento Load() {
    return CaricaRubrica(fs_, kFileRubrica, &rubrica_, kMaxUtenti, &numrec_, &coda_);
  }
  // Writes the first numrec_ records and then coda_, so a test that has not loaded must set
  // numrec_ first: it starts at -1.
  Salvataggio Save(RenameMode mode = RenameMode::kReplace) {
    return SalvaRubrica(fs_, kFileRubrica, rubrica_.data(), numrec_, coda_, mode);
  }

  // caricaDati is a global that a successful load turns to 0. Setting it to 1 before each test
  // keeps one test's load from passing for another's, and lets a failed load be seen to leave it
  // alone.
  void SetUp() override { caricaDati = 1; }

  TempDir dir_;
  FaultyFileSystem fs_;
  // Sized in advance because several tests assign records by index without a load before them.
  std::vector<utente> rubrica_ = std::vector<utente>(kMaxUtenti);
  // No count can be -1, so a load that forgets to store its result shows up.
  int numrec_ = -1;
  std::string coda_;
};

// Five lines give five records whatever their length. Only those whose length, line end excluded,
// differs from 180 bytes are reported: the first has 180 once its CR LF is gone, and the last has
// 5 + 175 = 180 though no line end follows it.
TEST_F(BookFileTest, LoadTakesEachLineAsOneValidRecordAndNamesOddLines) {
  const std::string full = Riga("ROSSI", "MARIO", "VIA ROMA 1", "06", "333", "m@x.it");
  Scrivi("rubrica.txt", full + "\r\n" +                                      // made on Windows
                            "BIANCHI\n" +                                    // short: blank-filled
                            full + "EXTRA" + std::string(300, '+') + "\n" +  // long: one record
                            "\n" +                             // empty: a record of blanks
                            "verdi" + std::string(175, 'v'));  // no final line end
  const Caricamento c = Load();
  EXPECT_EQ(c.esito, Esito::kCaricata);
  ASSERT_EQ(numrec_, 5);
  EXPECT_EQ(caricaDati, 0);
  EXPECT_EQ(coda_, "");
  EXPECT_EQ(Campo(rubrica_[0].cognome), Riga("ROSSI", "").substr(0, 30));
  EXPECT_EQ(Campo(rubrica_[0].mail), "m@x.it" + std::string(24, ' '));  // case as in the file
  EXPECT_EQ(Campo(rubrica_[1].cognome), "BIANCHI" + std::string(23, ' '));
  EXPECT_EQ(Campo(rubrica_[1].mail), std::string(30, ' '));
  // Composing the record again shows that the 305 bytes past column 180 were kept with it, not cut
  // off or turned into a second record.
  EXPECT_EQ(ComponiRighe(rubrica_.data() + 2, 1, ""),
            full + "EXTRA" + std::string(300, '+') + "\n");
  EXPECT_EQ(Campo(rubrica_[3].cognome), std::string(30, ' '));
  EXPECT_EQ(Campo(rubrica_[4].cognome), "verdi" + std::string(25, 'v'));
  for (int i = 0; i < numrec_; ++i) {
    EXPECT_EQ(rubrica_[i].flagDel, kValido);
  }
  ASSERT_EQ(c.anomale.size(), 3u);
  const std::pair<int, std::size_t> odd[] = {{2, 7}, {3, 485}, {4, 0}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(c.anomale[i].numero, odd[i].first);
    EXPECT_EQ(c.anomale[i].lunghezza, odd[i].second);
  }
  EXPECT_EQ(c.righe_oltre, 0);
}

TEST_F(BookFileTest, AnEmptyFileIsAnEmptyBookAndSavesEmpty) {
  Scrivi("rubrica.txt", "");
  const Caricamento c = Load();
  EXPECT_EQ(c.esito, Esito::kCaricata);
  EXPECT_TRUE(c.anomale.empty());
  EXPECT_EQ(numrec_, 0);
  EXPECT_EQ(caricaDati, 0);
  EXPECT_TRUE(Save().ok());
  EXPECT_EQ(Leggi("rubrica.txt"), "");
}

// A missing book and one that is there but can't be read give different results, and a link whose
// target is missing counts as missing. In both cases the count and caricaDati must stay as they
// were, so that a failed load can't pass for an empty book.
TEST_F(BookFileTest, AMissingOrUnreadableBookChangesNothingAndSaysWhich) {
  const struct {
    const char* what;
    // Puts the case's object at rubrica.txt and tells whether that worked; a failed setup stops
    // the test instead of giving a misleading result. The pipe also checks that the load doesn't
    // wait: a plain blocking open for reading would hang until a writer came.
    bool (*make)();
    int read_error;  // injected into the read, or 0
    Esito esito;
    StatusCode causa;
  } cases[] = {
      {"missing", [] { return true; }, 0, Esito::kAssente, StatusCode::kNotFound},
      {"a link to nothing", [] { return symlink("nowhere.txt", "rubrica.txt") == 0; }, 0,
       Esito::kAssente, StatusCode::kNotFound},
      {"a folder", [] { return mkdir("rubrica.txt", 0755) == 0; }, 0, Esito::kIlleggibile,
       StatusCode::kNotRegular},
      {"a pipe with no writer", [] { return mkfifo("rubrica.txt", 0600) == 0; }, 0,
       Esito::kIlleggibile, StatusCode::kNotRegular},
      {"a socket",
       [] {
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         struct sockaddr_un addr = {};
         addr.sun_family = AF_UNIX;
         // The relative name fits sun_path, which holds only about a hundred bytes; the full path
         // of a temporary folder might not.
         std::strcpy(addr.sun_path, "rubrica.txt");
         const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
         close(fd);  // the socket's name stays in the folder
         return bound;
       },
       0, Esito::kIlleggibile, StatusCode::kNotRegular},
      {"a read error", [] { return Scrivi("rubrica.txt", Riga("A", "B") + "\n"), true; }, EIO,
       Esito::kIlleggibile, StatusCode::kIoError},
  };
  for (const auto& c : cases) {
    // A folder for each case, since mkdir, mkfifo, symlink and bind all fail if the name
    // rubrica.txt is already taken.
    TempDir own;
    ASSERT_TRUE(c.make()) << c.what;
    FaultyFileSystem fs;
    if (c.read_error != 0) {
      fs.Fail(FileOp::kRead, c.read_error);
    }
    // An arbitrary count, different from what a load of these cases could store, so that the check
    // below sees any write to it.
    numrec_ = 7;
    const Caricamento loaded =
        CaricaRubrica(fs, kFileRubrica, &rubrica_, kMaxUtenti, &numrec_, &coda_);
    EXPECT_EQ(loaded.esito, c.esito) << c.what;
    EXPECT_EQ(loaded.causa.code(), c.causa) << c.what;
    EXPECT_EQ(numrec_, 7) << c.what;
    EXPECT_EQ(caricaDati, 1) << c.what;
  }
  Scrivi("rubrica.txt", Riga("A", "B") + "\n");
  FaultyFileSystem fs;
  fs.ExhaustMemory(FileOp::kRead);
  const Caricamento loaded =
      CaricaRubrica(fs, kFileRubrica, &rubrica_, kMaxUtenti, &numrec_, &coda_);
  EXPECT_EQ(loaded.esito, Esito::kIlleggibile) << "a book too big for the memory";
  EXPECT_EQ(loaded.causa.code(), StatusCode::kNoMemory);
  EXPECT_EQ(numrec_, 7);
  EXPECT_EQ(caricaDati, 1);
}

// The table takes 100 lines and the other three go to coda_ byte for byte, with their mixed line
// ends and the missing last one. They don't move up when a record is deleted: the save writes 99
// records and then the same tail.
TEST_F(BookFileTest, LinesPastTheHundredthAreKeptAndWrittenBackAfterTheTable) {
  const std::string book = LibroOrdinato(100);
  const std::string tail = Riga("OLTRE1", "X") + "\r\n" + "short\n" + Riga("OLTRE3", "X");
  Scrivi("rubrica.txt", book + tail);
  EXPECT_EQ(Load().righe_oltre, 3);
  EXPECT_EQ(numrec_, 100);
  EXPECT_EQ(coda_, tail);

  rubrica_[0].flagDel = kCancellato;
  EXPECT_TRUE(Save().ok());
  // One deleted record takes away 180 bytes and its line end, hence 181.
  EXPECT_EQ(Leggi("rubrica.txt"), book.substr(181) + tail);
}

// Deleted records are skipped without disturbing the order of the others: of places 0 to 4 in the
// table, 0, 2 and 4 are written. VERDI fills its last four fields to the full width, where a field
// one byte too long or too short would shift the columns after it.
TEST_F(BookFileTest, SaveWritesValidRecordsInTableOrderAndLoadGivesThemBack) {
  rubrica_[0] = Utente("ROSSI", "MARIO", "VIA ROMA 1", "06", "333", "M@X.IT");
  rubrica_[1] = Utente("BIANCHI", "ANNA", "", "", "1", "", kCancellato);
  rubrica_[2] = Utente("VERDI", "LUCA", std::string(50, 'A'), std::string(20, '9'),
                       std::string(20, '8'), std::string(30, 'Z'));
  rubrica_[3] = Utente("NERI", "ELSA", "", "", "", "", kCancellato);
  // The byte C8 stands alone and is no valid UTF-8; it must count as one column and come back
  // unchanged.
  rubrica_[4] = Utente("ALBA", "ZOE", "PIAZZA \xC8", "2");
  numrec_ = 5;
  Scrivi("rubrica.txt", "old contents\n");

  const Salvataggio s = Save();
  EXPECT_TRUE(s.ok());
  EXPECT_EQ(s.libro, "rubrica.txt");
  EXPECT_EQ(s.temporaneo, "rubrica1.txt");
  EXPECT_EQ(Leggi("rubrica.txt"),
            Riga("ROSSI", "MARIO", "VIA ROMA 1", "06", "333", "M@X.IT") + "\n" +
                Riga("VERDI", "LUCA", std::string(50, 'A'), std::string(20, '9'),
                     std::string(20, '8'), std::string(30, 'Z')) +
                "\n" + Riga("ALBA", "ZOE", "PIAZZA \xC8", "2") + "\n");
  EXPECT_EQ(ElencoCartella(), "rubrica.txt");

  // Copied before the load below, which overwrites rubrica_ with the records closed up to places
  // 0, 1 and 2.
  utente saved[kMaxUtenti] = {rubrica_[0], rubrica_[2], rubrica_[4]};
  EXPECT_TRUE(Load().anomale.empty());
  ASSERT_EQ(numrec_, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ComponiRighe(rubrica_.data() + i, 1, ""), ComponiRighe(saved + i, 1, ""));
    EXPECT_EQ(rubrica_[i].flagDel, kValido);
  }
}

// With kNoReplace the clash is found only at the last step, when the finished temporary file would
// take the book's name. The save then reports kExists, keeps the other file and removes its own
// temporary.
TEST_F(BookFileTest, CreationMakesAMissingBookButNeverReplacesOneThatAppeared) {
  rubrica_[0] = Utente("ROSSI", "MARIO");
  numrec_ = 1;
  EXPECT_TRUE(Save(RenameMode::kNoReplace).ok());
  EXPECT_EQ(Leggi("rubrica.txt"), Riga("ROSSI", "MARIO") + "\n");

  Scrivi("rubrica.txt", "written meanwhile\n");
  const Salvataggio s = Save(RenameMode::kNoReplace);
  EXPECT_EQ(s.esito.step, Step::kReplace);
  EXPECT_EQ(s.esito.cause.code(), StatusCode::kExists);
  EXPECT_EQ(Leggi("rubrica.txt"), "written meanwhile\n");
  EXPECT_EQ(ElencoCartella(), "rubrica.txt");
}

// A save puts a new file in the book's place, so the old file's mode has to be carried over to it;
// otherwise the mode would come from the creation defaults.
TEST_F(BookFileTest, SaveKeepsTheBooksPermissions) {
  Scrivi("rubrica.txt", "");
  // Set explicitly, because the mode of a newly written file depends on the umask.
  ASSERT_EQ(chmod("rubrica.txt", 0640), 0);
  numrec_ = 0;
  EXPECT_TRUE(Save().ok());
  struct stat st;
  ASSERT_EQ(stat("rubrica.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Each step of a save fails in turn: creating the temporary, writing it, renaming it over the
// book. The book changes only at the rename, so its old bytes must survive all three.
TEST_F(BookFileTest, AFailingStepLeavesTheBookAsItWasAndNoTemporaryFile) {
  const struct {
    FileOp op;
    Step step;
  } cases[] = {{FileOp::kCreate, Step::kCreate},
               {FileOp::kWrite, Step::kWrite},
               {FileOp::kRename, Step::kReplace}};
  const std::string old = Riga("VECCHIO", "LIBRO") + "\n";
  rubrica_[0] = Utente("NUOVO", "LIBRO");
  numrec_ = 1;
  for (const auto& c : cases) {
    Scrivi("rubrica.txt", old);
    // An armed failure is used up by the operation it hits: the next round gets past the step that
    // failed before, and the save after the loop succeeds with nothing reset.
    fs_.Fail(c.op, ENOSPC);
    const Salvataggio s = Save();
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(s.esito.step, c.step);
    EXPECT_EQ(Leggi("rubrica.txt"), old);
    EXPECT_EQ(ElencoCartella(), "rubrica.txt");
  }
  // A folder where the temporary goes is left alone: the save takes a name of its own.
  ASSERT_EQ(mkdir("rubrica1.txt", 0755), 0);
  const Salvataggio s = Save();
  EXPECT_TRUE(s.ok());
  EXPECT_TRUE(s.temporaneo_occupato);
  EXPECT_EQ(ElencoCartella(), "rubrica.txt rubrica1.txt");
}

// Renaming onto rubrica.txt itself would put a regular file in place of the link and leave
// data/libro.txt old. The save therefore has to find the target first and work in its folder.
TEST_F(BookFileTest, ALinkedBookIsReplacedWhereItLiesAndTheLinkStays) {
  ASSERT_EQ(mkdir("data", 0755), 0);
  Scrivi("data/libro.txt", "old\n");
  ASSERT_EQ(symlink("data/libro.txt", "rubrica.txt"), 0);
  rubrica_[0] = Utente("ROSSI", "MARIO");
  numrec_ = 1;
  EXPECT_TRUE(Save().ok());
  struct stat st;
  // lstat looks at the link itself; stat would follow it and report the regular file behind it.
  ASSERT_EQ(lstat("rubrica.txt", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Leggi("data/libro.txt"), Riga("ROSSI", "MARIO") + "\n");
  // The listing below shows only the top folder, so the target's folder needs a check of its own
  // for a leftover temporary.
  EXPECT_FALSE(Esiste("data/rubrica1.txt"));
  EXPECT_EQ(ElencoCartella(), "data rubrica.txt");
}

TEST_F(BookFileTest, AChainOfRelativeLinksIsFollowedFromEachLinksOwnFolder) {
  // rubrica.txt -> a/ponte.txt -> ../b/libro.txt: the second target is relative to a/.
  ASSERT_EQ(mkdir("a", 0755), 0);
  ASSERT_EQ(mkdir("b", 0755), 0);
  Scrivi("b/libro.txt", "old\n");
  ASSERT_EQ(symlink("../b/libro.txt", "a/ponte.txt"), 0);
  ASSERT_EQ(symlink("a/ponte.txt", "rubrica.txt"), 0);
  rubrica_[0] = Utente("ROSSI", "MARIO");
  numrec_ = 1;
  const Salvataggio s = Save();
  EXPECT_TRUE(s.ok());
  // The folder of the second link is put before its target as written, with the ".." kept: "a/" +
  // "../b/libro.txt".
  EXPECT_EQ(s.libro, "a/../b/libro.txt");
  EXPECT_EQ(Leggi("b/libro.txt"), Riga("ROSSI", "MARIO") + "\n");
  struct stat st;
  ASSERT_EQ(lstat("a/ponte.txt", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ElencoCartella(), "a b rubrica.txt");
}

// A rename would succeed in replacing a pipe, so the kind of the target must be checked
// beforehand. The failure is therefore reported in causa_ricerca, from the search for the book's
// place.
TEST_F(BookFileTest, ASaveNeverReplacesWhatIsNotARegularFile) {
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  ASSERT_EQ(symlink("pipe", "rubrica.txt"), 0);
  numrec_ = 0;
  const Salvataggio s = Save();
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(s.causa_ricerca.code(), StatusCode::kNotRegular);
  EXPECT_EQ(s.libro, "pipe");
  struct stat st;
  ASSERT_EQ(lstat("pipe", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(ElencoCartella(), "pipe rubrica.txt");
}

// Whatever stands at the temporary's fixed name (another book kept as rubrica1.txt, a backup, a
// link) is neither removed nor followed: the save goes through a name of its own, and says so.
TEST_F(BookFileTest, AFileAtTheTemporaryNameIsLeftAsItWas) {
  Scrivi("rubrica.txt", "old\n");
  Scrivi("victim.txt", "precious\n");
  // Opening rubrica1.txt for writing in the ordinary way would follow this link and overwrite
  // victim.txt.
  ASSERT_EQ(symlink("victim.txt", "rubrica1.txt"), 0);
  numrec_ = 0;
  Salvataggio s = Save();
  EXPECT_TRUE(s.ok());
  EXPECT_TRUE(s.temporaneo_occupato);
  EXPECT_EQ(Leggi("victim.txt"), "precious\n");
  EXPECT_EQ(ElencoCartella(), "rubrica.txt rubrica1.txt victim.txt");
  Shell("rm rubrica1.txt");
  Scrivi("rubrica1.txt", Riga("ALTRA", "RUBRICA") + "\n");
  s = Save();
  EXPECT_TRUE(s.ok());
  EXPECT_EQ(Leggi("rubrica1.txt"), Riga("ALTRA", "RUBRICA") + "\n");
  Shell("rm rubrica1.txt");
  // With the fixed name free again, the save goes back to it and reports no clash.
  s = Save();
  EXPECT_FALSE(s.temporaneo_occupato);
  EXPECT_EQ(s.temporaneo, "rubrica1.txt");
}

// Copies are named after the file the link leads to, with .save and then .save.1, .save.2 and so
// on. The first free name is taken, while the listing accepts only .save alone or followed by a
// dot and a number, and sorts by time of modification.
TEST_F(BookFileTest, EmergencyCopiesGoBesideTheBooksFileAndNeverOverAnother) {
  ASSERT_EQ(mkdir("data", 0755), 0);
  Scrivi("data/libro.txt", "book\n");
  ASSERT_EQ(chmod("data/libro.txt", 0640), 0);
  ASSERT_EQ(symlink("data/libro.txt", "rubrica.txt"), 0);
  Scrivi("data/libro.txt.save.1", "someone's\n");
  Scrivi("data/libro.txt.saved", "not a copy\n");
  Scrivi("data/libro.txt.save.x", "not a copy\n");
  const PostoRubrica posto = TrovaPosto(fs_, kFileRubrica);
  EXPECT_EQ(posto.FileLock(), "data/.libro.txt.lock");
  // Reads the folder anew at each call, so the same check serves before and after copies are
  // added.
  const auto nomi = [&] {
    std::vector<std::string> n;
    for (const CopiaLasciata& c : CopieLasciate(fs_, posto)) {
      n.push_back(c.nome);
    }
    return n;
  };
  EXPECT_EQ(nomi(), std::vector<std::string>{"data/libro.txt.save.1"})
      << "a copy after a gap in the numbering is found all the same";

  const utente tabella[] = {Utente("ROSSI", "MARIO")};
  // The plain .save is free and comes first; .save.1 is taken, so the second copy passes on to
  // .save.2.
  const std::vector<std::string> names = {"data/libro.txt.save", "data/libro.txt.save.2"};
  for (const std::string& name : names) {
    const Copia copia = SalvaCopia(fs_, posto, tabella, 1, "coda\n");
    EXPECT_TRUE(copia.causa.ok());
    EXPECT_EQ(copia.nome, name);
    EXPECT_EQ(Leggi(name), Riga("ROSSI", "MARIO") + "\ncoda\n");
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
  EXPECT_EQ(Leggi("data/libro.txt.save.1"), "someone's\n");
  Scrivi("data/libro.txt.save.10", "x");
  long long secondi = 1'000'000'000;
  // The order in which the times are given, a minute apart, is neither that of the numbers nor
  // that of the alphabet, forwards or backwards, so only a sort by time can pass. Times set by
  // hand also avoid ties between files written in quick succession.
  for (const char* nome : {"data/libro.txt.save.10", "data/libro.txt.save.2", "data/libro.txt.save",
                           "data/libro.txt.save.1"}) {
    const struct timespec quando[2] = {{secondi, 0}, {secondi, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, nome, quando, 0), 0);
    secondi += 60;
  }
  EXPECT_EQ(nomi(), (std::vector<std::string>{"data/libro.txt.save.10", "data/libro.txt.save.2",
                                              "data/libro.txt.save", "data/libro.txt.save.1"}))
      << "from the oldest to the newest, whatever their numbers";

  fs_.Fail(FileOp::kWrite, ENOSPC);
  const Copia piena = SalvaCopia(fs_, posto, tabella, 1, "");
  EXPECT_EQ(piena.causa.code(), StatusCode::kNoSpace);
  EXPECT_FALSE(Esiste(piena.nome)) << "a copy cut short is not left";
}

// The records of a whole book's text, as the load gives them.
void LeggiRighe(std::string_view testo, std::vector<utente>* rubrica, Lettura* lettura) {
  LetturaRighe righe(rubrica, kMaxUtenti, testo.size(), lettura);
  righe.Prendi(testo);
  righe.Fine();
}

TEST(BookTextTest, SaveAndLoadKeepEveryByteAtItsColumn) {
  // A NUL inside a field, and lines whose last byte, in column 180 or at the end of the tail,
  // is a carriage return: a load drops one carriage return before a line end, so the save
  // writes such a line with CR LF.
  std::string nul = Riga("A", "B");
  // A NUL ends a C string, so code that treated the field as one would lose the columns after it.
  nul[3] = '\0';
  std::string cr = Riga("C", "D");
  // Index 179 is column 180, the last byte of the mail field. Written with a bare LF, the line
  // would lose this byte at the next load and come back 179 bytes long.
  cr[179] = '\r';
  // The tail itself ends in two carriage returns; in the book a third follows as part of the CR
  // LF, and only that one is dropped.
  const std::string tail = Riga("E", "F") + "x\r\r";
  const std::string book = nul + "\n" + cr + "\r\n" + tail + "\r\n";
  std::vector<utente> first;
  Lettura lettura;
  LeggiRighe(book, &first, &lettura);
  ASSERT_EQ(lettura.numrec, 3);
  EXPECT_EQ(Campo(first[1].mail).back(), '\r');
  EXPECT_EQ(first[2].oltre, "x\r\r");
  const std::string saved = ComponiRighe(first.data(), 3, "");
  EXPECT_EQ(saved, book);
  std::vector<utente> second;
  LeggiRighe(saved, &second, &lettura);
  EXPECT_EQ(ComponiRighe(second.data(), 3, ""), saved);
}

TEST(BookTextTest, ALineWithATailLongerThanAPieceComesBackByteForByteAtEverySave) {
  TempDir dir;
  PosixFileSystem fs;
  // Tails around the 64 KiB in which the save hands its text over, and one well past them.
  const std::string book = Riga("A", "A") + std::string((1 << 16) - 1, 'a') + "\n" +
                           Riga("B", "B") + std::string(1 << 16, 'b') + "\n" + Riga("C", "C") +
                           std::string(3 << 16, 'c') + "\r\r\n" + Riga("D", "D") + "\n";
  Scrivi("rubrica.txt", book);
  // Saving more than once shows a slow drift, such as one more carriage return at each round, that
  // a single round might not make plain.
  for (int save = 1; save <= 3; ++save) {
    SCOPED_TRACE(save);
    std::vector<utente> rubrica;
    int numrec = 0;
    std::string coda;
    ASSERT_EQ(CaricaRubrica(fs, kFileRubrica, &rubrica, kMaxUtenti, &numrec, &coda).esito,
              Caricamento::Esito::kCaricata);
    ASSERT_TRUE(
        SalvaRubrica(fs, kFileRubrica, rubrica.data(), numrec, coda, RenameMode::kReplace).ok());
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts, over 300,000 bytes
    // each, on a failure.
    EXPECT_TRUE(Leggi("rubrica.txt") == book) << "the book grew or changed";
  }
}

// With no book there is no mode to copy, so the copy must choose 0600 by itself.
TEST(CopiaTest, TheCopyOfABookThatDidNotExistYetIsForItsOwnerAlone) {
  TempDir dir;
  PosixFileSystem fs;
  const mode_t mask = umask(0);  // even where new files would be open to everyone
  const PostoRubrica posto = TrovaPosto(fs, "nuova.txt");
  const utente tabella[] = {Utente("ROSSI", "MARIO")};
  const Copia copia = SalvaCopia(fs, posto, tabella, 1, "");
  // The umask belongs to the whole process. It is put back before the first ASSERT, which leaves
  // the test at once on failure and would otherwise pass the open mask on to later tests.
  umask(mask);
  ASSERT_TRUE(copia.causa.ok());
  struct stat st;
  ASSERT_EQ(stat(copia.nome.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

}  // namespace
