// The contact record and the tables that hold it.
#ifndef RUBRICA_STORE_UTENTE_H_
#define RUBRICA_STORE_UTENTE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Text widths of the six fields; each array has one more char for the terminator.
constexpr std::size_t kLargCognome = 30;
constexpr std::size_t kLargNome = 30;
constexpr std::size_t kLargIndirizzo = 50;
constexpr std::size_t kLargTel = 20;
constexpr std::size_t kLargCell = 20;
constexpr std::size_t kLargMail = 30;

// Characters of one record line of the book file, without its line end.
constexpr std::size_t kLargRiga =
    kLargCognome + kLargNome + kLargIndirizzo + kLargTel + kLargCell + kLargMail;

// Entries of the address book table and of the search results table, unless the command line
// asks for another number, from 1 to kCapienzaMassima.
constexpr int kMaxUtenti = 100;
constexpr int kCapienzaMassima = 100000;

constexpr char kValido = 'V';
constexpr char kCancellato = 'D';

// One contact. A held text field is blank-filled to its full width and NUL-terminated in its
// last position; flagDel is 'V' (valid) or 'D' (logically deleted) and lives in memory only.
// A contact from the book keeps any characters its line had past the six fields.
struct utente {
  char cognome[kLargCognome + 1];
  char nome[kLargNome + 1];
  char indirizzo[kLargIndirizzo + 1];
  char tel[kLargTel + 1];
  char cell[kLargCell + 1];
  char mail[kLargMail + 1];
  char flagDel;
  std::string oltre;  // what the book's line held past column 180, written back after it
};

// 1 until the book has been loaded in this run, 0 from the first successful load on.
extern int caricaDati;

// The whole held text of a field: all of its width, trailing blanks included.
template <std::size_t M>
std::string_view Campo(const char (&campo)[M]) {
  return std::string_view(campo, M - 1);
}

// Whether two held fields of one width are equal, byte by byte over the whole width.
template <std::size_t M>
bool CampiUguali(const char (&a)[M], const char (&b)[M]) {
  return Campo(a) == Campo(b);
}

// Makes sure *tabella has an entry at numrec to write a new record in, unless it holds capienza
// records already: a table takes memory only for the records it holds.
void Spazio(std::vector<utente>* tabella, int numrec, int capienza);

// Whether the record bears the key (cognome, nome), both given in held form.
bool HaChiave(const utente& ut, const char (&cognome)[kLargCognome + 1],
              const char (&nome)[kLargNome + 1]);

// The index of the first valid entry of rubrica[0 .. numrec - 1] that bears the key, or -1.
int TrovaValido(const utente rubrica[], int numrec, const char (&cognome)[kLargCognome + 1],
                const char (&nome)[kLargNome + 1]);

// A field's text without the blanks that fill it (any text's trailing blanks).
inline std::string_view SenzaRiempimento(std::string_view campo) {
  const std::size_t fine = campo.find_last_not_of(' ');
  return campo.substr(0, fine == std::string_view::npos ? 0 : fine + 1);
}

// The letter c in upper case when it is one of a to z; any other byte as it is.
inline char Maiuscolo(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether a and b are the same text but for the case of their letters a to z.
inline bool StesseLettere(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Maiuscolo(a[i]) != Maiuscolo(b[i])) {
      return false;
    }
  }
  return true;
}

// text with its letters a to z in upper case.
inline std::string InMaiuscolo(std::string_view text) {
  std::string su(text);
  for (char& c : su) {
    c = Maiuscolo(c);
  }
  return su;
}

namespace detail {
void RiempiCampo(char* campo, std::size_t larghezza, std::string_view testo);
}  // namespace detail

// Stores text in a held field: at most the field's width of it, then blanks up to the width and
// the terminator.
template <std::size_t M>
void RiempiCampo(char (&campo)[M], std::string_view testo) {
  detail::RiempiCampo(campo, M - 1, testo);
}

#endif  // RUBRICA_STORE_UTENTE_H_
