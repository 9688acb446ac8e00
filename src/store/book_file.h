// The book file: one contact per line of 180 characters in six fixed-width columns, no header,
// no flag. The load reads it into the table; the save writes the valid records back through a
// temporary file that replaces it in one atomic step.
#ifndef RUBRICA_STORE_BOOK_FILE_H_
#define RUBRICA_STORE_BOOK_FILE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "store/file_system.h"
#include "store/utente.h"

constexpr char kFileRubrica[] = "rubrica.txt";
constexpr char kFileTemporaneo[] = "rubrica1.txt";

// A line of the file whose length without its line end is not that of a record.
struct RigaAnomala {
  int numero;  // counted from 1, as an editor shows it
  std::size_t lunghezza;
};

// What reading the text of a book gave besides the records.
struct Lettura {
  int numrec = 0;
  std::vector<RigaAnomala> anomale;
  int righe_oltre = 0;  // lines past the table's capacity
  std::string coda;     // those lines, as they stand in the file
};

// Turns the text of a book file into records at entries 0 on of rubrica, all valid. A carriage
// return before a line end is dropped, a short line is blank-filled, a long one gives its first
// 180 columns, and a last line without a line end counts. Lines past the 100th go to coda.
void LeggiRighe(std::string_view testo, utente rubrica[], Lettura* lettura);

// The text of a book file: one line per valid entry of rubrica in table order, then coda.
std::string ComponiRighe(const utente rubrica[], int numrec, std::string_view coda);

// Clears the screen and loads the book file into rubrica, setting *pnumrec, *coda (the lines
// past the 100th) and caricaDati to 0, and warns of odd lines. When the file cannot be read it
// says so and changes nothing.
void CaricaRubrica(Console& console, FileSystem& fs, utente rubrica[], int* pnumrec,
                   std::string* coda);

// Writes the valid entries of rubrica, then coda, to the temporary file and puts it in place of
// the book file (of the file it links to, when it is a symbolic link). *pesito is 0 when the
// book was replaced, 1 when it was not: then the book file is as it was, no temporary file is
// left, and the console says why.
void SalvaRubrica(Console& console, FileSystem& fs, const utente rubrica[], int numrec,
                  const std::string& coda, int* pesito);

// Whether nothing at all stands at the book file's name (a link to nothing included), so that a
// save would create the book rather than replace a file that was never read.
bool RubricaAssente(FileSystem& fs);

#endif  // RUBRICA_STORE_BOOK_FILE_H_
