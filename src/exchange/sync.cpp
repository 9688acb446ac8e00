// The pairing of a sync: each pair of the index settled, each new card and record paired or
// added, and the plan made of it.
#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "exchange/sync.h"
#include "exchange/sync_plan.h"
#include "store/book_text.h"
#include "store/utf8.h"
#include "store/uuid.h"

namespace sincronia {

// The keys of the book's lines past the table, which it does not hold.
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

}  // namespace sincronia

namespace {

using sincronia::Chiave2;

// The card read with its owned fields taken from the properties segni names, in *letta; the card
// itself when segni name none, or its bytes were not kept.
const Carta* ComeSegnata(const Carta& carta, const Segni& segni, Carta* letta) {
  const bool liberi = std::all_of(segni.begin(), segni.end(),
                                  [](const Segno& s) { return s.stato == Segno::Stato::kLibero; });
  if (liberi || !carta.Tenuta()) {
    return &carta;
  }
  *letta = carta;
  letta->lettura = LeggiScheda(carta.testo, &segni);
  return letta;
}

}  // namespace

namespace sincronia {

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
    const utente& ut = rubrica_[i];
    if (ut.flagDel != kValido || preso_[static_cast<std::size_t>(i)] ||
        SenzaRiempimento(Campo(ut.cognome)) != cognome ||
        SenzaRiempimento(Campo(ut.nome)) != nome) {
      continue;
    }
    if (come == nullptr || CampiDi(ut) == *come) {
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
      piano_->indice.voci.push_back(voce);  // its record lies past the table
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

}  // namespace sincronia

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

Status Confronta(const std::vector<Carta>& carte, const Indice* indice, const std::string& coda,
                 EtaLibro eta, utente rubrica[], int capienza, int* numrec, Piano* piano) {
  sincronia::Sincronia sincronia(carte, coda, eta, rubrica, capienza, numrec, piano);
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
