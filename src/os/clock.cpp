/*
 * Turns seconds into local calendar fields, then into text.
 */
#include "os/clock.h"

#include <time.h>

std::string DataOra(long long seconds) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm local;
  char text[32];
  // When strftime returns 0, the contents of text are unspecified.
  if (localtime_r(&t, &local) == nullptr ||
      strftime(text, sizeof text, "%d/%m/%Y alle %H:%M", &local) == 0) {
    return "?";
  }
  return text;
}
