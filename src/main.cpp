// rubrica: a telephone address book kept in rubrica.txt in the working directory.
#include "app/program.h"
#include "os/file_system.h"
#include "os/process.h"
#include "os/terminal.h"

int main(int argc, char* argv[]) {
  OpenMissingStandardStreams();
  PosixTerminal terminal;
  PosixFileSystem fs;
  return Rubrica(argc, argv, terminal, fs);
}
