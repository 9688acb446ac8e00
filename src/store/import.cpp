/*
 * Importing runs in two steps, and the table is touched only in the second. LeggiImportazione
 * picks a reader from the start of the text; the CSV reader passes six raw texts per record to
 * Componi, which cleans them through Valore and files the result under contatti or esclusi.
 * AggiungiContatti then compares the finished keys, already upper-cased and cut, with the table's,
 * so two long names that differ only past the cut count as one.
 */
#include "store/import.h"

#include <cctype>

#include "store/utf8.h"

namespace {

// Whether the first line that is not blank is BEGIN:VCARD, in any case.
bool IniziaComeVCard(std::string_view testo) {
  std::size_t da = 0;
  while (da < testo.size()) {
    std::size_t fine = testo.find('\n', da);
    if (fine == std::string_view::npos) {
      fine = testo.size();
    }
    std::string_view riga = testo.substr(da, fine - da);
    while (!riga.empty() && std::isspace(static_cast<unsigned char>(riga.back())) != 0) {
      riga.remove_suffix(1);
    }
    while (!riga.empty() && std::isspace(static_cast<unsigned char>(riga.front())) != 0) {
      riga.remove_prefix(1);
    }
    if (!riga.empty()) {
      return InMaiuscolo(riga) == "BEGIN:VCARD";
    }
    // With no line end left, fine is the text's size, so this step passes it and ends the loop.
    da = fine + 1;
  }
  return false;
}

}  // namespace

namespace detail {

std::string Valore(std::string_view testo, std::size_t larghezza, Lettere lettere,
                   bool* accorciato) {
  std::string v;
  v.reserve(testo.size());
  for (std::size_t i = 0; i < testo.size(); ++i) {
    const char c = testo[i];
    if (c == '\r' && i + 1 < testo.size() && testo[i + 1] == '\n') {
      continue;  // one line end, one blank
    }
    const unsigned char u = static_cast<unsigned char>(c);
    // The unsigned value matters: where char is signed, UTF-8 bytes from 0x80 up would be negative
    // and turn into blanks.
    const char pulito = u < 0x20 || u == 0x7F ? ' ' : c;
    v.push_back(lettere == Lettere::kMaiuscole ? Maiuscolo(pulito) : pulito);
  }
  const std::size_t inizio = v.find_first_not_of(' ');
  if (inizio == std::string::npos) {
    v.clear();
  } else {
    v = v.substr(inizio, v.find_last_not_of(' ') - inizio + 1);
  }
  *accorciato = v.size() > larghezza;
  if (*accorciato) {
    // The cut can fall just after a blank: "ANNA MARIA" at width 5 leaves "ANNA ", so the end is
    // trimmed again.
    v.resize(SenzaRiempimento(std::string_view(v).substr(0, TaglioUtf8(v, larghezza))).size());
  }
  return v;
}

bool Componi(const Letti& letti, int riga, std::vector<Contatto>* contatti,
             std::vector<Escluso>* esclusi) {
  Contatto c;
  c.riga = riga;
  bool accorciato = false;
  const auto prendi = [&](auto& campo, const std::string& testo, const char* nome,
                          Lettere lettere) {
    // Taking campo by auto& keeps its declared type, so sizeof measures the field itself. Valore
    // sets accorciato on every call, so one field's cut never marks the next.
    std::string v = Valore(testo, sizeof campo - 1, lettere, &accorciato);
    ::RiempiCampo(campo, v);
    if (accorciato) {
      c.accorciati.push_back(nome);
    }
    return v;
  };
  // Both names are read before the surname is tested, so that an excluded contact can still show
  // its name.
  const std::string cognome = prendi(c.ut.cognome, letti.cognome, "cognome", Lettere::kMaiuscole);
  const std::string nome = prendi(c.ut.nome, letti.nome, "nome", Lettere::kMaiuscole);
  if (cognome.empty()) {
    esclusi->push_back({riga, cognome, nome, Scarto::kSenzaNome});
    return false;
  }
  prendi(c.ut.indirizzo, letti.indirizzo, "indirizzo", Lettere::kMaiuscole);
  prendi(c.ut.tel, letti.tel, "telefono", Lettere::kComeSono);
  prendi(c.ut.cell, letti.cell, "cellulare", Lettere::kComeSono);
  prendi(c.ut.mail, letti.mail, "e-mail", Lettere::kComeSono);
  c.ut.flagDel = kValido;
  contatti->push_back(std::move(c));
  return true;
}

std::string Indirizzo(const std::string& via, const std::string& esteso, const std::string& cap,
                      const std::string& localita, const std::string& regione,
                      const std::string& paese) {
  // Postal code and locality form one part: "Via Roma 1", "20100", "Milano", "Italia" give "Via
  // Roma 1, 20100 Milano, Italia".
  std::string luogo = cap;
  if (!localita.empty()) {
    luogo += (luogo.empty() ? "" : " ") + localita;
  }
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

Importazione LeggiImportazione(std::string_view testo) {
  // Left in place, the mark would hide BEGIN:VCARD from the test below.
  if (testo.substr(0, 3) == "\xEF\xBB\xBF") {
    testo.remove_prefix(3);
  }
  Importazione importazione;
  if (IniziaComeVCard(testo)) {
    detail::LeggiVCard(testo, &importazione);
  } else {
    detail::LeggiCsv(testo, &importazione);
  }
  return importazione;
}

int AggiungiContatti(const std::vector<Contatto>& contatti, utente rubrica[], int* numrec,
                     std::vector<Escluso>* esclusi) {
  int aggiunti = 0;
  const int prima = *numrec;
  for (const Contatto& c : contatti) {
    const int trovato = TrovaValido(rubrica, *numrec, c.ut.cognome, c.ut.nome);
    if (trovato >= 0 || *numrec >= kMaxUtenti) {
      // Entries from prima on came from this file: with 10 at the start, a match at 10 is
      // kRipetuta, one at 9 kNellaRubrica. A duplicate is reported as such even when the table is
      // full.
      const Scarto motivo = trovato < 0       ? Scarto::kRubricaPiena
                            : trovato < prima ? Scarto::kNellaRubrica
                                              : Scarto::kRipetuta;
      esclusi->push_back({c.riga, std::string(SenzaRiempimento(Campo(c.ut.cognome))),
                          std::string(SenzaRiempimento(Campo(c.ut.nome))), motivo});
      continue;
    }
    rubrica[(*numrec)++] = c.ut;
    ++aggiunti;
  }
  return aggiunti;
}
