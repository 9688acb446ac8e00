/*
 * Matches a record's fields against search words without regard to case. The constructor folds the
 * search text with Piegato and splits it into words at blanks and tabs; Trova folds the fields the
 * same way into piegato_, and the record passes when each word stands somewhere in them, in
 * whatever order.
 */
#include "store/query.h"

namespace {

// Appends text to *out as Piegato makes it.
void Piega(std::string_view text, std::string* out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 'A' && c <= 'Z') {
      out->push_back(static_cast<char>(c - 'A' + 'a'));
    } else if (c == 0xC3 && i + 1 < text.size()) {
      const unsigned char d = static_cast<unsigned char>(text[++i]);
      out->push_back(static_cast<char>(c));
      // C3 80 to C3 9E are the capitals À to Þ, their small forms 0x20 higher: C3 88 (È) becomes
      // C3 A8 (è). C3 97 is the multiplication sign, which has no case.
      out->push_back(static_cast<char>(d >= 0x80 && d <= 0x9E && d != 0x97 ? d + 0x20 : d));
    } else {
      out->push_back(static_cast<char>(c));
    }
  }
}

}  // namespace

std::string Piegato(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  Piega(text, &out);
  return out;
}

Filtro::Filtro(std::string_view testo) {
  const std::string piegato = Piegato(testo);
  std::size_t da = 0;
  while (da < piegato.size()) {
    const std::size_t inizio = piegato.find_first_not_of(" \t", da);
    if (inizio == std::string::npos) {
      break;
    }
    const std::size_t fine = piegato.find_first_of(" \t", inizio);
    parole_.push_back(piegato.substr(inizio, fine - inizio));
    da = fine == std::string::npos ? piegato.size() : fine;
  }
}

bool Filtro::Trova(const std::string* campi, std::size_t quanti) const {
  if (parole_.empty()) {
    return true;
  }
  // The fields folded once, one after another with a NUL between, which no word holds.
  piegato_.clear();
  for (std::size_t i = 0; i < quanti; ++i) {
    Piega(campi[i], &piegato_);
    piegato_.push_back('\0');
  }
  for (const std::string& parola : parole_) {
    if (piegato_.find(parola) == std::string::npos) {
      return false;
    }
  }
  return true;
}
