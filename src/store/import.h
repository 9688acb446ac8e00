// Contacts read from the files of other programs: vCard 2.1, 3.0 and 4.0 (phones, mail clients,
// contact programs) and CSV as the usual mail and contacts programs export it. Reading returns
// records and the reasons some were left out; it prints nothing.
#ifndef RUBRICA_STORE_IMPORT_H_
#define RUBRICA_STORE_IMPORT_H_

#include <string>
#include <string_view>
#include <vector>

#include "store/utente.h"

// Why a contact of the file does not come into the book.
enum class Scarto {
  kSenzaNome,     // no surname from any of the places it may come from
  kIncompleta,    // a vCard that the file ends inside, without END:VCARD
  kNellaRubrica,  // its key is already in the book
  kRipetuta,      // its key came earlier in the same file
  kRubricaPiena,  // the table holds kMaxUtenti records already
};

// A contact as read, ready for the book.
struct Contatto {
  int riga = 0;  // the line of the file where it begins, from 1
  utente ut;     // valid; surname, name and address in upper case (a to z), blank-filled
  std::vector<std::string> accorciati;  // the fields cut at their width: "cognome", "nome", ...
};

// A contact of the file that does not come into the book.
struct Escluso {
  int riga = 0;
  std::string cognome;  // as far as it was read, trimmed; may be empty
  std::string nome;
  Scarto motivo = Scarto::kSenzaNome;
};

struct Importazione {
  enum class Esito {
    kLetta,         // contatti and esclusi hold what the file gave
    kSenzaCognome,  // a CSV file whose header has no column a surname can come from
  };
  Esito esito = Esito::kLetta;
  std::vector<Contatto> contatti;
  std::vector<Escluso> esclusi;
};

// Reads the text of a file to import. It is vCard when its first line that is not blank (after
// a UTF-8 byte order mark) is BEGIN:VCARD in any case, and CSV with a header line otherwise.
// Every value loses its control bytes and line ends (each becomes a blank) and its leading and
// trailing blanks, and is cut at its field's width on a UTF-8 character boundary.
Importazione LeggiImportazione(std::string_view testo);

// Appends the contacts to entries *numrec on of rubrica, in their order, raising *numrec, and
// appends to *esclusi those that cannot come in: a key already among the valid entries (or added
// just before from the same file), or no room left. Returns how many were added.
int AggiungiContatti(const std::vector<Contatto>& contatti, utente rubrica[], int* numrec,
                     std::vector<Escluso>* esclusi);

namespace detail {

// A value of a vCard or a CSV cell turned into the text of a field: control bytes and line ends
// become blanks, leading and trailing blanks go, letters a to z are upper-cased with kMaiuscole,
// and a text longer than larghezza is cut there on a UTF-8 character boundary (*accorciato then
// true).
enum class Lettere { kComeSono, kMaiuscole };
std::string Valore(std::string_view testo, std::size_t larghezza, Lettere lettere,
                   bool* accorciato);

// Fills a contact from the six texts read for it (each as Valore leaves it, before its cut),
// or tells it is left out for want of a surname.
struct Letti {
  std::string cognome, nome, indirizzo, tel, cell, mail;
};
bool Componi(const Letti& letti, int riga, std::vector<Contatto>* contatti,
             std::vector<Escluso>* esclusi);

// The vCard and the CSV reader behind LeggiImportazione.
void LeggiVCard(std::string_view testo, Importazione* importazione);
void LeggiCsv(std::string_view testo, Importazione* importazione);

// The address joined from its parts as a vCard's ADR gives them: street, extended address,
// postal code and locality, region, country, the non-empty ones joined by ", ".
std::string Indirizzo(const std::string& via, const std::string& esteso, const std::string& cap,
                      const std::string& localita, const std::string& regione,
                      const std::string& paese);

}  // namespace detail

#endif  // RUBRICA_STORE_IMPORT_H_
