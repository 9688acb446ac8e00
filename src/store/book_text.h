// The text of the book file: one contact per line of 180 characters in six fixed-width
// columns, no header, no flag, and the records it gives and is made of.
#ifndef RUBRICA_STORE_BOOK_TEXT_H_
#define RUBRICA_STORE_BOOK_TEXT_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "os/status.h"
#include "store/utente.h"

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

// Turns the text of a book file, handed over a piece at a time (pieces may end anywhere), into the
// records of a table, all valid; *lettura gets the rest. A carriage return before a line end is
// dropped, a short line is blank-filled, a long one gives its first 180 columns and keeps the
// rest in the record's oltre, and a last line without a line end counts. Lines past the table's
// capienza go to coda.
class LetturaRighe {
 public:
  // Fills *rubrica, emptied first, with up to capienza records; lunghezza, the text's expected
  // length, only sizes the table at once.
  LetturaRighe(std::vector<utente>* rubrica, int capienza, std::size_t lunghezza, Lettura* lettura);

  // Takes the next piece of the text.
  void Prendi(std::string_view pezzo);

  // Ends the text: a last line without a line end counts.
  void Fine();

 private:
  // One whole line, without its line feed.
  void Linea(std::string_view linea);

  std::vector<utente>* const rubrica_;
  const int capienza_;
  Lettura* const lettura_;
  std::string parziale_;  // the beginning of a line whose end has not come yet
  int numero_ = 0;        // lines read
};

// Hands the text of a book file to scrivi a piece at a time: one line per valid entry of rubrica
// in table order, each its six fields, then what it held past them, then a line end (CR LF when
// the line's last byte is a carriage return, so that the load gives it back); then coda. Stops
// at the first piece that scrivi fails, and returns its status.
Status ScriviRighe(const utente rubrica[], int numrec, std::string_view coda,
                   const std::function<Status(std::string_view)>& scrivi);

// The whole text that ScriviRighe hands over.
std::string ComponiRighe(const utente rubrica[], int numrec, std::string_view coda);

// Builds in *ut the record of one line without its line end: its first 180 columns, blank-filled
// when it is short, what it holds past them in oltre, the record valid.
void RecordDaRiga(std::string_view linea, utente* ut);

#endif  // RUBRICA_STORE_BOOK_TEXT_H_
