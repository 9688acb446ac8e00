#include "os/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

void OpenMissingStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      // open takes the lowest free number, which is fd itself; when even this fails the stream
      // stays closed and the program goes on without it.
      const int opened = open("/dev/null", O_RDWR);
      if (opened >= 0 && opened != fd) {
        close(opened);
      }
    }
  }
}

void IgnoreWriteSignals() {
  signal(SIGPIPE, SIG_IGN);  // cannot fail for a valid signal number
  signal(SIGXFSZ, SIG_IGN);
}

void DieBy(int sig) {
  signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  raise(sig);  // pending while held: delivered as soon as it is let through
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  _exit(128 + sig);  // a signal whose default is not to end the process
}
