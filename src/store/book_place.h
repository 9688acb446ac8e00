// Where a book is kept, past any symbolic link, and the names of the files that go with it
// beside it: its lock, the temporaries of its save, its emergency copies, what its sync keeps.
#ifndef RUBRICA_STORE_BOOK_PLACE_H_
#define RUBRICA_STORE_BOOK_PLACE_H_

#include <cstddef>
#include <string>

#include "os/file_system.h"
#include "os/status.h"

// The book a run works on when it is given no other, and the fixed temporary of its save. Any
// other book is named by the user, a path as given, and saved through a unique temporary beside
// its file.
constexpr char kFileRubrica[] = "rubrica.txt";
constexpr char kFileTemporaneo[] = "rubrica1.txt";

// Where the book is kept, past any symbolic link, and where the files that go with it are made.
struct PostoRubrica {
  Status causa = Status::Ok();  // why the name could not be followed to its end
  std::string libro;            // the file that holds the book, or would hold it
  FileInfo info;                // what stands there
  // The path the companion files (lock, emergency copies) are named after and placed beside:
  // libro when it is a regular file or nothing yet, else the book's name as given.
  std::string accanto;
  bool cartella_mancante = false;  // the folder that would hold the book does not exist

  // The folder that holds the book, or would hold it.
  std::string Cartella() const;
  // The lock file that one writer at a time holds: "." + the name + ".lock" beside accanto, the
  // name shortened where the whole would be too long for a folder to hold.
  std::string FileLock() const;
  // The side index of the book's sync with a folder of cards: "." + the name + ".sync".
  std::string FileIndice() const;
  // The folder where the sync puts the cards it takes out of that folder: the name + ".cestino".
  std::string CartellaCestino() const;
};

// Follows the book's name, libro, through symbolic links to where the book is kept.
PostoRubrica TrovaPosto(FileSystem& fs, const std::string& libro);

// Follows the book file's name through symbolic links to what holds the book, the path in
// *percorso, and tells what stands there. A relative target is taken from the folder of the
// link that holds it.
Status TrovaRubrica(FileSystem& fs, const std::string& libro, std::string* percorso,
                    FileInfo* info);

// The name part of path, cut so that riserva more bytes still fit within the length a folder
// allows a name. A cut never splits a UTF-8 character, and ends in "~" and a mark of the whole
// name (eight hexadecimal digits of its SHA-1), so that two long names never give one.
std::string NomeAccorciato(const std::string& path, std::size_t riserva);

// The prefix of the unique temporary beside the file at libro: "." + its name + ".", before the
// six characters that make it unique.
std::string PrefissoTemporaneo(const std::string& libro);

// Whether the folder that would hold the file libro does not exist.
bool CartellaMancante(FileSystem& fs, const std::string& libro);

#endif  // RUBRICA_STORE_BOOK_PLACE_H_
