// The book file: one contact per line of 180 characters in six fixed-width columns, no header,
// no flag. The load reads it into the table; the save writes the valid records back through a
// temporary file that replaces it in one atomic step. Both return what happened and print
// nothing.
#ifndef RUBRICA_STORE_BOOK_FILE_H_
#define RUBRICA_STORE_BOOK_FILE_H_

#include <string>
#include <vector>

#include "os/atomic_file.h"
#include "os/file_system.h"
#include "os/status.h"
#include "store/book_place.h"
#include "store/book_text.h"
#include "store/emergency_copy.h"
#include "store/utente.h"

// How a load ended.
struct Caricamento {
  enum class Esito {
    kCaricata,     // the table holds the book
    kAssente,      // nothing stands at the book's name
    kIlleggibile,  // the book is there but could not be read
  };
  Esito esito = Esito::kCaricata;
  Status causa = Status::Ok();  // why the book could not be read; with kAssente, NoFolder()
                                // when even its folder is not there
  std::vector<RigaAnomala> anomale;
  int righe_oltre = 0;        // lines past the table, when it was filled
  int capienza = kMaxUtenti;  // the table's size
  FileIdentity identita;      // of the file read, with kCaricata
};

// How a save ended: the step of the replacement that stopped it, and the files it concerned.
struct Salvataggio {
  Status causa_ricerca = Status::Ok();  // why the name led to no file that may be replaced
  ReplaceOutcome esito;
  RenameMode modo = RenameMode::kReplace;
  std::string nome;        // the book's name as given
  std::string libro;       // the file that holds the book, past any symbolic link
  std::string temporaneo;  // the temporary file beside it
  // Something already stood at the fixed temporary name: it was left as it was, and the save
  // went through a temporary of a name of its own.
  bool temporaneo_occupato = false;
  bool ok() const { return causa_ricerca.ok() && esito.ok(); }
};

// Reads the book file a line at a time, as the load takes its lines but with no cap, and
// holding no more of a line than its record's columns however long it is: what a line has past
// column 180 is counted, not kept. For programs that only read the book.
class LettoreLibro {
 public:
  LettoreLibro(FileSystem& fs, std::string libro) : fs_(fs), libro_(std::move(libro)) {}
  ~LettoreLibro();
  LettoreLibro(const LettoreLibro&) = delete;
  LettoreLibro& operator=(const LettoreLibro&) = delete;

  // Opens the book file: kCaricata once it is open, else why it cannot be read.
  Caricamento Apri();

  // Stores the record of the next line in *ut, its oltre empty. False at the end of the file,
  // and when a read fails: causa() then says why.
  bool Prossimo(utente* ut);

  // Points *pezzo at the next bytes of the file, as many as one read gives, valid until the next
  // call. False at the end of the file, and when a read fails: causa() then says why.
  bool Pezzo(std::string_view* pezzo);

  // The size of the file as it was opened.
  std::size_t dimensione() const { return dimensione_; }

  const Status& causa() const { return causa_; }
  // The lines read so far whose length is not a record's.
  const std::vector<RigaAnomala>& anomale() const { return anomale_; }

 private:
  // Makes sure the buffer holds a byte; false at the end or on a failed read.
  bool Riempi();

  FileSystem& fs_;
  const std::string libro_;
  int file_ = -1;
  std::size_t dimensione_ = 0;
  char buf_[1 << 16];
  std::size_t pos_ = 0;
  std::size_t fine_ = 0;
  Status causa_ = Status::Ok();
  std::vector<RigaAnomala> anomale_;
  int numero_ = 0;
};

// Reads the book file libro into *rubrica, a table of up to capienza records. When it is read,
// sets *rubrica to its records, *pnumrec, *coda (the lines past the capienza-th) and caricaDati
// to 0 and returns kCaricata with
// the odd lines found; otherwise leaves all four as they were and returns why, a book too big for
// the memory there is being unreadable with kNoMemory.
Caricamento CaricaRubrica(FileSystem& fs, const std::string& libro, std::vector<utente>* rubrica,
                          int capienza, int* pnumrec, std::string* coda);

// Whether the run that saves holds the book's lock.
enum class Blocco {
  kTenuto,   // it does: a file at the fixed temporary's name is a leftover of an earlier run
  kMancato,  // it could not be taken: another run may be saving the same book meanwhile
};

// Writes the valid entries of rubrica, then coda, to the temporary file and puts it in the place
// of the book file libro (of the file it links to, when it is a symbolic link), as mode says: with
// kNoReplace a book that appeared meanwhile is left alone. Only the default book saved under its
// lock goes through the fixed rubrica1.txt; any other save makes a unique temporary beside the
// book, so that no other run's temporary is ever removed or renamed. On failure (memory that
// could not be had included) the book file is as it was and no temporary file of ours is left.
Salvataggio SalvaRubrica(FileSystem& fs, const std::string& libro, const utente rubrica[],
                         int numrec, const std::string& coda, RenameMode mode,
                         Blocco blocco = Blocco::kTenuto);

#endif  // RUBRICA_STORE_BOOK_FILE_H_
