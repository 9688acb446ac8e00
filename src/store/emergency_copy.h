// The emergency copies of the table: written beside the book when a run ends with changes it
// could not save, and found again by the runs that come after.
#ifndef RUBRICA_STORE_EMERGENCY_COPY_H_
#define RUBRICA_STORE_EMERGENCY_COPY_H_

#include <string>
#include <string_view>
#include <vector>

#include "os/file_system.h"
#include "os/status.h"
#include "store/book_place.h"
#include "store/utente.h"

// An emergency copy of the table, written when a run ends with changes it could not save.
struct Copia {
  Status causa = Status::Ok();
  std::string nome;  // the new file, or the first name tried when none could be made
};

// Writes the text a save of the table would write, durably, to a new file beside the book:
// accanto + ".save", or ".save.1", ".save.2", ... when that name is taken (accanto's name
// shortened where the whole would be too long). Never writes over any
// file; the copy gets the book's permission bits, or 0600 when there is no book. A copy that
// could not be written whole is removed.
Copia SalvaCopia(FileSystem& fs, const PostoRubrica& posto, const utente rubrica[], int numrec,
                 std::string_view coda);

// An emergency copy that an earlier run left.
struct CopiaLasciata {
  std::string nome;
  long long scritta = 0;  // when, in seconds since 1970
};

// Every emergency copy that earlier runs left beside the book, gaps in the numbering and all,
// from the oldest to the newest as their modification times say.
std::vector<CopiaLasciata> CopieLasciate(FileSystem& fs, const PostoRubrica& posto);

#endif  // RUBRICA_STORE_EMERGENCY_COPY_H_
