// The built program in real terminal life: two runs on one book, books changed by other
// programs, hangups and terminations, read-only books and folders.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "fixtures.h"
#include "program.h"
#include "pty_session.h"

namespace {

const char kPrompt[] = "oppure 7)   :    ";
const std::string kAltra =
    "\tATTENZIONE: rubrica.txt e' aperta in un'altra sessione: questa sessione e' in sola "
    "lettura.\n\n";
const std::string kNonPermessa = "\tOperazione non permessa: la rubrica e' in sola lettura.\n\n";
const std::string kDomanda =
    "\n\tATTENZIONE: rubrica.txt e' stato modificato da un altro programma dopo la lettura.\n\t"
    "Sovrascriverlo con la rubrica di questa sessione? (S oppure N) : ";

// A macro, so that a failed wait returns from the function that uses it and is reported at that
// line with the screen. From NextMenu or Choose, that return goes back to the test, which carries
// on.
#define ASSERT_SHOWS(pty, ...) ASSERT_TRUE((pty).WaitFor(__VA_ARGS__)) << (pty).screen()

// Text as a terminal shows it: every line end after a carriage return.
std::string OnScreen(std::string text) {
  // The insertion moves the line end to p + 1, so the search resumes at p + 2; from any earlier
  // place it would find the same one for ever. In "a\nb", p is 1, the text becomes "a\r\nb" and
  // the search goes on from 3.
  for (std::size_t p = text.find('\n'); p != std::string::npos; p = text.find('\n', p + 2)) {
    text.insert(p, "\r");
  }
  return text;
}

// Answers the pause that ends every choice and waits for the menu again.
void NextMenu(PtySession& pty) {
  ASSERT_TRUE(pty.PressAtPause("k")) << pty.screen();
  ASSERT_SHOWS(pty, kPrompt);
}

// Types the replies of a choice, each after its prompt; then answers the pause.
void Choose(PtySession& pty, const std::vector<std::pair<std::string, std::string>>& steps) {
  for (const auto& [prompt, reply] : steps) {
    ASSERT_SHOWS(pty, prompt);
    // The Enter key of a terminal sends a carriage return, whereas the piped replies given to
    // RunProgram end in line feeds.
    pty.Send(reply + "\r");
  }
  NextMenu(pty);
}

const std::vector<std::pair<std::string, std::string>> kInsertRossi = {
    {kPrompt, "1"},        {"Cognome : ", "rossi"}, {"Nome : ", "mario"}, {"Indirizzo : ", ""},
    {"Telefono : ", "06"}, {"Cellulare : ", ""},    {"E-mail : ", ""}};

// Follows one book through four runs: the first holds the lock, the second is refused any change,
// the third is killed while holding the lock, and the fourth must be able to write again.
TEST(SessionTest, ASecondRunOnTheSameBookIsReadOnlyWhileTheFirstHoldsIt) {
  TempDir dir;
  const std::string book = LibroOrdinato(2);
  Scrivi("rubrica.txt", book);
  {
    PtySession first;
    ASSERT_SHOWS(first, kPrompt);  // the lock is taken before the first menu

    // Choices 5 and 6 list the book, 1, 2 and 3 are refused, 4 searches by surname with an empty
    // name, and 7 leaves.
    const ProcessResult second =
        RunProgram("5\n1\n2\n3\n4\ncognome1000\n\n6\n7\n");  // 2 and 3 ask for nothing here
    EXPECT_EQ(second.status, 0);
    EXPECT_NE(second.out.find(kAltra + "\tVisualizza rubrica (solo validi)"), std::string::npos)
        << second.out;
    EXPECT_NE(
        second.out.find("\tOperazione non permessa: la rubrica e' in sola lettura.\n\n\t\n\n\t"),
        std::string::npos);
    std::size_t refused = 0;
    for (std::size_t p = second.out.find(kNonPermessa); p != std::string::npos;
         p = second.out.find(kNonPermessa, p + 1)) {
      ++refused;
    }
    EXPECT_EQ(refused, 3u) << "choices 1, 2 and 3";
    EXPECT_NE(second.out.find("\tEsito ricerca: POSITIVO!!"), std::string::npos);
    EXPECT_NE(second.out.find("\tBye Bye!!!"), std::string::npos);
    // Choice 7 saves in a run that may write; a read-only run must leave without speaking of a
    // save.
    EXPECT_EQ(second.out.find("SALVATAGGIO"), std::string::npos);
    EXPECT_EQ(Leggi("rubrica.txt"), book);

    std::vector<std::pair<std::string, std::string>> insert = kInsertRossi;
    insert[0].first = "";   // its menu is on the screen already
    Choose(first, insert);  // the first run writes as ever
    first.Send("7\r");
    ASSERT_SHOWS(first, "Operazione terminata con successo!!!");
    ASSERT_TRUE(first.PressAtPause("k")) << first.screen();
    EXPECT_EQ(first.Wait(), 0);
  }
  EXPECT_NE(Leggi("rubrica.txt").find("ROSSI"), std::string::npos);

  {
    PtySession killed;
    ASSERT_SHOWS(killed, kPrompt);
    // SIGKILL cannot be caught, so the program has no chance to release the lock itself.
    ASSERT_TRUE(killed.Signal(SIGKILL));
    EXPECT_EQ(killed.Wait(), 128 + SIGKILL);
  }
  // Deletes the contact the first run added. The file must then equal the original two lines
  // again, which also proves that this run could write.
  const ProcessResult after = RunProgram("3\nrossi\nmario\n7\n");
  EXPECT_EQ(after.out.find("sola lettura"), std::string::npos) << "a killed run left its lock";
  EXPECT_EQ(after.status, 0);
  EXPECT_EQ(Leggi("rubrica.txt"), book);
  EXPECT_EQ(Leggi(".rubrica.txt.lock"), "");
}

// Each folder's rubrica.txt is a symbolic link to libri/comune.txt. The lock must follow the link:
// it is named after the target and lies beside it, or the two runs would lock different files and
// both write.
TEST(SessionTest, BooksInTwoFoldersLinkedToOneFileShareItsLock) {
  TempDir dir;
  for (const char* folder : {"a", "b", "libri"}) {
    ASSERT_EQ(mkdir(folder, 0755), 0);
  }
  Scrivi("libri/comune.txt", LibroOrdinato(1));
  ASSERT_EQ(symlink("../libri/comune.txt", "a/rubrica.txt"), 0);
  ASSERT_EQ(symlink("../libri/comune.txt", "b/rubrica.txt"), 0);
  ASSERT_EQ(chdir("a"), 0);
  PtySession first;
  ASSERT_SHOWS(first, kPrompt);
  // Moves this process and the runs it starts from now on; the first run keeps folder a as its
  // working folder.
  ASSERT_EQ(chdir("../b"), 0);
  const ProcessResult second = RunProgram("5\n7\n");
  EXPECT_NE(second.out.find(kAltra), std::string::npos) << second.out;
  EXPECT_TRUE(Esiste("../libri/.comune.txt.lock"));
  EXPECT_FALSE(Esiste(".rubrica.txt.lock"));
  ASSERT_EQ(chdir(".."), 0);
}

// Changes the book between its reading and the save, in a different way for each case. Every
// change must bring the question; N leaves the file as the change made it, and S replaces it with
// the session's contacts.
TEST(SessionTest, ABookChangedByAnotherProgramIsOverwrittenOnlyWhenTheUserSaysSo) {
  const std::string book = LibroOrdinato(2);
  const std::string outside = Riga("ESTERNO", "E") + "\n";
  const struct {
    const char* what;
    bool missing_at_load;
    void (*change)(const std::string& outside);
  } cases[] = {
      {"rewritten with another size", false,
       [](const std::string& o) { Scrivi("rubrica.txt", o); }},
      {"its time moved", false,
       [](const std::string&) { ASSERT_EQ(Shell("touch -d '2001-02-03 04:05' rubrica.txt"), 0); }},
      {"replaced by a rename", false,
       [](const std::string& o) {
         // The rename puts a different file under the same name, instead of new contents in the
         // old file.
         Scrivi("nuovo.txt", o);
         ASSERT_EQ(rename("nuovo.txt", "rubrica.txt"), 0);
       }},
      {"removed", false, [](const std::string&) { ASSERT_EQ(unlink("rubrica.txt"), 0); }},
      {"made while it was missing", true, [](const std::string& o) { Scrivi("rubrica.txt", o); }},
      {"rewritten in place with its time put back", false,
       [](const std::string&) {
         // Overwrites the byte at offset 5, so COGNOME1000 becomes COGNOXE1000, then copies the
         // old time back from prima. Size and modification time match those at the reading, so
         // these two alone cannot reveal the change. conv=notrunc keeps the rest of the file.
         ASSERT_EQ(Shell("touch -r rubrica.txt prima && "
                         "printf 'X' | dd of=rubrica.txt bs=1 seek=5 conv=notrunc 2>/dev/null && "
                         "touch -r prima rubrica.txt && rm prima"),
                   0);
       }},
      {"made read-only", false,
       [](const std::string&) { ASSERT_EQ(chmod("rubrica.txt", 0444), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (!c.missing_at_load) {
      Scrivi("rubrica.txt", book);
    }
    PtySession pty;
    // With no book at the start, the run adds a contact, so that what it saves is one known line.
    // Otherwise it only lists, and S must write back the book as it was read.
    if (c.missing_at_load) {
      Choose(pty, kInsertRossi);
    } else {
      Choose(pty, {{kPrompt, "5"}});
    }
    c.change(outside);
    // The marker stands for a missing file, so the check after N also catches a save that creates
    // one.
    const std::string before = Esiste("rubrica.txt") ? Leggi("rubrica.txt") : "<none>";

    pty.Send("7\r");
    ASSERT_SHOWS(pty, OnScreen(kDomanda));
    pty.Send("x\r");  // neither S nor N: both lines again
    ASSERT_SHOWS(pty, OnScreen(kDomanda));
    pty.Send("n\r");
    ASSERT_SHOWS(pty, "\tEsito salvataggio: NEGATIVO!!");
    NextMenu(pty);
    EXPECT_EQ(Esiste("rubrica.txt") ? Leggi("rubrica.txt") : "<none>", before);

    // The refused save left the program in its menu and the file still differs from what was read,
    // so the question must come again.
    pty.Send("7\r");
    ASSERT_SHOWS(pty, OnScreen(kDomanda));
    pty.Send("S\r");
    ASSERT_SHOWS(pty, "\tOperazione terminata con successo!!!");
    ASSERT_TRUE(pty.PressAtPause("k")) << pty.screen();
    EXPECT_EQ(pty.Wait(), 0);
    // The session's book replaces the file whole: nothing of the ESTERNO line is merged into it.
    EXPECT_EQ(Leggi("rubrica.txt"),
              c.missing_at_load ? Riga("ROSSI", "MARIO", "", "06") + "\n" : book);
  }
}

// The four runs share one folder and their order matters. SIGHUP finds rubrica.txt.save free;
// SIGTERM finds it taken and must use rubrica.txt.save.1 without touching the first copy. Runs
// with no change leave no copy.
TEST(SessionTest, AHangupOrTerminationKeepsTheChangesInACopyAndEndsByTheSignal) {
  TempDir dir;
  const std::string book = LibroOrdinato(2);
  Scrivi("rubrica.txt", book);
  // An uncommon mode, so that a copy showing it must have taken it from the book and not from a
  // default.
  ASSERT_EQ(chmod("rubrica.txt", 0604), 0);
  const std::string saved = Riga("COGNOME1000", "NOME", "VIA ROMA 1000", "06 5551000") + "\n" +
                            Riga("COGNOME1001", "NOME", "VIA ROMA 1001", "06 5551001") + "\n" +
                            Riga("ROSSI", "MARIO", "", "06") + "\n";
  // Ties the lines spelled out above to the fixture: the copy expected is the loaded book with
  // ROSSI after it.
  ASSERT_EQ(saved.substr(0, book.size()), book);
  const struct {
    int sig;
    bool change;
    const char* copy;  // the copy expected, or nullptr
  } cases[] = {
      {SIGHUP, true, "rubrica.txt.save"},
      {SIGTERM, true, "rubrica.txt.save.1"},
      {SIGTERM, false, nullptr},
      {SIGINT, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sig);
    PtySession pty;
    if (c.change) {
      Choose(pty, kInsertRossi);
    } else {
      Choose(pty, {{kPrompt, "5"}});
    }
    ASSERT_TRUE(pty.Signal(c.sig));  // while it waits for the menu's reply
    EXPECT_EQ(pty.Wait(), 128 + c.sig);
    // Wait gives 128 + n, such as 143 for SIGTERM, which a plain exit could give as well; signal()
    // tells the two apart.
    EXPECT_EQ(pty.signal(), c.sig) << "it dies by the signal, not by exit(128 + n)";
    EXPECT_EQ(Leggi("rubrica.txt"), book);
    if (c.copy != nullptr) {
      EXPECT_TRUE(Leggi(c.copy) == saved) << c.copy;
      struct stat st;
      ASSERT_EQ(stat(c.copy, &st), 0);
      // st_mode also holds the file type; the mask leaves the permission bits and the three
      // special bits above them.
      EXPECT_EQ(st.st_mode & 07777, 0604u);
    }
  }
  // The lock file stays behind after the runs, yet each new run could work on the book: its mere
  // presence locks nothing.
  EXPECT_EQ(ElencoCartella(), ".rubrica.txt.lock rubrica.txt rubrica.txt.save rubrica.txt.save.1");
}

TEST(SessionTest, ABookOrFolderThisUserMayNotWriteMakesTheRunReadOnly) {
  // Permission bits do not stop root, so these cases mean something only when the program runs as
  // a user they bind.
  const std::vector<std::string> other = AsOtherUser();
  if (other.empty()) {
    GTEST_SKIP() << "this process cannot run the program as another user";
  }
  const struct {
    const char* what;
    // Each case closes one of the two: 0444 bars writing the book in an open folder, while 0755
    // bars the other user from a folder whose book, at 0666, could be written.
    unsigned book_mode;
    unsigned folder_mode;
    std::string notice;
  } cases[] = {
      {"a book of mode 0444", 0444, 0777,
       "\tATTENZIONE: rubrica.txt non e' scrivibile: questa sessione e' in sola lettura.\n\n"},
      {"a folder this user cannot write", 0666, 0755,
       "\tATTENZIONE: la cartella di rubrica.txt non e' scrivibile: questa sessione e' in sola "
       "lettura.\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string book = LibroOrdinato(2);
    Scrivi("rubrica.txt", book);
    ASSERT_EQ(chmod("rubrica.txt", c.book_mode), 0);
    ASSERT_EQ(chmod(".", c.folder_mode), 0);
    // Lists the whole book, tries an insertion that must be refused, and leaves.
    const ProcessResult run = RunProgram("6\n1\n7\n", {}, other);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find(c.notice + "\tVisualizza rubrica (tutta)"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(kNonPermessa), std::string::npos);
    EXPECT_NE(run.out.find("\tBye Bye!!!"), std::string::npos);
    EXPECT_EQ(Leggi("rubrica.txt"), book);
  }
}

}  // namespace
