/*
 * Pins, character by character, the Italian text printed after the address book is loaded or
 * saved. The fixture runs the load or the save on a file system that can be told to fail at one
 * operation, hands the outcome straight to the function that prints it, and returns what a
 * scripted console captured. Load fills the table, its count and the tail of surplus lines; Save
 * writes from those same members, so what a test loads or sets by hand is what its next save
 * stores.
 */
#include "app/book_messages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "faulty_file_system.h"
#include "fixtures.h"
#include "scripted_terminal.h"

namespace {

// Expected once the temporary file rubrica1.txt is open: the cases that fail at its creation or at
// the inspection of rubrica.txt lack this banner. The doubled blank before SU is part of the text.
const std::string kInizio = "\n-- INIZIO SALVATAGGIO RUBRICA  SU FILE DI TESTO rubrica.txt --\n";
const std::string kFine = "\n--FINE SALVATAGGIO RUBRICA SU FILE DI TESTO rubrica.txt --\n\n";
// Follows the closing banner when the new book did not take the place of the old one. A failed
// folder sync ends without it, because the rename has already happened by then.
const std::string kNegativo =
    "\tEsito salvataggio: NEGATIVO!!\n\n"
    "\tLa rubrica NON e' stata salvata: le modifiche restano in memoria.\n"
    "\tSi puo' riprovare con la scelta 7, oppure uscire con Ctrl-C (o chiudendo\n"
    "\tl'input): le modifiche vanno allora in una copia accanto a rubrica.txt.\n";

class BookMessagesTest : public ::testing::Test {
 protected:
  std::string Load() {
    ScriptedConsole s("");
    MostraCaricamento(s.console,
                      CaricaRubrica(fs_, kFileRubrica, &rubrica_, kMaxUtenti, &numrec_, &coda_),
                      kFileRubrica, kFileRubrica, {});
    return s.Output();
  }
  std::string Save(RenameMode mode = RenameMode::kReplace) {
    ScriptedConsole s("");
    MostraSalvataggio(s.console,
                      SalvaRubrica(fs_, kFileRubrica, rubrica_.data(), numrec_, coda_, mode));
    return s.Output();
  }

  TempDir dir_;
  FaultyFileSystem fs_;
  std::vector<utente> rubrica_ = std::vector<utente>(kMaxUtenti);
  int numrec_ = 0;
  std::string coda_;
};

TEST_F(BookMessagesTest, TheLoadSaysWhenTheBookCannotBeReadAndNamesOddLines) {
  // A first run is told as such.
  EXPECT_EQ(
      Load(),
      "Impossibile aprire IN READ il file DI TESTO rubrica.txt\n\n\t(non esiste ancora: sara' "
      "creata con la scelta 7)\n\n");
  // The file is still missing here, yet the text gives the injected cause. An armed failure is
  // spent by one use: the loads below succeed without disarming it.
  fs_.Fail(FileOp::kOpenForReading, EMFILE);
  EXPECT_EQ(
      Load(),
      "Impossibile aprire IN READ il file DI TESTO rubrica.txt\n\n\t(troppi file aperti)\n\n");

  Scrivi("rubrica.txt", Riga("A", "B") + "\nBIANCHI\n" + Riga("C", "D") + "xy\n");
  EXPECT_EQ(Load(),
            "Attenzione: la riga 2 del file DI TESTO rubrica.txt ha 7 caratteri invece di 180\n"
            "Attenzione: la riga 3 del file DI TESTO rubrica.txt ha 182 caratteri invece di 180\n"
            "\n");

  Scrivi("rubrica.txt", LibroOrdinato(103));
  EXPECT_EQ(Load(),
            "Attenzione: il file DI TESTO rubrica.txt ha 103 righe: sono caricate le prime 100, le "
            "altre sono riscritte in coda al file al salvataggio\n\n");

  Scrivi("rubrica.txt", LibroOrdinato(3));
  EXPECT_EQ(Load(), "");
}

TEST_F(BookMessagesTest, EachFailingStepOfTheSaveIsToldWithItsCauseAndTheNegativeOutcome) {
  const struct {
    FileOp op;
    int err;
    std::string shown;
  } cases[] = {
      {FileOp::kCreate, EACCES,
       "Impossibile aprire IN WRITE il file DI TESTO rubrica1.txt\n\n\t(permesso negato)\n\n" +
           kFine + kNegativo},
      {FileOp::kWrite, ENOSPC,
       kInizio +
           "Impossibile scrivere il file DI TESTO rubrica1.txt: spazio esaurito sul disco\n\n" +
           kFine + kNegativo},
      {FileOp::kSync, EIO,
       kInizio +
           "Impossibile scrivere il file DI TESTO rubrica1.txt: errore di lettura o scrittura sul "
           "disco\n\n" +
           kFine + kNegativo},
      {FileOp::kClose, EDQUOT,
       kInizio +
           "Impossibile scrivere il file DI TESTO rubrica1.txt: spazio esaurito sul disco\n\n" +
           kFine + kNegativo},
      {FileOp::kRename, EPERM,
       kInizio +
           "Impossibile sostituire il file DI TESTO rubrica.txt con rubrica1.txt: permesso "
           "negato\n\n" +
           kFine + kNegativo},
      {FileOp::kInspect, ELOOP,
       "Impossibile trovare il file DI TESTO rubrica.txt: troppi collegamenti simbolici\n\n" +
           kFine + kNegativo},
      {FileOp::kSyncFolder, EIO,
       kInizio +
           "Attenzione: rubrica salvata, ma non e' certo che sia gia' scritta sul disco (errore di "
           "lettura o scrittura sul disco)\n" +
           kFine},
  };
  rubrica_[0] = Utente("ROSSI", "MARIO");
  numrec_ = 1;
  for (const auto& c : cases) {
    Scrivi("rubrica.txt", "old\n");
    fs_.Fail(c.op, c.err);
    EXPECT_EQ(Save(), c.shown);
    // A failure up to the rename must leave the old book whole. The folder sync comes after the
    // rename, so there the new content is already in place and the comparison flips.
    EXPECT_EQ(Leggi("rubrica.txt") == "old\n", c.op != FileOp::kSyncFolder) << c.shown;
  }
  Scrivi("rubrica.txt", "old\n");
  fs_.ExhaustMemory(FileOp::kWrite);
  EXPECT_EQ(Save(), kInizio +
                        "Impossibile scrivere il file DI TESTO rubrica1.txt: memoria "
                        "insufficiente\n\n" +
                        kFine + kNegativo);
  EXPECT_EQ(Leggi("rubrica.txt"), "old\n");
  EXPECT_FALSE(Esiste("rubrica1.txt"));
  // Nothing is reset in between: the same record saves at once, so the failed attempt left the
  // table usable.
  EXPECT_EQ(Save(), kInizio + kFine);
}

TEST_F(BookMessagesTest, ATargetThatIsNotARegularFileIsNotReplaced) {
  ASSERT_EQ(mkdir("cartella", 0755), 0);
  // The message names cartella, not rubrica.txt: the save follows the link before it judges what
  // it would replace.
  ASSERT_EQ(symlink("cartella", "rubrica.txt"), 0);
  EXPECT_EQ(Save(), "Il file DI TESTO cartella non e' un file regolare: non viene sostituito.\n\n" +
                        kFine + kNegativo);
}

TEST_F(BookMessagesTest, ACreationThatFindsABookThereSaysSo) {
  Scrivi("rubrica.txt", "appeared\n");
  // The opening banner is expected because rubrica1.txt is written first; the taken name is
  // discovered at the final rename.
  EXPECT_EQ(Save(RenameMode::kNoReplace),
            kInizio +
                "Impossibile creare il file DI TESTO rubrica.txt da rubrica1.txt: il nome e' gia' "
                "in uso\n\n" +
                kFine + kNegativo);
}

}  // namespace
