#include "exchange/import.h"

#include "store/utf8.h"

namespace {

// The first line of testo that is not blank (upper-cased, without blanks around it), and
// whether a line end follows it in testo; empty when there is none.
std::string PrimaRiga(std::string_view testo, bool* intera) {
  std::size_t da = 0;
  while (da < testo.size()) {
    std::size_t fine = da;
    while (fine < testo.size() && testo[fine] != '\n' && testo[fine] != '\r') {
      ++fine;
    }
    std::string v = detail::Valore(testo.substr(da, fine - da), detail::Lettere::kMaiuscole);
    if (!v.empty()) {
      *intera = fine < testo.size();
      return v;
    }
    da = fine + 1;  // a CR LF leaves an empty line between them, which is blank
  }
  *intera = false;
  return "";
}

// Whether the first line that is not blank is BEGIN:VCARD, in any case.
bool IniziaComeVCard(std::string_view testo) {
  bool intera = false;
  return PrimaRiga(testo, &intera) == "BEGIN:VCARD";
}

// The bytes of a control character at the start of text (valid UTF-8): 1 for C0 and DEL, 2 for
// the C1 controls, 3 for the line and paragraph separators U+2028 and U+2029; 0 for any other.
std::size_t Controllo(std::string_view testo, std::size_t i) {
  const auto byte = [&](std::size_t k) {
    return i + k < testo.size() ? static_cast<unsigned char>(testo[i + k]) : 0u;
  };
  const unsigned char c = byte(0);
  if (c < 0x20 || c == 0x7F) {
    return 1;
  }
  if (c == 0xC2 && byte(1) >= 0x80 && byte(1) <= 0x9F) {
    return 2;
  }
  if (c == 0xE2 && byte(1) == 0x80 && (byte(2) == 0xA8 || byte(2) == 0xA9)) {
    return 3;
  }
  return 0;
}

// text without the blanks around it.
std::string_view Spogliato(std::string_view text) {
  const std::size_t inizio = text.find_first_not_of(' ');
  if (inizio == std::string_view::npos) {
    return {};
  }
  return text.substr(inizio, text.find_last_not_of(' ') - inizio + 1);
}

// parola and rest joined by a blank, either of them possibly empty.
std::string Unito(const std::string& parola, const std::string& resto) {
  if (parola.empty() || resto.empty()) {
    return parola + resto;
  }
  return parola + " " + resto;
}

// What remains of intero once parola is taken off its start or its end as whole words, or "".
std::string SenzaParola(const std::string& intero, const std::string& parola) {
  if (parola.empty() || intero.size() <= parola.size() + 1) {
    return "";
  }
  if (intero.compare(0, parola.size(), parola) == 0 && intero[parola.size()] == ' ') {
    return std::string(Spogliato(std::string_view(intero).substr(parola.size())));
  }
  const std::size_t fine = intero.size() - parola.size();
  if (intero.compare(fine, parola.size(), parola) == 0 && intero[fine - 1] == ' ') {
    return std::string(Spogliato(std::string_view(intero).substr(0, fine)));
  }
  return "";
}

// A key that the menu can reach: surname and name, each upper-cased, never empty when any of
// the four sources holds a value.
struct Chiave {
  std::string cognome;
  std::string nome;
};

Chiave ChiaveDi(const detail::Letti& l) {
  const auto su = [](const std::string& t) {
    return detail::Valore(t, detail::Lettere::kMaiuscole);
  };
  const std::string famiglia = su(l.cognome);
  const std::string dato = su(l.nome);
  const std::string nomi = Unito(dato, su(l.altri));
  Chiave k;
  bool dai_nomi = false;
  if (!famiglia.empty()) {
    k.cognome = famiglia;
  } else if (const std::string intero = su(l.intero); !intero.empty()) {
    k.cognome = SenzaParola(intero, nomi);
    if (k.cognome.empty()) {
      k.cognome = SenzaParola(intero, dato);
    }
    if (k.cognome.empty()) {
      k.cognome = intero;
    }
  } else if (const std::string org = su(l.organizzazione); !org.empty()) {
    k.cognome = org;
  } else {
    k.cognome = nomi;
    dai_nomi = true;
  }
  // A name equal to the surname is the surname read twice, unless N gave both apart.
  const bool ripetuto = nomi == k.cognome && famiglia.empty();
  k.nome = dai_nomi || ripetuto || nomi.empty() ? "-" : nomi;
  return k;
}

// A text cut at larghezza bytes between UTF-8 characters, its trailing blanks gone.
std::string Accorciato(const std::string& v, std::size_t larghezza) {
  return std::string(SenzaRiempimento(std::string_view(v).substr(0, TaglioUtf8(v, larghezza))));
}

// Fills a field that may be cut (surname, name, address), naming the cut.
template <std::size_t M>
void Riempi(char (&campo)[M], const std::string& v, const char* nome, Contatto* c) {
  if (v.size() <= M - 1) {
    ::RiempiCampo(campo, v);
    return;
  }
  ::RiempiCampo(campo, Accorciato(v, M - 1));
  c->difetti.push_back({Difetto::Tipo::kAccorciato, nome, ""});
}

// Fills a field that must not be cut (e-mail, telephones): a value too long for it stays out.
template <std::size_t M>
void RiempiIntero(char (&campo)[M], const std::string& v, const char* nome, Contatto* c) {
  if (v.size() <= M - 1) {
    ::RiempiCampo(campo, v);
    return;
  }
  ::RiempiCampo(campo, "");
  c->difetti.push_back({Difetto::Tipo::kTroppoLungo, nome, v});
}

// A telephone and its extension: the two joined by " int. " when the whole fits, else the number
// alone and the extension named.
template <std::size_t M>
void RiempiTelefono(char (&campo)[M], const std::string& numero, const std::string& interno,
                    const char* nome, Contatto* c) {
  const std::string n = detail::Valore(numero, detail::Lettere::kComeSono);
  const std::string e = detail::Valore(interno, detail::Lettere::kComeSono);
  if (e.empty() || n.empty()) {
    RiempiIntero(campo, n, nome, c);
    return;
  }
  const std::string intero = n + " int. " + e;
  if (intero.size() <= M - 1) {
    ::RiempiCampo(campo, intero);
    return;
  }
  RiempiIntero(campo, n, nome, c);
  c->difetti.push_back({Difetto::Tipo::kInternoFuori, nome, e});
}

}  // namespace

namespace detail {

std::string Valore(std::string_view testo, Lettere lettere) {
  std::string v;
  v.reserve(testo.size());
  for (std::size_t i = 0; i < testo.size();) {
    if (testo[i] == '\r' && i + 1 < testo.size() && testo[i + 1] == '\n') {
      ++i;  // one line end, one blank
      continue;
    }
    if (const std::size_t n = Controllo(testo, i); n > 0) {
      v.push_back(' ');
      i += n;
      continue;
    }
    v.push_back(lettere == Lettere::kMaiuscole ? Maiuscolo(testo[i]) : testo[i]);
    ++i;
  }
  const std::string_view spogliato = Spogliato(v);
  if (spogliato.size() != v.size()) {
    v = std::string(spogliato);
  }
  return v;
}

Escluso Scartato(const Letti& letti, int riga, Scarto motivo) {
  const Chiave k = ChiaveDi(letti);
  if (k.cognome.empty()) {
    return {riga, "", "", motivo};
  }
  return {riga, k.cognome, k.nome, motivo};
}

void Componi(const Letti& letti, int riga, Raccolta* raccolta) {
  const Chiave k = ChiaveDi(letti);
  if (k.cognome.empty()) {
    raccolta->Scarta({riga, "", "", Scarto::kSenzaNome});
    return;
  }
  Contatto c;
  c.riga = riga;
  Riempi(c.ut.cognome, k.cognome, "cognome", &c);
  Riempi(c.ut.nome, k.nome, "nome", &c);
  c.ut.flagDel = kValido;
  if (raccolta->SoloChiavi()) {  // the key alone, to name the contact
    ::RiempiCampo(c.ut.indirizzo, "");
    ::RiempiCampo(c.ut.tel, "");
    ::RiempiCampo(c.ut.cell, "");
    ::RiempiCampo(c.ut.mail, "");
    raccolta->Prendi(std::move(c));
    return;
  }
  Riempi(c.ut.indirizzo, Valore(letti.indirizzo, Lettere::kMaiuscole), "indirizzo", &c);
  RiempiTelefono(c.ut.tel, letti.tel, letti.tel_interno, "telefono", &c);
  RiempiTelefono(c.ut.cell, letti.cell, letti.cell_interno, "cellulare", &c);
  RiempiIntero(c.ut.mail, Valore(letti.mail, Lettere::kComeSono), "e-mail", &c);
  raccolta->Prendi(std::move(c));
}

std::string Indirizzo(const std::string& via, const std::string& esteso, const std::string& cap,
                      const std::string& localita, const std::string& regione,
                      const std::string& paese) {
  const std::string luogo = Unito(cap, localita);
  std::string indirizzo;
  const std::string* parti[] = {&via, &esteso, &luogo, &regione, &paese};
  for (const std::string* parte : parti) {
    if (!parte->empty()) {
      indirizzo += (indirizzo.empty() ? "" : ", ") + *parte;
    }
  }
  return indirizzo;
}

}  // namespace detail

namespace {

std::string_view SenzaBom(std::string_view testo) {
  return testo.substr(0, 3) == "\xEF\xBB\xBF" ? testo.substr(3) : testo;
}

}  // namespace

bool InizioBasta(std::string_view inizio, Sguardo* sguardo) {
  if (inizio.size() < 3 && std::string_view("\xEF\xBB\xBF").substr(0, inizio.size()) == inizio) {
    return false;  // what may yet be a byte order mark
  }
  const std::size_t bom = inizio.size() - SenzaBom(inizio).size();
  sguardo->riga = std::max(sguardo->riga, bom);
  sguardo->cercato = std::max(sguardo->cercato, sguardo->riga);
  for (;;) {
    const std::size_t fine = inizio.find_first_of("\r\n", sguardo->cercato);
    if (fine == std::string_view::npos) {
      sguardo->cercato = inizio.size();
      return false;
    }
    const std::string_view riga = inizio.substr(sguardo->riga, fine - sguardo->riga);
    if (!detail::Valore(riga, detail::Lettere::kComeSono).empty()) {
      return true;  // the first line that is not blank, whole
    }
    sguardo->riga = sguardo->cercato = fine + 1;
  }
}

bool Importabile(std::string_view inizio) {
  inizio = SenzaBom(inizio);
  return IniziaComeVCard(inizio) || detail::CsvHaChiave(inizio);
}

EsitoImportazione LeggiImportazione(Sorgente* sorgente, Raccolta* raccolta) {
  SorgenteUtf8 utf8(sorgente);
  Anteprima anteprima(&utf8, InizioBasta);
  const std::string_view inizio = SenzaBom(anteprima.inizio());
  Cursore cursore(&anteprima);
  for (std::size_t i = inizio.size(); i < anteprima.inizio().size(); ++i) {
    cursore.Prendi();  // the byte order mark
  }
  if (IniziaComeVCard(inizio)) {
    detail::LeggiVCard(&cursore, raccolta);
    return EsitoImportazione::kLetta;
  }
  return detail::LeggiCsv(&cursore, inizio, raccolta);
}

namespace {

std::string Chiave(const utente& ut) {
  return std::string(Campo(ut.cognome)).append(Campo(ut.nome));
}

}  // namespace

int IndiceChiavi::Trova(const utente rubrica[], int numrec, const utente& ut) {
  for (; visti_ < numrec; ++visti_) {
    if (rubrica[visti_].flagDel == kValido) {
      primo_.emplace(Chiave(rubrica[visti_]), visti_);
    }
  }
  const auto trovato = primo_.find(Chiave(ut));
  return trovato == primo_.end() ? -1 : trovato->second;
}

std::optional<Scarto> AggiungiContatto(const Contatto& contatto, utente rubrica[], int capienza,
                                       int* numrec, int prima, IndiceChiavi* indice) {
  const int trovato = indice->Trova(rubrica, *numrec, contatto.ut);
  if (trovato >= 0) {
    return trovato < prima ? Scarto::kNellaRubrica : Scarto::kRipetuta;
  }
  if (*numrec >= capienza) {
    return Scarto::kRubricaPiena;
  }
  rubrica[(*numrec)++] = contatto.ut;
  return std::nullopt;
}
