#include "exchange/scheda.h"

#include <algorithm>
#include <vector>

#include "exchange/export.h"
#include "store/utf8.h"

namespace {

// A parameter that says how the old value was encoded, which the new one is not.
bool DellaCodifica(std::string_view parametro) {
  const std::size_t uguale = parametro.find('=');
  const std::string_view chiave = parametro.substr(0, uguale);
  if (uguale != std::string_view::npos) {
    return StesseLettere(chiave, "ENCODING") || StesseLettere(chiave, "CHARSET");
  }
  for (const char* bare : {"QUOTED-PRINTABLE", "BASE64", "8BIT", "7BIT"}) {
    if (StesseLettere(parametro, bare)) {
      return true;
    }
  }
  return false;
}

// Whether parametro is the one named nome ("VALUE=", "LABEL=").
bool Parametro(std::string_view parametro, std::string_view nome) {
  return StesseLettere(parametro.substr(0, std::min(parametro.size(), nome.size())), nome);
}

// Which parameters of an existing property go with its new value.
enum class Valore { kTenuto, kTolto };

// The header of an existing property without its encoding parameters, its LABEL (and its VALUE
// with Valore::kTolto), nor the blanks it may begin with.
std::string SenzaCodifica(std::string_view intestazione, Valore valore) {
  // A line that began with a blank would continue the line before it.
  while (!intestazione.empty() && (intestazione.front() == ' ' || intestazione.front() == '\t')) {
    intestazione.remove_prefix(1);
  }
  std::size_t fine = detail::FuoriVirgolette(intestazione, ';');
  std::string fuori(intestazione.substr(0, fine));  // the group and the name
  while (fine != std::string_view::npos) {
    const std::size_t da = fine + 1;
    fine = detail::FuoriVirgolette(intestazione, ';', da);
    const std::string_view parametro =
        intestazione.substr(da, fine == std::string_view::npos ? fine : fine - da);
    const bool tolto = (valore == Valore::kTolto && Parametro(parametro, "VALUE=")) ||
                       Parametro(parametro, "LABEL=");  // an address's label, now out of date
    if (!DellaCodifica(parametro) && !tolto) {
      fuori.append(";").append(parametro);
    }
  }
  return fuori;
}

// A telephone of the book ("02 123 int. 5") as a tel: URI ("tel:02-123;ext=5"); false when it
// holds what no such URI may (letters, say).
bool TelUri(const std::string& valore, std::string* uri) {
  const std::size_t interno = valore.find(" int. ");
  const auto parte = [](std::string_view testo, std::string* fuori) {
    while (!testo.empty() && testo.front() == ' ') {
      testo.remove_prefix(1);
    }
    while (!testo.empty() && testo.back() == ' ') {
      testo.remove_suffix(1);
    }
    for (const char c : testo) {
      if (c == ' ') {
        fuori->push_back('-');  // a URI holds no blank
      } else if ((c >= '0' && c <= '9') ||
                 std::string_view("+-.()*#").find(c) != std::string_view::npos) {
        fuori->push_back(c);
      } else {
        return false;
      }
    }
    return !fuori->empty();
  };
  std::string numero, ext;
  if (!parte(std::string_view(valore).substr(0, interno), &numero)) {
    return false;
  }
  if (interno != std::string::npos && !parte(std::string_view(valore).substr(interno + 6), &ext)) {
    return false;
  }
  *uri = "tel:" + numero + (ext.empty() ? "" : ";ext=" + ext);
  return true;
}

// The header of a property the card lacks, in the card's own version.
std::string NuovaIntestazione(std::size_t posseduto, const std::string& versione) {
  const bool v21 = versione.rfind("2.1", 0) == 0;
  const bool v4 = versione.rfind("4.", 0) == 0;
  switch (static_cast<CampoScheda>(posseduto + kPrimoPosseduto)) {
    case CampoScheda::kTelefono:
      return v21 ? "TEL;HOME;VOICE" : v4 ? "TEL;TYPE=home,voice" : "TEL;TYPE=HOME,VOICE";
    case CampoScheda::kCellulare:
      return v21 ? "TEL;CELL" : v4 ? "TEL;TYPE=cell" : "TEL;TYPE=CELL";
    case CampoScheda::kMail:
      return v21 ? "EMAIL;INTERNET" : v4 ? "EMAIL" : "EMAIL;TYPE=INTERNET";
    default:
      return "ADR";
  }
}

// Whether the old value of the property at t is a tel: URI.
bool Uri(std::string_view testo, const Tratto& t) {
  const std::string_view riga = testo.substr(t.inizio, t.fine - t.inizio);
  const std::size_t due_punti = riga.find(':', std::min(riga.size(), t.intestazione.size()));
  return due_punti != std::string_view::npos &&
         StesseLettere(riga.substr(due_punti + 1, 4), "tel:");
}

// The components of an ADR (post office box, extended address, street, locality, region, postal
// code, country) that give the address text valore, written over a card whose ADR had vecchi. The
// book joins them as street, extended, postal code and locality, region, country, the non-empty
// ones with ", ": when valore has as many parts as that, each part goes to its component, a part
// equal to the old one (in any case) keeping the old text, a postal code and locality that still
// begins with the old code keeping the code; otherwise the whole text is the street.
std::vector<std::string> ComponentiNuovi(std::vector<std::string> vecchi,
                                         const std::string& valore) {
  vecchi.resize(7);
  enum { kCasella, kEsteso, kVia, kLocalita, kRegione, kCap, kPaese };
  std::vector<std::vector<int>> posti;  // the components behind each part of the old text
  std::vector<std::string> vecchie;     // the old text's parts
  for (const std::vector<int>& posto :
       std::vector<std::vector<int>>{{kVia}, {kEsteso}, {kCap, kLocalita}, {kRegione}, {kPaese}}) {
    std::string parte;
    for (const int c : posto) {
      if (!vecchi[c].empty()) {
        parte += (parte.empty() ? "" : " ") + vecchi[c];
      }
    }
    if (!parte.empty()) {
      posti.push_back(posto);
      vecchie.push_back(parte);
    }
  }
  std::vector<std::string> parti;
  for (std::size_t da = 0;;) {
    const std::size_t virgola = valore.find(", ", da);
    parti.push_back(valore.substr(da, virgola == std::string::npos ? virgola : virgola - da));
    if (virgola == std::string::npos) {
      break;
    }
    da = virgola + 2;
  }
  if (parti.size() != vecchie.size()) {
    return {"", "", valore, "", "", "", ""};
  }
  std::vector<std::string> nuovi = vecchi;
  for (std::size_t i = 0; i < parti.size(); ++i) {
    if (StesseLettere(parti[i], vecchie[i])) {
      continue;  // the old text, in the card's own case
    }
    if (posti[i].size() == 1) {
      nuovi[posti[i][0]] = parti[i];
      continue;
    }
    const std::string& cap = vecchi[kCap];
    const bool stesso_cap = !cap.empty() && parti[i].compare(0, cap.size(), cap) == 0 &&
                            (parti[i].size() == cap.size() || parti[i][cap.size()] == ' ');
    const std::size_t blank = parti[i].find(' ');
    if (stesso_cap) {
      const std::string resto = parti[i].substr(std::min(parti[i].size(), cap.size() + 1));
      nuovi[kLocalita] = StesseLettere(resto, vecchi[kLocalita]) ? vecchi[kLocalita] : resto;
    } else if (cap.empty() || blank == std::string::npos) {
      const bool numero = parti[i].find_first_not_of("0123456789") == std::string::npos;
      nuovi[numero ? kCap : kLocalita] = parti[i];
      nuovi[numero ? kLocalita : kCap] = "";
    } else {
      nuovi[kCap] = parti[i].substr(0, blank);
      const std::string localita = parti[i].substr(blank + 1);
      nuovi[kLocalita] = StesseLettere(localita, vecchi[kLocalita]) ? vecchi[kLocalita] : localita;
    }
  }
  // The parts must read back as the text they came from; else the whole text is the street.
  const auto letto = [&nuovi](int c) {
    return detail::Valore(nuovi[c], detail::Lettere::kComeSono);  // as the import reads it
  };
  const std::string riletto = detail::Indirizzo(letto(kVia), letto(kEsteso), letto(kCap),
                                                letto(kLocalita), letto(kRegione), letto(kPaese));
  if (!StesseLettere(riletto, valore)) {
    return {"", "", valore, "", "", "", ""};
  }
  return nuovi;
}

// The whole new content line of an owned field, unfolded.
std::string NuovaRiga(std::string_view testo, const LetturaScheda& lettura, std::size_t posseduto,
                      const std::string& valore) {
  const Tratto& t = lettura.tratti[posseduto];
  const CampoScheda campo = static_cast<CampoScheda>(posseduto + kPrimoPosseduto);
  std::string uri;
  const bool telefono = campo == CampoScheda::kTelefono || campo == CampoScheda::kCellulare;
  const bool come_uri = telefono && t.presente && Uri(testo, t) && TelUri(valore, &uri);
  std::string riga =
      t.presente
          ? SenzaCodifica(t.intestazione, come_uri || !telefono ? Valore::kTenuto : Valore::kTolto)
          : NuovaIntestazione(posseduto, lettura.versione);
  if (lettura.versione.rfind("2.1", 0) == 0 && !Ascii(valore)) {
    riga.append(";CHARSET=UTF-8");
  }
  riga.push_back(':');
  if (campo == CampoScheda::kIndirizzo) {
    const std::vector<std::string> componenti =
        t.presente ? ComponentiNuovi(lettura.indirizzo, valore) : ComponentiNuovi({}, valore);
    for (std::size_t i = 0; i < componenti.size(); ++i) {
      riga.append(i == 0 ? "" : ";");
      EscapeVCard(componenti[i], &riga);
    }
  } else if (come_uri) {
    riga.append(uri);
  } else {
    EscapeVCard(valore, &riga);
  }
  return riga;
}

// Where a property the card lacks goes: before END:VCARD, unless the line before it ends in '=',
// a soft line break that would join the new line to it; then right after BEGIN:VCARD and its
// VERSION.
std::size_t Inserimento(std::string_view testo, const LetturaScheda& lettura) {
  std::string_view prima = testo.substr(0, lettura.fine_scheda);
  while (!prima.empty() && (prima.back() == '\n' || prima.back() == '\r')) {
    prima.remove_suffix(1);
  }
  return !prima.empty() && prima.back() == '=' ? lettura.dopo_inizio : lettura.fine_scheda;
}

// The line end that ends the text before pos: CR LF, LF or a lone CR; CR LF when there is none.
std::string_view FineRiga(std::string_view testo, std::size_t pos) {
  if (pos >= 2 && testo.substr(pos - 2, 2) == "\r\n") {
    return "\r\n";
  }
  if (pos >= 1 && (testo[pos - 1] == '\n' || testo[pos - 1] == '\r')) {
    return testo.substr(pos - 1, 1);
  }
  return "\r\n";
}

// One piece of the card's text replaced: [inizio, fine) becomes testo.
struct Modifica {
  std::size_t inizio;
  std::size_t fine;
  std::string testo;
};

// The group of a property's header ("item1" of "item1.ADR;TYPE=home"), empty when it has none.
std::string_view Gruppo(std::string_view intestazione) {
  const std::string_view nome = intestazione.substr(0, detail::FuoriVirgolette(intestazione, ';'));
  const std::size_t punto = nome.rfind('.');
  return punto == std::string_view::npos ? std::string_view() : nome.substr(0, punto);
}

// Removes the LABEL properties of the address being changed (those of its group), which would show
// the old one.
void Etichette(const LetturaScheda& lettura, std::vector<Modifica>* modifiche) {
  const std::string_view gruppo = Gruppo(lettura.tratti[0].intestazione);
  for (const Tratto& e : lettura.etichette) {
    if (StesseLettere(Gruppo(e.intestazione), gruppo)) {
      modifiche->push_back({e.inizio, e.fine, ""});
    }
  }
}

// The components of a structured value split at each ';' that no backslash escapes, as they
// stand.
std::vector<std::string> Grezzi(std::string_view valore) {
  std::vector<std::string> parti(1);
  for (std::size_t i = 0; i < valore.size(); ++i) {
    if (valore[i] == '\\' && i + 1 < valore.size()) {
      parti.back().append(valore.substr(i, 2));
      ++i;
    } else if (valore[i] == ';') {
      parti.emplace_back();
    } else {
      parti.back().push_back(valore[i]);
    }
  }
  return parti;
}

// The property at t (or, when the card lacks it, a new one at nuove) with the header it has, or
// intestazione, and the value valore, already escaped.
Modifica Proprieta(std::string_view testo, const LetturaScheda& lettura, const Tratto& t,
                   std::size_t nuove, const std::string& intestazione, const std::string& valore,
                   bool ascii) {
  Modifica m{t.presente ? t.inizio : nuove, t.presente ? t.fine : nuove, ""};
  std::string riga = t.presente ? SenzaCodifica(t.intestazione, Valore::kTenuto) : intestazione;
  if (lettura.versione.rfind("2.1", 0) == 0 && !ascii) {
    riga.append(";CHARSET=UTF-8");
  }
  riga.append(":").append(valore);
  PiegaRiga(riga, FineRiga(testo, m.fine), &m.testo);
  return m;
}

// The card's N and FN given the new name: N's family and given components replaced (and the
// additional names, which the book's name holds after the given one), its others kept; FN the
// name as a new card writes it.
void Rinomina(std::string_view testo, const LetturaScheda& lettura, const NuovoNome& nome,
              std::size_t nuove, std::vector<Modifica>* modifiche) {
  const std::string dato = nome.nome == "-" ? std::string() : nome.nome;
  std::vector<std::string> n = Grezzi(lettura.valore_n);
  n.resize(std::max<std::size_t>(n.size(), 5));
  n[0].clear();
  n[1].clear();
  n[2].clear();  // the additional names: the book's name holds them after the given one
  EscapeVCard(nome.cognome, &n[0]);
  EscapeVCard(dato, &n[1]);
  std::string valore;
  for (std::size_t i = 0; i < n.size(); ++i) {
    valore.append(i == 0 ? "" : ";").append(n[i]);
  }
  const bool ascii = Ascii(nome.cognome) && Ascii(dato) && Ascii(lettura.valore_n);
  modifiche->push_back(Proprieta(testo, lettura, lettura.n, nuove, "N", valore, ascii));
  std::string fn;
  EscapeVCard(dato.empty() ? nome.cognome : dato + " " + nome.cognome, &fn);
  modifiche->push_back(Proprieta(testo, lettura, lettura.fn, nuove, "FN", fn, ascii));
}

}  // namespace

Campi CampiDi(const utente& ut) {
  return {std::string(SenzaRiempimento(Campo(ut.cognome))),
          std::string(SenzaRiempimento(Campo(ut.nome))),
          std::string(SenzaRiempimento(Campo(ut.indirizzo))),
          std::string(SenzaRiempimento(Campo(ut.tel))),
          std::string(SenzaRiempimento(Campo(ut.cell))),
          std::string(SenzaRiempimento(Campo(ut.mail)))};
}

std::string RiscriviScheda(std::string_view testo, const LetturaScheda& lettura,
                           const NuoviValori& nuovi, const NuovoNome* nome, Segni* dopo) {
  std::vector<Modifica> modifiche;
  const std::size_t nuove = Inserimento(testo, lettura);
  if (nome != nullptr) {
    Rinomina(testo, lettura, *nome, nuove, &modifiche);
  }
  *dopo = lettura.segni;
  for (std::size_t i = 0; i < kPosseduti; ++i) {
    if (!nuovi[i]) {
      continue;
    }
    // A value the book could not hold whole stays in the card: a new one goes beside it.
    const bool sostituibile = lettura.tratti[i].presente && lettura.intero[i];
    Tratto t = sostituibile ? lettura.tratti[i] : Tratto{};
    Modifica m{t.presente ? t.inizio : nuove, t.presente ? t.fine : nuove, ""};
    if (!nuovi[i]->empty()) {
      LetturaScheda come = lettura;
      come.tratti[i] = t;
      // Ended as the line it takes the place of, so that no line end joins the next one's.
      PiegaRiga(NuovaRiga(testo, come, i, *nuovi[i]), FineRiga(testo, m.fine), &m.testo);
      (*dopo)[i] = {Segno::Stato::kPreso, 0, ImprontaProprieta(m.testo)};
    } else {
      (*dopo)[i] = {Segno::Stato::kTolto, lettura.quante[i] - (t.presente ? 1 : 0), ""};
      if (!t.presente) {
        continue;
      }
    }
    if (i == 0 && t.presente) {
      Etichette(lettura, &modifiche);
    }
    modifiche.push_back(std::move(m));
  }
  // In the order of the text; new lines go before a property replaced at the same place.
  std::stable_sort(modifiche.begin(), modifiche.end(), [](const Modifica& a, const Modifica& b) {
    return a.inizio != b.inizio ? a.inizio < b.inizio : a.fine < b.fine;
  });
  std::string fuori;
  const auto aggiungi = [&fuori](std::string_view pezzo) {
    // Where removed lines leave a lone CR before an LF, the two would be read as one CR LF and a
    // line would be lost: an LF after the CR keeps them two line ends.
    if (!pezzo.empty() && pezzo.front() == '\n' && !fuori.empty() && fuori.back() == '\r') {
      fuori.push_back('\n');
    }
    fuori.append(pezzo);
  };
  std::size_t da = 0;
  for (const Modifica& m : modifiche) {
    aggiungi(testo.substr(da, m.inizio - da));
    aggiungi(m.testo);
    da = m.fine;
  }
  aggiungi(testo.substr(da));
  return fuori;
}

std::string NuovaScheda(const utente& ut, const std::string& uid) {
  Esportatore esportatore(Formato::kVCard3, Controlli::kComeSono);
  std::string testo;
  esportatore.Utente(ut, &testo, uid);
  return testo;
}
