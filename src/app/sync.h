// The sync mode: the book kept in step with a folder of cards, a whole run with no menu.
#ifndef RUBRICA_APP_SYNC_H_
#define RUBRICA_APP_SYNC_H_

#include <array>
#include <string>

#include "app/command_line.h"
#include "app/exchange.h"
#include "os/file_system.h"
#include "os/terminal.h"

// Keeps the book libro and the folder of cards cartella in step, both ways, under the book's
// lock: cards are written first, then the book (as choice 7 saves it), then the side index
// beside the book, with the ending signals held. Whatever needs a look is named on standard
// error, the counts on standard output. 0 when all is in step; 3 when it is, but something was
// left alone or a conflict is named; 1 when nothing was written for a reason of its own (another
// run holds the book, it or the folder cannot be read whole, two cards have one UID, the index is
// not one of ours, one side lost every contact the index pairs and svuotamento does not allow
// it), or the writes stopped halfway (a run after fixing the cause finishes them). A book older
// than the index (a copy put back) deletes nothing: what it lacks comes back from the cards. The
// table holds capienza records.
int Sincronizza(FileSystem& fs, Terminal& terminal, const std::string& libro,
                const std::string& cartella, Svuotamento svuotamento, int capienza,
                const Visibilita& visibilita);

// vdirsyncer's conflict resolution command: the files versioni[0] and versioni[1] hold two
// versions of one card of the folder cartella, the sync's and the server's; both get the server's
// version with the book's pending changes merged in (see Risolvi). 0 when both were written; 1,
// with nothing written and a line on standard error, when they are not one paired card of the
// folder, or a file cannot be read or written.
int RisolviConflitto(FileSystem& fs, Terminal& terminal, const std::string& libro,
                     const std::string& cartella, const std::array<std::string, 2>& versioni,
                     const Visibilita& visibilita);

#endif  // RUBRICA_APP_SYNC_H_
