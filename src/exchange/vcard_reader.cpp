// vCard 2.1 (as phones write it), 3.0 (RFC 2426) and 4.0 (RFC 6350), read leniently, one logical
// line at a time: no more of the file is held than the card being read.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/import.h"
#include "exchange/scheda.h"
#include "store/utf8.h"
#include "store/uuid.h"

namespace {

using detail::FuoriVirgolette;

bool IniziaCon(std::string_view testo, std::string_view inizio) {
  return testo.size() >= inizio.size() && StesseLettere(testo.substr(0, inizio.size()), inizio);
}

std::string_view SenzaBianchi(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) {
    t.remove_prefix(1);
  }
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) {
    t.remove_suffix(1);
  }
  return t;
}

// Whether testo holds parola (in upper case) in any case.
bool Contiene(std::string_view testo, std::string_view parola) {
  for (std::size_t i = 0; i + parola.size() <= testo.size(); ++i) {
    if (Maiuscolo(testo[i]) == Maiuscolo(parola[0]) &&
        StesseLettere(testo.substr(i, parola.size()), parola)) {
      return true;
    }
  }
  return false;
}

// Whether a line of the file is BEGIN:VCARD or END:VCARD, which no fold or soft break joins.
bool Confine(std::string_view riga) {
  const std::string_view t = SenzaBianchi(riga);
  return StesseLettere(t, "BEGIN:VCARD") || StesseLettere(t, "END:VCARD");
}

// One content line: [group.]NAME;PARAM=VALUE;...:value. Views into the logical line.
struct Proprieta {
  std::string_view nome;       // without its group
  std::string_view parametri;  // what stands between the name and the colon, ';' first
  std::string_view valore;     // as it stands, still encoded

  // Calls f(key, value) for each parameter value, a bare 2.1 one as TYPE= (or ENCODING= for an
  // encoding), a list (TYPE="cell,voice", TYPE=cell,voice) one value at a time; f returns true
  // to stop. Returns whether it was stopped.
  template <typename F>
  bool Ogni(F f) const {
    std::string_view resto = parametri;
    while (!resto.empty()) {
      resto.remove_prefix(1);  // the ';'
      const std::size_t fine = FuoriVirgolette(resto, ';');
      const std::string_view p = resto.substr(0, fine);
      resto = fine == std::string_view::npos ? std::string_view() : resto.substr(fine);
      const std::size_t uguale = p.find('=');
      std::string_view chiave = uguale == std::string_view::npos ? "" : p.substr(0, uguale);
      std::string_view valori = uguale == std::string_view::npos ? p : p.substr(uguale + 1);
      if (chiave.empty()) {
        const bool codifica = StesseLettere(valori, "QUOTED-PRINTABLE") ||
                              StesseLettere(valori, "BASE64") || StesseLettere(valori, "8BIT") ||
                              StesseLettere(valori, "7BIT");
        chiave = codifica ? "ENCODING" : "TYPE";
      }
      while (!valori.empty()) {
        const std::size_t virgola = valori.find(',');
        std::string_view v = valori.substr(0, virgola);
        valori =
            virgola == std::string_view::npos ? std::string_view() : valori.substr(virgola + 1);
        while (!v.empty() && v.front() == '"') {
          v.remove_prefix(1);
        }
        while (!v.empty() && v.back() == '"') {
          v.remove_suffix(1);
        }
        if (f(chiave, v)) {
          return true;
        }
      }
    }
    return false;
  }

  // What the parameters say, gathered in one pass.
  struct Detti {
    bool qp = false;  // ENCODING=QUOTED-PRINTABLE
    std::string_view charset;
    bool fax = false, pager = false, cell = false;  // TYPE values
    bool pref = false;  // TYPE=pref (2.1, 3.0) or PREF=1 (4.0): the one to take of its kind
  };
  Detti Parametri() const {
    Detti d;
    Ogni([&](std::string_view k, std::string_view v) {
      if (StesseLettere(k, "TYPE")) {
        d.fax = d.fax || StesseLettere(v, "FAX");
        d.pager = d.pager || StesseLettere(v, "PAGER");
        d.cell = d.cell || StesseLettere(v, "CELL");
        d.pref = d.pref || StesseLettere(v, "PREF");
      } else if (StesseLettere(k, "PREF")) {
        d.pref = d.pref || v == "1";
      } else if (StesseLettere(k, "ENCODING")) {
        d.qp = d.qp || StesseLettere(v, "QUOTED-PRINTABLE");
      } else if (StesseLettere(k, "CHARSET") && d.charset.empty()) {
        d.charset = v;
      }
      return false;
    });
    return d;
  }
};

// Splits a logical line into its property; false for a line with no colon outside quotes.
bool LeggiProprieta(std::string_view riga, Proprieta* p) {
  const std::size_t due_punti = FuoriVirgolette(riga, ':');
  if (due_punti == std::string_view::npos) {
    return false;
  }
  p->valore = riga.substr(due_punti + 1);
  const std::string_view intestazione = riga.substr(0, due_punti);
  const std::size_t fine_nome = FuoriVirgolette(intestazione, ';');
  std::string_view nome = intestazione.substr(0, fine_nome);
  const std::size_t punto = nome.rfind('.');
  if (punto != std::string_view::npos) {
    nome.remove_prefix(punto + 1);  // item1.TEL: the group says nothing we use
  }
  p->nome = nome;
  p->parametri =
      fine_nome == std::string_view::npos ? std::string_view() : intestazione.substr(fine_nome);
  return true;
}

// Joins the file's lines into logical lines: a line that begins with a blank or a tab continues
// the one before, and a quoted-printable value ending in '=' goes on in the next line; neither
// ever joins a BEGIN:VCARD or END:VCARD line. Linear in the file.
class Logiche {
 public:
  explicit Logiche(Cursore* righe) : righe_(righe) { avanti_ = Avanza(); }

  // The next logical line in *riga (valid until the next call) and the line where it begins.
  bool Prossima(std::string_view* riga, int* numero) {
    if (!avanti_) {
      return false;
    }
    riga_.swap(dopo_);
    *numero = numero_dopo_;
    inizio_ = inizio_dopo_;
    std::size_t visto = 0;  // how much of the line was searched for the colon
    bool due_punti = false;
    bool qp = false;
    for (;;) {
      if (!due_punti) {
        const std::size_t dp = riga_.find(':', visto);
        visto = riga_.size();
        if (dp != std::string::npos) {
          due_punti = true;
          qp = Contiene(std::string_view(riga_).substr(0, dp), "QUOTED-PRINTABLE");
        }
      }
      avanti_ = Avanza();
      if (!avanti_ || Confine(dopo_)) {
        break;
      }
      const bool morbida = qp && !riga_.empty() && riga_.back() == '=';
      const bool piegata = !dopo_.empty() && (dopo_[0] == ' ' || dopo_[0] == '\t');
      if (morbida) {
        riga_.pop_back();  // the soft line break
        riga_.append(dopo_);
      } else if (piegata) {
        riga_.append(dopo_, 1, std::string::npos);
      } else {
        break;
      }
    }
    fine_ = avanti_ ? inizio_dopo_ : righe_->Posizione();
    *riga = riga_;
    return true;
  }

  // Where the last logical line given begins and ends in the file, in bytes: its continuation
  // lines and its line end included.
  std::size_t inizio() const { return inizio_; }
  std::size_t fine() const { return fine_; }

 private:
  // Takes the file's next line into dopo_; false at the end.
  // A property passed over stands as this line, of no value.
  static constexpr char kPassata[] = "X-RUBRICA-PASSATA:";

  // Whether a line that begins with testa is a property the book takes nothing from and that may
  // be of any length (a photo, a logo, a sound, a key, an extension but the group kind's).
  static bool DaPassare(std::string_view testa) {
    std::size_t fine = 0;
    while (fine < testa.size() && testa[fine] != ':' && testa[fine] != ';') {
      ++fine;
    }
    std::string_view nome = testa.substr(0, fine);
    if (nome.size() == testa.size()) {
      return false;  // no end of its name in sight
    }
    nome.remove_prefix(nome.rfind('.') == std::string_view::npos ? 0 : nome.rfind('.') + 1);
    for (const std::string_view passata : {"PHOTO", "LOGO", "SOUND", "KEY"}) {
      if (StesseLettere(nome, passata)) {
        return true;
      }
    }
    return IniziaCon(nome, "X-") && !StesseLettere(nome, "X-ADDRESSBOOKSERVER-KIND");
  }

  // Takes the file's next line into dopo_; false at the end. A property the book takes nothing
  // from is passed over as it streams, its continuation lines too, and stands as kPassata.
  bool Avanza() {
    for (;;) {
      inizio_dopo_ = righe_->Posizione();
      const std::string_view testa = righe_->Testa(256);
      const bool piegata = !testa.empty() && (testa[0] == ' ' || testa[0] == '\t');
      if (passata_ && piegata) {
        if (!righe_->SaltaRiga()) {
          return false;
        }
        ++numero_dopo_;
        continue;
      }
      passata_ = !piegata && DaPassare(testa);
      std::string_view riga;
      if (passata_ ? !righe_->SaltaRiga() : !righe_->Riga(&riga)) {
        return false;
      }
      dopo_.assign(passata_ ? std::string_view(kPassata) : riga);
      ++numero_dopo_;
      return true;
    }
  }

  Cursore* const righe_;
  std::string riga_;
  std::string dopo_;  // the file's next line, not yet taken
  int numero_dopo_ = 0;
  std::size_t inizio_dopo_ = 0;
  std::size_t inizio_ = 0, fine_ = 0;
  bool avanti_ = false;
  bool passata_ = false;  // the line last taken was a property passed over
};

int Esadecimale(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  c = Maiuscolo(c);
  return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

std::string DecodificaQp(std::string_view testo) {
  std::string out;
  out.reserve(testo.size());
  for (std::size_t i = 0; i < testo.size(); ++i) {
    if (testo[i] == '=' && i + 2 < testo.size() && Esadecimale(testo[i + 1]) >= 0 &&
        Esadecimale(testo[i + 2]) >= 0) {
      out.push_back(static_cast<char>(Esadecimale(testo[i + 1]) * 16 + Esadecimale(testo[i + 2])));
      i += 2;
    } else if (testo[i] == '=' && i + 1 == testo.size()) {
      break;  // a soft line break at the very end
    } else {
      out.push_back(testo[i]);
    }
  }
  return out;
}

// A property kept until its card ends: its value and how it is encoded.
struct Grezza {
  bool presente = false;
  std::string valore;
  bool qp = false;
  std::string charset;

  void Prendi(const Proprieta& p, const Proprieta::Detti& detti) {
    presente = true;
    valore.assign(p.valore);
    qp = detti.qp;
    charset.assign(detti.charset);
  }

  // The value as UTF-8 text, its transfer encoding and character set undone; backslash escapes
  // are left for the split into components.
  std::string Testo() const {
    if (!qp && charset.empty() && Ascii(valore)) {
      return valore;
    }
    const std::string grezzo = qp ? DecodificaQp(valore) : valore;
    std::string utf8;
    if (!charset.empty() && !StesseLettere(charset, "UTF-8") && DaCharset(grezzo, charset, &utf8)) {
      return utf8;
    }
    return InUtf8(grezzo, CodificaDi(grezzo));
  }
};

// Whether a backslash before c makes an escape: \\ \; \, and \n (or \N) are undone, any
// other backslash stays as it is.
bool Escape(char c) {
  return c == '\\' || c == ';' || c == ',' || c == 'n' || c == 'N';
}

// A structured value split into its components (at ';') and each into its list items (at ',',
// in 3.0 and 4.0), the escapes undone; each component's non-empty items joined by a blank.
std::vector<std::string> Componenti(std::string_view testo, bool liste) {
  std::vector<std::string> componenti;
  componenti.reserve(8);
  componenti.emplace_back();
  std::string voce;
  voce.reserve(testo.size());
  const auto chiudi = [&]() {
    if (voce.empty()) {
      return;  // an empty part adds nothing
    }
    const std::string v = detail::Valore(voce, detail::Lettere::kComeSono);
    if (!v.empty()) {
      std::string& ultima = componenti.back();
      if (!ultima.empty()) {
        ultima.push_back(' ');
      }
      ultima.append(v);
    }
    voce.clear();
  };
  for (std::size_t i = 0; i < testo.size(); ++i) {
    const char c = testo[i];
    if (c == '\\' && i + 1 < testo.size() && Escape(testo[i + 1])) {
      const char dopo = testo[++i];
      voce.push_back(dopo == 'n' || dopo == 'N' ? '\n' : dopo);
    } else if (c == ';') {
      chiudi();
      componenti.emplace_back();
    } else if (c == ',' && liste) {
      chiudi();
    } else {
      voce.push_back(c);
    }
  }
  chiudi();
  return componenti;
}

std::string Parte(const std::vector<std::string>& componenti, std::size_t n) {
  return n < componenti.size() ? componenti[n] : std::string();
}

// A text value whole, its escapes undone: FN, EMAIL, a plain TEL.
std::string Sciolto(std::string_view testo) {
  std::string out;
  for (std::size_t i = 0; i < testo.size(); ++i) {
    if (testo[i] == '\\' && i + 1 < testo.size() && Escape(testo[i + 1])) {
      const char dopo = testo[++i];
      out.push_back(dopo == 'n' || dopo == 'N' ? '\n' : dopo);
    } else {
      out.push_back(testo[i]);
    }
  }
  return out;
}

// The number of a TEL and its extension: a tel: URI gives what stands before its first ';' and
// its ext parameter.
void Numero(const std::string& valore, std::string* numero, std::string* interno) {
  if (!IniziaCon(valore, "tel:")) {
    *numero = Sciolto(valore);
    return;
  }
  std::string_view resto = std::string_view(valore).substr(4);
  std::size_t fine = resto.find(';');
  *numero = std::string(resto.substr(0, fine));
  while (fine != std::string_view::npos) {
    resto.remove_prefix(fine + 1);
    fine = resto.find(';');
    const std::string_view p = resto.substr(0, fine);
    if (IniziaCon(p, "ext=")) {
      interno->assign(p.substr(4));
    }
  }
}

// Which of the properties the book owns a line of a card was taken as.
enum class Presa { kAltro, kIndirizzo, kTelefono, kCellulare, kMail };

// One property of a kind the book owns, as the card holds it.
struct Candidata {
  Grezza grezza;
  bool pref = false;
};

constexpr std::size_t kNessuna = static_cast<std::size_t>(-1);

// What one card gives, property by property: every property of each kind the book owns, and the
// first of the others that the book uses.
class Scheda {
 public:
  void Apri(int riga) {
    riga_ = riga;
    for (Grezza* g : {&versione_, &uid_, &n_, &fn_, &org_, &tipo_}) {
      g->presente = false;
    }
    for (auto& c : posseduti_) {
      c.clear();
    }
  }

  // What of a card is wanted: all it gives the book, or the key alone.
  enum class Parti { kTutte, kChiave };

  // Takes p when it is of a kind the book owns, or the first of another kind it uses, and tells
  // which of the book's own it became. With Parti::kChiave only what the key comes from is taken.
  Presa Aggiungi(const Proprieta& p, Parti parti = Parti::kTutte) {
    Proprieta::Detti detti;
    const Presa presa = parti == Parti::kChiave ? Presa::kAltro : Tipo(p, &detti);
    if (presa != Presa::kAltro) {
      Candidata c;
      c.grezza.Prendi(p, detti);
      c.pref = detti.pref;
      posseduti_[static_cast<std::size_t>(presa) - 1].push_back(std::move(c));
      return presa;
    }
    const struct {
      std::string_view nome;
      Grezza* grezza;
    } nomi[] = {{"VERSION", &versione_},
                {"UID", &uid_},
                {"N", &n_},
                {"FN", &fn_},
                {"ORG", &org_},
                {"KIND", &tipo_},
                {"X-ADDRESSBOOKSERVER-KIND", &tipo_}};
    for (const auto& n : nomi) {
      if (StesseLettere(p.nome, n.nome) && !n.grezza->presente) {
        n.grezza->Prendi(p, p.Parametri());
      }
    }
    return Presa::kAltro;
  }

  // How many properties of the owned kind k the card holds.
  std::size_t Quante(std::size_t k) const { return posseduti_[k].size(); }
  // The one of kind k the book takes when nothing else says: the first preferred, else the
  // first; kNessuna when there is none.
  std::size_t Preferita(std::size_t k) const {
    for (std::size_t i = 0; i < posseduti_[k].size(); ++i) {
      if (posseduti_[k][i].pref) {
        return i;
      }
    }
    return posseduti_[k].empty() ? kNessuna : 0;
  }

  // The card's UID, trimmed; empty when it has none.
  std::string Uid() const {
    return uid_.presente ? std::string(SenzaBianchi(Sciolto(uid_.Testo()))) : std::string();
  }
  // The card's VERSION as it stands.
  std::string Versione() const {
    return versione_.presente ? std::string(SenzaBianchi(versione_.Testo())) : std::string();
  }

  int riga() const { return riga_; }

  // Whether the card is a group of contacts (KIND:group, or Apple's X-ADDRESSBOOKSERVER-KIND),
  // which is no contact of its own.
  bool Gruppo() const {
    return tipo_.presente && StesseLettere(SenzaBianchi(tipo_.Testo()), "group");
  }

  // The value of the card's N as UTF-8, its escapes kept; empty when it has none.
  std::string TestoN() const { return n_.presente ? n_.Testo() : std::string(); }

  // The components of the card's address of kind k's property i, its escapes undone.
  std::vector<std::string> Indirizzo(std::size_t i) const {
    return Componenti(posseduti_[0][i].grezza.Testo(), Liste());
  }

  // What the card read gives for the contact: its key alone with Parti::kChiave. Of each kind the
  // book owns it takes the property scelte names (kNessuna for none), or by default the preferred.
  using Scelte = std::array<std::size_t, kPosseduti>;
  detail::Letti Letti(Parti parti = Parti::kTutte, const Scelte* scelte = nullptr) const {
    const bool liste = Liste();
    detail::Letti l;
    if (n_.presente) {
      const auto c = Componenti(n_.Testo(), liste);
      l.cognome = Parte(c, 0);
      l.nome = Parte(c, 1);
      l.altri = Parte(c, 2);
    }
    if (fn_.presente) {
      l.intero = Sciolto(fn_.Testo());
    }
    if (org_.presente) {
      l.organizzazione = Parte(Componenti(org_.Testo(), false), 0);
    }
    if (parti == Parti::kChiave) {
      return l;
    }
    const auto scelta = [&](std::size_t k) -> const Grezza* {
      const std::size_t i = scelte != nullptr ? (*scelte)[k] : Preferita(k);
      return i == kNessuna ? nullptr : &posseduti_[k][i].grezza;
    };
    if (const Grezza* adr = scelta(0)) {
      const auto c = Componenti(adr->Testo(), liste);
      l.indirizzo = detail::Indirizzo(Parte(c, 2), Parte(c, 1), Parte(c, 5), Parte(c, 3),
                                      Parte(c, 4), Parte(c, 6));
    }
    if (const Grezza* tel = scelta(1)) {
      Numero(tel->Testo(), &l.tel, &l.tel_interno);
    }
    if (const Grezza* cell = scelta(2)) {
      Numero(cell->Testo(), &l.cell, &l.cell_interno);
    }
    if (const Grezza* email = scelta(3)) {
      l.mail = Sciolto(email->Testo());
    }
    return l;
  }

 private:
  // Which owned kind p is of, if any: a TEL that is no fax nor pager is a mobile or a telephone.
  // For one of them *detti gets what its parameters say.
  static Presa Tipo(const Proprieta& p, Proprieta::Detti* detti) {
    const bool tel = StesseLettere(p.nome, "TEL");
    const Presa presa = tel                              ? Presa::kTelefono
                        : StesseLettere(p.nome, "ADR")   ? Presa::kIndirizzo
                        : StesseLettere(p.nome, "EMAIL") ? Presa::kMail
                                                         : Presa::kAltro;
    if (presa == Presa::kAltro) {
      return presa;
    }
    *detti = p.Parametri();
    if (!tel) {
      return presa;
    }
    return detti->fax || detti->pager ? Presa::kAltro
           : detti->cell              ? Presa::kCellulare
                                      : Presa::kTelefono;
  }
  bool Liste() const { return !versione_.presente || versione_.Testo().substr(0, 3) != "2.1"; }

  int riga_ = 0;
  Grezza versione_, uid_, n_, fn_, org_, tipo_;
  std::array<std::vector<Candidata>, kPosseduti> posseduti_;  // in the order of CampoScheda
};

// The card that the file ends inside, or that the next card's BEGIN cuts short, left out.
void Incompleta(const Scheda& scheda, Raccolta* raccolta) {
  raccolta->Scarta(detail::Scartato(scheda.Letti(), scheda.riga(), Scarto::kIncompleta));
}

}  // namespace

namespace detail {

std::size_t FuoriVirgolette(std::string_view testo, char c, std::size_t da) {
  bool dentro = false;
  for (std::size_t i = da; i < testo.size(); ++i) {
    if (testo[i] == '"') {
      dentro = !dentro;
    } else if (testo[i] == c && !dentro) {
      return i;
    }
  }
  return std::string_view::npos;
}

void LeggiVCard(Cursore* cursore, Raccolta* raccolta) {
  Logiche logiche(cursore);
  Scheda scheda;
  int profondita = 0;        // 0 outside a card, 1 in one, more inside a card nested in it
  bool dopo_agente = false;  // the line before was an AGENT with no value: a card follows
  std::string_view riga;
  int numero = 0;
  while (logiche.Prossima(&riga, &numero)) {
    Proprieta p;
    if (!LeggiProprieta(riga, &p)) {
      continue;  // a line that is no property, such as a comment: passed over
    }
    const bool vcard = StesseLettere(SenzaBianchi(p.valore), "VCARD");
    const bool inizio = vcard && StesseLettere(p.nome, "BEGIN");
    const bool fine = vcard && StesseLettere(p.nome, "END");
    const bool agente = dopo_agente;
    dopo_agente =
        profondita == 1 && StesseLettere(p.nome, "AGENT") && SenzaBianchi(p.valore).empty();
    if (inizio && profondita == 1 && !agente) {
      Incompleta(scheda, raccolta);
      scheda.Apri(numero);
    } else if (inizio) {
      if (++profondita == 1) {
        scheda.Apri(numero);
      }
    } else if (fine && profondita > 0) {
      if (--profondita == 0 && scheda.Gruppo()) {
        raccolta->Gruppo(scheda.riga());
      } else if (profondita == 0) {
        Componi(
            scheda.Letti(raccolta->SoloChiavi() ? Scheda::Parti::kChiave : Scheda::Parti::kTutte),
            scheda.riga(), raccolta);
      }
    } else if (profondita == 1) {
      // A table with no room left takes no contact: of this card only its key is named.
      scheda.Aggiungi(p, raccolta->SoloChiavi() ? Scheda::Parti::kChiave : Scheda::Parti::kTutte);
    }
  }
  if (profondita > 0) {
    Incompleta(scheda, raccolta);
  }
}

}  // namespace detail

namespace {

// Keeps the one contact a card makes, or why it is left out.
class Una : public Raccolta {
 public:
  explicit Una(LetturaScheda* lettura) : lettura_(lettura) {}
  void Prendi(Contatto contatto) override { lettura_->contatto = std::move(contatto); }
  void Scarta(Escluso escluso) override { lettura_->scarto = escluso.motivo; }

 private:
  LetturaScheda* const lettura_;
};

}  // namespace

namespace {

// The property of owned kind k that segno names among the card's, or by default the preferred.
std::size_t Scegli(const Scheda& scheda, std::size_t k, const std::vector<Tratto>& posti,
                   std::string_view testo, const Segno* segno) {
  if (segno == nullptr || segno->stato == Segno::Stato::kLibero) {
    return scheda.Preferita(k);
  }
  if (segno->stato == Segno::Stato::kTolto) {
    return posti.size() > segno->posizione ? posti.size() - 1 : kNessuna;
  }
  for (std::size_t i = 0; i < posti.size() && !segno->impronta.empty(); ++i) {
    const Tratto& t = posti[i];
    if (ImprontaProprieta(testo.substr(t.inizio, t.fine - t.inizio)) == segno->impronta) {
      return i;
    }
  }
  if (segno->posizione >= 1 && segno->posizione <= posti.size()) {
    return segno->posizione - 1;
  }
  return scheda.Preferita(k);
}

// Whether the contact holds the value of the owned field k whole.
bool Intero(const Contatto& contatto, std::size_t k) {
  const char* const nomi[] = {"indirizzo", "telefono", "cellulare", "e-mail"};
  for (const Difetto& d : contatto.difetti) {
    if (d.campo == nomi[k]) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string ImprontaProprieta(std::string_view riga) {
  while (!riga.empty() && (riga.back() == '\n' || riga.back() == '\r')) {
    riga.remove_suffix(1);
  }
  const auto d = Sha1(riga);
  return Esadecimale(d.data(), 8);
}

LetturaScheda LeggiScheda(std::string_view testo, const Segni* segni) {
  LetturaScheda lettura;
  SorgenteTesto sorgente(testo);
  Cursore cursore(&sorgente);
  Logiche logiche(&cursore);
  Scheda scheda;
  std::array<std::vector<Tratto>, kPosseduti> posti;  // of every owned property, by kind
  int profondita = 0;
  bool dopo_agente = false;
  std::string_view riga;
  int numero = 0;
  while (logiche.Prossima(&riga, &numero)) {
    Proprieta p;
    if (!LeggiProprieta(riga, &p)) {
      continue;
    }
    const bool vcard = StesseLettere(SenzaBianchi(p.valore), "VCARD");
    const bool agente = dopo_agente;
    dopo_agente =
        profondita == 1 && StesseLettere(p.nome, "AGENT") && SenzaBianchi(p.valore).empty();
    if (vcard && StesseLettere(p.nome, "BEGIN")) {
      if (profondita == 1 && !agente) {
        break;  // a card cut short by the next
      }
      if (++profondita == 1) {
        scheda.Apri(numero);
        lettura.dopo_inizio = logiche.fine();
      }
    } else if (vcard && StesseLettere(p.nome, "END") && profondita > 0) {
      if (--profondita == 0) {
        lettura.completa = true;
        lettura.fine_scheda = logiche.inizio();
        break;
      }
    } else if (profondita == 1) {
      if (StesseLettere(p.nome, "VERSION") && lettura.dopo_inizio == logiche.inizio()) {
        lettura.dopo_inizio = logiche.fine();  // a new line goes after the VERSION that opens it
      }
      const Presa presa = scheda.Aggiungi(p);
      Tratto t;  // where the property stands
      t.presente = true;
      t.inizio = logiche.inizio();
      t.fine = logiche.fine();
      t.intestazione.assign(
          riga.substr(0, static_cast<std::size_t>(p.valore.data() - riga.data()) - 1));
      Tratto* const nome = StesseLettere(p.nome, "N")    ? &lettura.n
                           : StesseLettere(p.nome, "FN") ? &lettura.fn
                                                         : nullptr;
      if (nome != nullptr && !nome->presente) {
        *nome = t;
      }
      if (presa == Presa::kAltro && StesseLettere(p.nome, "LABEL")) {
        lettura.etichette.push_back(std::move(t));
      } else if (presa != Presa::kAltro) {
        posti[static_cast<std::size_t>(presa) - 1].push_back(std::move(t));
      }
    }
  }
  lettura.uid = scheda.Uid();
  lettura.versione = scheda.Versione();
  lettura.valore_n = scheda.TestoN();
  Scheda::Scelte scelte;
  for (std::size_t k = 0; k < kPosseduti; ++k) {
    scelte[k] = Scegli(scheda, k, posti[k], testo, segni != nullptr ? &(*segni)[k] : nullptr);
    if (scelte[k] != kNessuna) {
      const Tratto& t = posti[k][scelte[k]];
      lettura.tratti[k] = t;
      lettura.segni[k] = {Segno::Stato::kPreso, scelte[k] + 1,
                          ImprontaProprieta(testo.substr(t.inizio, t.fine - t.inizio))};
    } else if (segni != nullptr && (*segni)[k].stato == Segno::Stato::kTolto) {
      lettura.segni[k] = (*segni)[k];
    }
    lettura.quante[k] = posti[k].size();
  }
  if (scelte[0] != kNessuna) {
    lettura.indirizzo = scheda.Indirizzo(scelte[0]);
  }
  if (lettura.completa && scheda.Gruppo()) {
    lettura.scarto = Scarto::kGruppo;
  } else if (lettura.completa) {
    Una una(&lettura);
    detail::Componi(scheda.Letti(Scheda::Parti::kTutte, &scelte), scheda.riga(), &una);
  } else {
    lettura.scarto = Scarto::kIncompleta;
  }
  for (std::size_t k = 0; k < kPosseduti; ++k) {
    lettura.intero[k] = lettura.contatto && Intero(*lettura.contatto, k);
  }
  return lettura;
}
