// The modes that trade contacts with other programs, each a whole run with no menu: the export,
// the import and the query for mail clients. Each returns the program's exit status.
#ifndef RUBRICA_APP_EXCHANGE_H_
#define RUBRICA_APP_EXCHANGE_H_

#include <string>

#include "app/command_line.h"
#include "os/file_system.h"
#include "os/terminal.h"
#include "store/utf8.h"

// How the texts that come from outside (names, contacts) are shown on each stream.
struct Visibilita {
  Controlli uscita = Controlli::kComeSono;  // standard output
  Controlli errori = Controlli::kComeSono;  // standard error
};

// Writes every contact of the book libro to standard output in formato, a block at a time; the
// load's lines go to standard error. 0, or 1 when the book cannot be read or the output cannot
// be written.
int Esporta(FileSystem& fs, const std::string& libro, Formato formato,
            const Visibilita& visibilita);

// Adds the contacts of the file origine ("-" for standard input) to the book libro and saves it
// as choice 7 does, through the book's lock, when any came in; with Prova::kSoltanto it does all
// but the save. Each contact left out, and each value cut or left out, is named on standard
// error in the order of the file, the count of contacts on standard output. A signal that comes
// during the save ends the run once the book is whole. 0 when every contact and every value came
// in whole, 3 when anything was left out or cut, 1 when nothing was written for a reason of its
// own (another run holds the book, it may not be written or read, the input cannot be read, is
// neither vCard nor CSV or is the book itself; a dry run's report could not be written). The
// table holds capienza records.
int Importa(FileSystem& fs, Terminal& terminal, const std::string& libro, const Comando& comando,
            int capienza, const Visibilita& visibilita);

// Writes, in the query format of mutt and its kin, every contact of the book libro that has an
// e-mail and holds testo in one of its fields (a to z in any case), after one line of free text.
// No lock is taken and every line of the book is read. 0 when a contact was shown; 1 when none
// was, or the book cannot be read, or the output cannot be written.
int Cerca(FileSystem& fs, const std::string& libro, const std::string& testo,
          const Visibilita& visibilita);

#endif  // RUBRICA_APP_EXCHANGE_H_
