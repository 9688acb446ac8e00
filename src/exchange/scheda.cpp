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

// A VALUE parameter, which says a telephone is a URI.
bool DelValore(std::string_view parametro) {
  return StesseLettere(parametro.substr(0, std::min<std::size_t>(parametro.size(), 6)), "VALUE=");
}

// Which parameters of an existing property go with its new value.
enum class Valore { kTenuto, kTolto };

// The header of an existing property without its encoding parameters (and its VALUE with
// Valore::kTolto), nor the blanks it may begin with.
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
    if (!DellaCodifica(parametro) && !(valore == Valore::kTolto && DelValore(parametro))) {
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
    for (const char c : testo) {
      if (c == ' ') {
        if (!fuori->empty() && fuori->back() != '-') {
          fuori->push_back('-');
        }
      } else if ((c >= '0' && c <= '9') ||
                 std::string_view("+-.()*#").find(c) != std::string_view::npos) {
        fuori->push_back(c);
      } else {
        return false;
      }
    }
    while (!fuori->empty() && fuori->back() == '-') {
      fuori->pop_back();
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
    riga.append(";;");
    EscapeVCard(valore, &riga);
    riga.append(";;;;");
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
                           const NuoviValori& nuovi) {
  std::vector<Modifica> modifiche;
  const std::size_t nuove = Inserimento(testo, lettura);
  for (std::size_t i = 0; i < kPosseduti; ++i) {
    if (!nuovi[i]) {
      continue;
    }
    const Tratto& t = lettura.tratti[i];
    Modifica m{t.presente ? t.inizio : nuove, t.presente ? t.fine : nuove, ""};
    if (!nuovi[i]->empty()) {
      // Ended as the line it takes the place of, so that no line end joins the next one's.
      PiegaRiga(NuovaRiga(testo, lettura, i, *nuovi[i]), FineRiga(testo, m.fine), &m.testo);
    } else if (!t.presente) {
      continue;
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
