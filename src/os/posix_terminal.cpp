#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "os/terminal.h"

namespace {

// The signals among these that still have their default action.
sigset_t DefaultOnes(std::initializer_list<int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : signals) {
    struct sigaction current;
    if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
      sigaddset(&set, sig);
    }
  }
  return set;
}

// The number of the signal waiting on fd, or 0.
int TakeSignal(int fd) {
  struct signalfd_siginfo info;
  return read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)
             ? static_cast<int>(info.ssi_signo)
             : 0;
}

// Stops the process as Ctrl-Z would have, until it is continued.
void StopHere() {
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);
  sigprocmask(SIG_BLOCK, &tstp, nullptr);
}

// What woke a wait: input, one of the signals behind two signalfds, or nothing usable.
struct Wake {
  bool input = false;
  int ending = 0;  // a held signal that ends the program
  int stop = 0;    // SIGTSTP, SIGCONT or SIGWINCH
};

Wake WaitOn(int ending_fd, int stop_fd) {
  struct pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0}, {ending_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
  for (;;) {
    const int ready = poll(fds, 3, -1);  // a negative fd is passed over
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    Wake wake;
    if (ready < 0) {
      wake.input = true;  // let the read find the error, which ends the input
      return wake;
    }
    if ((fds[1].revents & POLLIN) != 0) {
      wake.ending = TakeSignal(ending_fd);
    } else if ((fds[2].revents & POLLIN) != 0) {
      wake.stop = TakeSignal(stop_fd);
    } else {
      wake.input = fds[0].revents != 0;
    }
    if (wake.input || wake.ending != 0 || wake.stop != 0) {
      return wake;
    }
  }
}

// Waits until fd is ready for events, for a stream that another program left non-blocking.
void Aspetta(int fd, short events) {
  struct pollfd p = {fd, events, 0};
  while (poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

// Whether this process is the terminal's foreground: one in the background (a stopped job that
// the shell continued there, as kill %1 does) that set the terminal's modes would be stopped
// again (SIGTTOU) and never end.
bool InForeground() {
  return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

// Sets the terminal's modes, only while this process is its foreground.
void SetModes(const struct termios& modes) {
  if (InForeground()) {
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  }
}

// The keys read into buf[0 .. got) with a lone Escape at their end taken off: an Escape that
// nothing follows within 100 ms is a key pressed alone, not the start of a sequence, and is no
// key at all (the next key is then read as itself). What follows in time is read into buf, up to
// size. Returns how many keys buf holds.
std::size_t SenzaEscapeSolo(char* buf, std::size_t got, std::size_t size) {
  while (got > 0 && buf[got - 1] == '\x1b' && got < size) {
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    int ready;
    do {
      ready = poll(&p, 1, 100);
    } while (ready < 0 && errno == EINTR);
    if (ready != 1) {
      return got - 1;
    }
    ssize_t n;
    do {
      n = read(STDIN_FILENO, buf + got, size - got);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
      return got;
    }
    got += static_cast<std::size_t>(n);
  }
  return got;
}

// Whether fd is a regular file, whose writes never wait for a reader.
bool IsRegularFile(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

PosixTerminal::PosixTerminal()
    : input_is_terminal_(isatty(STDIN_FILENO) == 1),
      output_is_terminal_(isatty(STDOUT_FILENO) == 1),
      error_is_terminal_(isatty(STDERR_FILENO) == 1),
      output_may_wait_(!IsRegularFile(STDOUT_FILENO)),
      type_(getenv("TERM") != nullptr ? getenv("TERM") : "") {}

void PosixTerminal::HoldEndingSignals() {
  const sigset_t held = DefaultOnes({SIGHUP, SIGINT, SIGQUIT, SIGTERM});
  sigprocmask(SIG_BLOCK, &held, nullptr);
  signal_fd_ = signalfd(-1, &held, SFD_CLOEXEC);  // without it, the signals wait to the end
  if (input_is_terminal_) {
    // A held SIGCONT still continues the process; it is only told, to a read that waits.
    sigset_t cont;
    sigemptyset(&cont);
    sigaddset(&cont, SIGCONT);
    sigprocmask(SIG_BLOCK, &cont, nullptr);
    continue_fd_ = signalfd(-1, &cont, SFD_CLOEXEC);
  }
}

int PosixTerminal::TakeHeldSignal() {
  if (interruption_ == 0 && signal_fd_ >= 0) {
    struct pollfd fd = {signal_fd_, POLLIN, 0};
    if (poll(&fd, 1, 0) == 1 && (fd.revents & POLLIN) != 0) {
      interruption_ = TakeSignal(signal_fd_);
    }
  }
  return interruption_;
}

bool PosixTerminal::Write(std::string_view text) {
  if (interruption_ != 0) {
    return true;  // the run is ending: nothing more may wait on the output
  }
  while (!text.empty()) {
    if (!WaitForOutput()) {
      return false;
    }
    // Once poll has seen room, a pipe takes up to PIPE_BUF bytes without blocking; a larger
    // write could wait again, deaf to the signals.
    const std::size_t piece =
        MayWait() ? std::min<std::size_t>(text.size(), PIPE_BUF) : text.size();
    const ssize_t n = write(STDOUT_FILENO, text.data(), piece);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {  // left non-blocking
      if (!MayWait()) {
        Aspetta(STDOUT_FILENO, POLLOUT);  // else the next round's wait hears the signals too
      }
      continue;
    }
    if (n <= 0) {
      return true;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool PosixTerminal::WaitForOutput() {
  if (!MayWait()) {
    return true;
  }
  struct pollfd fds[2] = {{STDOUT_FILENO, POLLOUT, 0}, {signal_fd_, POLLIN, 0}};
  for (;;) {
    const int ready = poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
      interruption_ = TakeSignal(signal_fd_);
      return interruption_ == 0;
    }
    return true;  // room, or an error that the write will find
  }
}

bool PosixTerminal::WaitForInput(bool* continued) {
  if (signal_fd_ < 0) {
    return true;
  }
  const Wake wake = WaitOn(signal_fd_, continued != nullptr ? continue_fd_ : -1);
  interruption_ = wake.ending;
  if (wake.stop == SIGCONT) {
    *continued = true;
    return false;
  }
  return wake.ending == 0;
}

std::size_t PosixTerminal::Read(char* buf, std::size_t size, bool* continued) {
  if (continued != nullptr) {
    *continued = false;
  }
  if (interruption_ != 0 || !WaitForInput(continued)) {  // a signal taken while writing too
    return 0;
  }
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buf, size);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {  // left non-blocking
      if (signal_fd_ < 0) {
        Aspetta(STDIN_FILENO, POLLIN);
      } else if (!WaitForInput(continued)) {
        return 0;
      }
      continue;
    }
    return n < 0 ? 0 : static_cast<std::size_t>(n);
  }
}

void PosixTerminal::DiscardTypedAhead() {
  if (input_is_terminal_ && InForeground()) {
    tcflush(STDIN_FILENO, TCIFLUSH);  // nothing to drop is no failure worth telling
  }
}

std::size_t PosixTerminal::Columns() const {
  struct winsize size;
  return output_is_terminal_ && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

KeyWait PosixTerminal::WaitForKey() {
  char key;
  std::size_t got = 0;
  return ReadRaw(&key, 1, &got, nullptr);
}

std::size_t PosixTerminal::ReadKeys(char* buf, std::size_t size, bool* continued) {
  *continued = false;
  std::size_t got = 0;
  return ReadRaw(buf, size, &got, continued) == KeyWait::kKey ? got : 0;
}

KeyWait PosixTerminal::ReadRaw(char* buf, std::size_t size, std::size_t* got, bool* continued) {
  if (interruption_ != 0) {
    return KeyWait::kSignal;
  }
  struct termios saved;
  if (tcgetattr(STDIN_FILENO, &saved) != 0) {
    return KeyWait::kEnd;
  }
  sigset_t stops = DefaultOnes({SIGTSTP});
  sigaddset(&stops, SIGCONT);
  sigaddset(&stops, SIGWINCH);
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &stops, &previous);
  const int stop_fd = signalfd(-1, &stops, SFD_CLOEXEC);

  struct termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  KeyWait outcome = KeyWait::kEnd;  // also when single-key mode cannot be set
  bool waiting = !InForeground() || tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  while (waiting) {
    const Wake wake = WaitOn(signal_fd_, stop_fd);
    if (wake.stop == SIGTSTP) {
      SetModes(saved);
      StopHere();
      SetModes(raw);  // continued in the background, the terminal is not ours to touch
    } else if (wake.stop == SIGWINCH) {
      if (continued != nullptr) {  // a new width: the reply is shown again
        *continued = true;
        waiting = false;
      }
    } else if (wake.stop == SIGCONT) {
      SetModes(raw);  // whoever stopped us may have changed the modes
      if (continued != nullptr) {
        *continued = true;
        waiting = false;
      }
    } else if (wake.ending != 0) {
      interruption_ = wake.ending;
      outcome = KeyWait::kSignal;
      waiting = false;
    } else {
      ssize_t n;
      do {
        n = read(STDIN_FILENO, buf, size);
      } while (n < 0 && errno == EINTR);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        continue;  // left non-blocking by another program: wait again
      }
      const std::size_t presi = n > 0 ? SenzaEscapeSolo(buf, static_cast<std::size_t>(n), size) : 0;
      if (n > 0 && presi == 0) {
        continue;  // an Escape pressed alone: still waiting for a key
      }
      *got = presi;
      outcome = n > 0 ? KeyWait::kKey : KeyWait::kEnd;
      waiting = false;
    }
  }
  SetModes(saved);
  if (stop_fd >= 0) {
    close(stop_fd);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return outcome;
}
