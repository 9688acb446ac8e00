#include "exchange/sync.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "exchange/export.h"
#include "store/book_text.h"
#include "store/utf8.h"
#include "store/uuid.h"

namespace {

using Chiave2 = std::pair<std::string, std::string>;  // a key: surname and name, trimmed

// Where ut holds a field, and its width.
std::pair<char*, std::size_t> Tenuto(utente* ut, CampoScheda campo) {
  switch (campo) {
    case CampoScheda::kCognome:
      return {ut->cognome, kLargCognome};
    case CampoScheda::kNome:
      return {ut->nome, kLargNome};
    case CampoScheda::kIndirizzo:
      return {ut->indirizzo, kLargIndirizzo};
    case CampoScheda::kTelefono:
      return {ut->tel, kLargTel};
    case CampoScheda::kCellulare:
      return {ut->cell, kLargCell};
    case CampoScheda::kMail:
      break;
  }
  return {ut->mail, kLargMail};
}

void Metti(utente* ut, CampoScheda campo, const std::string& valore) {
  const auto [testo, larghezza] = Tenuto(ut, campo);
  detail::RiempiCampo(testo, larghezza, valore);
}

// The field a value of the import's report speaks of.
CampoScheda CampoDi(const std::string& nome) {
  const char* const nomi[] = {"cognome", "nome", "indirizzo", "telefono", "cellulare", "e-mail"};
  for (std::size_t i = 0; i < kCampi; ++i) {
    if (nome == nomi[i]) {
      return static_cast<CampoScheda>(i);
    }
  }
  return CampoScheda::kCognome;
}

// Whether the card holds a value of the field that did not come into its contact.
bool FuoriDalCampo(const Contatto& contatto, std::size_t campo) {
  return std::any_of(contatto.difetti.begin(), contatto.difetti.end(), [&](const Difetto& d) {
    return d.tipo != Difetto::Tipo::kAccorciato &&
           CampoDi(d.campo) == static_cast<CampoScheda>(campo);
  });
}

// Whether the card's value of the field came in cut to its width.
bool Accorciato(const Contatto& contatto, std::size_t campo) {
  return std::any_of(contatto.difetti.begin(), contatto.difetti.end(), [&](const Difetto& d) {
    return d.tipo == Difetto::Tipo::kAccorciato &&
           CampoDi(d.campo) == static_cast<CampoScheda>(campo);
  });
}

// The fields of ut as UTF-8, as a card holds them.
Campi Utf8Di(const utente& ut) {
  Esportatore esportatore(Formato::kVCard3, Controlli::kComeSono);
  std::string testi[kCampi];
  esportatore.Testi(ut, testi);
  Campi campi;
  std::move(std::begin(testi), std::end(testi), campi.begin());
  return campi;
}

// A card name of the folder that the sync may write: a plain name ending in ".vcf".
bool NomeBuono(const std::string& file) {
  return file.size() > 4 && file.compare(file.size() - 4, 4, ".vcf") == 0 &&
         file.find('/') == std::string::npos && file[0] != '.';
}

// The keys of the book's lines past the 100th, which the table does not hold.
std::set<Chiave2> ChiaviOltre(std::string_view coda) {
  std::set<Chiave2> chiavi;
  while (!coda.empty()) {
    const std::size_t fine = std::min(coda.find('\n'), coda.size());
    utente ut;
    RecordDaRiga(coda.substr(0, fine), &ut);
    const Campi c = CampiDi(ut);
    chiavi.insert({c[0], c[1]});
    coda.remove_prefix(std::min(fine + 1, coda.size()));
  }
  return chiavi;
}

// The pairing of one run: the table, the cards and the index, and the plan being made.
class Sincronia {
 public:
  Sincronia(const std::vector<Carta>& carte, const std::string& coda, EtaLibro eta,
            utente rubrica[], int* numrec, Piano* piano)
      : carte_(carte),
        eta_(eta),
        rubrica_(rubrica),
        numrec_(numrec),
        piano_(piano),
        preso_(kMaxUtenti, false),
        usata_(carte.size(), false),
        oltre_(ChiaviOltre(coda)) {
    for (std::size_t i = 0; i < carte.size(); ++i) {
      nomi_.insert(carte[i].file);
      if (!carte[i].lettura.uid.empty()) {
        per_uid_.emplace(carte[i].lettura.uid, i);
      }
    }
  }

  // Settles each pair of the index: merged, deleted on one side, or kept as it is. Fails only
  // when a card to be written again cannot have a name.
  Status Indicizzate(const Indice& indice);
  // Settles each pair whose record is gone from the book: a record new to the sync that is the
  // same contact renamed takes its card; else the card goes to the trash, or comes back.
  void Rinominati();
  // Takes the records deleted meanwhile out of the table.
  void Compatta();
  // Pairs each record no card holds with the best of the new cards of its key: the one whose
  // values equal the record's in most fields, the first by file name among equals.
  void PrimeCoppie();
  // Adds each card the index did not name and no record took, or names why it is left alone.
  void NuoveCarte();
  // Gives each record no card holds a new card with a random UID; fails when none can be had.
  Status NuoviRecord();

 private:
  int Record(const std::string& cognome, const std::string& nome) const;
  int Libero(const std::string& cognome, const std::string& nome, const Campi* come) const;
  const Carta* CartaDi(const Voce& voce);
  void Avvisa(Avviso::Tipo tipo, const Carta* carta, const Campi& chi, CampoScheda campo = {},
              std::string valore = {});
  void Unisci(const Voce& base, const Carta& carta, int r);
  void PrimaUnione(const Carta& carta, int r);
  void Scrivi(const Carta& carta, int r, const NuoviValori& nuovi, const NuovoNome* nome,
              const Voce* base);
  bool Rinomina(const Carta& carta, int r, const Campi& scheda);
  void TornaDallaCarta(const Voce& base, const Carta& carta);
  Status RiscriviCarta(const Voce& base, int r);
  enum class Come { kNuova, kRitorno, kRimesso };
  void Aggiungi(const Carta& carta, Come come);
  void Accoppiata(const std::string& uid, const std::string& file, const std::string& impronta,
                  const LetturaScheda& lettura, int r);
  void AccoppiataNuova(const std::string& uid, const std::string& file, std::string_view testo,
                       int r, const Segni* segni = nullptr);

  const std::vector<Carta>& carte_;
  const EtaLibro eta_;
  utente* const rubrica_;
  int* const numrec_;
  Piano* const piano_;
  std::vector<bool> preso_;                     // of each record: a card holds it
  std::vector<bool> usata_;                     // of each card: its pairing is settled
  std::map<std::string, std::size_t> per_uid_;  // each card with a UID, by UID
  std::set<std::string> nomi_;                  // of the folder's cards
  const std::set<Chiave2> oltre_;               // keys of the lines past the 100th
  std::set<std::string> uid_visti_;             // of the index's entries already settled
  struct Scomparso {
    Voce base;
    Carta carta;
  };
  std::vector<Scomparso> scomparsi_;  // pairs whose record the book no longer holds by its key
};

// The first valid record of the key, or -1.
int Sincronia::Record(const std::string& cognome, const std::string& nome) const {
  char c[kLargCognome + 1];
  char n[kLargNome + 1];
  RiempiCampo(c, cognome);
  RiempiCampo(n, nome);
  return TrovaValido(rubrica_, *numrec_, c, n);
}

// The record of the key that no card holds yet, the one whose fields are come when there are
// several (a book written by another program may hold a key twice); -1 when every record of the
// key is held, or there is none.
int Sincronia::Libero(const std::string& cognome, const std::string& nome,
                      const Campi* come) const {
  int primo = -1;
  for (int i = 0; i < *numrec_; ++i) {
    const Campi campi = CampiDi(rubrica_[i]);
    if (rubrica_[i].flagDel != kValido || preso_[static_cast<std::size_t>(i)] ||
        campi[0] != cognome || campi[1] != nome) {
      continue;
    }
    if (come == nullptr || campi == *come) {
      return i;
    }
    primo = primo < 0 ? i : primo;
  }
  return primo;
}

// The card of the index's entry: the one of its UID, else the one under its name that has lost
// its UID; nullptr when the folder has neither.
const Carta* Sincronia::CartaDi(const Voce& voce) {
  const auto trovata = per_uid_.find(voce.uid);
  if (trovata != per_uid_.end()) {
    return &carte_[trovata->second];
  }
  // A paired card that lost its UID is still there under its name: never taken for gone.
  for (std::size_t i = 0; i < carte_.size(); ++i) {
    if (carte_[i].file == voce.file && carte_[i].lettura.uid.empty()) {
      return &carte_[i];
    }
  }
  return nullptr;
}

// The card read with its owned fields taken from the properties segni names, in *letta; the card
// itself when segni name none, or its bytes were not kept.
const Carta* ComeSegnata(const Carta& carta, const Segni& segni, Carta* letta) {
  const bool liberi = std::all_of(segni.begin(), segni.end(),
                                  [](const Segno& s) { return s.stato == Segno::Stato::kLibero; });
  if (liberi || static_cast<long long>(carta.testo.size()) != carta.identita.size) {
    return &carta;
  }
  *letta = carta;
  letta->lettura = LeggiScheda(carta.testo, &segni);
  return letta;
}

// Names something to look at, of the contact chi and, when there is one, its card.
void Sincronia::Avvisa(Avviso::Tipo tipo, const Carta* carta, const Campi& chi, CampoScheda campo,
                       std::string valore) {
  piano_->avvisi.push_back(
      {tipo, carta != nullptr ? carta->file : "", chi[0], chi[1], campo, std::move(valore)});
}

// Keeps the pair of record r and the card of uid and file, whose bytes have the impronta and
// read as lettura, in the new index, its base what both now hold.
void Sincronia::Accoppiata(const std::string& uid, const std::string& file,
                           const std::string& impronta, const LetturaScheda& lettura, int r) {
  Voce voce{uid, file, impronta, CampiDi(rubrica_[r]), {}, lettura.segni, std::nullopt};
  if (lettura.contatto) {
    voce.scheda = CampiDi(lettura.contatto->ut);
  }
  piano_->indice.voci.push_back(std::move(voce));
}

// The same for a card about to be written with testo, its owned fields read as segni says.
void Sincronia::AccoppiataNuova(const std::string& uid, const std::string& file,
                                std::string_view testo, int r, const Segni* segni) {
  Accoppiata(uid, file, Impronta(testo), LeggiScheda(testo, segni), r);
}

// Writes the card's new values, when there are any, and keeps the pair in the index. A card
// whose bytes were not kept is never written: the pair then stays as base had it.
void Sincronia::Scrivi(const Carta& carta, int r, const NuoviValori& nuovi, const NuovoNome* nome,
                       const Voce* base) {
  preso_[static_cast<std::size_t>(r)] = true;
  // What the sync wrote before stays pending while no one else has written the card since.
  const std::optional<Campi> pendente =
      base != nullptr && carta.impronta == base->impronta ? base->prima_scrittura : std::nullopt;
  if (nome == nullptr &&
      std::none_of(nuovi.begin(), nuovi.end(), [](const auto& v) { return v.has_value(); })) {
    Accoppiata(carta.lettura.uid, carta.file, carta.impronta, carta.lettura, r);
    piano_->indice.voci.back().prima_scrittura = pendente;
    return;
  }
  if (static_cast<long long>(carta.testo.size()) != carta.identita.size) {
    Avvisa(Avviso::Tipo::kIllegibile, &carta, CampiDi(rubrica_[r]));
    if (base != nullptr) {
      piano_->indice.voci.push_back(*base);
    }
    return;
  }
  Segni dopo;
  Scrittura s{Scrittura::Tipo::kAggiorna, carta.file,
              RiscriviScheda(carta.testo, carta.lettura, nuovi, nome, &dopo), carta.identita};
  AccoppiataNuova(carta.lettura.uid, carta.file, s.testo, r, &dopo);
  piano_->indice.voci.back().prima_scrittura =
      pendente ? pendente : std::optional<Campi>(CampiDi(carta.lettura.contatto->ut));
  piano_->scritture.push_back(std::move(s));
}

// The card renamed its contact: the record takes the new key unless another record has it (one
// past the 100th line included); false, named, then.
bool Sincronia::Rinomina(const Carta& carta, int r, const Campi& scheda) {
  const int altro = Record(scheda[0], scheda[1]);
  if ((altro >= 0 && altro != r) || oltre_.count({scheda[0], scheda[1]}) > 0) {
    Avvisa(Avviso::Tipo::kRinominaPresa, &carta, CampiDi(rubrica_[r]), CampoScheda::kCognome,
           scheda[0] + " " + scheda[1]);
    return false;
  }
  Metti(&rubrica_[r], CampoScheda::kCognome, scheda[0]);
  Metti(&rubrica_[r], CampoScheda::kNome, scheda[1]);
  return true;
}

// A pair the index knows: each field changed on one side since the base goes to the other; one
// changed on both takes the card's value, the book's named.
void Sincronia::Unisci(const Voce& base, const Carta& carta, int r) {
  const Contatto& contatto = *carta.lettura.contatto;
  const Campi scheda = CampiDi(contatto.ut);
  const Campi libro = CampiDi(rubrica_[r]);
  const Campi utf8 = Utf8Di(rubrica_[r]);
  NuoviValori nuovi;
  bool cambiato = false;
  for (std::size_t f = 0; f < kCampi; ++f) {
    const bool nel_libro = libro[f] != base.libro[f];
    const bool nella_carta = scheda[f] != base.scheda[f];
    const CampoScheda campo = static_cast<CampoScheda>(f);
    if (nella_carta && nel_libro && libro[f] != scheda[f]) {
      Avvisa(Avviso::Tipo::kConflitto, &carta, libro, campo, libro[f]);
    }
    if (nella_carta && FuoriDalCampo(contatto, f)) {
      Avvisa(Avviso::Tipo::kValoreFuori, &carta, scheda, campo);
    }
    if (nella_carta && f >= kPrimoPosseduto && libro[f] != scheda[f]) {
      Metti(&rubrica_[r], campo, scheda[f]);
      cambiato = true;
      if (Accorciato(contatto, f)) {
        Avvisa(Avviso::Tipo::kAccorciato, &carta, scheda, campo);
      }
    } else if (nel_libro && !nella_carta && f >= kPrimoPosseduto) {
      nuovi[f - kPrimoPosseduto] = utf8[f];
    }
  }
  bool rinominato = true;
  const bool nome_in_carta = scheda[0] != base.scheda[0] || scheda[1] != base.scheda[1];
  const bool nome_in_libro = libro[0] != base.libro[0] || libro[1] != base.libro[1];
  if (nome_in_carta && (scheda[0] != libro[0] || scheda[1] != libro[1])) {
    rinominato = Rinomina(carta, r, scheda);
    cambiato =
        cambiato || CampiDi(rubrica_[r])[0] != libro[0] || CampiDi(rubrica_[r])[1] != libro[1];
  }
  // A record renamed in the book (see Rinominati) gives its card the new name.
  const NuovoNome nome{utf8[0], utf8[1]};
  piano_->aggiornati += cambiato ? 1 : 0;
  Scrivi(carta, r, nuovi, nome_in_libro && !nome_in_carta ? &nome : nullptr, &base);
  if (!rinominato) {
    // The card's new name stays unseen by the base, so that every run names it while it stands.
    Voce& voce = piano_->indice.voci.back();
    voce.scheda[0] = base.scheda[0];
    voce.scheda[1] = base.scheda[1];
  }
}

// A card and a record of one key paired for the first time: where both have a value the card's
// wins, the book's named; a value only the book has goes into the card.
void Sincronia::PrimaUnione(const Carta& carta, int r) {
  const Contatto& contatto = *carta.lettura.contatto;
  const Campi scheda = CampiDi(contatto.ut);
  const Campi libro = CampiDi(rubrica_[r]);
  const Campi utf8 = Utf8Di(rubrica_[r]);
  NuoviValori nuovi;
  bool cambiato = false;
  for (std::size_t f = kPrimoPosseduto; f < kCampi; ++f) {
    const CampoScheda campo = static_cast<CampoScheda>(f);
    if (FuoriDalCampo(contatto, f)) {
      Avvisa(Avviso::Tipo::kValoreFuori, &carta, scheda, campo);
    } else if (!scheda[f].empty() && libro[f] != scheda[f]) {
      if (!libro[f].empty()) {
        Avvisa(Avviso::Tipo::kDifferenza, &carta, libro, campo, libro[f]);
      }
      if (Accorciato(contatto, f)) {
        Avvisa(Avviso::Tipo::kAccorciato, &carta, scheda, campo);
      }
      Metti(&rubrica_[r], campo, scheda[f]);
      cambiato = true;
    } else if (scheda[f].empty() && !libro[f].empty()) {
      nuovi[f - kPrimoPosseduto] = utf8[f];
    }
  }
  piano_->aggiornati += cambiato ? 1 : 0;
  Scrivi(carta, r, nuovi, nullptr, nullptr);
}

// Takes a card's contact into the book as a new record; left alone, named, when it cannot come.
void Sincronia::Aggiungi(const Carta& carta, Come come) {
  const Contatto& contatto = *carta.lettura.contatto;
  const Campi chi = CampiDi(contatto.ut);
  const int r = Record(chi[0], chi[1]);
  if (r >= 0 || oltre_.count({chi[0], chi[1]}) > 0) {
    Avvisa(Avviso::Tipo::kChiavePresa, &carta, chi);
    return;
  }
  if (*numrec_ >= kMaxUtenti) {
    Avvisa(Avviso::Tipo::kRubricaPiena, &carta, chi);
    return;
  }
  rubrica_[*numrec_] = contatto.ut;
  const int nuovo = (*numrec_)++;
  ++piano_->aggiunti;
  for (const Difetto& d : contatto.difetti) {
    const CampoScheda campo = CampoDi(d.campo);
    Avvisa(d.tipo == Difetto::Tipo::kAccorciato ? Avviso::Tipo::kAccorciato
                                                : Avviso::Tipo::kValoreFuori,
           &carta, chi, campo, d.valore);
  }
  if (come != Come::kNuova) {
    Avvisa(come == Come::kRitorno ? Avviso::Tipo::kRitorno : Avviso::Tipo::kRimesso, &carta, chi);
  }
  preso_[static_cast<std::size_t>(nuovo)] = true;
  Accoppiata(carta.lettura.uid, carta.file, carta.impronta, carta.lettura, nuovo);
}

// A card paired with a record that the book deleted: it goes to the trash when it is as the last
// sync left it, else the contact comes back from it. A book older than the index deleted nothing:
// the contact comes back.
void Sincronia::TornaDallaCarta(const Voce& base, const Carta& carta) {
  if (eta_ == EtaLibro::kPrimaIndice) {
    Aggiungi(carta, Come::kRimesso);
    return;
  }
  if (carta.impronta == base.impronta) {
    piano_->scritture.push_back({Scrittura::Tipo::kCestino, carta.file, "", carta.identita});
    return;
  }
  Aggiungi(carta, Come::kRitorno);
}

// A record whose card the folder lost: it goes when the book left it as it was, else its card
// is written again under the same UID.
Status Sincronia::RiscriviCarta(const Voce& base, int r) {
  if (CampiDi(rubrica_[r]) == base.libro) {
    rubrica_[r].flagDel = kCancellato;
    ++piano_->tolti;
    return Status::Ok();
  }
  std::string file = base.file;
  if (!NomeBuono(file) || nomi_.count(file) > 0) {
    std::string uid;
    if (const Status fatto = UuidCasuale(&uid); !fatto.ok()) {
      return fatto;
    }
    file = uid + ".vcf";
  }
  preso_[static_cast<std::size_t>(r)] = true;
  Scrittura s{Scrittura::Tipo::kNuova, file, NuovaScheda(rubrica_[r], base.uid), {}};
  Avvisa(Avviso::Tipo::kRiscritta, nullptr, CampiDi(rubrica_[r]));
  piano_->avvisi.back().file = file;
  AccoppiataNuova(base.uid, file, s.testo, r);
  piano_->scritture.push_back(std::move(s));
  return Status::Ok();
}

Status Sincronia::Indicizzate(const Indice& indice) {
  for (const Voce& voce : indice.voci) {
    if (!uid_visti_.insert(voce.uid).second) {
      continue;
    }
    const Carta* carta = CartaDi(voce);
    const int r = Libero(voce.libro[0], voce.libro[1], &voce.libro);
    if (r < 0 && Record(voce.libro[0], voce.libro[1]) >= 0) {
      continue;  // an index that names one record twice: the second pairing is not trusted
    }
    Carta letta;
    if (carta != nullptr) {
      usata_[static_cast<std::size_t>(carta - carte_.data())] = true;
      carta = ComeSegnata(*carta, voce.segni, &letta);
    }
    if (carta != nullptr && (!carta->lettura.contatto || carta->lettura.uid != voce.uid)) {
      Avvisa(carta->tipo == Carta::Tipo::kCollegamento ? Avviso::Tipo::kCollegamento
                                                       : Avviso::Tipo::kIllegibile,
             carta, voce.libro);
      piano_->indice.voci.push_back(voce);
      if (r >= 0) {
        preso_[static_cast<std::size_t>(r)] = true;
      }
    } else if (carta != nullptr && r >= 0) {
      Unisci(voce, *carta, r);
    } else if (carta != nullptr && oltre_.count({voce.libro[0], voce.libro[1]}) > 0) {
      piano_->indice.voci.push_back(voce);  // its record lies past the 100th line
    } else if (carta != nullptr) {
      scomparsi_.push_back({voce, *carta});  // renamed in the book, or deleted: see Rinominati
    } else if (r >= 0) {
      if (const Status fatto = RiscriviCarta(voce, r); !fatto.ok()) {
        return fatto;
      }
    }
  }
  return Status::Ok();
}

// Whether record r, new to the sync, can be the contact of base renamed in the book: the card
// already bears its key (the phone renamed it the same way), or its mobile or e-mail is the one
// the pair had, and no value of it differs from the pair's.
bool Rinominabile(const Voce& base, const Carta& carta, const Campi& libro) {
  const Campi scheda = CampiDi(carta.lettura.contatto->ut);
  if (scheda[0] == libro[0] && scheda[1] == libro[1]) {
    return true;
  }
  const std::size_t cell = static_cast<std::size_t>(CampoScheda::kCellulare);
  const std::size_t mail = static_cast<std::size_t>(CampoScheda::kMail);
  const bool stesso = (!libro[cell].empty() && libro[cell] == base.libro[cell]) ||
                      (!libro[mail].empty() && libro[mail] == base.libro[mail]);
  for (std::size_t f = kPrimoPosseduto; f < kCampi && stesso; ++f) {
    if (!libro[f].empty() && libro[f] != base.libro[f]) {
      return false;
    }
  }
  return stesso;
}

void Sincronia::Rinominati() {
  std::vector<std::vector<int>> adatti(scomparsi_.size());         // the records each pair fits
  std::vector<int> quanti(static_cast<std::size_t>(*numrec_), 0);  // the pairs each record fits
  for (std::size_t g = 0; g < scomparsi_.size() && eta_ == EtaLibro::kDopoIndice; ++g) {
    for (int r = 0; r < *numrec_; ++r) {
      if (rubrica_[r].flagDel == kValido && !preso_[static_cast<std::size_t>(r)] &&
          Rinominabile(scomparsi_[g].base, scomparsi_[g].carta, CampiDi(rubrica_[r]))) {
        adatti[g].push_back(r);
        ++quanti[static_cast<std::size_t>(r)];
      }
    }
  }
  for (std::size_t g = 0; g < scomparsi_.size(); ++g) {
    const Scomparso& s = scomparsi_[g];
    if (adatti[g].size() != 1 || quanti[static_cast<std::size_t>(adatti[g][0])] != 1) {
      TornaDallaCarta(s.base, s.carta);
      continue;
    }
    const int r = adatti[g][0];
    Avvisa(Avviso::Tipo::kRinominato, &s.carta, CampiDi(rubrica_[r]), CampoScheda::kCognome,
           s.base.libro[1] == "-" ? s.base.libro[0] : s.base.libro[0] + " " + s.base.libro[1]);
    Unisci(s.base, s.carta, r);
  }
}

void Sincronia::Compatta() {
  int j = 0;
  for (int i = 0; i < *numrec_; ++i) {
    if (rubrica_[i].flagDel != kValido) {
      continue;
    }
    if (i != j) {
      rubrica_[j] = rubrica_[i];
      preso_[static_cast<std::size_t>(j)] = preso_[static_cast<std::size_t>(i)];
    }
    ++j;
  }
  for (int i = j; i < *numrec_; ++i) {
    preso_[static_cast<std::size_t>(i)] = false;
  }
  *numrec_ = j;
}

void Sincronia::PrimeCoppie() {
  std::map<Chiave2, std::vector<std::size_t>> per_chiave;  // the new cards that may pair, by key
  for (std::size_t i = 0; i < carte_.size(); ++i) {
    const LetturaScheda& l = carte_[i].lettura;
    if (!usata_[i] && carte_[i].tipo == Carta::Tipo::kFile && l.completa && l.contatto &&
        !l.uid.empty()) {
      const Campi c = CampiDi(l.contatto->ut);
      per_chiave[{c[0], c[1]}].push_back(i);
    }
  }
  for (int r = 0; r < *numrec_ && !per_chiave.empty(); ++r) {
    const Campi libro = CampiDi(rubrica_[r]);
    const auto chiave = per_chiave.find({libro[0], libro[1]});
    if (preso_[static_cast<std::size_t>(r)] || chiave == per_chiave.end()) {
      continue;
    }
    std::vector<std::size_t>& candidate = chiave->second;
    auto migliore = candidate.begin();
    int punti_migliori = -1;
    for (auto c = candidate.begin(); c != candidate.end(); ++c) {
      const Campi scheda = CampiDi(carte_[*c].lettura.contatto->ut);
      int punti = 0;
      for (std::size_t f = kPrimoPosseduto; f < kCampi; ++f) {
        punti += scheda[f] == libro[f] ? 1 : 0;
      }
      if (punti > punti_migliori) {
        migliore = c;
        punti_migliori = punti;
      }
    }
    usata_[*migliore] = true;
    PrimaUnione(carte_[*migliore], r);
    candidate.erase(migliore);
    if (candidate.empty()) {
      per_chiave.erase(chiave);
    }
  }
}

void Sincronia::NuoveCarte() {
  for (std::size_t i = 0; i < carte_.size(); ++i) {
    if (usata_[i]) {
      continue;
    }
    const Carta& carta = carte_[i];
    const LetturaScheda& l = carta.lettura;
    const Campi chi = l.contatto ? CampiDi(l.contatto->ut) : Campi{};
    if (l.completa && l.scarto == Scarto::kGruppo) {
      continue;  // a group of contacts is no contact: the server keeps it as it is
    }
    if (carta.tipo == Carta::Tipo::kCollegamento) {
      Avvisa(Avviso::Tipo::kCollegamento, &carta, chi);
    } else if (!l.completa) {
      Avvisa(Avviso::Tipo::kIncompleta, &carta, chi);
    } else if (!l.contatto) {
      Avvisa(Avviso::Tipo::kSenzaNome, &carta, chi);
    } else if (l.uid.empty()) {
      Avvisa(Avviso::Tipo::kSenzaUid, &carta, chi);
    } else {
      Aggiungi(carta, Come::kNuova);
    }
  }
}

Status Sincronia::NuoviRecord() {
  for (int r = 0; r < *numrec_; ++r) {
    if (preso_[static_cast<std::size_t>(r)]) {
      continue;
    }
    std::string uid;
    if (const Status fatto = UuidCasuale(&uid); !fatto.ok()) {
      return fatto;
    }
    Scrittura s{Scrittura::Tipo::kNuova, uid + ".vcf", NuovaScheda(rubrica_[r], uid), {}};
    AccoppiataNuova(uid, s.file, s.testo, r);
    piano_->scritture.push_back(std::move(s));
  }
  return Status::Ok();
}

}  // namespace

std::string Impronta(std::string_view testo) {
  std::string tenuto;
  tenuto.reserve(testo.size());
  bool tolta = false;  // the line before was left out: so are its continuation lines
  while (!testo.empty()) {
    const std::size_t fine = std::min(testo.find('\n'), testo.size() - 1) + 1;
    const std::string_view riga = testo.substr(0, fine);
    testo.remove_prefix(fine);
    const bool seguito = riga.front() == ' ' || riga.front() == '\t';
    if (!seguito) {
      std::string_view nome = riga.substr(0, std::min(riga.find_first_of(":;"), riga.size()));
      nome.remove_prefix(std::min(nome.size(), nome.rfind('.') + 1));  // its group
      tolta = StesseLettere(nome, "REV") || StesseLettere(nome, "PRODID");
    }
    if (!tolta) {
      tenuto.append(riga);
    }
  }
  const auto d = Sha1(tenuto);
  return Esadecimale(d.data(), d.size());
}

DaTenere CarteDaTenere(const Indice* indice, const utente rubrica[], int numrec) {
  std::set<std::string> uid;
  if (indice != nullptr) {
    for (const Voce& voce : indice->voci) {
      uid.insert(voce.uid);
    }
  }
  std::set<Chiave2> chiavi;
  for (int i = 0; i < numrec; ++i) {
    const Campi c = CampiDi(rubrica[i]);
    chiavi.insert({c[0], c[1]});
  }
  return [uid = std::move(uid), chiavi = std::move(chiavi)](const LetturaScheda& lettura) {
    if (uid.count(lettura.uid) > 0) {
      return true;
    }
    if (!lettura.contatto) {
      return false;
    }
    const Campi c = CampiDi(lettura.contatto->ut);
    return chiavi.count({c[0], c[1]}) > 0;
  };
}

Svuotato LatoSvuotato(const std::vector<Carta>& carte, const Indice& indice, int numrec,
                      const std::string& coda) {
  if (indice.voci.empty()) {
    return Svuotato::kNessuno;
  }
  if (carte.empty()) {
    return Svuotato::kCartella;
  }
  return numrec == 0 && coda.empty() ? Svuotato::kLibro : Svuotato::kNessuno;
}

Status Confronta(const std::vector<Carta>& carte, const Indice* indice, const std::string& coda,
                 EtaLibro eta, utente rubrica[], int* numrec, Piano* piano) {
  Sincronia sincronia(carte, coda, eta, rubrica, numrec, piano);
  if (indice != nullptr) {
    if (const Status fatto = sincronia.Indicizzate(*indice); !fatto.ok()) {
      return fatto;
    }
  }
  sincronia.Rinominati();
  sincronia.Compatta();
  sincronia.PrimeCoppie();
  sincronia.NuoveCarte();
  return sincronia.NuoviRecord();
}
