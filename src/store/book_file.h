// The book file: one contact per line of 180 characters in six fixed-width columns, no header,
// no flag. The load reads it into the table; the save writes the valid records back through a
// temporary file that replaces it in one atomic step. Both return what happened and print
// nothing.
#ifndef RUBRICA_STORE_BOOK_FILE_H_
#define RUBRICA_STORE_BOOK_FILE_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/atomic_file.h"
#include "os/file_system.h"
#include "os/status.h"
#include "store/utente.h"

// The book a run works on when it is given no other, and the fixed temporary of its save. Any
// other book is named by the user, a path as given, and saved through a unique temporary beside
// its file.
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
  int righe_oltre = 0;
  FileIdentity identita;  // of the file read, with kCaricata
};

// Where the book is kept, past any symbolic link, and where the files that go with it are made.
struct PostoRubrica {
  Status causa = Status::Ok();  // why the name could not be followed to its end
  std::string libro;            // the file that holds the book, or would hold it
  FileInfo info;                // what stands there
  // The path the companion files (lock, emergency copies) are named after and placed beside:
  // libro when it is a regular file or nothing yet, else the book's name as given.
  std::string accanto;

  // The folder that holds the book, or would hold it.
  std::string Cartella() const;
  // Whether that folder does not exist.
  bool cartella_mancante = false;
  // The lock file that one writer at a time holds: "." + the name + ".lock" beside accanto, the
  // name shortened where the whole would be too long for a folder to hold.
  std::string FileLock() const;
};

// An emergency copy of the table, written when a run ends with changes it could not save.
struct Copia {
  Status causa = Status::Ok();
  std::string nome;  // the new file, or the first name tried when none could be made
};

// How a save ended: the step of the replacement that stopped it, and the files it concerned.
struct Salvataggio {
  Status causa_ricerca = Status::Ok();  // why the name led to no file that may be replaced
  ReplaceOutcome esito;
  RenameMode modo = RenameMode::kReplace;
  std::string nome;        // the book's name as given
  std::string libro;       // the file that holds the book, past any symbolic link
  std::string temporaneo;  // the temporary file beside it
  bool ok() const { return causa_ricerca.ok() && esito.ok(); }
};

// Turns the text of a book file into records at entries 0 on of rubrica, all valid. A carriage
// return before a line end is dropped, a short line is blank-filled, a long one gives its first
// 180 columns and keeps the rest in the record's oltre, and a last line without a line end
// counts. Lines past the 100th go to coda.
void LeggiRighe(std::string_view testo, utente rubrica[], Lettura* lettura);

// Hands the text of a book file to scrivi a piece at a time: one line per valid entry of rubrica
// in table order, each its six fields, then what it held past them, then a line end (CR LF when
// the line's last byte is a carriage return, so that the load gives it back); then coda. Stops
// at the first piece that scrivi fails, and returns its status.
Status ScriviRighe(const utente rubrica[], int numrec, std::string_view coda,
                   const std::function<Status(std::string_view)>& scrivi);

// The whole text that ScriviRighe hands over.
std::string ComponiRighe(const utente rubrica[], int numrec, std::string_view coda);

// Reads the book file a line at a time, as the load takes its lines but with no cap at 100, and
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

  const Status& causa() const { return causa_; }
  // The lines read so far whose length is not a record's.
  const std::vector<RigaAnomala>& anomale() const { return anomale_; }

 private:
  // Makes sure the buffer holds a byte; false at the end or on a failed read.
  bool Riempi();

  FileSystem& fs_;
  const std::string libro_;
  int file_ = -1;
  char buf_[1 << 16];
  std::size_t pos_ = 0;
  std::size_t fine_ = 0;
  Status causa_ = Status::Ok();
  std::vector<RigaAnomala> anomale_;
  int numero_ = 0;
};

// Follows the book's name, libro, through symbolic links to where the book is kept.
PostoRubrica TrovaPosto(FileSystem& fs, const std::string& libro);

// Reads the book file libro into rubrica. When it is read, sets *pnumrec, *coda (the lines past the
// 100th) and caricaDati to 0 and returns kCaricata with the odd lines found; otherwise leaves
// those three as they were (entries past *pnumrec may have been written) and returns why, a
// book too big for the memory there is being unreadable with kNoMemory.
Caricamento CaricaRubrica(FileSystem& fs, const std::string& libro, utente rubrica[], int* pnumrec,
                          std::string* coda);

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

#endif  // RUBRICA_STORE_BOOK_FILE_H_
