// CSV as RFC 4180 reads it, with the column names of the usual mail and contacts programs'
// exports (Outlook, Thunderbird, Google) and of this program's own.
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "store/import.h"
#include "store/utf8.h"

namespace {

// What a column gives to a contact.
enum class Ruolo {
  kNessuno,
  kCognome,         // the surname itself
  kNomeIntero,      // a whole name, taken for the surname when no surname column has one
  kOrganizzazione,  // a company, taken when neither has one
  kNome,
  kSecondoNome,  // written after the name, after a blank
  kVia,
  kCap,
  kLocalita,
  kRegione,
  kPaese,
  kIndirizzoIntero,  // a formatted address, taken when none of the parts has a value
  kTelefono,
  kCellulare,
  kEmail,
  kEtichettaTelefono,  // "phone N - label": says what "phone N - value" is
  kValoreTelefono,
};

struct Nomi {
  Ruolo ruolo;
  std::vector<const char*> nomi;
};

const std::vector<Nomi>& Tabella() {
  static const std::vector<Nomi> tabella = {
      {Ruolo::kCognome, {"cognome", "surname", "last name", "family name"}},
      {Ruolo::kNomeIntero, {"display name", "full name", "name"}},
      {Ruolo::kOrganizzazione,
       {"company", "organization", "organization name", "organization 1 - name"}},
      {Ruolo::kNome, {"nome", "first name", "given name"}},
      {Ruolo::kSecondoNome, {"middle name", "additional name"}},
      {Ruolo::kVia,
       {"indirizzo", "address", "street", "home address", "home street", "business street",
        "address 1 - street"}},
      {Ruolo::kCap,
       {"cap", "postal code", "zip", "zip code", "home postal code", "home zipcode",
        "business postal code", "address 1 - postal code"}},
      {Ruolo::kLocalita,
       {"citta", "city", "locality", "home city", "business city", "address 1 - city"}},
      {Ruolo::kRegione,
       {"provincia", "region", "state", "home state", "business state", "address 1 - region"}},
      {Ruolo::kPaese,
       {"paese", "country", "home country", "business country", "address 1 - country"}},
      {Ruolo::kIndirizzoIntero, {"address 1 - formatted", "formatted address"}},
      {Ruolo::kTelefono,
       {"telefono", "phone", "telephone", "home phone", "business phone", "work phone",
        "primary phone"}},
      {Ruolo::kCellulare, {"cellulare", "mobile", "mobile phone", "mobile number", "cell"}},
      {Ruolo::kEmail,
       {"email", "e-mail", "email address", "e-mail address", "primary email", "e-mail 1 - value"}},
  };
  return tabella;
}

std::string Minuscole(std::string testo) {
  for (char& c : testo) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return testo;
}

std::string SenzaBlanchi(const std::string& testo) {
  const std::size_t inizio = testo.find_first_not_of(" \t");
  if (inizio == std::string::npos) {
    return "";
  }
  return testo.substr(inizio, testo.find_last_not_of(" \t") - inizio + 1);
}

// "phone N - label" or "phone N - type" (kEtichettaTelefono) and "phone N - value"
// (kValoreTelefono), with N in *numero.
Ruolo CoppiaTelefono(const std::string& nome, std::string* numero) {
  if (nome.rfind("phone ", 0) != 0) {
    return Ruolo::kNessuno;
  }
  const std::size_t trattino = nome.find(" - ", 6);
  if (trattino == std::string::npos || trattino == 6) {
    return Ruolo::kNessuno;
  }
  *numero = nome.substr(6, trattino - 6);
  if (numero->find_first_not_of("0123456789") != std::string::npos) {
    return Ruolo::kNessuno;
  }
  const std::string parte = nome.substr(trattino + 3);
  if (parte == "label" || parte == "type") {
    return Ruolo::kEtichettaTelefono;
  }
  return parte == "value" ? Ruolo::kValoreTelefono : Ruolo::kNessuno;
}

struct Colonna {
  Ruolo ruolo = Ruolo::kNessuno;
  std::string coppia;  // the N of a phone pair
};

Colonna ColonnaDi(const std::string& intestazione) {
  const std::string nome = Minuscole(SenzaBlanchi(intestazione));
  for (const Nomi& n : Tabella()) {
    for (const char* candidato : n.nomi) {
      if (nome == candidato) {
        return {n.ruolo, ""};
      }
    }
  }
  Colonna c;
  c.ruolo = CoppiaTelefono(nome, &c.coppia);
  return c;
}

// The separator: the first of ',', ';' and tab outside quotes on the header line.
char Separatore(std::string_view testo) {
  bool tra_virgolette = false;
  for (const char c : testo) {
    if (c == '"') {
      tra_virgolette = !tra_virgolette;
    } else if (!tra_virgolette && (c == ',' || c == ';' || c == '\t')) {
      return c;
    } else if (!tra_virgolette && c == '\n') {
      break;
    }
  }
  return ',';
}

// Reads records one at a time, as RFC 4180 has them: fields between separators, a quoted field
// holding separators, doubled quotes and line ends; a record ends at a line end outside quotes.
class Lettore {
 public:
  Lettore(std::string_view testo, char separatore) : testo_(testo), separatore_(separatore) {}

  // The next record in *campi and the line where it begins in *riga; false at the end.
  bool Prossimo(std::vector<std::string>* campi, int* riga) {
    if (pos_ >= testo_.size()) {
      return false;
    }
    campi->assign(1, std::string());
    *riga = riga_;
    bool tra_virgolette = false;
    while (pos_ < testo_.size()) {
      const char c = testo_[pos_++];
      if (c == '\n') {
        ++riga_;
      }
      if (tra_virgolette) {
        if (c == '"' && pos_ < testo_.size() && testo_[pos_] == '"') {
          campi->back().push_back('"');
          ++pos_;
        } else if (c == '"') {
          tra_virgolette = false;
        } else {
          campi->back().push_back(c);
        }
      } else if (c == '"') {
        tra_virgolette = true;
      } else if (c == separatore_) {
        campi->emplace_back();
      } else if (c == '\n') {
        break;
      } else if (c != '\r' || (pos_ < testo_.size() && testo_[pos_] != '\n')) {
        campi->back().push_back(c);
      }
    }
    return true;
  }

 private:
  std::string_view testo_;
  const char separatore_;
  std::size_t pos_ = 0;
  int riga_ = 1;
};

// A cell's value: the first of the values a cell holds joined by " ::: ", as Google writes them.
std::string Cella(const std::vector<std::string>& campi, std::size_t i) {
  if (i >= campi.size()) {
    return "";
  }
  const std::string& cella = campi[i];
  return SenzaBlanchi(cella.substr(0, cella.find(" ::: ")));
}

bool Contiene(const std::string& testo, const char* parola) {
  return Minuscole(testo).find(parola) != std::string::npos;
}

// What the record's columns give, each field from the first non-empty column that may give it.
detail::Letti LettiDa(const std::vector<Colonna>& colonne, const std::vector<std::string>& campi) {
  const auto primo = [&](Ruolo ruolo) {
    for (std::size_t i = 0; i < colonne.size(); ++i) {
      if (colonne[i].ruolo == ruolo) {
        std::string v = Cella(campi, i);
        if (!v.empty()) {
          return v;
        }
      }
    }
    return std::string();
  };
  detail::Letti l;
  l.cognome = primo(Ruolo::kCognome);
  if (l.cognome.empty()) {
    l.cognome = primo(Ruolo::kNomeIntero);
  }
  if (l.cognome.empty()) {
    l.cognome = primo(Ruolo::kOrganizzazione);
  }
  l.nome = primo(Ruolo::kNome);
  const std::string secondo = primo(Ruolo::kSecondoNome);
  if (!secondo.empty()) {
    l.nome += (l.nome.empty() ? "" : " ") + secondo;
  }
  l.indirizzo =
      detail::Indirizzo(primo(Ruolo::kVia), "", primo(Ruolo::kCap), primo(Ruolo::kLocalita),
                        primo(Ruolo::kRegione), primo(Ruolo::kPaese));
  if (l.indirizzo.empty()) {
    std::string intero = primo(Ruolo::kIndirizzoIntero);
    for (std::size_t a = intero.find('\n'); a != std::string::npos; a = intero.find('\n', a)) {
      const std::size_t prima = a > 0 && intero[a - 1] == '\r' ? a - 1 : a;
      intero.replace(prima, a + 1 - prima, ", ");
    }
    l.indirizzo = intero;
  }
  for (std::size_t i = 0; i < colonne.size(); ++i) {
    Ruolo ruolo = colonne[i].ruolo;
    if (ruolo == Ruolo::kValoreTelefono) {
      std::string etichetta;  // from the pair's label column in this record
      for (std::size_t j = 0; j < colonne.size(); ++j) {
        if (colonne[j].ruolo == Ruolo::kEtichettaTelefono &&
            colonne[j].coppia == colonne[i].coppia) {
          etichetta = Cella(campi, j);
        }
      }
      ruolo = Contiene(etichetta, "fax") || Contiene(etichetta, "pager")     ? Ruolo::kNessuno
              : Contiene(etichetta, "mobile") || Contiene(etichetta, "cell") ? Ruolo::kCellulare
                                                                             : Ruolo::kTelefono;
    }
    std::string* dove = ruolo == Ruolo::kTelefono    ? &l.tel
                        : ruolo == Ruolo::kCellulare ? &l.cell
                        : ruolo == Ruolo::kEmail     ? &l.mail
                                                     : nullptr;
    if (dove != nullptr && dove->empty()) {
      *dove = Cella(campi, i);
    }
  }
  return l;
}

}  // namespace

namespace detail {

void LeggiCsv(std::string_view testo, Importazione* importazione) {
  const std::string utf8 = InUtf8(testo, CodificaDi(testo));
  Lettore lettore(utf8, Separatore(utf8));
  std::vector<std::string> campi;
  int riga = 0;
  std::vector<Colonna> colonne;
  bool cognome = false;
  if (lettore.Prossimo(&campi, &riga)) {
    for (const std::string& intestazione : campi) {
      colonne.push_back(ColonnaDi(intestazione));
      const Ruolo r = colonne.back().ruolo;
      cognome =
          cognome || r == Ruolo::kCognome || r == Ruolo::kNomeIntero || r == Ruolo::kOrganizzazione;
    }
  }
  if (!cognome) {
    importazione->esito = Importazione::Esito::kSenzaCognome;
    return;
  }
  while (lettore.Prossimo(&campi, &riga)) {
    bool vuoto = true;
    for (const std::string& c : campi) {
      vuoto = vuoto && SenzaBlanchi(c).empty();
    }
    if (!vuoto) {
      Componi(LettiDa(colonne, campi), riga, &importazione->contatti, &importazione->esclusi);
    }
  }
}

}  // namespace detail
