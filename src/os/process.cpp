#include "os/process.h"

#include <signal.h>

void IgnoreWriteSignals() {
  signal(SIGPIPE, SIG_IGN);  // cannot fail for a valid signal number
  signal(SIGXFSZ, SIG_IGN);
}
