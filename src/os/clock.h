// Moments as the user reads them.
#ifndef RUBRICA_OS_CLOCK_H_
#define RUBRICA_OS_CLOCK_H_

#include <string>

// The moment, given in seconds since 1970, in the local time zone as "22/12/2026 alle 11:55";
// "?" when the system cannot tell it.
std::string DataOra(long long seconds);

#endif  // RUBRICA_OS_CLOCK_H_
