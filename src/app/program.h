// The program as a whole: the command line picks what the run does.
#ifndef RUBRICA_APP_PROGRAM_H_
#define RUBRICA_APP_PROGRAM_H_

#include "os/file_system.h"
#include "os/terminal.h"

// Runs what the arguments ask: with none the interactive program on terminal; --help, --version
// or --export FORMAT write to standard output through fs and touch no other file. Returns the
// exit status: 0 done, 1 the book could not be read or the output not written, 2 a wrong
// argument (told on standard error, nothing read or written).
int Rubrica(int argc, char* argv[], Terminal& terminal, FileSystem& fs);

#endif  // RUBRICA_APP_PROGRAM_H_
