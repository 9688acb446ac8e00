// rubrica: a telephone address book kept in rubrica.txt in the working directory.
#include "app/main_loop.h"
#include "console/console.h"
#include "os/file_system.h"
#include "os/terminal.h"

int main() {
  PosixTerminal terminal;
  Console console(&terminal);
  PosixFileSystem fs;
  return GestioneRubrica(console, fs);
}
