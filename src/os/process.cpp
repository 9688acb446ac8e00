#include "os/process.h"

#include <signal.h>

void IgnoreBrokenPipe() {
  signal(SIGPIPE, SIG_IGN);  // cannot fail for a valid signal number
}
