// The book as the modes that change it without the menu (the import, the sync) hold it: taken
// under its lock, loaded whole, saved as choice 7 saves it. Each failure is told on standard
// error, its line ending with the words the caller gives for what was left undone.
#ifndef RUBRICA_APP_BOOK_TABLE_H_
#define RUBRICA_APP_BOOK_TABLE_H_

#include <string>
#include <vector>

#include "os/file_system.h"
#include "os/terminal.h"
#include "store/book_file.h"
#include "store/utente.h"
#include "store/utf8.h"

// The book as its load left it.
struct Libro {
  explicit Libro(int n) : capienza(n) {}
  const int capienza;           // the records the table may hold
  std::vector<utente> rubrica;  // the table: entries 0 to numrec - 1 are its records
  int numrec = 0;
  std::string coda;
  Caricamento::Esito esito = Caricamento::Esito::kAssente;
  FileIdentity identita;  // of the book read, when there was one
  Blocco blocco = Blocco::kTenuto;
};

// Writes riga on standard error.
void Errore(FileSystem& fs, const std::string& riga);

// The load's lines, for standard error.
void AvvisaCaricamento(FileSystem& fs, const Caricamento& caricamento, const std::string& libro,
                       Controlli controlli);

// What a run that opens the book will do with it.
enum class Uso {
  kScrittura,  // change it: its lock taken
  kProva,      // only tell what it would do: its lock taken only when the lock file exists, so
               // that nothing is made
};

// Takes the book's lock and loads it into *tabella (a missing book is an empty one); false, with
// its line on standard error ending in nulla, when another run holds it, it may not be written
// or read.
bool ApriLibro(FileSystem& fs, const std::string& libro, Controlli controlli, const char* nulla,
               Libro* tabella, Uso uso = Uso::kScrittura);

// Sorts and saves the table as choice 7 does, a missing book being created but never over one
// that appeared meanwhile; false, with its line on standard error ending in nulla, when the book
// stays as it was. A folder that cannot be made durable after the save is told on standard
// error, and in *durevole when given.
bool SalvaLibro(FileSystem& fs, const std::string& libro, Controlli controlli, const char* nulla,
                Libro* tabella, Status* durevole = nullptr);

// Holds the ending signals (Ctrl-C, SIGTERM, SIGHUP) for its life: one that comes meanwhile
// waits for the end of the work, so that every file is whole and no temporary is left, and then
// ends the run as it asked.
class SegnaliTenuti {
 public:
  explicit SegnaliTenuti(Terminal& terminal) : terminal_(terminal) {
    terminal_.HoldEndingSignals();
  }
  ~SegnaliTenuti();
  SegnaliTenuti(const SegnaliTenuti&) = delete;
  SegnaliTenuti& operator=(const SegnaliTenuti&) = delete;

 private:
  Terminal& terminal_;
};

#endif  // RUBRICA_APP_BOOK_TABLE_H_
