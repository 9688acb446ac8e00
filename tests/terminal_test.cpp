// The built program in a real pseudo-terminal.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "fixtures.h"

namespace {

constexpr tcflag_t kModes = ICANON | ECHO | ISIG;

class PtySession {
 public:
  PtySession() {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "openpty failed";
      return;
    }
    tcgetattr(slave_, &original_);
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      login_tty(dup(slave_));
      execl(RUBRICA_BINARY, "rubrica", static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  ~PtySession() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
  }

  void Send(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Reads the screen's output until it holds text after what earlier waits consumed; returns
  // what came before text, and false for a timeout.
  bool WaitFor(const std::string& text, std::string* before = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      const std::size_t at = pending_.find(text);
      if (at != std::string::npos) {
        if (before != nullptr) {
          *before = pending_.substr(0, at);
        }
        pending_.erase(0, at + text.size());
        return true;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "timed out waiting for: " << text << "\nscreen so far:\n" << pending_;
        return false;
      }
      struct pollfd p = {master_, POLLIN, 0};
      if (poll(&p, 1, 100) == 1) {
        char buf[4096];
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) {
          pending_.append(buf, static_cast<std::size_t>(n));
        }
      }
    }
  }

  // Whether the terminal's canonical mode becomes off within a few seconds.
  bool WaitForRawMode() {
    for (int i = 0; i < 200; ++i) {
      struct termios now;
      tcgetattr(slave_, &now);
      if ((now.c_lflag & (ICANON | ECHO)) == 0) {
        return true;
      }
      usleep(10000);
    }
    return false;
  }

  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    exited_ = true;
    return status;
  }

  tcflag_t Modes() const {
    struct termios now;
    tcgetattr(slave_, &now);
    return now.c_lflag & kModes;
  }
  tcflag_t OriginalModes() const { return original_.c_lflag & kModes; }

 private:
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  struct termios original_;
  std::string pending_;
};

const char kPrompt[] = "oppure 7)   :    ";
const char kPausa[] = "Premere un tasto per continuare . . . ";

TEST(TerminalTest, ClearsTheScreenPausesOnOneKeyWithoutEchoAndRestoresTheTerminal) {
  TempDir dir;
  std::string book;
  for (const char* name : {"A", "B", "C", "D", "E"}) {
    book += Riga(name, "X", "", "1") + "\n";
  }
  Scrivi("rubrica.txt", book);
  PtySession pty;
  std::string before;
  ASSERT_TRUE(pty.WaitFor(kPrompt, &before));
  EXPECT_EQ(before.rfind("\x1b[H\x1b[2J", 0), 0u) << "the menu is drawn on a cleared screen";
  EXPECT_NE(pty.OriginalModes() & ICANON, 0u);

  pty.Send("6\r");
  ASSERT_TRUE(pty.WaitFor("Cognome = D"));
  ASSERT_TRUE(pty.WaitFor(kPausa));
  ASSERT_TRUE(pty.WaitForRawMode());
  pty.Send("x");  // one key, no Enter
  ASSERT_TRUE(pty.WaitFor("Cognome = E", &before));
  EXPECT_EQ(before, "\r\n\r\n") << "the key is not echoed";
  ASSERT_TRUE(pty.WaitFor(kPausa));
  EXPECT_TRUE(pty.WaitForRawMode());
  pty.Send("y");
  ASSERT_TRUE(pty.WaitFor(kPrompt));
  EXPECT_EQ(pty.Modes(), pty.OriginalModes());

  pty.Send("7\r");
  ASSERT_TRUE(pty.WaitFor("Operazione terminata con successo!!!"));
  ASSERT_TRUE(pty.WaitFor(kPausa));
  ASSERT_TRUE(pty.WaitForRawMode());
  pty.Send("z");
  const int status = pty.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(pty.Modes(), pty.OriginalModes());
  EXPECT_EQ(Leggi("rubrica.txt"), book);
}

TEST(TerminalTest, CtrlCAtAPauseEndsTheRunWithTheTerminalRestored) {
  TempDir dir;
  Scrivi("rubrica.txt", Riga("A", "X") + "\n");
  PtySession pty;
  // Each reply waits for its prompt: a terminal's typed-ahead input is dropped before a read.
  const std::pair<const char*, const char*> steps[] = {
      {kPrompt, "1\r"},       {"Cognome : ", "rossi\r"}, {"Nome : ", "mario\r"},
      {"Indirizzo : ", "\r"}, {"Telefono : ", "06\r"},   {"Cellulare : ", "\r"},
      {"E-mail : ", "\r"},
  };
  for (const auto& [prompt, reply] : steps) {
    ASSERT_TRUE(pty.WaitFor(prompt));
    pty.Send(reply);
  }
  ASSERT_TRUE(pty.WaitFor("POSITIVO"));
  ASSERT_TRUE(pty.WaitFor(kPausa));
  ASSERT_TRUE(pty.WaitForRawMode());
  pty.Send("\x03");
  const int status = pty.Wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_EQ(pty.Modes(), pty.OriginalModes());
  EXPECT_EQ(Leggi("rubrica.txt"), Riga("A", "X") + "\n") << "an interrupted run saves nothing";
}

}  // namespace
