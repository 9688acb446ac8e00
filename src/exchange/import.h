// Contacts read from the files of other programs: vCard 2.1, 3.0 and 4.0 (phones, mail clients,
// contact programs) and CSV as the usual mail and contacts programs export it. Reading hands over
// each contact as it is met, in the order of the file, so that a file of any length costs the
// memory of one contact; it prints nothing.
#ifndef RUBRICA_EXCHANGE_IMPORT_H_
#define RUBRICA_EXCHANGE_IMPORT_H_

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "exchange/sorgente.h"
#include "store/utente.h"

// Why a contact of the file does not come into the book.
enum class Scarto {
  kSenzaNome,     // no surname, name, full name or organisation to make a key from
  kIncompleta,    // a vCard with no END:VCARD before the next card or the end of the file
  kVirgolette,    // a CSV record whose quoted field the file ends inside
  kNellaRubrica,  // its key is already in the book
  kRipetuta,      // its key came earlier in the same file
  kRubricaPiena,  // the table is full
  kGruppo,        // a vCard of a group of contacts (KIND:group), no contact of its own
};

// A value of a contact that did not come in whole.
struct Difetto {
  enum class Tipo {
    kAccorciato,    // surname, name or address: cut at its field's width between characters
    kTroppoLungo,   // e-mail or telephone longer than its field: left out, the field empty
    kInternoFuori,  // a telephone's extension that would not fit: the number alone came in
  };
  Tipo tipo = Tipo::kAccorciato;
  std::string campo;   // "cognome", "nome", "indirizzo", "telefono", "cellulare", "e-mail"
  std::string valore;  // the value left out, for kTroppoLungo and kInternoFuori
};

// A contact as read, ready for the book.
struct Contatto {
  int riga = 0;  // the line of the file where it begins, from 1
  utente ut;     // valid; surname, name and address in upper case (a to z), blank-filled;
                 // surname and name never empty (a missing name is "-")
  std::vector<Difetto> difetti;
};

// A contact of the file that does not come into the book.
struct Escluso {
  int riga = 0;
  std::string cognome;  // as far as it was read, trimmed; may be empty
  std::string nome;
  Scarto motivo = Scarto::kSenzaNome;
};

// Where the readers hand what they read, contact by contact, in the order of the file.
class Raccolta {
 public:
  virtual ~Raccolta() = default;
  virtual void Prendi(Contatto contatto) = 0;
  virtual void Scarta(Escluso escluso) = 0;
  // Whether no more contacts can come in, so that only the keys of the rest are wanted (to name
  // them): a reader may then hand over contacts with their key alone.
  virtual bool SoloChiavi() const { return false; }
  // A card of the file at line riga that is a group of contacts, not a contact: it never comes
  // into the book, and is no contact left out.
  virtual void Gruppo(int riga) { static_cast<void>(riga); }
  // The names of a CSV file's columns that hold values the book takes nothing from (a birthday,
  // notes), once the file is read.
  virtual void NonLette(const std::vector<std::string>& colonne) { static_cast<void>(colonne); }
};

// How the reading of a file ended.
enum class EsitoImportazione {
  kLetta,         // every contact of the file went to the Raccolta
  kSenzaCognome,  // a CSV file whose header has no column a key can come from: nothing went
};

// Whether inizio, the beginning of a file, is enough to tell what the file is: it holds the
// whole of the file's first line that is not blank. For an Anteprima: *sguardo says where the
// look at a shorter beginning stopped, and is moved on.
bool InizioBasta(std::string_view inizio, Sguardo* sguardo);

// Whether a file that begins with inizio (as an Anteprima with InizioBasta reads it) can be
// imported: a vCard file
// (see LeggiImportazione), or a CSV file whose header has a column a key can come from.
bool Importabile(std::string_view inizio);

// Reads a file to import from *sorgente, handing each contact to *raccolta as soon as it is
// read. It is vCard when its first line that is not blank (after a UTF-8 byte order mark) is
// BEGIN:VCARD in any case, and CSV with a header line otherwise. Every value loses its control
// characters (C0, DEL, C1, U+2028 and U+2029, each becoming a blank) and its leading and
// trailing blanks. A source that cannot be read ends the reading as its end would:
// sorgente->causa() tells them apart.
EsitoImportazione LeggiImportazione(Sorgente* sorgente, Raccolta* raccolta);

// Appends the contact at entry *numrec of rubrica (which has room for it unless *numrec is
// capienza), raising *numrec; or, when it cannot come in,
// leaves both as they were and says why: its key is among the valid entries below prima (the
// book as it was loaded), or among those added after them, or all capienza entries are taken.
// The valid records of a table that only grows at its end, by key: the first of each key.
class IndiceChiavi {
 public:
  // The index of the first valid entry of rubrica[0 .. numrec - 1] with ut's key, or -1. The
  // entries are taken in as they come: the ones before numrec must not change between calls.
  int Trova(const utente rubrica[], int numrec, const utente& ut);

 private:
  std::unordered_map<std::string, int> primo_;
  int visti_ = 0;  // entries taken in so far
};

std::optional<Scarto> AggiungiContatto(const Contatto& contatto, utente rubrica[], int capienza,
                                       int* numrec, int prima, IndiceChiavi* indice);

namespace detail {

// A value of a vCard or a CSV cell, as UTF-8, turned into the text of a field: control
// characters become blanks, leading and trailing blanks go, and letters a to z are upper-cased
// with kMaiuscole. The text is not cut.
enum class Lettere { kComeSono, kMaiuscole };
std::string Valore(std::string_view testo, Lettere lettere);

// The texts read for one contact, each as the file gives it (before Valore).
struct Letti {
  std::string cognome;         // N's family name; a CSV surname
  std::string nome;            // N's given name; a CSV first name
  std::string altri;           // N's additional names; a CSV middle name
  std::string intero;          // FN; a CSV display name
  std::string organizzazione;  // ORG's first component; a CSV company
  std::string indirizzo;
  std::string tel, tel_interno;  // a telephone and its extension, apart (a tel: URI's ext)
  std::string cell, cell_interno;
  std::string mail;
};

// Makes the contact of what was read and hands it to *raccolta, or tells it is left out when
// there is nothing to make a key from. The surname is the family name; else the full name with
// the given name taken off its start or end as whole words; else the full name; else the
// organisation; else the given names. The name is the given and additional names, unless the
// surname came from them, or came from the full name and equals them; a missing name is "-". An
// e-mail or telephone longer than its field stays out, named in the contact's difetti; so does an
// extension that would not fit after its number; surname, name and address are cut between
// characters, and named. With raccolta->SoloChiavi() only the key is read from letti.
void Componi(const Letti& letti, int riga, Raccolta* raccolta);

// A contact left out for motivo, named by the key Componi would have made of what was read.
Escluso Scartato(const Letti& letti, int riga, Scarto motivo);

// The place of the first c in testo that stands outside double quotes, from da on; npos when
// there is none. A vCard's parameters and its property's colon are found so.
std::size_t FuoriVirgolette(std::string_view testo, char c, std::size_t da = 0);

// The vCard and the CSV reader behind LeggiImportazione; the CSV separator is told by inizio,
// the file's beginning.
void LeggiVCard(Cursore* cursore, Raccolta* raccolta);
EsitoImportazione LeggiCsv(Cursore* cursore, std::string_view inizio, Raccolta* raccolta);
// Whether the header line at the start of a CSV text has a column a key can come from.
bool CsvHaChiave(std::string_view testo);

// The address joined from its parts as a vCard's ADR gives them: street, extended address,
// postal code and locality, region, country, the non-empty ones joined by ", ".
std::string Indirizzo(const std::string& via, const std::string& esteso, const std::string& cap,
                      const std::string& localita, const std::string& regione,
                      const std::string& paese);

}  // namespace detail

#endif  // RUBRICA_EXCHANGE_IMPORT_H_
