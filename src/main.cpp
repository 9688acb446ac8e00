// rubrica: a telephone address book kept in rubrica.txt in the working directory.
#include "console/console.h"
#include "console/main_loop.h"
#include "console/terminal.h"
#include "store/file_system.h"

int main() {
  PosixTerminal terminal;
  Console console(&terminal);
  PosixFileSystem fs;
  return GestioneRubrica(console, fs);
}
