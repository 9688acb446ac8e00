#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "os/terminal.h"

namespace {

// The signals that end the program while it waits for a key. They are held back during the
// wait and taken through a signalfd, so that the terminal is restored before one ends the run.
sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
    struct sigaction current;
    if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
      sigaddset(&set, sig);
    }
  }
  return set;
}

// Waits until standard input has a byte or one of the signals behind signal_fd arrives.
// Returns the signal's number, 0 for a key (stored in *key), -1 when the input has ended.
int WaitForKeyOrSignal(int signal_fd, char* key) {
  struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signal_fd, POLLIN, 0}};
  for (;;) {
    const int ready = poll(fds, signal_fd >= 0 ? 2 : 1, -1);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready < 0) {
      return -1;
    }
    if (signal_fd >= 0 && (fds[1].revents & POLLIN) != 0) {
      struct signalfd_siginfo info;
      if (read(signal_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        return static_cast<int>(info.ssi_signo);
      }
    }
    if (fds[0].revents != 0) {
      ssize_t n;
      do {
        n = read(STDIN_FILENO, key, 1);
      } while (n < 0 && errno == EINTR);
      return n == 1 ? 0 : -1;
    }
  }
}

}  // namespace

PosixTerminal::PosixTerminal()
    : input_is_terminal_(isatty(STDIN_FILENO) == 1),
      output_is_terminal_(isatty(STDOUT_FILENO) == 1),
      type_(getenv("TERM") != nullptr ? getenv("TERM") : "") {}

void PosixTerminal::Write(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
}

std::size_t PosixTerminal::Read(char* buf, std::size_t size) {
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buf, size);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    return n < 0 ? 0 : static_cast<std::size_t>(n);
  }
}

void PosixTerminal::DiscardTypedAhead() {
  if (input_is_terminal_) {
    tcflush(STDIN_FILENO, TCIFLUSH);  // nothing to drop is no failure worth telling
  }
}

bool PosixTerminal::WaitForKey() {
  struct termios saved;
  if (tcgetattr(STDIN_FILENO, &saved) != 0) {
    return false;
  }
  const sigset_t ending = EndingSignals();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &ending, &previous);
  const int signal_fd = signalfd(-1, &ending, SFD_CLOEXEC);

  struct termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  char key = 0;
  const int outcome =
      tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0 ? WaitForKeyOrSignal(signal_fd, &key) : -1;
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);

  if (signal_fd >= 0) {
    close(signal_fd);
  }
  if (outcome > 0) {
    // The terminal is as it was: let the signal end the program as it would have.
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    raise(outcome);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return outcome == 0;
}
