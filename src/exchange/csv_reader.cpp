// CSV as Python's csv module reads it (RFC 4180, leniently), with the column names of the usual
// mail and contacts programs' exports (Outlook, Thunderbird, Google, in English and Italian) and
// of this program's own.
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "exchange/import.h"
#include "store/utf8.h"

namespace {

// What a column gives to a contact.
enum class Ruolo {
  kNessuno,
  kCognome,
  kNomeIntero,      // a display name
  kOrganizzazione,  // a company
  kNome,
  kSecondoNome,
  kVia,
  kVia2,  // the street's second line, the extended address
  kCap,
  kLocalita,
  kRegione,
  kPaese,
  kIndirizzoIntero,  // a formatted address, taken when no group of parts has a value
  kTelefono,
  kCellulare,
  kEmail,
  kEtichettaTelefono,  // "phone N - label" or "- type": says what "phone N - value" is
  kValoreTelefono,
};

// Which address (and which telephone) a column belongs to. An address is taken from one group
// alone, the first in this order that has a value in any of its parts.
enum class Gruppo { kCasa, kSemplice, kUfficio, kAltro };
constexpr int kGruppi = 4;

struct Nomi {
  Ruolo ruolo;
  Gruppo gruppo;
  std::vector<const char*> nomi;  // lower case, without accents
};

const std::vector<Nomi>& Tabella() {
  using G = Gruppo;
  using R = Ruolo;
  static const std::vector<Nomi> tabella = {
      {R::kCognome, G::kSemplice, {"cognome", "surname", "last name", "family name"}},
      {R::kNomeIntero, G::kSemplice, {"display name", "full name", "name", "nome visualizzato"}},
      {R::kOrganizzazione,
       G::kSemplice,
       {"company", "organization", "organisation", "organization name", "organization 1 - name",
        "societa", "organizzazione", "azienda", "ditta"}},
      {R::kNome, G::kSemplice, {"nome", "first name", "given name"}},
      {R::kSecondoNome, G::kSemplice, {"middle name", "additional name", "secondo nome"}},

      {R::kVia,
       G::kSemplice,
       {"indirizzo", "address", "street", "via", "address 1 - street", "indirizzo, civico",
        "indirizzo (via, n.)", "via e numero civico"}},
      {R::kVia2, G::kSemplice, {"address 1 - extended address"}},
      {R::kCap,
       G::kSemplice,
       {"cap", "postal code", "zip", "zip code", "codice postale", "address 1 - postal code"}},
      {R::kLocalita, G::kSemplice, {"citta", "city", "locality", "comune", "address 1 - city"}},
      {R::kRegione, G::kSemplice, {"provincia", "region", "state", "address 1 - region"}},
      {R::kPaese, G::kSemplice, {"paese", "country", "nazione", "address 1 - country"}},
      {R::kIndirizzoIntero, G::kSemplice, {"address 1 - formatted", "formatted address"}},

      {R::kVia, G::kCasa, {"home address", "home street", "via (ab.)", "indirizzo di casa"}},
      {R::kVia2,
       G::kCasa,
       {"home address 2", "home street 2", "via (ab.) 2", "indirizzo di casa 2"}},
      {R::kCap,
       G::kCasa,
       {"home postal code", "home zipcode", "home zip code", "cap (ab.)", "cap di residenza"}},
      {R::kLocalita, G::kCasa, {"home city", "citta (ab.)", "citta di residenza"}},
      {R::kRegione, G::kCasa, {"home state", "provincia (ab.)", "provincia di residenza"}},
      {R::kPaese,
       G::kCasa,
       {"home country", "home country/region", "paese/area geografica (ab.)",
        "nazione di residenza"}},

      {R::kVia,
       G::kUfficio,
       {"business street", "business address", "work address", "work street", "via (uff.)",
        "indirizzo di lavoro"}},
      {R::kVia2,
       G::kUfficio,
       {"business street 2", "work address 2", "via (uff.) 2", "indirizzo di lavoro 2"}},
      {R::kCap,
       G::kUfficio,
       {"business postal code", "work zipcode", "work zip code", "work postal code", "cap (uff.)",
        "cap di lavoro"}},
      {R::kLocalita,
       G::kUfficio,
       {"business city", "work city", "citta (uff.)", "citta di lavoro"}},
      {R::kRegione,
       G::kUfficio,
       {"business state", "work state", "provincia (uff.)", "provincia di lavoro"}},
      {R::kPaese,
       G::kUfficio,
       {"business country", "business country/region", "work country",
        "paese/area geografica (uff.)", "nazione di lavoro"}},

      {R::kVia, G::kAltro, {"other street", "other address"}},
      {R::kVia2, G::kAltro, {"other street 2", "other address 2"}},
      {R::kCap, G::kAltro, {"other postal code", "other zipcode"}},
      {R::kLocalita, G::kAltro, {"other city"}},
      {R::kRegione, G::kAltro, {"other state"}},
      {R::kPaese, G::kAltro, {"other country", "other country/region"}},

      {R::kTelefono,
       G::kSemplice,
       {"telefono", "phone", "telephone", "primary phone", "tel", "tel.", "telefono fisso", "fisso",
        "telefono 1"}},
      {R::kTelefono,
       G::kCasa,
       {"home phone", "abitazione", "telefono (ab.)", "telefono casa", "telefono di casa"}},
      {R::kTelefono,
       G::kUfficio,
       {"business phone", "work phone", "ufficio", "telefono ufficio", "telefono (uff.)",
        "telefono lavoro"}},
      {R::kCellulare,
       G::kSemplice,
       {"cellulare", "mobile", "mobile phone", "mobile number", "cell", "cell phone",
        "numero di cellulare", "numero cellulare", "cell.", "cellulare 1", "telefono cellulare"}},
      {R::kEmail,
       G::kSemplice,
       {"email", "e-mail", "email address", "e-mail address", "primary email", "e-mail 1 - value",
        "email primaria", "indirizzo posta elettronica", "indirizzo di posta elettronica", "mail",
        "e-mail 1", "posta elettronica", "indirizzo e-mail", "indirizzo email"}},
  };
  return tabella;
}

// A header as the table names it: blanks around it gone, a to z in lower case, the accented
// Latin letters (in UTF-8) as their plain ones.
std::string Normale(std::string_view testo) {
  static const char kBase[] =  // U+00C0 to U+00FF, as plain letters ('?' for none)
      "AAAAAAACEEEEIIII?NOOOOO?OUUUUY??"
      "aaaaaaaceeeeiiii?nooooo?ouuuuy?y";
  std::string n;
  for (std::size_t i = 0; i < testo.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(testo[i]);
    const unsigned char d = i + 1 < testo.size() ? static_cast<unsigned char>(testo[i + 1]) : 0;
    char piano = static_cast<char>(c);
    if (c == 0xC3 && d >= 0x80 && d <= 0xBF && kBase[d - 0x80] != '?') {
      piano = kBase[d - 0x80];
      ++i;
    }
    n.push_back(piano >= 'A' && piano <= 'Z' ? static_cast<char>(piano - 'A' + 'a') : piano);
  }
  const std::size_t inizio = n.find_first_not_of(" \t");
  if (inizio == std::string::npos) {
    return "";
  }
  return n.substr(inizio, n.find_last_not_of(" \t") - inizio + 1);
}

struct Colonna {
  Ruolo ruolo = Ruolo::kNessuno;
  Gruppo gruppo = Gruppo::kSemplice;
  std::size_t etichetta = 0;  // with kValoreTelefono: the column of its label, or its own
};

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

// Whether a column only says what kind another column's value is ("E-mail 1 - Type").
bool Etichetta(const std::string& nome) {
  const std::size_t trattino = nome.rfind(" - ");
  return trattino != std::string::npos &&
         (nome.compare(trattino, std::string::npos, " - type") == 0 ||
          nome.compare(trattino, std::string::npos, " - label") == 0);
}

// The columns of the header, each phone value paired with its label column.
std::vector<Colonna> Colonne(const std::vector<std::string>& intestazioni) {
  std::unordered_map<std::string, const Nomi*> per_nome;
  for (const Nomi& n : Tabella()) {
    for (const char* nome : n.nomi) {
      per_nome.emplace(nome, &n);
    }
  }
  std::vector<Colonna> colonne(intestazioni.size());
  std::unordered_map<std::string, std::size_t> etichette;  // N of a pair -> its label column
  std::vector<std::string> coppie(intestazioni.size());
  for (std::size_t i = 0; i < intestazioni.size(); ++i) {
    const std::string nome = Normale(intestazioni[i]);
    if (const auto trovato = per_nome.find(nome); trovato != per_nome.end()) {
      colonne[i].ruolo = trovato->second->ruolo;
      colonne[i].gruppo = trovato->second->gruppo;
      continue;
    }
    colonne[i].ruolo = CoppiaTelefono(nome, &coppie[i]);
    if (colonne[i].ruolo == Ruolo::kNessuno && Etichetta(nome)) {
      colonne[i].ruolo = Ruolo::kEtichettaTelefono;  // read as a label: of no value alone
      coppie[i] = "-";
    }
    if (colonne[i].ruolo == Ruolo::kEtichettaTelefono) {
      etichette.emplace(coppie[i], i);
    }
  }
  for (std::size_t i = 0; i < colonne.size(); ++i) {
    if (colonne[i].ruolo == Ruolo::kValoreTelefono) {
      const auto e = etichette.find(coppie[i]);
      colonne[i].etichetta = e == etichette.end() ? i : e->second;
    }
  }
  return colonne;
}

// The first of ',', ';' and tab on the file's first line, past its first field when that is
// quoted (a quote opens a field only at its start).
char PrimoSeparatore(std::string_view testo) {
  const std::string_view riga = testo.substr(0, testo.find_first_of("\r\n"));
  std::size_t da = 0;
  if (!riga.empty() && riga[0] == '"') {
    for (da = 1; da < riga.size(); ++da) {
      if (riga[da] == '"' && (da + 1 == riga.size() || riga[da + 1] != '"')) {
        break;  // the closing quote
      }
      da += riga[da] == '"' ? 1 : 0;  // a doubled quote
    }
  }
  const std::size_t separatore = riga.find_first_of(",;\t", da);
  return separatore == std::string_view::npos ? ',' : riga[separatore];
}

class Lettore;
std::vector<Colonna> Colonne(const std::vector<std::string>& intestazioni);
std::vector<std::string> Intestazioni(std::string_view testo, char separatore);

// How many of the header's columns the table knows.
std::size_t Note(const std::vector<Colonna>& colonne) {
  std::size_t note = 0;
  for (const Colonna& c : colonne) {
    note += c.ruolo == Ruolo::kNessuno ? 0 : 1;
  }
  return note;
}

// The separator: of ',', ';' and tab the one that splits the header line into the most columns
// the table knows; among equals the one PrimoSeparatore finds, else the first of them.
char Separatore(std::string_view testo) {
  const char primo = PrimoSeparatore(testo);
  char scelto = primo;
  std::size_t massimo = Note(Colonne(Intestazioni(testo, primo)));
  for (const char s : {',', ';', '\t'}) {
    const std::size_t note = Note(Colonne(Intestazioni(testo, s)));
    if (note > massimo) {
      scelto = s;
      massimo = note;
    }
  }
  return scelto;
}

// Reads records one at a time, as Python's csv module does: a quote opens a quoted field only
// at the start of a field (anywhere else it is a plain character); a quoted field holds
// separators, doubled quotes and line ends; a record ends at CR LF, LF or a lone CR outside
// quotes. Each record's fields come as valid UTF-8: a record that is not valid UTF-8 is taken
// as Windows-1252.
class Lettore {
 public:
  Lettore(Cursore* cursore, char separatore) : cursore_(cursore), separatore_(separatore) {}

  enum class Record { kFine, kLetto, kAperto };

  // The columns whose values the book takes nothing from: of each only whether it holds
  // something is kept, so that a cell of any length costs nothing.
  void Passa(std::vector<bool> passate) { passate_ = std::move(passate); }

  // The next record in *campi and the line where it begins in *riga: kLetto; kAperto when the
  // file ends inside a quoted field of it; kFine at the end.
  Record Prossimo(std::vector<std::string>* campi, int* riga) {
    if (cursore_->Guarda() < 0) {
      return Record::kFine;
    }
    campi->assign(1, std::string());
    *riga = riga_;
    const Record record = Campi(campi);
    bool utf8 = true;
    for (const std::string& c : *campi) {
      utf8 = utf8 && Utf8Valido(c);
    }
    if (!utf8) {
      for (std::string& c : *campi) {
        c = InUtf8(c, Codifica::kWindows1252);
      }
    }
    return record;
  }

 private:
  // Reads the fields of one record, as they stand in the file.
  Record Campi(std::vector<std::string>* campi) {
    bool tra_virgolette = false;
    bool inizio_campo = true;
    for (int c = cursore_->Prendi(); c >= 0; c = cursore_->Prendi()) {
      const bool crlf = c == '\r' && cursore_->Guarda() == '\n';
      if (c == '\n' || (c == '\r' && !crlf)) {
        ++riga_;
      }
      if (tra_virgolette) {
        if (c == '"' && cursore_->Guarda() == '"') {
          Metti(campi, '"');
          cursore_->Prendi();
        } else if (c == '"') {
          tra_virgolette = false;
        } else {
          Metti(campi, static_cast<char>(c));
        }
        continue;
      }
      if (c == '"' && inizio_campo) {
        tra_virgolette = true;
        inizio_campo = false;
      } else if (c == separatore_) {
        campi->emplace_back();
        inizio_campo = true;
      } else if (c == '\n' || c == '\r') {
        if (crlf) {
          cursore_->Prendi();
          ++riga_;
        }
        return Record::kLetto;
      } else {
        Metti(campi, static_cast<char>(c));
        inizio_campo = false;
      }
    }
    return tra_virgolette ? Record::kAperto : Record::kLetto;
  }

  // Appends c to the record's last field. Of a column passed over, only an 'x' for its first byte
  // that is no blank: the field says it holds something, in ASCII, whatever it holds.
  void Metti(std::vector<std::string>* campi, char c) {
    const std::size_t i = campi->size() - 1;
    if (i >= passate_.size() || !passate_[i]) {
      campi->back().push_back(c);
    } else if (campi->back().empty() && c != ' ' && c != '\t') {
      campi->back().push_back('x');
    }
  }

  Cursore* const cursore_;
  const char separatore_;
  int riga_ = 1;
  std::vector<bool> passate_;
};

std::string SenzaBianchi(const std::string& testo) {
  const std::size_t inizio = testo.find_first_not_of(" \t");
  if (inizio == std::string::npos) {
    return "";
  }
  return testo.substr(inizio, testo.find_last_not_of(" \t") - inizio + 1);
}

// A cell's value: the first of the values a cell holds joined by " ::: ", as Google writes them.
std::string Cella(const std::vector<std::string>& campi, std::size_t i) {
  if (i >= campi.size()) {
    return "";
  }
  const std::string& cella = campi[i];
  return SenzaBianchi(cella.substr(0, cella.find(" ::: ")));
}

bool Contiene(const std::string& testo, const char* parola) {
  return Normale(testo).find(parola) != std::string::npos;
}

// What a phone value of a pair is, by its label: none for a fax or a pager, else a mobile, or
// a telephone of the group its label names.
Colonna Telefono(const std::string& etichetta) {
  Colonna c;
  if (Contiene(etichetta, "fax") || Contiene(etichetta, "pager")) {
    c.ruolo = Ruolo::kNessuno;
  } else if (Contiene(etichetta, "mobile") || Contiene(etichetta, "cell")) {
    c.ruolo = Ruolo::kCellulare;
  } else {
    c.ruolo = Ruolo::kTelefono;
    c.gruppo = Contiene(etichetta, "home")   ? Gruppo::kCasa
               : Contiene(etichetta, "work") ? Gruppo::kUfficio
                                             : Gruppo::kSemplice;
  }
  return c;
}

// The parts of one group's address.
struct Parti {
  std::string via, via2, cap, localita, regione, paese;
  bool Vuote() const {
    return via.empty() && via2.empty() && cap.empty() && localita.empty() && regione.empty() &&
           paese.empty();
  }
};

// What the record's columns give, each field from the first non-empty column that may give it.
detail::Letti LettiDa(const std::vector<Colonna>& colonne, const std::vector<std::string>& campi) {
  detail::Letti l;
  Parti parti[kGruppi];
  std::string telefoni[kGruppi];
  std::string intero;
  const auto prendi = [](std::string* dove, const std::string& v) {
    if (dove->empty()) {
      *dove = v;
    }
  };
  for (std::size_t i = 0; i < colonne.size() && i < campi.size(); ++i) {
    Colonna col = colonne[i];
    if (col.ruolo == Ruolo::kNessuno || col.ruolo == Ruolo::kEtichettaTelefono) {
      continue;
    }
    const std::string v = Cella(campi, i);
    if (v.empty()) {
      continue;
    }
    if (col.ruolo == Ruolo::kValoreTelefono) {
      col = Telefono(col.etichetta == i ? "" : Cella(campi, col.etichetta));
    }
    Parti& p = parti[static_cast<int>(col.gruppo)];
    switch (col.ruolo) {
      case Ruolo::kCognome:
        prendi(&l.cognome, v);
        break;
      case Ruolo::kNomeIntero:
        prendi(&l.intero, v);
        break;
      case Ruolo::kOrganizzazione:
        prendi(&l.organizzazione, v);
        break;
      case Ruolo::kNome:
        prendi(&l.nome, v);
        break;
      case Ruolo::kSecondoNome:
        prendi(&l.altri, v);
        break;
      case Ruolo::kVia:
        prendi(&p.via, v);
        break;
      case Ruolo::kVia2:
        prendi(&p.via2, v);
        break;
      case Ruolo::kCap:
        prendi(&p.cap, v);
        break;
      case Ruolo::kLocalita:
        prendi(&p.localita, v);
        break;
      case Ruolo::kRegione:
        prendi(&p.regione, v);
        break;
      case Ruolo::kPaese:
        prendi(&p.paese, v);
        break;
      case Ruolo::kIndirizzoIntero:
        prendi(&intero, v);
        break;
      case Ruolo::kTelefono:
        prendi(&telefoni[static_cast<int>(col.gruppo)], v);
        break;
      case Ruolo::kCellulare:
        prendi(&l.cell, v);
        break;
      case Ruolo::kEmail:
        prendi(&l.mail, v);
        break;
      case Ruolo::kNessuno:
      case Ruolo::kEtichettaTelefono:
      case Ruolo::kValoreTelefono:
        break;
    }
  }
  for (const Gruppo g : {Gruppo::kCasa, Gruppo::kSemplice, Gruppo::kUfficio, Gruppo::kAltro}) {
    const Parti& p = parti[static_cast<int>(g)];
    if (!p.Vuote()) {
      l.indirizzo = detail::Indirizzo(p.via, p.via2, p.cap, p.localita, p.regione, p.paese);
      break;
    }
  }
  if (l.indirizzo.empty()) {
    for (std::size_t a = intero.find('\n'); a != std::string::npos; a = intero.find('\n', a)) {
      const std::size_t prima = a > 0 && intero[a - 1] == '\r' ? a - 1 : a;
      intero.replace(prima, a + 1 - prima, ", ");
    }
    l.indirizzo = intero;
  }
  for (const Gruppo g : {Gruppo::kCasa, Gruppo::kSemplice, Gruppo::kUfficio}) {
    prendi(&l.tel, telefoni[static_cast<int>(g)]);
  }
  return l;
}

// Whether some column can give a contact its key.
bool HaChiave(const std::vector<Colonna>& colonne) {
  for (const Colonna& c : colonne) {
    if (c.ruolo == Ruolo::kCognome || c.ruolo == Ruolo::kNomeIntero ||
        c.ruolo == Ruolo::kOrganizzazione || c.ruolo == Ruolo::kNome) {
      return true;
    }
  }
  return false;
}

// The fields of the header record at the start of testo, split at separatore (a quoted field may
// hold a line end).
std::vector<std::string> Intestazioni(std::string_view testo, char separatore) {
  SorgenteTesto sorgente(testo);
  Cursore cursore(&sorgente);
  Lettore lettore(&cursore, separatore);
  std::vector<std::string> campi;
  int riga = 0;
  if (lettore.Prossimo(&campi, &riga) == Lettore::Record::kFine) {
    return {};
  }
  return campi;
}

// The columns of the header line that a CSV file's beginning, inizio, holds.
std::vector<Colonna> ColonneDi(std::string_view inizio) {
  return Colonne(Intestazioni(inizio, Separatore(inizio)));
}

bool Vuoto(const std::vector<std::string>& campi) {
  for (const std::string& c : campi) {
    if (!SenzaBianchi(c).empty()) {
      return false;
    }
  }
  return true;
}

}  // namespace

namespace detail {

EsitoImportazione LeggiCsv(Cursore* cursore, std::string_view inizio, Raccolta* raccolta) {
  Lettore lettore(cursore, Separatore(inizio));
  std::vector<std::string> campi;
  int riga = 0;
  lettore.Prossimo(&campi, &riga);  // the header, read whole whatever its length
  const std::vector<std::string> intestazioni = campi;
  const std::vector<Colonna> colonne = Colonne(campi);
  if (!HaChiave(colonne)) {
    return EsitoImportazione::kSenzaCognome;
  }
  std::vector<bool> passate(colonne.size());
  for (std::size_t i = 0; i < colonne.size(); ++i) {
    passate[i] = colonne[i].ruolo == Ruolo::kNessuno;
  }
  lettore.Passa(passate);
  std::vector<bool> non_letta(colonne.size(), false);  // a column the book takes nothing from
  for (;;) {
    const Lettore::Record record = lettore.Prossimo(&campi, &riga);
    if (record == Lettore::Record::kFine) {
      break;
    }
    for (std::size_t i = 0; i < colonne.size() && i < campi.size(); ++i) {
      non_letta[i] =
          non_letta[i] || (colonne[i].ruolo == Ruolo::kNessuno && !Cella(campi, i).empty());
    }
    const Letti letti = LettiDa(colonne, campi);
    if (record == Lettore::Record::kAperto) {
      raccolta->Scarta(Scartato(letti, riga, Scarto::kVirgolette));
      break;
    }
    if (!Vuoto(campi)) {
      Componi(letti, riga, raccolta);
    }
  }
  std::vector<std::string> nomi;
  for (std::size_t i = 0; i < non_letta.size(); ++i) {
    if (non_letta[i]) {
      nomi.push_back(SenzaBianchi(intestazioni[i]));
    }
  }
  if (!nomi.empty()) {
    raccolta->NonLette(nomi);
  }
  return EsitoImportazione::kLetta;
}

bool CsvHaChiave(std::string_view testo) {
  return HaChiave(ColonneDi(testo));
}

}  // namespace detail
