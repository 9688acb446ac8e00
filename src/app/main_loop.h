// The program's one loop: the menu, the load on first need, the choice and its outcome.
#ifndef RUBRICA_APP_MAIN_LOOP_H_
#define RUBRICA_APP_MAIN_LOOP_H_

#include "console/console.h"
#include "os/file_system.h"

// Runs menus and choices until choice 7 has saved the book (or found nothing to save), or until
// the input ends, which ends the run without saving. Returns the exit status: always 0.
int GestioneRubrica(Console& console, FileSystem& fs);

#endif  // RUBRICA_APP_MAIN_LOOP_H_
