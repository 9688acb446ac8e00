/*
 * Runs the whole menu loop, GestioneRubrica, on scripted replies, with real files in a temporary
 * folder and a file system that can be told to fail at a chosen operation. The tests compare the
 * text shown, the files left behind and the Uscita returned, whose stato and segnale tell how the
 * run ended. Together they pin down how changes travel: the book is loaded after a choice other
 * than 7, changed in memory and written back by choice 7. When a run ends with changes unsaved,
 * they go to rubrica.txt.save instead.
 */
#include "app/main_loop.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "faulty_file_system.h"
#include "fixtures.h"
#include "scripted_terminal.h"

namespace {

// The pause as a run on a pipe shows it, with a closing newline; there it takes no reply, so the
// next line of input is the next menu choice.
const std::string kPausa = "\t\n\n\tPremere un tasto per continuare . . . \n";
const std::string kPrompt = "\tInserire scelta (1, 2, 3, 4, 5, 6, oppure 7)   :    ";
const std::string kNonCaricato =
    "Impossibile aprire IN READ il file DI TESTO rubrica.txt\n\n\t(non esiste ancora: sara' creata "
    "con la scelta 7)\n\n";
const std::string kNonSalvata =
    "\tEsito salvataggio: NEGATIVO!!\n\n"
    "\tLa rubrica NON e' stata salvata: le modifiche restano in memoria.\n"
    "\tSi puo' riprovare con la scelta 7, oppure uscire con Ctrl-C (o chiudendo\n"
    "\tl'input): le modifiche vanno allora in una copia accanto a rubrica.txt.\n";

class MainLoopTest : public ::testing::Test {
 protected:
  // Runs the whole loop on the replies; returns what it showed.
  // With Kind::kTerminal each pause takes the next byte of replies as its key.
  std::string Run(const std::string& replies, Kind terminal = Kind::kPipe) {
    ScriptedConsole s(replies, terminal, terminal);
    last_ = GestioneRubrica(s.console, fs_, apertura_);
    return s.Output();
  }

  // The texts of want, in this order, each found in shown after the one before.
  static void ExpectInOrder(const std::string& shown, const std::vector<std::string>& want) {
    // pos moves past each match, so a text listed twice must be shown twice. The assertion below
    // returns from this helper alone: the calling test goes on to its other checks.
    std::size_t pos = 0;
    for (const std::string& w : want) {
      const std::size_t at = shown.find(w, pos);
      ASSERT_NE(at, std::string::npos) << "missing, in order: " << w << "\n--- shown:\n" << shown;
      pos = at + w.size();
    }
  }

  static int Count(const std::string& s, const std::string& what) {
    int n = 0;
    // Resumes one character after each match, so overlapping matches count too: "aa" is found
    // twice in "aaa".
    for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) {
      ++n;
    }
    return n;
  }

  // Declared first, so it is built before the other members and destroyed after them. The tests
  // name their files without a folder and rely on this one being current.
  TempDir dir_;
  FaultyFileSystem fs_;
  Apertura apertura_;  // a writer's, unless a test says otherwise
  Uscita last_;        // how the last run ended
};

TEST_F(MainLoopTest, SevenFirstSaysByeAndTouchesNoFile) {
  const std::string shown = Run("7\n");
  // 11 is the length of the farewell, one tab and ten characters, so the run must end with exactly
  // this text and the pause.
  EXPECT_EQ(shown.substr(shown.size() - 11 - kPausa.size()), "\tBye Bye!!!" + kPausa);
  // The load waits for a choice that needs the book. With 7 first there is nothing to load or
  // save, so not even a look at the file is made.
  EXPECT_TRUE(fs_.calls().empty());
  EXPECT_EQ(ElencoCartella(), "");
}

TEST_F(MainLoopTest, AMissingBookIsReportedAndRetriedBeforeEveryChoiceButSeven) {
  const std::string shown = Run("5\n6\n7\n");
  EXPECT_EQ(Count(shown, kNonCaricato), 2);
  ExpectInOrder(shown, {kNonCaricato, "\tVisualizza rubrica (solo validi)\n\n", kNonCaricato,
                        "\tVisualizza rubrica (tutta)\n\n", "\tBye Bye!!!"});
  EXPECT_EQ(ElencoCartella(), "");
}

TEST_F(MainLoopTest, ChoicesThreeAndFourClearTheScreenAfterTheLoadsMessage) {
  // Each k is the key that ends a pause and has no newline after it. The empty reply after the
  // second rossi leaves the name out of the search.
  const std::string shown = Run("3\nrossi\nmario\nk4\nrossi\n\nk7\nk", Kind::kTerminal);
  const std::string clear = "\x1b[H\x1b[2J";
  ExpectInOrder(shown, {clear + kNonCaricato + clear + "\tCancella utente\n\n\nCognome : ",
                        "\tEsito cancellazione: NEGATIVO!!\n\n",
                        clear + kNonCaricato + clear + "\tRicerca utente\nCognome : ",
                        "\tEsito ricerca: NEGATIVO!!\n\n"});
}

TEST_F(MainLoopTest, ContactsInsertedWithoutABookFileCreateItAtExit) {
  const std::string shown = Run("1\nrossi\nmario\n\n06\n\n\n7\n");
  ExpectInOrder(shown, {kNonCaricato, "\tEsito inserimento: POSITIVO!!\n\n",
                        "\tOperazione terminata con successo!!!" + kPausa});
  EXPECT_EQ(Leggi("rubrica.txt"), Riga("ROSSI", "MARIO", "", "06") + "\n");
}

TEST_F(MainLoopTest, ABookCreatedByAnotherProgramBeforeTheSaveIsNotReplaced) {
  // The file appears just before the rename, after the save has made its other checks, so the
  // rename itself must refuse a name already in use. A plain rename would replace the other
  // program's file.
  fs_.Before(FileOp::kRename, [] { Scrivi("rubrica.txt", "appeared\n"); });
  const std::string shown = Run("1\nrossi\nmario\n\n06\n\n\n7\n");
  ExpectInOrder(shown, {"Impossibile creare il file DI TESTO rubrica.txt da rubrica1.txt: il "
                        "nome e' gia' in uso\n\n",
                        kNonSalvata + kPausa, kPrompt});
  EXPECT_EQ(Leggi("rubrica.txt"), "appeared\n");
  EXPECT_EQ(last_.stato, 1) << "the input ended with the insertion unsaved";
  EXPECT_EQ(Leggi("rubrica.txt.save"), Riga("ROSSI", "MARIO", "", "06") + "\n");
}

TEST_F(MainLoopTest, ABookThatExistsButWasNeverLoadedIsNeverOverwritten) {
  // A folder under the book's name exists but cannot be read as text. The load fails as it does
  // for a missing book, yet the save must tell the two apart and refuse.
  ASSERT_EQ(mkdir("rubrica.txt", 0755), 0);
  const std::string shown = Run("1\nrossi\nmario\n\n06\n\n\n7\n");
  ExpectInOrder(shown, {"\tIl file DI TESTO rubrica.txt esiste ma non e' stato caricato: non "
                        "viene sovrascritto.\n\n" +
                            kNonSalvata + kPausa,
                        kPrompt});
  EXPECT_EQ(Count(shown, "successo"), 0);
  // The exact list also proves that the working file rubrica1.txt is not left behind.
  EXPECT_EQ(ElencoCartella(), "rubrica.txt rubrica.txt.save");
  EXPECT_EQ(Leggi("rubrica.txt.save"), Riga("ROSSI", "MARIO", "", "06") + "\n");
}

TEST_F(MainLoopTest, AFailedSaveKeepsTheTableAndTheMenuForAnotherTry) {
  Scrivi("rubrica.txt", Riga("VERDI", "LUCA") + "\n");
  // The failure hits the first save only: the first 7 returns to the menu with the table intact,
  // and the second 7 writes it.
  fs_.Fail(FileOp::kRename, EIO);
  const std::string shown = Run("1\nrossi\nmario\n\n06\n\n\n7\n7\n");
  ExpectInOrder(shown,
                {"Impossibile sostituire il file DI TESTO rubrica.txt con rubrica1.txt",
                 kNonSalvata + kPausa, kPrompt, "\tOperazione terminata con successo!!!" + kPausa});
  EXPECT_EQ(Count(shown, "successo"), 1);
  EXPECT_EQ(Leggi("rubrica.txt"),
            Riga("ROSSI", "MARIO", "", "06") + "\n" + Riga("VERDI", "LUCA") + "\n");
}

TEST_F(MainLoopTest, AWholeSessionVisitsEveryChoiceAndSavesInKeyOrder) {
  // The first line ends in a carriage return and newline, the second in a newline; the saved book
  // expected below has plain newlines throughout.
  Scrivi("rubrica.txt", Riga("VERDI", "LUCA", "VIA PO 1", "011") + "\r\n" +
                            Riga("BIANCHI", "ANNA", "", "02") + "\n");
  // On a pipe the pauses take nothing, so the replies are just choices and answers. VERDI is
  // deleted, kept deleted (x repeats the question, n declines), then restored with its old address
  // and phone. The refused Rossi uses up only a surname and a name.
  const std::string shown =
      Run("1\nrossi\nmario\nvia roma 1\n06\n\nm@x.it\n"     // insert
          "1\nRossi\nMario\n"                               // the same key again
          "3\nverdi\nluca\n"                                // delete
          "6\n"                                             // list all
          "1\nverdi\nluca\nx\nn\n"                          // do not restore
          "1\nverdi\nluca\ns\n"                             // restore
          "2\nbianchi\nanna\npiazza 3\n\n333\nAnna@Mail\n"  // update
          "4\nrossi\n\n"                                    // search by surname
          "4\nneri\nelsa\n"                                 // search, nothing found
          "5\n"
          "0\n"  // refused
          "7\n");
  ExpectInOrder(
      shown,
      {"\tEsito inserimento: POSITIVO!!\n\n" + kPausa,
       "\tUtente gia' presente in rubrica!!!\n\n\t" + kPausa,
       "\tCancella utente\n\n",
       "\tEsito cancellazione: POSITIVO!!\n\n",
       "*** INIZIO STAMPA",
       "Cognome = VERDI",
       "FLAGDEL = D\n",
       "*** FINE STAMPA",
       "\tVisualizza rubrica (tutta)\n\n",
       "FLAGDEL = D\n",
       "\tUtente cancellato logicamente che non si desidera ripristinare!!\n\n\t" + kPausa,
       "\tUtente ripristinato in rubrica!!!\n\n\t\tEsito inserimento: POSITIVO!!\n\n" + kPausa,
       "\tAggiorna utente\n\n",
       "\nRecord trovato in rubrica!!!",
       "\tEsito aggiornamento: POSITIVO!!\n\n*** INIZIO STAMPA",
       "\tRicerca utente\nCognome : Nome : \tEsito ricerca: POSITIVO!!\n\n"
       "*** INIZIO STAMPA UTENTI RUBRICA  ***\n----------------------------------\n"
       "Cognome = ROSSI",
       "*** FINE STAMPA UTENTI RUBRICA ***\n" + kPausa,
       "\tEsito ricerca: NEGATIVO!!\n\n" + kPausa,
       "\tVisualizza rubrica (solo validi)\n\n",
       "\n\tERRORE Digitare la scelta corretta.....\n\tPremere un tasto per continuare . . . \n",
       "-- INIZIO SALVATAGGIO RUBRICA  SU FILE DI TESTO rubrica.txt --",
       "--FINE SALVATAGGIO RUBRICA SU FILE DI TESTO rubrica.txt --\n\n"
       "\tOperazione terminata con successo!!!" +
           kPausa});
  EXPECT_EQ(shown.substr(shown.size() - kPausa.size()), kPausa);
  EXPECT_EQ(Leggi("rubrica.txt"), Riga("BIANCHI", "ANNA", "PIAZZA 3", "", "333", "Anna@Mail") +
                                      "\n" +
                                      Riga("ROSSI", "MARIO", "VIA ROMA 1", "06", "", "M@X.IT") +
                                      "\n" + Riga("VERDI", "LUCA", "VIA PO 1", "011") + "\n");
  EXPECT_EQ(ElencoCartella(), "rubrica.txt");
}

TEST_F(MainLoopTest, EndOfInputEndsTheRunAndOnlyAChangeMadeLeavesACopyAndStatusOne) {
  // Out of key order on purpose: an untouched book keeps VERDI first, while a copy written at the
  // end of the run has ALBA first.
  const std::string book = Riga("VERDI", "LUCA") + "\n" + Riga("ALBA", "ZOE") + "\n";
  const struct {
    const char* replies;
    std::string copy;  // what the emergency copy holds, or "" for none
  } cases[] = {
      {"1\nrossi\nmario\nvia\n\n\n", ""},  // the insertion is not complete
      {"3\nverdi\n", ""},
      {"2\nverdi\nluca\nvia\n", ""},
      {"1\n", ""},
      {"", ""},
      {"abc\n", ""},
      {"5\n", ""},
      {"3\nverdi\nluca\n", Riga("ALBA", "ZOE") + "\n"},  // deleted, and sorted as a save would
      {"1\nrossi\nmario\n\n06\n\n\n", Riga("ALBA", "ZOE") + "\n" +
                                          Riga("ROSSI", "MARIO", "", "06") + "\n" +
                                          Riga("VERDI", "LUCA") + "\n"},
  };
  for (const auto& c : cases) {
    Scrivi("rubrica.txt", book);
    const std::string shown = Run(c.replies);
    EXPECT_EQ(Leggi("rubrica.txt"), book) << c.replies;
    // This word in capitals belongs to the banner of an ordinary save, which the end of input must
    // not start.
    EXPECT_EQ(Count(shown, "SALVATAGGIO"), 0) << c.replies;
    EXPECT_EQ(last_.stato, c.copy.empty() ? 0 : 1) << c.replies;
    EXPECT_EQ(last_.segnale, 0);
    EXPECT_EQ(ElencoCartella(), c.copy.empty() ? "rubrica.txt" : "rubrica.txt rubrica.txt.save");
    if (!c.copy.empty()) {
      EXPECT_EQ(Leggi("rubrica.txt.save"), c.copy) << c.replies;
      // The next row checks the folder's exact contents, so a copy left here would make it fail.
      ASSERT_EQ(unlink("rubrica.txt.save"), 0);
    }
  }
}

TEST_F(MainLoopTest, ABookLoadedOutOfOrderIsSavedInKeyOrderWithoutAnInsertion) {
  Scrivi("rubrica.txt", Riga("VERDI", "LUCA") + "\n" + Riga("ROSSI", "MARIO") + "\n" +
                            Riga("BIANCHI", "ANNA") + "\n");
  // Choice 5 is there to load the book: 7 alone would end the run without reading or writing it.
  Run("5\n7\n");
  EXPECT_EQ(Leggi("rubrica.txt"), Riga("BIANCHI", "ANNA") + "\n" + Riga("ROSSI", "MARIO") + "\n" +
                                      Riga("VERDI", "LUCA") + "\n");
}

TEST_F(MainLoopTest, AnOverfullBookKeepsItsLinesPastTheHundredth) {
  const std::string book = LibroOrdinato(101);
  Scrivi("rubrica.txt", book);
  const std::string shown = Run("1\n7\n");
  ExpectInOrder(shown, {"rubrica.txt ha 101 righe: sono caricate le prime 100",
                        "\tRubrica esaurita!!!\n\n\t", "\tOperazione terminata con successo!!!"});
  EXPECT_EQ(Leggi("rubrica.txt"), book);
}

}  // namespace

namespace {

const std::string kAltraSessione =
    "\tATTENZIONE: rubrica.txt e' aperta in un'altra sessione: questa sessione e' in sola "
    "lettura.\n\n";
const std::string kNonPermessa = "\tOperazione non permessa: la rubrica e' in sola lettura.\n\n";

TEST_F(MainLoopTest, AReadOnlyRunRefusesEveryChangeAndWritesNothing) {
  const std::string book = Riga("VERDI", "LUCA") + "\n";
  Scrivi("rubrica.txt", book);
  // Set before Run, which passes it to the loop. Choices 1, 2 and 3 are then refused before any
  // question, so a single k follows each, while the search in choice 4 still works.
  apertura_.accesso = Accesso::kAltraSessione;
  // On a terminal each pause takes the next byte, k, as its key.
  const std::string shown = Run("1\nk2\nk3\nk4\nverdi\n\nk7\nk", Kind::kTerminal);
  const std::string clear = "\x1b[H\x1b[2J";
  const std::string pausa = "\t\n\n\tPremere un tasto per continuare . . . ";
  // Each reply is echoed by the program, which edits it on the terminal.
  ExpectInOrder(
      shown, {kPrompt + "1\n" + clear + clear + kAltraSessione + kNonPermessa + pausa,
              kPrompt + "2\n" + clear + kNonPermessa + pausa,
              kPrompt + "3\n" + clear + clear + kNonPermessa + pausa, "\tEsito ricerca: POSITIVO!!",
              kPrompt + "7\n" + clear + "\tBye Bye!!!" + pausa});
  EXPECT_EQ(Count(shown, "ATTENZIONE"), 1) << "the book loaded once";
  EXPECT_EQ(last_.stato, 0);
  EXPECT_EQ(Leggi("rubrica.txt"), book);
  // A list of what is allowed, not of what is forbidden: an operation of any other kind fails the
  // test, even one added later.
  for (const FileOp op : fs_.calls()) {
    EXPECT_TRUE(op == FileOp::kOpenForReading || op == FileOp::kRead || op == FileOp::kClose ||
                op == FileOp::kInspect || op == FileOp::kReadLink || op == FileOp::kListFolder);
  }
}

TEST_F(MainLoopTest, ALockThatCouldNotBeTakenIsToldOnceAndTheRunStillWrites) {
  apertura_.file_lock = ".rubrica.txt.lock";
  // Only the lock's status is set and accesso keeps its default, so the session may write. The
  // warning comes before the first load's message and is not repeated when choice 1 tries to load
  // again.
  apertura_.lock = Status::FromErrno(ENOLCK);
  const std::string shown = Run("5\n1\nrossi\nmario\n\n06\n\n\n7\n");
  const std::string warning =
      "Attenzione: impossibile bloccare il file .rubrica.txt.lock (il sistema non puo' bloccare il "
      "file): un'altra sessione potrebbe modificare la rubrica insieme a questa\n\n";
  ExpectInOrder(shown, {warning + kNonCaricato, kNonCaricato, "\tOperazione terminata con "});
  EXPECT_EQ(Count(shown, "impossibile bloccare"), 1);
  EXPECT_EQ(Leggi("rubrica.txt"), Riga("ROSSI", "MARIO", "", "06") + "\n");
}

TEST_F(MainLoopTest, NoLoadIsTriedOnceTheTableHasChanged) {
  // Unreadable at first, readable later: the insertion made meanwhile is never replaced.
  Scrivi("rubrica.txt", Riga("VERDI", "LUCA") + "\n");
  // Only the first read fails, so by choice 6 the file could be loaded. Doing so would replace the
  // table and lose ROSSI, hence one error message and no VERDI in the listing. The save is refused
  // too, as it would wipe out a book never read.
  fs_.Fail(FileOp::kRead, EIO);
  const std::string shown = Run("1\nrossi\nmario\n\n06\n\n\n6\n7\n");
  EXPECT_EQ(Count(shown, "Impossibile aprire IN READ il file DI TESTO rubrica.txt\n\n\t(errore"),
            1);
  EXPECT_EQ(Count(shown, "Cognome = VERDI"), 0);
  ExpectInOrder(shown, {"Cognome = ROSSI",
                        "esiste ma non e' stato caricato: non viene sovrascritto", kNonSalvata});
  EXPECT_EQ(Leggi("rubrica.txt"), Riga("VERDI", "LUCA") + "\n");
  EXPECT_EQ(last_.stato, 1);
  EXPECT_EQ(Leggi("rubrica.txt.save"), Riga("ROSSI", "MARIO", "", "06") + "\n");
}

TEST_F(MainLoopTest, ABookThatAppearsAfterTheChangesIsAskedAboutBeforeItIsReplaced) {
  const std::string kDomanda =
      "\n\tATTENZIONE: rubrica.txt e' stato modificato da un altro programma dopo la lettura.\n"
      "\tSovrascriverlo con la rubrica di questa sessione? (S oppure N) : ";
  // The book appears before the save looks at it, early enough for a question, unlike a file that
  // appears at the rename. N keeps the changes in memory and returns to the menu, the second 7
  // asks again, and S replaces the file.
  fs_.Before(FileOp::kIdentify, [] { Scrivi("rubrica.txt", "appeared\n"); });
  const std::string shown = Run("1\nrossi\nmario\n\n06\n\n\n5\n7\nN\n7\nS\n");
  EXPECT_EQ(Count(shown, kNonCaricato), 1) << "choice 5 loads nothing over the insertion";
  ExpectInOrder(shown, {kDomanda, kNonSalvata + kPausa, kPrompt, kDomanda,
                        "\tOperazione terminata con successo!!!"});
  EXPECT_EQ(Leggi("rubrica.txt"), Riga("ROSSI", "MARIO", "", "06") + "\n");
  EXPECT_EQ(last_.stato, 0);
}

TEST_F(MainLoopTest, AHeldSignalEndsTheRunByItAndLeavesTheChangesInACopy) {
  Scrivi("rubrica.txt", Riga("VERDI", "LUCA") + "\n");
  const std::string replies = "3\nverdi\nluca\n6\n";
  for (const SignalWhile during : {SignalWhile::kReading, SignalWhile::kWriting}) {
    for (const bool with_change : {true, false}) {
      SCOPED_TRACE(std::to_string(with_change) + (during == SignalWhile::kWriting ? " w" : " r"));
      ScriptedConsole s(with_change ? replies : "6\n");
      // The position is the full length of the replies, 2 for "6\n", so the signal comes once
      // choice 6 has been read. It strikes either at the next read or while output is being
      // written.
      s.terminal.SignalAt(with_change ? replies.size() : 2, SIGHUP, during);
      const Uscita uscita = GestioneRubrica(s.console, fs_);
      EXPECT_EQ(uscita.segnale, SIGHUP);
      EXPECT_EQ(Esiste("rubrica.txt.save"), with_change);
      if (with_change) {
        EXPECT_EQ(Leggi("rubrica.txt.save"), "") << "the one record is deleted";
        // Removed so that the next run, which may have no change to keep, starts without a copy.
        ASSERT_EQ(unlink("rubrica.txt.save"), 0);
      }
      EXPECT_EQ(Leggi("rubrica.txt"), Riga("VERDI", "LUCA") + "\n");
      if (during == SignalWhile::kWriting) {
        EXPECT_EQ(s.terminal.output().find("FLAGDEL"), std::string::npos)
            << "nothing more is written once the output was stuck";
      }
    }
  }
}

TEST_F(MainLoopTest, AGoodSaveLeavesNothingUnsavedForTheEndOfInputAtTheClosingPause) {
  Scrivi("rubrica.txt", Riga("VERDI", "LUCA") + "\n");
  // On a terminal each pause takes the next byte as its key; the last pause finds none.
  const std::string shown = Run("1\nrossi\nmario\n\n06\n\n\nk7\n", Kind::kTerminal);
  EXPECT_NE(shown.find("Operazione terminata con successo!!!"), std::string::npos) << shown;
  // The input ends at the last pause, after the save. Had the save not marked the changes as
  // stored, this would give status 1 and a needless copy.
  EXPECT_EQ(last_.stato, 0);
  EXPECT_EQ(last_.segnale, 0);
  EXPECT_EQ(ElencoCartella(), "rubrica.txt") << "no copy of what the book holds";
}

TEST_F(MainLoopTest, MemoryThatRunsOutMidRunLeavesTheChangesInACopyAndStatusOne) {
  Scrivi("rubrica.txt", Riga("VERDI", "LUCA") + "\n" + Riga("ALBA", "ZOE") + "\n");
  // Memory fails before the save has written anything, so the book keeps both records. The copy
  // must still be written afterwards, and it holds ALBA alone because VERDI was deleted.
  fs_.ExhaustMemory(FileOp::kIdentify);  // the look at the book before choice 7 saves
  Run("3\nverdi\nluca\n7\n");
  EXPECT_EQ(last_.stato, 1);
  EXPECT_EQ(last_.segnale, 0);
  EXPECT_EQ(Leggi("rubrica.txt"), Riga("VERDI", "LUCA") + "\n" + Riga("ALBA", "ZOE") + "\n");
  EXPECT_EQ(Leggi("rubrica.txt.save"), Riga("ALBA", "ZOE") + "\n");
  EXPECT_EQ(fs_.errors(),
            "rubrica: memoria insufficiente: le modifiche non salvate di questa sessione sono nel "
            "file rubrica.txt.save\n");
}

}  // namespace
