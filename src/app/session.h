// What a run may do with the book, decided once at its start.
#ifndef RUBRICA_APP_SESSION_H_
#define RUBRICA_APP_SESSION_H_

#include <string>

#include "os/file_system.h"
#include "os/status.h"
#include "store/book_file.h"

// Whether this run may change the book, and if not, why.
enum class Accesso {
  kScrittura,              // this run is the book's one writer
  kAltraSessione,          // another run holds the book's lock
  kLibroNonScrivibile,     // the book exists and this user may not write it
  kCartellaNonScrivibile,  // the folder that holds the book, or would, cannot be written
  kCartellaMancante,       // the folder that would hold the book does not exist
};

struct Apertura {
  std::string libro = kFileRubrica;  // the book's name as given
  Accesso accesso = Accesso::kScrittura;
  std::string file_lock;       // the lock file tried
  Status lock = Status::Ok();  // why the lock could not be taken, when not for another run
};

// Takes the book's lock for the whole run and finds out whether a save could ever replace the
// book. A writer holds the lock until the process ends; a run that another holds it against is
// read-only, and so is one whose save could never succeed, which then holds no lock at all.
Apertura ApriSessione(FileSystem& fs, const std::string& libro);

#endif  // RUBRICA_APP_SESSION_H_
