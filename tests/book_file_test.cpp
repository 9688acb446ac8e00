#include "store/book_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "faulty_file_system.h"
#include "fixtures.h"
#include "scripted_terminal.h"

namespace {

const std::string kInizio = "\n-- INIZIO SALVATAGGIO RUBRICA  SU FILE DI TESTO rubrica.txt --\n";
const std::string kFine = "\n--FINE SALVATAGGIO RUBRICA SU FILE DI TESTO rubrica.txt --\n\n";

class BookFileTest : public ::testing::Test {
 protected:
  // Loads rubrica.txt; returns what the console showed.
  std::string Load() {
    ScriptedTerminal terminal("");
    Console console(&terminal);
    CaricaRubrica(console, fs_, rubrica_, &numrec_, &coda_);
    console.Flush();
    return terminal.output();
  }

  // Saves the table; returns what the console showed and sets esito_.
  std::string Save() {
    ScriptedTerminal terminal("");
    Console console(&terminal);
    SalvaRubrica(console, fs_, rubrica_, numrec_, coda_, &esito_);
    console.Flush();
    return terminal.output();
  }

  void SetUp() override { caricaDati = 1; }

  TempDir dir_;
  FaultyFileSystem fs_;
  utente rubrica_[kMaxUtenti];
  int numrec_ = -1;
  std::string coda_;
  int esito_ = -1;
};

TEST_F(BookFileTest, LoadTakesEachLineAsOneValidRecordAndNamesOddLines) {
  const std::string full = Riga("ROSSI", "MARIO", "VIA ROMA 1", "06", "333", "m@x.it");
  Scrivi("rubrica.txt", full + "\r\n" +                                      // made on Windows
                            "BIANCHI\n" +                                    // short: blank-filled
                            full + "EXTRA" + std::string(300, '+') + "\n" +  // long: one record
                            "\n" +                             // empty: a record of blanks
                            "verdi" + std::string(175, 'v'));  // no final line end
  const std::string shown = Load();
  ASSERT_EQ(numrec_, 5);
  EXPECT_EQ(caricaDati, 0);
  EXPECT_EQ(coda_, "");
  EXPECT_EQ(Campo(rubrica_[0].cognome), Riga("ROSSI", "").substr(0, 30));
  EXPECT_EQ(Campo(rubrica_[0].mail), "m@x.it" + std::string(24, ' '));  // case as in the file
  EXPECT_EQ(Campo(rubrica_[1].cognome), "BIANCHI" + std::string(23, ' '));
  EXPECT_EQ(Campo(rubrica_[1].mail), std::string(30, ' '));
  EXPECT_EQ(ComponiRighe(rubrica_ + 2, 1, ""), full + "\n");
  EXPECT_EQ(Campo(rubrica_[3].cognome), std::string(30, ' '));
  EXPECT_EQ(Campo(rubrica_[4].cognome), "verdi" + std::string(25, 'v'));
  for (int i = 0; i < numrec_; ++i) {
    EXPECT_EQ(rubrica_[i].flagDel, kValido);
  }
  EXPECT_EQ(shown,
            "Attenzione: la riga 2 del file DI TESTO rubrica.txt ha 7 caratteri invece di 180\n"
            "Attenzione: la riga 3 del file DI TESTO rubrica.txt ha 485 caratteri invece di 180\n"
            "Attenzione: la riga 4 del file DI TESTO rubrica.txt ha 0 caratteri invece di 180\n\n");
}

TEST_F(BookFileTest, AnEmptyFileIsAnEmptyBookAndSavesEmpty) {
  Scrivi("rubrica.txt", "");
  EXPECT_EQ(Load(), "");
  EXPECT_EQ(numrec_, 0);
  EXPECT_EQ(caricaDati, 0);
  EXPECT_EQ(Save(), kInizio + kFine);
  EXPECT_EQ(Leggi("rubrica.txt"), "");
}

TEST_F(BookFileTest, AMissingOrUnreadableBookChangesNothing) {
  const std::string message = "Impossibile aprire IN READ il file DI TESTO rubrica.txt\n\n";
  numrec_ = 7;
  EXPECT_EQ(Load(), message);
  EXPECT_EQ(numrec_, 7);
  EXPECT_EQ(caricaDati, 1);
  EXPECT_TRUE(RubricaAssente(fs_));

  ASSERT_EQ(mkdir("rubrica.txt", 0755), 0);  // exists, but cannot be read as a file
  EXPECT_EQ(Load(), message);
  EXPECT_EQ(caricaDati, 1);
  EXPECT_FALSE(RubricaAssente(fs_));
}

TEST_F(BookFileTest, AReadErrorPartWayLeavesTheBookNotLoaded) {
  Scrivi("rubrica.txt", Riga("A", "B") + "\n");
  fs_.Fail(FileOp::kReadFile, EIO);
  numrec_ = 0;
  EXPECT_EQ(Load(), "Impossibile aprire IN READ il file DI TESTO rubrica.txt\n\n");
  EXPECT_EQ(numrec_, 0);
  EXPECT_EQ(caricaDati, 1);
}

TEST_F(BookFileTest, LinesPastTheHundredthAreKeptAndWrittenBackAfterTheTable) {
  std::string book;
  for (int i = 0; i < 100; ++i) {
    book += Riga("N" + std::to_string(100 + i), "X") + "\n";
  }
  const std::string tail = Riga("OLTRE1", "X") + "\r\n" + "short\n" + Riga("OLTRE3", "X");
  Scrivi("rubrica.txt", book + tail);
  EXPECT_EQ(Load(),
            "Attenzione: il file DI TESTO rubrica.txt ha 103 righe: sono caricate le prime 100, le "
            "altre sono riscritte in coda al file al salvataggio\n\n");
  EXPECT_EQ(numrec_, 100);
  EXPECT_EQ(coda_, tail);

  rubrica_[0].flagDel = kCancellato;
  Save();
  EXPECT_EQ(esito_, 0);
  EXPECT_EQ(Leggi("rubrica.txt"), book.substr(181) + tail);
}

TEST_F(BookFileTest, SaveWritesValidRecordsInTableOrderAndLoadGivesThemBack) {
  rubrica_[0] = Utente("ROSSI", "MARIO", "VIA ROMA 1", "06", "333", "M@X.IT");
  rubrica_[1] = Utente("BIANCHI", "ANNA", "", "", "1", "", kCancellato);
  rubrica_[2] = Utente("VERDI", "LUCA", std::string(50, 'A'), std::string(20, '9'),
                       std::string(20, '8'), std::string(30, 'Z'));
  rubrica_[3] = Utente("NERI", "ELSA", "", "", "", "", kCancellato);
  rubrica_[4] = Utente("ALBA", "ZOE", "PIAZZA \xC8", "2");
  numrec_ = 5;
  Scrivi("rubrica.txt", "old contents\n");

  EXPECT_EQ(Save(), kInizio + kFine);
  EXPECT_EQ(esito_, 0);
  EXPECT_EQ(Leggi("rubrica.txt"),
            Riga("ROSSI", "MARIO", "VIA ROMA 1", "06", "333", "M@X.IT") + "\n" +
                Riga("VERDI", "LUCA", std::string(50, 'A'), std::string(20, '9'),
                     std::string(20, '8'), std::string(30, 'Z')) +
                "\n" + Riga("ALBA", "ZOE", "PIAZZA \xC8", "2") + "\n");
  EXPECT_EQ(ElencoCartella(), "rubrica.txt");

  utente saved[kMaxUtenti] = {rubrica_[0], rubrica_[2], rubrica_[4]};
  EXPECT_EQ(Load(), "");
  ASSERT_EQ(numrec_, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ComponiRighe(rubrica_ + i, 1, ""), ComponiRighe(saved + i, 1, ""));
    EXPECT_EQ(rubrica_[i].flagDel, kValido);
  }
}

TEST_F(BookFileTest, SaveCreatesAMissingBookAndKeepsTheBooksPermissions) {
  rubrica_[0] = Utente("ROSSI", "MARIO");
  numrec_ = 1;
  Save();
  EXPECT_EQ(esito_, 0);
  EXPECT_EQ(Leggi("rubrica.txt"), Riga("ROSSI", "MARIO") + "\n");

  ASSERT_EQ(chmod("rubrica.txt", 0640), 0);
  Save();
  struct stat st;
  ASSERT_EQ(stat("rubrica.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(BookFileTest, EachFailingStepLeavesTheBookAsItWasAndNoTemporaryFile) {
  struct Case {
    FileOp op;
    int err;
    const char* message;
  } const cases[] = {
      {FileOp::kCreate, EACCES, "Impossibile aprire IN WRITE il file DI TESTO rubrica1.txt\n\n"},
      {FileOp::kWrite, ENOSPC,
       "Impossibile scrivere il file DI TESTO rubrica1.txt: spazio esaurito sul disco\n\n"},
      {FileOp::kSync, EIO,
       "Impossibile scrivere il file DI TESTO rubrica1.txt: errore di lettura o scrittura sul "
       "disco\n\n"},
      {FileOp::kClose, EDQUOT,
       "Impossibile scrivere il file DI TESTO rubrica1.txt: spazio esaurito sul disco\n\n"},
      {FileOp::kRename, EPERM,
       "Impossibile sostituire il file DI TESTO rubrica.txt con rubrica1.txt: permesso "
       "negato\n\n"},
  };
  const std::string old = Riga("VECCHIO", "LIBRO") + "\n";
  rubrica_[0] = Utente("NUOVO", "LIBRO");
  numrec_ = 1;
  for (const Case& c : cases) {
    Scrivi("rubrica.txt", old);
    fs_.Fail(c.op, c.err);
    const std::string shown = Save();
    EXPECT_EQ(esito_, 1) << c.message;
    EXPECT_EQ(Leggi("rubrica.txt"), old) << c.message;
    EXPECT_EQ(ElencoCartella(), "rubrica.txt") << c.message;
    const std::string started = c.op == FileOp::kCreate ? "" : kInizio;
    EXPECT_EQ(shown, started + c.message + kFine);
  }
}

TEST_F(BookFileTest, AFolderWhereTheTemporaryFileGoesFailsTheSave) {
  Scrivi("rubrica.txt", "old\n");
  ASSERT_EQ(mkdir("rubrica1.txt", 0755), 0);
  numrec_ = 0;
  EXPECT_EQ(Save(), "Impossibile aprire IN WRITE il file DI TESTO rubrica1.txt\n\n" + kFine);
  EXPECT_EQ(esito_, 1);
  EXPECT_EQ(Leggi("rubrica.txt"), "old\n");
}

TEST_F(BookFileTest, AFailedFolderSyncIsAWarningAfterTheBookWasReplaced) {
  Scrivi("rubrica.txt", "old\n");
  fs_.Fail(FileOp::kSyncFolder, EIO);
  numrec_ = 0;
  EXPECT_EQ(Save(), kInizio +
                        "Attenzione: rubrica salvata, ma non e' certo che sia gia' scritta sul "
                        "disco (errore di lettura o scrittura sul disco)\n" +
                        kFine);
  EXPECT_EQ(esito_, 0);
  EXPECT_EQ(Leggi("rubrica.txt"), "");
}

TEST_F(BookFileTest, ALinkedBookIsReplacedWhereItLiesAndTheLinkStays) {
  ASSERT_EQ(mkdir("data", 0755), 0);
  Scrivi("data/libro.txt", "old\n");
  ASSERT_EQ(symlink("data/libro.txt", "rubrica.txt"), 0);
  rubrica_[0] = Utente("ROSSI", "MARIO");
  numrec_ = 1;
  Save();
  EXPECT_EQ(esito_, 0);
  struct stat st;
  ASSERT_EQ(lstat("rubrica.txt", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Leggi("data/libro.txt"), Riga("ROSSI", "MARIO") + "\n");
  EXPECT_FALSE(Esiste("data/rubrica1.txt"));
  EXPECT_EQ(ElencoCartella(), "data rubrica.txt");
}

TEST_F(BookFileTest, ALinkPlantedAsTheTemporaryFileIsRemovedNotFollowed) {
  Scrivi("rubrica.txt", "old\n");
  Scrivi("victim.txt", "precious\n");
  ASSERT_EQ(symlink("victim.txt", "rubrica1.txt"), 0);
  numrec_ = 0;
  Save();
  EXPECT_EQ(esito_, 0);
  EXPECT_EQ(Leggi("victim.txt"), "precious\n");
  EXPECT_EQ(ElencoCartella(), "rubrica.txt victim.txt");
}

TEST(BookTextTest, SaveAndLoadKeepOddBytesAtTheirColumns) {
  // A NUL inside a field and a carriage return in the last column.
  std::string line = Riga("A", "B");
  line[3] = '\0';
  line[179] = '\r';
  utente first[kMaxUtenti];
  Lettura lettura;
  LeggiRighe(line + "\n", first, &lettura);
  ASSERT_EQ(lettura.numrec, 1);
  const std::string saved = ComponiRighe(first, 1, "");
  ASSERT_EQ(saved.size(), 181u);
  EXPECT_EQ(saved[3], '\0');
  utente second[kMaxUtenti];
  LeggiRighe(saved, second, &lettura);
  EXPECT_EQ(ComponiRighe(second, 1, ""), saved);
}

}  // namespace
