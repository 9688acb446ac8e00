#include "os/process.h"

#include <signal.h>
#include <unistd.h>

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
