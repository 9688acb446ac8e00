/*
 * Starts the binary on a new pseudo-terminal and drives it through the master end: keys are
 * written there and screen output is read back. ReadScreen feeds two buffers, pending_, which
 * successful waits consume, and written_, which keeps everything. WaitFor is the base of Answer
 * and PressAtPause, which send a reply only after its prompt has come. The parent holds the slave
 * end open too, so terminal modes can be read even after the program has ended.
 */
#include "pty_session.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstdlib>

namespace {

// In the child: makes its own process group the foreground of the caller's terminal slave and
// the slave its standard streams.
void TakeForeground(int slave) {
  setpgid(0, 0);
  signal(SIGTTOU, SIG_IGN);  // a background group may not otherwise take the terminal
  tcsetpgrp(slave, getpid());
  // An ignored signal stays ignored across exec, so the default is put back before the program
  // starts.
  signal(SIGTTOU, SIG_DFL);
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  dup2(slave, STDERR_FILENO);
  close(slave);
}

}  // namespace

PtySession::PtySession(Job job, const std::vector<std::string>& args,
                       const std::vector<std::string>& prefix) {
  std::vector<std::string> words = prefix;
  words.push_back(RUBRICA_BINARY);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) {
    argv.push_back(w.data());
  }
  argv.push_back(nullptr);
  // Any failure from here to the fork leaves pid_ at -1 or makes it so, which started() reports as
  // false.
  if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
    return;
  }
  tcgetattr(slave_, &original_);
  // The slave must be the caller's controlling terminal before the fork, or the child's tcsetpgrp
  // on it would fail.
  if (job == Job::kForeground && ioctl(slave_, TIOCSCTTY, 0) != 0) {
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    close(master_);
    if (job == Job::kForeground) {
      TakeForeground(dup(slave_));
    } else {
      login_tty(dup(slave_));
    }
    setenv("TERM", "xterm", 1);  // a terminal that clears, whatever the caller's environment
    execvp(argv[0], argv.data());
    _exit(127);
  }
}

PtySession::~PtySession() {
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  close(master_);
  close(slave_);
}

bool PtySession::Send(const std::string& keys) {
  return write(master_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
}

bool PtySession::ReadScreen(int timeout_ms) {
  struct pollfd p = {master_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) != 1) {
    return false;
  }
  char buf[4096];
  const ssize_t n = read(master_, buf, sizeof buf);
  if (n <= 0) {
    return false;
  }
  pending_.append(buf, static_cast<std::size_t>(n));
  written_.append(buf, static_cast<std::size_t>(n));
  return true;
}

bool PtySession::Resize(unsigned short columns, unsigned short rows) {
  struct winsize size = {};
  size.ws_col = columns;
  size.ws_row = rows;
  return ioctl(master_, TIOCSWINSZ, &size) == 0;
}

// The whole of pending_ is searched after each read, so a text split between two reads is still
// found. With "abcXde" pending, waiting for "X" stores "abc" in *before and leaves "de" for the
// next wait.
bool PtySession::WaitFor(const std::string& text, std::string* before) {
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
      return false;
    }
    ReadScreen(100);
  }
}

bool PtySession::WaitForRawMode() {
  for (int i = 0; i < 200; ++i) {
    // Both flags must be off; 200 tries 10 ms apart make the 2 seconds.
    if ((Modes() & (ICANON | ECHO)) == 0) {
      return true;
    }
    usleep(10000);
  }
  return false;
}

bool PtySession::Answer(const std::vector<std::pair<std::string, std::string>>& steps) {
  for (const auto& [prompt, reply] : steps) {
    if (!WaitFor(prompt) || !Send(reply + "\r")) {
      return false;
    }
  }
  return true;
}

const std::vector<std::pair<std::string, std::string>>& InsertionOfRossi() {
  static const std::vector<std::pair<std::string, std::string>> steps = {
      {"oppure 7)   :    ", "1"}, {"Cognome : ", "rossi"}, {"Nome : ", "mario"},
      {"Indirizzo : ", ""},       {"Telefono : ", "06"},   {"Cellulare : ", ""},
      {"E-mail : ", ""},
  };
  return steps;
}

bool PtySession::PressAtPause(const std::string& key) {
  // The prompt can appear before the mode changes, and a key sent in canonical mode would be held
  // until a line end.
  return WaitFor("Premere un tasto per continuare . . . ") && WaitForRawMode() && Send(key);
}

bool PtySession::StaysQuiet(int milliseconds) {
  // Output that breaks the quiet is kept in pending_, where a later WaitFor can still find it.
  return !ReadScreen(milliseconds);
}

int PtySession::Wait() {
  int status = 0;
  waitpid(pid_, &status, 0);
  // Once reaped, the pid may be given to another process, so the destructor must not signal it.
  exited_ = true;
  signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool PtySession::WaitStopped() {
  int status = 0;
  if (waitpid(pid_, &status, WUNTRACED) != pid_) {
    return false;
  }
  // If the program ended instead of stopping, this waitpid has reaped it, and exited_ keeps the
  // destructor from killing it.
  exited_ = !WIFSTOPPED(status);
  return WIFSTOPPED(status);
}

bool PtySession::Signal(int sig) {
  return kill(pid_, sig) == 0;
}

tcflag_t PtySession::Modes() const {
  struct termios now;
  tcgetattr(slave_, &now);
  return now.c_lflag;
}
