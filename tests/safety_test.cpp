// The built program where a contact could be lost or the run could hang: lock files that are
// not files, closed standard streams, output that nobody reads, signals, memory that runs out,
// a reader who keeps a writer out, long names, control characters and carriage returns.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "program.h"
#include "pty_session.h"
#include "store/uuid.h"

namespace {

const char kPrompt[] = "oppure 7)   :    ";
// Replies that insert one contact, typed in lower case and stored as ROSSI MARIO with the phone
// 06. The insertion is not saved until a 7 follows, which is why the tests append it themselves.
const char kInserisci[] = "1\nrossi\nmario\n\n06\n\n\n";
// Put before the program's command, this kills a run that hangs, which then fails its status check
// instead of stopping the whole suite.
const std::vector<std::string> kTimeout = {"timeout", "-s", "KILL", "20"};

// A macro and not a function, because ASSERT_TRUE returns from the function it stands in: here
// that must be the test itself.
#define ASSERT_SHOWS(pty, ...) ASSERT_TRUE((pty).WaitFor(__VA_ARGS__)) << (pty).screen()

// The mark that a name cut to fit a folder's limit ends with: "~" and 8 digits of its SHA-1.
std::string Segno(const std::string& nome) {
  const std::array<std::uint8_t, 20> h = Sha1(nome);
  // Ten bytes: the tilde, two hexadecimal digits for each of four hash bytes, and the closing
  // null.
  char segno[10];
  std::snprintf(segno, sizeof segno, "~%02x%02x%02x%02x", h[0], h[1], h[2], h[3]);
  return segno;
}

std::string Salvata(const std::string& book) {
  // The new line goes at the end because the surnames of the books used here, such as COGNOME1000,
  // sort before ROSSI.
  return book + Riga("ROSSI", "MARIO", "", "06") + "\n";
}

TEST(SafetyTest, ALockFileThatIsNotAFileNeverHangsTheRunAndIsNamedWithItsCause) {
  const struct {
    const char* what;
    const char* make;  // a shell command that puts it at .rubrica.txt.lock
    const char* cause;
  } cases[] = {
      {"a pipe", "mkfifo .rubrica.txt.lock", "non e' un file regolare"},
      {"a symbolic link", "ln -s altrove .rubrica.txt.lock", "e' un collegamento simbolico"},
      {"a link to a pipe", "mkfifo tubo && ln -s tubo .rubrica.txt.lock",
       "e' un collegamento simbolico"},
      {"a folder", "mkdir .rubrica.txt.lock", "al suo posto c'e' una cartella"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string book = LibroOrdinato(1);
    Scrivi("rubrica.txt", book);
    // The obstacle must be there before the program starts. Opening a pipe that has no process at
    // its other end can wait forever, which is the hang looked for.
    ASSERT_EQ(Shell(c.make), 0);
    const ProcessResult run = RunProgram(std::string(kInserisci) + "7\n", {}, kTimeout);
    EXPECT_EQ(run.status, 0) << "a run that hangs is killed after 20 seconds";
    EXPECT_NE(run.out.find("Attenzione: impossibile bloccare il file .rubrica.txt.lock (" +
                           std::string(c.cause) + "): un'altra sessione potrebbe modificare"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(Leggi("rubrica.txt"), Salvata(book)) << "the run goes on as a writer";
    // The link's target does not exist, so an open that followed the link and created the file
    // would leave altrove behind.
    EXPECT_FALSE(Esiste("altrove")) << "a link there is never followed";
  }
}

TEST(SafetyTest, ARunThatMayNotWriteHoldsNoLockThatKeepsTheWriterOut) {
  const std::vector<std::string> other = AsOtherUser();
  if (other.empty()) {
    GTEST_SKIP() << "this process cannot run the program as another user";
  }
  TempDir dir;
  const std::string book = LibroOrdinato(1);
  Scrivi("rubrica.txt", book);
  Scrivi(".rubrica.txt.lock", "");  // left by an earlier run of the owner's
  // Others may enter and read this folder but not write in it, which is what makes the second
  // user's session read only.
  ASSERT_EQ(chmod(".", 0755), 0);
  PtySession reader(Job::kSessionLeader, {}, other);
  ASSERT_SHOWS(reader, kPrompt);
  reader.Send("5\r");
  // The reader has now met the book and stays open until the end of the test, so the owner's run
  // below takes place beside it.
  ASSERT_SHOWS(reader, "sola lettura");

  const ProcessResult owner = RunProgram(std::string(kInserisci) + "7\n");
  EXPECT_EQ(owner.status, 0);
  EXPECT_EQ(owner.out.find("sola lettura"), std::string::npos) << owner.out;
  EXPECT_EQ(Leggi("rubrica.txt"), Salvata(book));
}

TEST(SafetyTest, ABookLinkedIntoAFolderThisUserMayNotWriteMakesTheRunReadOnly) {
  const std::vector<std::string> other = AsOtherUser();
  if (other.empty()) {
    GTEST_SKIP() << "this process cannot run the program as another user";
  }
  const struct {
    unsigned target_folder;
    // Only the mode of the target's folder differs between the rows. The book and the working
    // folder are writable in both, so neither can explain a different outcome: replacing a file by
    // a rename needs write permission on the folder that holds it.
    bool read_only;
  } cases[] = {{0755, true}, {0777, false}};
  for (const auto& c : cases) {
    // The trace prints the mode in decimal: 493 stands for 0755 and 511 for 0777.
    SCOPED_TRACE(c.target_folder);
    TempDir dir;
    ASSERT_EQ(chmod(".", 0777), 0);  // the working folder is this user's to write
    ASSERT_EQ(mkdir("libri", 0755), 0);
    const std::string book = LibroOrdinato(1);
    Scrivi("libri/casa.txt", book);
    ASSERT_EQ(chmod("libri/casa.txt", 0666), 0);
    // The mode given to mkdir is reduced by the umask and the one given to chmod is not, so 0777
    // has to be set here.
    ASSERT_EQ(chmod("libri", c.target_folder), 0);
    ASSERT_EQ(symlink("libri/casa.txt", "rubrica.txt"), 0);
    const ProcessResult run = RunProgram(std::string("5\n") + kInserisci + "7\n", {}, other);
    EXPECT_EQ(run.status, 0);
    // Comparing the two truth values checks both rows at once: the warning must appear in the
    // first and be absent in the second.
    EXPECT_EQ(run.out.find("la cartella di rubrica.txt non e' scrivibile") != std::string::npos,
              c.read_only)
        << run.out;
    EXPECT_EQ(Leggi("libri/casa.txt"), c.read_only ? book : Salvata(book));
  }
}

TEST(SafetyTest, AClosedStandardStreamNeverHangsTheRunNorTakesAFile) {
  TempDir dir;
  const std::string book = LibroOrdinato(1);
  Scrivi("rubrica.txt", book);
  const std::string program = "timeout -s KILL 20 " + Quoted(RUBRICA_BINARY);
  EXPECT_EQ(Shell(program + " <&- > out.txt 2>&1"), 0) << "a closed input is an end of input";
  EXPECT_NE(Leggi("out.txt").find(kPrompt), std::string::npos);

  // With its standard output closed, the next file a process opens gets the lowest free number,
  // which may be 1. Text meant for the screen would then be written into that file, and it could
  // be the book.
  Scrivi("in.txt", std::string(kInserisci) + "7\n");
  EXPECT_EQ(Shell(program + " < in.txt >&- 2>&-"), 0);
  EXPECT_EQ(Leggi("rubrica.txt"), Salvata(book)) << "nothing of the book went to stdout's number";
  // The list is exact, so a temporary file or an emergency copy left by either run would fail it.
  EXPECT_EQ(ElencoCartella(), ".rubrica.txt.lock in.txt out.txt rubrica.txt");
}

TEST(SafetyTest, ASignalAtTheClosingPauseAfterAGoodSaveWritesNoCopy) {
  for (const int sig : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    const std::string book = LibroOrdinato(1);
    Scrivi("rubrica.txt", book);
    PtySession pty;
    ASSERT_TRUE(pty.Answer(InsertionOfRossi())) << pty.screen();
    ASSERT_TRUE(pty.PressAtPause("k")) << pty.screen();
    ASSERT_SHOWS(pty, kPrompt);
    pty.Send("7\r");
    // The order of these waits matters. The message shows that the save is done, the pause text
    // that the closing question was reached, and raw mode that the terminal is set for a single
    // key. A signal sent earlier could arrive while the change was still unsaved, when a copy is
    // right.
    ASSERT_SHOWS(pty, "Operazione terminata con successo!!!");
    ASSERT_SHOWS(pty, "Premere un tasto per continuare . . . ");
    ASSERT_TRUE(pty.WaitForRawMode());
    ASSERT_TRUE(pty.Signal(sig));
    pty.Wait();
    // The run must end by the signal itself, not by an exit status of its own.
    EXPECT_EQ(pty.signal(), sig);
    EXPECT_EQ(Leggi("rubrica.txt"), Salvata(book));
    EXPECT_EQ(ElencoCartella(), ".rubrica.txt.lock rubrica.txt") << "no copy of a saved book";
  }
}

// The built program with its standard output on a pipe that nobody reads, so that its writes
// wait once the pipe is full, and its input on a pipe that stays open after the replies given.
class StuckOutput {
 public:
  // The program starts in the current folder, so err.txt lands in the test's temporary one. The
  // input is written in one go after the fork and has to fit in the pipe.
  explicit StuckOutput(const std::string& input) {
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) {
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      const int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      // If the program kept the writing end of its own input, it could never see an end of input
      // there.
      close(in[1]);
      close(out[0]);
      execl(RUBRICA_BINARY, "rubrica", static_cast<char*>(nullptr));
      // Reached only if execl fails. _exit skips the exit handlers and the buffered output that
      // the child copied from the test process.
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    // Both ends stay open as long as the object lives. Closing the writer would give the program
    // an end of input; closing the reader would make its writes fail instead of wait.
    writer_ = in[1];
    reader_ = out[0];
    // After a short write the program is killed, so that the test's check with Running fails
    // rather than going on with half of the replies.
    if (write(writer_, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
      kill(pid_, SIGKILL);
    }
  }
  ~StuckOutput() {
    // Once EndsWithin has collected the process its number may belong to another, so no signal is
    // sent then. Otherwise the wait after SIGKILL makes sure that the program is gone before the
    // test's folder is removed, since the folder is declared first and destroyed last.
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(writer_);
    close(reader_);
  }

  // Whether the program is still running after the given milliseconds.
  bool Running(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    // With WNOHANG, waitpid returns 0 while the child has not ended.
    return waitpid(pid_, &status_, WNOHANG) == 0;
  }
  bool Signal(int sig) { return kill(pid_, sig) == 0; }
  // Waits at most the given milliseconds for the program to end; its status, or -1.
  int EndsWithin(int milliseconds) {
    // The steady clock is not moved by changes to the system time, so the limit holds.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid_, &status_, WNOHANG) == pid_) {
        ended_ = true;
        // This is the raw wait status, to be read with WIFSIGNALED and WTERMSIG, not an exit code.
        return status_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int writer_ = -1;
  int reader_ = -1;
  int status_ = 0;
  bool ended_ = false;
};

TEST(SafetyTest, ASignalWhileTheOutputWaitsWritesTheCopyAndEndsTheRunWithinASecond) {
  for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    const std::string book = LibroOrdinato(100);
    Scrivi("rubrica.txt", book);
    // The deletion comes first so that there is an unsaved change when the output gets stuck. The
    // whole input is 19 bytes plus 20 times 2, that is 59, and fits in a pipe without waiting.
    std::string input = "3\ncognome1000\nnome\n";  // a change, then listings past the pipe's size
    for (int i = 0; i < 20; ++i) {
      input += "6\n";
    }
    StuckOutput run(input);
    ASSERT_TRUE(run.Running(500)) << "the output should be stuck by now";
    ASSERT_TRUE(run.Signal(sig));
    const int status = run.EndsWithin(1000);
    ASSERT_NE(status, -1) << "the signal was not heard";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_EQ(Leggi("rubrica.txt"), book);
    // A line takes kLargRiga bytes and its newline. COGNOME1000 is the first line, so the copy is
    // the book without it.
    EXPECT_EQ(Leggi("rubrica.txt.save"), book.substr(kLargRiga + 1));
    EXPECT_EQ(Leggi("err.txt"),
              "rubrica: le modifiche non salvate di questa sessione sono nel file "
              "rubrica.txt.save\n");
  }
}

TEST(SafetyTest, TheEmergencyCopyHoldsTheLinesPastTheHundredth) {
  TempDir dir;
  // Three of the 103 lines lie past the hundredth. After one deletion the copy must hold the other
  // 102, those three included.
  const std::string book = LibroOrdinato(103);
  Scrivi("rubrica.txt", book);
  // The input ends without a 7, so the change is left unsaved: the status is 1 and the book keeps
  // its contents.
  const ProcessResult run = RunProgram("3\ncognome1000\nnome\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Leggi("rubrica.txt"), book);
  EXPECT_EQ(Leggi("rubrica.txt.save"), book.substr(kLargRiga + 1));
}

TEST(SafetyTest, EveryCopyLeftBesideTheBookIsToldWithItsDateAndHowToTakeItBack) {
  TempDir dir;
  Scrivi("rubrica.txt", LibroOrdinato(1));
  // A new copy takes the lowest free number: the newest may well have the lowest.
  Scrivi("rubrica.txt.save.1", "changes of the latest run\n");
  Scrivi("rubrica.txt.save.3", "and of an older one\n");
  // The times are set in the same zone that the program is given below, so the dates expected do
  // not depend on the zone of the machine.
  ASSERT_EQ(Shell("TZ=Europe/Rome touch -d '2026-12-21 18:05' rubrica.txt.save.1 && "
                  "TZ=Europe/Rome touch -d '2026-12-01 10:30' rubrica.txt.save.3"),
            0);
  const std::vector<std::string> rome = {"env", "TZ=Europe/Rome", RUBRICA_BINARY};
  ProcessResult run = RunCommand("5\n7\n", rome);
  // The copies are told from the oldest to the newest by date, which here is the reverse of their
  // numbers.
  EXPECT_NE(run.out.find("Attenzione: rubrica.txt.save.3, del 01/12/2026 alle 10:30, contiene "
                         "modifiche di una sessione precedente che non sono state salvate; non "
                         "viene letto.\n"
                         "Attenzione: rubrica.txt.save.1, del 21/12/2026 alle 18:05, contiene "
                         "modifiche"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\tPer riprenderle, confrontare prima con diff rubrica.txt "
                         "rubrica.txt.save.1 (la rubrica puo' avere contatti piu' recenti), poi, "
                         "senza sessioni aperte: mv rubrica.txt.save.1 rubrica.txt\n"),
            std::string::npos)
      << "the newest copy is the one to take back";

  // Nine more copies, 4 to 12, join 1 and 3 and make the 11 of the message.
  for (int n = 4; n <= 12; ++n) {
    const std::string nome = "rubrica.txt.save." + std::to_string(n);
    Scrivi(nome, "x\n");
    ASSERT_EQ(Shell("TZ=Europe/Rome touch -d '2026-12-" + std::to_string(n) + " 09:00' " + nome),
              0);
  }
  // The highest number now has the earliest date, so the range in the message is right only if it
  // goes by date.
  ASSERT_EQ(Shell("TZ=Europe/Rome touch -d '2026-11-30 09:00' rubrica.txt.save.12"), 0);
  run = RunCommand("5\n7\n", rome);
  EXPECT_NE(run.out.find("Attenzione: 11 copie contengono modifiche di sessioni precedenti che "
                         "non sono state salvate, da rubrica.txt.save.12, del 30/11/2026 alle "
                         "09:00 a rubrica.txt.save.1, del 21/12/2026 alle 18:05; non vengono "
                         "lette.\n\tPer riprenderle, confrontare prima con diff rubrica.txt "
                         "rubrica.txt.save.1 "),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("rubrica.txt.save.3, del"), std::string::npos) << "one line for all";
}

TEST(SafetyTest, ABookTooBigForTheMemoryIsUnreadableAndNeverAbortsTheRun) {
  // The address sanitizer reserves far more address space than the limit set below, so an
  // instrumented build could not even start under it.
  const std::string plain = PlainBinary();
  if (plain.empty()) {
    GTEST_SKIP() << "no build without sanitizers (the test command makes one in build/release)";
  }
  TempDir dir;
  std::string book;
  // Forty lines of a little over 1 MiB each pass 40 MiB, while the limit of 30000 KiB is about 29
  // MiB.
  for (int i = 0; i < 40; ++i) {
    book += Riga("COGNOME" + std::to_string(1000 + i), "NOME") + std::string(1 << 20, '+') + "\n";
  }
  Scrivi("rubrica.txt", book);
  const ProcessResult run = RunCommand("5\n1\nrossi\nmario\n\n06\n\n\n7\n",
                                       {"sh", "-c", "ulimit -v 30000 && exec " + Quoted(plain)});
  EXPECT_EQ(run.status, 1) << "an insertion was left unsaved";
  EXPECT_NE(run.out.find("Impossibile aprire IN READ il file DI TESTO rubrica.txt\n\n"
                         "\t(memoria insufficiente)\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("non viene sovrascritto"), std::string::npos);
  EXPECT_EQ(Leggi("rubrica.txt"), book);
  // The book could not be read, so the copy holds just the contact inserted in this run.
  EXPECT_EQ(Leggi("rubrica.txt.save"), Riga("ROSSI", "MARIO", "", "06") + "\n");
}

TEST(SafetyTest, TheExportStreamsABookOfAnySizeInAFewMegabytes) {
  const std::string plain = PlainBinary();
  if (plain.empty()) {
    GTEST_SKIP() << "no build without sanitizers (the test command makes one in build/release)";
  }
  TempDir dir;
  const std::string line = Riga("ROSSI", "MARIO", "VIA ROMA 1", "06 1234") + "\n";
  std::string book;
  book.reserve(line.size() * 200000 + (8 << 20));
  for (int i = 0; i < 200000; ++i) {
    book += line;
  }
  // The line takes 8 MiB by itself and the limit is 10000 KiB, less than 10 MiB: there is no room
  // to hold the line twice, and far less the whole book.
  book += Riga("ULTIMO", "U") + std::string(8 << 20, '+') + "\n";  // and one line of 8 MB
  Scrivi("rubrica.txt", book);
  book.clear();
  const ProcessResult run = RunCommand(
      "", {"sh", "-c", "ulimit -v 10000 && exec " + Quoted(plain) + " --export csv | tail -2"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "ROSSI,MARIO,VIA ROMA 1,06 1234,,\r\nULTIMO,U,,1,,\r\n");
  // The long line is number 200001, after the 200000 equal ones. Its 8388608 plus signs and the
  // 180 characters of the record before them make 8388788.
  EXPECT_NE(run.err.find("la riga 200001 del file DI TESTO rubrica.txt ha 8388788 caratteri"),
            std::string::npos)
      << run.err;
}

TEST(SafetyTest, ABookLinkedToATargetWithALongNameIsSaved) {
  TempDir dir;
  const std::string target = std::string(250, 'n') + ".txt";  // 254 bytes, a name's limit is 255
  const std::string book = LibroOrdinato(1);
  Scrivi(target, book);
  ASSERT_EQ(symlink(target.c_str(), "rubrica.txt"), 0);
  const ProcessResult run = RunProgram(std::string(kInserisci) + "7\n");
  EXPECT_NE(run.out.find("Operazione terminata con successo!!!"), std::string::npos) << run.out;
  EXPECT_EQ(Leggi(target), Salvata(book));
  // The lock is named after the link's target. In full its name would take 1 + 254 + 5 = 260
  // bytes; cut, it takes 1 + 240 + 9 + 5 = 255, exactly the limit.
  EXPECT_EQ(ElencoCartella(),
            "." + target.substr(0, 240) + Segno(target) + ".lock " + target + " rubrica.txt")
      << "no temporary is left; the lock's name is shortened to fit, with a mark of the whole";
  EXPECT_EQ(run.out.find("impossibile bloccare"), std::string::npos) << run.out;

  // The first run saved ROSSI, so deleting COGNOME1000 leaves him alone in the copy. Its name
  // takes 236 + 9 + 5 = 250 bytes.
  const ProcessResult cut = RunProgram("3\ncognome1000\nnome\n");
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(Leggi(target.substr(0, 236) + Segno(target) + ".save"),
            Riga("ROSSI", "MARIO", "", "06") + "\n")
      << "an emergency copy's name is shortened too";
}

TEST(SafetyTest, TwoLongBookNamesNeverShareALockOrACopy) {
  TempDir dir;
  // Both names are 255 bytes long and differ only after the 246th. A cut at 236 or 240 bytes makes
  // them equal, and the hash of the whole name is what keeps them apart.
  const std::string a = std::string(246, 'n') + "-casa.txt";
  const std::string b = std::string(246, 'n') + "-uffi.txt";
  Scrivi(a, LibroOrdinato(1));
  Scrivi(b, LibroOrdinato(2));
  const ProcessResult left = RunProgram("3\ncognome1000\nnome\n", {"-f", a});
  ASSERT_EQ(left.status, 1) << "a change of a's left in its emergency copy";
  // This session stays open while the other book is edited below, so a shared lock name would show
  // as a second session.
  PtySession other(Job::kSessionLeader, {"-f", a});  // a's lock, held
  ASSERT_SHOWS(other, kPrompt);
  const ProcessResult run = RunProgram("5\n" + std::string(kInserisci) + "7\n", {"-f", b});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.find("contiene modifiche"), std::string::npos) << "a's copy is not b's";
  EXPECT_EQ(run.out.find("altra sessione"), std::string::npos) << "a's lock is not b's";
  EXPECT_EQ(Leggi(b), LibroOrdinato(2) + Riga("ROSSI", "MARIO", "", "06") + "\n");
}

TEST(SafetyTest, CarriageReturnsAtTheEndOfALineSurviveEverySave) {
  TempDir dir;
  std::string ends_in_cr = Riga("A", "X");
  // The first record has a carriage return as its very last character, inside its width, and one
  // more after it. The second has three past an extra character. Reading any of them as part of
  // the line's end would shorten the line.
  ends_in_cr.back() = '\r';
  const std::string book = ends_in_cr + "\r\n" + Riga("B", "Y") + "x\r\r\r\n";
  Scrivi("rubrica.txt", book);
  // The second round starts from the book that the first one saved, so a loss repeated at each
  // save would show too.
  for (int i = 0; i < 2; ++i) {
    const ProcessResult run = RunProgram("5\n7\n");
    EXPECT_NE(run.out.find("Operazione terminata con successo!!!"), std::string::npos) << run.out;
    EXPECT_EQ(Leggi("rubrica.txt"), book) << "after save " << i + 1;
  }
}

TEST(SafetyTest, StandardErrorOnATerminalShowsControlsAsWhateverStandardOutputIs) {
  TempDir dir;
  // An escape sequence that sets the title of a terminal's window, closed by a bell. Each of the
  // two control characters must come out as a question mark.
  const std::string name = "x\x1b]2;HACKED\a.txt";
  // The shell gets the program's path as $0 and its arguments as $@. Standard output goes to a
  // file, so what the terminal receives is standard error.
  const std::vector<std::string> to_file = {"sh", "-c", "exec \"$0\" \"$@\" > out.txt"};
  const struct {
    const char* what;
    std::vector<std::string> args;
    const char* line;
  } cases[] = {
      {"the export",
       {"-f", name, "--export", "vcard"},
       "Impossibile aprire IN READ il file DI TESTO x?]2;HACKED?.txt"},
      {"the query",
       {"-f", name, "--query", "x"},
       "Impossibile aprire IN READ il file DI TESTO x?]2;HACKED?.txt"},
      {"the import",
       {"-f", "rubrica.txt", "--import", name},
       "rubrica: impossibile leggere x?]2;HACKED?.txt"},
      {"a usage error", {"--\x1b]2;HACKED\a"}, "opzione non riconosciuta: --?]2;HACKED?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PtySession pty(Job::kSessionLeader, c.args, to_file);
    ASSERT_SHOWS(pty, c.line);
    pty.Wait();
    EXPECT_EQ(pty.screen().find('\x1b'), std::string::npos);
  }
}

TEST(SafetyTest, ControlCharactersOfFieldsAndFileNamesNeverReachTheTerminal) {
  TempDir dir;
  // C2 9B and C2 9D are the UTF-8 forms of two C1 controls, which a terminal may obey like ESC [
  // and ESC ]. The literals are split after them because a digit that followed would be read as
  // part of the hexadecimal escape.
  const std::string target =
      "libro\x1b]0;x\a\xC2\x9B"
      "31m.txt";
  Scrivi(target, Riga("CSI\xC2\x9B"
                      "2J",
                      "OSC\xC2\x9D"
                      "0;T") +
                     "\n");
  ASSERT_EQ(symlink(target.c_str(), "rubrica.txt"), 0);
  // The folder in the lock's place forces a warning that prints the file's name.
  ASSERT_EQ(mkdir(("." + target + ".lock").c_str(), 0755), 0);  // a lock that cannot be taken
  PtySession pty;
  ASSERT_SHOWS(pty, kPrompt);
  pty.Send("6\r");
  std::string shown;
  ASSERT_SHOWS(pty, "FLAGDEL = V", &shown);
  // The escape becomes one question mark. The bell and the two bytes of the C1 control become one
  // each, hence the pair before 31m.
  EXPECT_NE(shown.find("impossibile bloccare il file .libro?]0;x??31m.txt.lock"), std::string::npos)
      << shown;
  EXPECT_NE(shown.find("Cognome = CSI?2J"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Nome = OSC?0;T"), std::string::npos) << shown;
  ASSERT_TRUE(pty.PressAtPause("k")) << pty.screen();
  ASSERT_SHOWS(pty, kPrompt);
  pty.Send("3\r");
  ASSERT_SHOWS(pty, "Cognome : ");
  pty.Send(
      "csi\xC2\x9B"
      "2j\r");
  ASSERT_SHOWS(pty, "Nome : ");
  pty.Send(
      "osc\xC2\x9D"
      "0;t\r");
  ASSERT_TRUE(pty.PressAtPause("k")) << pty.screen();
  // The C1 controls typed were dropped, so no record had that key: a change to leave a copy of.
  ASSERT_TRUE(pty.Answer(InsertionOfRossi())) << pty.screen();
  ASSERT_TRUE(pty.PressAtPause("k")) << pty.screen();
  ASSERT_SHOWS(pty, kPrompt);
  pty.Signal(SIGHUP);
  std::string rest;
  ASSERT_SHOWS(pty, "sono nel file ", &rest);
  ASSERT_SHOWS(pty, "\n");
  EXPECT_EQ(pty.screen().find('\x1b'), std::string::npos);
  pty.Wait();
  // On disk the name keeps its control characters: they are replaced only where it is shown.
  EXPECT_TRUE(Esiste(target + ".save"));
  const std::string all = shown + rest + pty.screen();
  EXPECT_EQ(all.find("\xC2\x9B"), std::string::npos);
  EXPECT_EQ(all.find("\xC2\x9D"), std::string::npos);
  EXPECT_EQ(all.find("\x1b]"), std::string::npos);

  PtySession exported(Job::kSessionLeader, {"--export", "csv"});
  std::string csv;
  ASSERT_SHOWS(exported, "OSC?0;T", &csv);
  EXPECT_EQ(exported.Wait(), 0);
  EXPECT_EQ((csv + exported.screen()).find("\xC2\x9B"), std::string::npos) << csv;
}

}  // namespace

namespace {

// n contacts of a CSV file, and the sorted lines they add to a book.
struct Nuovi {
  std::string csv = "cognome,nome\n";
  std::vector<std::string> righe;
};
Nuovi Contatti(const std::string& cognome, int n) {
  Nuovi nuovi;
  for (int i = 0; i < n; ++i) {
    // Numbers from 10 keep two digits for up to 90 contacts, so the lines are made already in
    // order: 9 would sort after 10.
    const std::string c = cognome + std::to_string(10 + i);
    nuovi.csv += c + ",nome\n";
    nuovi.righe.push_back(Riga(c, "NOME", "", "") + "\n");
  }
  return nuovi;
}

TEST(TwoWritersTest, WithoutTheLockNoRunRenamesAnotherRunsTemporary) {
  // Tracing may be forbidden, as in some containers, so it is tried first on a command that does
  // nothing.
  if (Shell("strace -qq -o /dev/null true 2>/dev/null") != 0) {
    GTEST_SKIP() << "strace is missing or may not trace here";
  }
  TempDir dir;
  const std::string book = LibroOrdinato(3);
  Scrivi("rubrica.txt", book);
  ASSERT_EQ(mkdir(".rubrica.txt.lock", 0755), 0);  // no run can take the lock
  const Nuovi a = Contatti("ALFA", 20);
  const Nuovi b = Contatti("BETA", 20);
  Scrivi("a.csv", a.csv);
  Scrivi("b.csv", b.csv);
  // A syncs its temporary for 1.5 s; B starts meanwhile and syncs its own for 3 s: without their
  // own temporaries, B would take A's name and A would rename B's file over the book.
  const std::string strace = "env ASAN_OPTIONS=detect_leaks=0 strace -qq -o /dev/null -e inject=";
  const std::string program = " " + Quoted(RUBRICA_BINARY) + " --import ";
  // The delays are in microseconds and apply to the first fsync of each run. A renames at about
  // 1.5 s, while B, started at 0.3 s, is still syncing until about 3.3 s. Each status goes to a
  // file because a wait without arguments does not report them.
  ASSERT_EQ(Shell("(" + strace + "fsync:delay_enter=1500000:when=1" + program +
                  "a.csv >a.out 2>a.err; echo $? >a.st) & sleep 0.3; " + strace +
                  "fsync:delay_enter=3000000:when=1" + program +
                  "b.csv >b.out 2>b.err; echo $? >b.st; wait"),
            0);
  EXPECT_EQ(Leggi("a.st"), "0\n") << Leggi("a.err");
  EXPECT_EQ(Leggi("b.st"), "0\n") << Leggi("b.err");
  EXPECT_EQ(Leggi("a.out"), "20 contatti aggiunti a rubrica.txt, 0 lasciati fuori.\n");
  EXPECT_EQ(Leggi("b.out"), "20 contatti aggiunti a rubrica.txt, 0 lasciati fuori.\n");
  // B read the book before A's rename, so A's contacts are not in it. The BETA lines sort before
  // the COGNOME ones and come first.
  std::string expected;  // B renamed last: the book is B's whole
  for (const std::string& r : b.righe) {
    expected += r;
  }
  expected += book;
  EXPECT_EQ(Leggi("rubrica.txt"), expected);
  EXPECT_EQ(ElencoCartella(),
            ".rubrica.txt.lock a.csv a.err a.out a.st b.csv b.err b.out b.st rubrica.txt")
      << "no temporary of either run is left";
}

TEST(LockTest, ALockMadeUnderAnyUmaskCanBeTakenByEveryUserWhoMayWriteTheBook) {
  TempDir dir;
  Scrivi("rubrica.txt", LibroOrdinato(1));
  ASSERT_EQ(Shell("umask 077 && printf '7\\n' | " + Quoted(RUBRICA_BINARY) + " >/dev/null"), 0);
  struct stat st;
  ASSERT_EQ(stat(".rubrica.txt.lock", &st), 0);
  // The umask of 077 would take every permission from the group and others, so their right to read
  // has to be given apart from it.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  const std::vector<std::string> other = AsOtherUser();
  if (other.empty()) {
    GTEST_SKIP() << "this process cannot run the program as another user";
  }
  // The book and its folder are opened to the second user, so that the lock left by the first run
  // is the one thing that could still stand in the way. That user can open it only for reading.
  ASSERT_EQ(chmod(".", 0777), 0);
  ASSERT_EQ(chmod("rubrica.txt", 0666), 0);
  const ProcessResult run = RunProgram(std::string(kInserisci) + "7\n", {}, other);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.find("impossibile bloccare"), std::string::npos) << run.out;
  EXPECT_NE(Leggi("rubrica.txt").find(Riga("ROSSI", "MARIO", "", "06")), std::string::npos);
}

TEST(StreamTest, AStandardInputLeftNonBlockingIsWaitedOn) {
  TempDir dir;
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string input;
  } cases[] = {
      {"the import", {"--import", "-"}, "cognome,nome,telefono\nRossi,Mario,06\n"},
      {"the menu", {}, std::string(kInserisci) + "7\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case must start without a book, since both expect the same single contact.
    unlink("rubrica.txt");
    Scrivi("input.txt", c.input);
    std::string argv = "['" + std::string(RUBRICA_BINARY) + "'";
    for (const std::string& a : c.args) {
      argv += ", '" + a + "'";
    }
    argv += "]";
    // The pipe's reading end is made non-blocking, as another program may leave it; what is to
    // be read comes half a second later.
    const std::string script =
        "import fcntl, os, subprocess, sys, time\n"
        "r, w = os.pipe()\n"
        "fcntl.fcntl(r, fcntl.F_SETFL, fcntl.fcntl(r, fcntl.F_GETFL) | os.O_NONBLOCK)\n"
        "p = subprocess.Popen(" +
        argv +
        ", stdin=r, stdout=open('out.txt', 'w'), "
        "stderr=open('err.txt', 'w'))\n"
        "os.close(r)\n"
        "time.sleep(0.5)\n"
        "os.write(w, open('input.txt', 'rb').read())\n"
        "os.close(w)\n"
        "sys.exit(p.wait())\n";
    Scrivi("nb.py", script);
    EXPECT_EQ(Shell("/usr/bin/python3 nb.py"), 0) << Leggi("err.txt");
    EXPECT_EQ(Leggi("err.txt"), "");
    EXPECT_EQ(Leggi("rubrica.txt"), Riga("ROSSI", "MARIO", "", "06") + "\n");
  }
}

TEST(StreamTest, AFullStandardOutputLeftNonBlockingIsWaitedOn) {
  TempDir dir;
  Scrivi("rubrica.txt", LibroOrdinato(3000));  // some 200 KB of CSV, more than a pipe holds
  // The pipe's writing end is non-blocking and nobody reads it for half a second: the export
  // fills it, waits, and goes on once it is read.
  const std::string script =
      "import fcntl, os, subprocess, sys, time\n"
      "r, w = os.pipe()\n"
      "fcntl.fcntl(w, fcntl.F_SETFL, fcntl.fcntl(w, fcntl.F_GETFL) | os.O_NONBLOCK)\n"
      "p = subprocess.Popen(['" +
      std::string(RUBRICA_BINARY) +
      "', '--export', 'csv'], "
      "stdout=w, stderr=open('err.txt', 'w'))\n"
      "os.close(w)\n"
      "time.sleep(0.5)\n"
      "out = open('out.csv', 'wb')\n"
      "while True:\n"
      "    b = os.read(r, 65536)\n"
      "    if not b:\n"
      "        break\n"
      "    out.write(b)\n"
      "sys.exit(p.wait())\n";
  Scrivi("nb.py", script);
  EXPECT_EQ(Shell("/usr/bin/python3 nb.py"), 0) << Leggi("err.txt");
  EXPECT_EQ(Leggi("err.txt"), "");
  const std::string csv = Leggi("out.csv");
  // 3000 contacts and the header, one newline each: a part dropped or written twice while waiting
  // would change the count.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3001) << "the header and every contact";
}

}  // namespace
