// vCard 2.1 (RFC-less, as phones write it), 3.0 (RFC 2426) and 4.0 (RFC 6350), read leniently.
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "store/import.h"
#include "store/utf8.h"

namespace {

// One content line: [group.]NAME;PARAM=VALUE;...:value, names and parameters upper-cased.
struct Proprieta {
  std::string nome;
  std::vector<std::pair<std::string, std::string>> parametri;  // bare 2.1 ones as TYPE=
  std::string valore;                                          // as it stands, still encoded

  bool Ha(const std::string& chiave, const std::string& valore) const {
    for (const auto& [k, v] : parametri) {
      if (k == chiave && v == valore) {
        return true;
      }
    }
    return false;
  }
  const std::string* Parametro(const std::string& chiave) const {
    for (const auto& [k, v] : parametri) {
      if (k == chiave) {
        return &v;
      }
    }
    return nullptr;
  }
};

// The text split at each separator that stands outside double quotes.
std::vector<std::string> Dividi(std::string_view testo, char separatore) {
  std::vector<std::string> parti(1);
  bool tra_virgolette = false;
  for (const char c : testo) {
    if (c == '"') {
      tra_virgolette = !tra_virgolette;
    } else if (c == separatore && !tra_virgolette) {
      parti.emplace_back();
      continue;
    }
    parti.back().push_back(c);
  }
  return parti;
}

std::string SenzaVirgolette(std::string v) {
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
    v = v.substr(1, v.size() - 2);
  }
  return v;
}

bool LeggiProprieta(const std::string& riga, Proprieta* p) {
  bool tra_virgolette = false;
  std::size_t due_punti = std::string::npos;
  for (std::size_t i = 0; i < riga.size(); ++i) {
    if (riga[i] == '"') {
      tra_virgolette = !tra_virgolette;
    } else if (riga[i] == ':' && !tra_virgolette) {
      due_punti = i;
      break;
    }
  }
  if (due_punti == std::string::npos) {
    return false;
  }
  p->valore = riga.substr(due_punti + 1);
  const std::vector<std::string> parti = Dividi(std::string_view(riga).substr(0, due_punti), ';');
  std::string nome = parti[0];
  const std::size_t punto = nome.rfind('.');
  if (punto != std::string::npos) {
    nome = nome.substr(punto + 1);  // item1.TEL: the group says nothing we use
  }
  p->nome = InMaiuscolo(nome);
  for (std::size_t i = 1; i < parti.size(); ++i) {
    const std::size_t uguale = parti[i].find('=');
    std::string chiave = uguale == std::string::npos ? "" : InMaiuscolo(parti[i].substr(0, uguale));
    const std::string valori = uguale == std::string::npos ? parti[i] : parti[i].substr(uguale + 1);
    const std::string su = InMaiuscolo(valori);
    if (chiave.empty()) {  // 2.1's bare parameters
      chiave = su == "QUOTED-PRINTABLE" || su == "BASE64" || su == "8BIT" || su == "7BIT"
                   ? "ENCODING"
                   : "TYPE";
    }
    for (const std::string& v : Dividi(SenzaVirgolette(valori), ',')) {  // TYPE="cell,voice"
      p->parametri.emplace_back(chiave, chiave == "CHARSET" ? v : InMaiuscolo(v));
    }
  }
  return true;
}

bool QuotedPrintable(const std::string& riga) {
  const std::size_t due_punti = riga.find(':');
  return InMaiuscolo(std::string_view(riga).substr(0, due_punti)).find("QUOTED-PRINTABLE") !=
         std::string::npos;
}

// A logical line and the line of the file where it begins.
struct Riga {
  std::string testo;
  int numero;
};

// The file's lines, folded ones joined (a line that begins with a blank or a tab continues the
// one before), and quoted-printable values joined across their soft line breaks.
std::vector<Riga> RigheLogiche(std::string_view testo) {
  std::vector<Riga> righe;
  int numero = 0;
  while (!testo.empty()) {
    const std::size_t fine = testo.find('\n');
    std::string_view fisica = testo.substr(0, fine);
    testo.remove_prefix(fine == std::string_view::npos ? testo.size() : fine + 1);
    ++numero;
    if (!fisica.empty() && fisica.back() == '\r') {
      fisica.remove_suffix(1);
    }
    const bool aperta = !righe.empty() && QuotedPrintable(righe.back().testo) &&
                        !righe.back().testo.empty() && righe.back().testo.back() == '=';
    if (aperta) {
      righe.back().testo.pop_back();  // the soft line break
      righe.back().testo.append(fisica);
    } else if (!righe.empty() && !fisica.empty() && (fisica[0] == ' ' || fisica[0] == '\t')) {
      righe.back().testo.append(fisica.substr(1));
    } else {
      righe.push_back({std::string(fisica), numero});
    }
  }
  return righe;
}

int Esadecimale(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  c = Maiuscolo(c);
  return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

std::string DecodificaQp(std::string_view testo) {
  std::string out;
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

// The value as UTF-8 text, its transfer encoding and character set undone; backslash escapes
// are left for the split into components.
std::string Testo(const Proprieta& p) {
  const bool qp = p.Ha("ENCODING", "QUOTED-PRINTABLE");
  const std::string grezzo = qp ? DecodificaQp(p.valore) : p.valore;
  const std::string* charset = p.Parametro("CHARSET");
  std::string utf8;
  if (charset != nullptr && DaCharset(grezzo, *charset, &utf8)) {
    return utf8;
  }
  return InUtf8(grezzo, CodificaDi(grezzo));
}

// Whether a backslash before c makes an escape: \\ \; \, and \n (or \N) are undone, any
// other backslash stays as it is.
bool Escape(char c) {
  return c == '\\' || c == ';' || c == ',' || c == 'n' || c == 'N';
}

// A structured value split into its components (at ';') and each into its list items (at ',',
// in 3.0 and 4.0), the escapes \\ \; \, \n undone.
std::vector<std::vector<std::string>> Componenti(std::string_view testo, bool liste) {
  std::vector<std::vector<std::string>> componenti(1, std::vector<std::string>(1));
  for (std::size_t i = 0; i < testo.size(); ++i) {
    const char c = testo[i];
    if (c == '\\' && i + 1 < testo.size() && Escape(testo[i + 1])) {
      const char dopo = testo[++i];
      componenti.back().back().push_back(dopo == 'n' || dopo == 'N' ? '\n' : dopo);
    } else if (c == ';') {
      componenti.emplace_back(1);
    } else if (c == ',' && liste) {
      componenti.back().emplace_back();
    } else {
      componenti.back().back().push_back(c);
    }
  }
  return componenti;
}

// Component n, its non-empty items joined by a blank.
std::string Parte(const std::vector<std::vector<std::string>>& componenti, std::size_t n) {
  std::string parte;
  if (n >= componenti.size()) {
    return parte;
  }
  for (const std::string& voce : componenti[n]) {
    bool accorciato = false;
    const std::string v =
        detail::Valore(voce, voce.size(), detail::Lettere::kComeSono, &accorciato);
    if (!v.empty()) {
      parte += (parte.empty() ? "" : " ") + v;
    }
  }
  return parte;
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

// The types of a TEL, from its TYPE parameters and 2.1's bare ones.
bool DiTipo(const Proprieta& p, const char* tipo) {
  return p.Ha("TYPE", tipo);
}

// The number of a TEL: a tel: URI gives what stands before its first ';', and its ext parameter
// after " int. ".
std::string Numero(const std::string& valore) {
  if (InMaiuscolo(valore.substr(0, 4)) != "TEL:") {
    return Sciolto(valore);
  }
  const std::vector<std::string> parti = Dividi(std::string_view(valore).substr(4), ';');
  std::string numero = parti[0];
  for (std::size_t i = 1; i < parti.size(); ++i) {
    if (InMaiuscolo(parti[i].substr(0, 4)) == "EXT=") {
      numero += " int. " + parti[i].substr(4);
    }
  }
  return numero;
}

// What one card gives, property by property.
class Scheda {
 public:
  explicit Scheda(int riga) : riga_(riga) {}

  void Aggiungi(Proprieta p) { proprieta_.push_back(std::move(p)); }

  // The contact of the card, or why it is left out.
  void Chiudi(std::vector<Contatto>* contatti, std::vector<Escluso>* esclusi) const {
    detail::Componi(Letti(), riga_, contatti, esclusi);
  }

  // The card cut short by the end of the file.
  Escluso Incompleta() const {
    const detail::Letti letti = Letti();
    const auto nome = [](const std::string& testo) {
      bool accorciato = false;
      return detail::Valore(testo, testo.size(), detail::Lettere::kMaiuscole, &accorciato);
    };
    return {riga_, nome(letti.cognome), nome(letti.nome), Scarto::kIncompleta};
  }

 private:
  const Proprieta* Prima(const char* nome) const {
    for (const Proprieta& p : proprieta_) {
      if (p.nome == nome) {
        return &p;
      }
    }
    return nullptr;
  }

  bool Liste() const {
    const Proprieta* versione = Prima("VERSION");
    return versione == nullptr || Testo(*versione).substr(0, 3) != "2.1";
  }

  detail::Letti Letti() const {
    const bool liste = Liste();
    detail::Letti l;
    if (const Proprieta* n = Prima("N")) {
      const auto c = Componenti(Testo(*n), liste);
      l.cognome = Parte(c, 0);
      l.nome = Parte(c, 1);
      const std::string altri = Parte(c, 2);
      if (!altri.empty()) {
        l.nome += (l.nome.empty() ? "" : " ") + altri;
      }
    }
    if (l.cognome.empty()) {
      if (const Proprieta* fn = Prima("FN")) {
        l.cognome = Sciolto(Testo(*fn));
      }
    }
    if (l.cognome.empty()) {
      if (const Proprieta* org = Prima("ORG")) {
        l.cognome = Parte(Componenti(Testo(*org), false), 0);
      }
    }
    if (const Proprieta* adr = Prima("ADR")) {
      const auto c = Componenti(Testo(*adr), liste);
      l.indirizzo = detail::Indirizzo(Parte(c, 2), Parte(c, 1), Parte(c, 5), Parte(c, 3),
                                      Parte(c, 4), Parte(c, 6));
    }
    for (const Proprieta& p : proprieta_) {
      if (p.nome != "TEL" || DiTipo(p, "FAX") || DiTipo(p, "PAGER")) {
        continue;
      }
      std::string& dove = DiTipo(p, "CELL") ? l.cell : l.tel;
      if (dove.empty()) {
        dove = Numero(Testo(p));
      }
    }
    if (const Proprieta* email = Prima("EMAIL")) {
      l.mail = Sciolto(Testo(*email));
    }
    return l;
  }

  int riga_;
  std::vector<Proprieta> proprieta_;
};

}  // namespace

namespace detail {

void LeggiVCard(std::string_view testo, Importazione* importazione) {
  int profondita = 0;  // cards open: more than one inside a nested card (2.1's AGENT)
  std::vector<Scheda> aperta;
  for (const Riga& riga : RigheLogiche(testo)) {
    Proprieta p;
    if (!LeggiProprieta(riga.testo, &p)) {
      continue;  // a line that is no property, such as a comment: passed over
    }
    bool accorciato = false;
    const bool scheda = detail::Valore(InMaiuscolo(p.valore), p.valore.size(),
                                       detail::Lettere::kComeSono, &accorciato) == "VCARD";
    if (p.nome == "BEGIN" && scheda) {
      if (++profondita == 1) {
        aperta.assign(1, Scheda(riga.numero));
      }
    } else if (p.nome == "END" && scheda && profondita > 0) {
      if (--profondita == 0) {
        aperta[0].Chiudi(&importazione->contatti, &importazione->esclusi);
        aperta.clear();
      }
    } else if (profondita == 1 && p.nome != "AGENT") {
      aperta[0].Aggiungi(std::move(p));
    }
  }
  if (!aperta.empty()) {
    importazione->esclusi.push_back(aperta[0].Incompleta());
  }
}

}  // namespace detail
