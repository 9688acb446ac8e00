// The program's one loop: the menu, the load on first need, the choice and its outcome.
#ifndef RUBRICA_APP_MAIN_LOOP_H_
#define RUBRICA_APP_MAIN_LOOP_H_

#include "app/session.h"
#include "console/console.h"
#include "os/file_system.h"
#include "store/utente.h"

// How a run ended.
struct Uscita {
  int stato = 0;    // the exit status: 1 when changes were left unsaved, else 0
  int segnale = 0;  // when not 0, the held signal the run is to end by
};

// Runs menus and choices until choice 7 has saved the book (or found nothing to save), or until
// the input ends or a held signal comes; changes not saved by then go to an emergency copy
// beside the book. A run opened read-only never changes the book. The table holds capienza
// records.
Uscita GestioneRubrica(Console& console, FileSystem& fs, const Apertura& apertura = Apertura{},
                       int capienza = kMaxUtenti);

#endif  // RUBRICA_APP_MAIN_LOOP_H_
