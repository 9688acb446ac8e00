// The query of mail clients: which contacts a text finds, word by word, the way other address
// books find them.
#ifndef RUBRICA_EXCHANGE_QUERY_H_
#define RUBRICA_EXCHANGE_QUERY_H_

#include <string>
#include <string_view>
#include <vector>

#include "exchange/export.h"
#include "store/utente.h"

// text with the letters A to Z and the accented Latin capitals U+00C0 to U+00DE (in UTF-8,
// but for U+00D7, the multiplication sign) as their small letters.
std::string Piegato(std::string_view text);

// The words of a query, each found in some field of a contact that it finds.
class Filtro {
 public:
  // The words are testo's pieces between blanks.
  explicit Filtro(std::string_view testo);

  // Whether every word stands, in any case, in one of ut's six fields as the export reads them
  // (valid UTF-8, through *esportatore when the line is not ASCII). A query with no word finds
  // every contact.
  bool Trova(const utente& ut, Esportatore* esportatore) const;

 private:
  std::vector<std::string> parole_;  // as Piegato makes them
  mutable std::string piegato_;      // the fields of the contact at hand, NUL after each
  mutable std::string testi_[6];
};

#endif  // RUBRICA_EXCHANGE_QUERY_H_
