// Renames and deletions: a pair whose record the book no longer holds is the contact renamed,
// or deleted (its card to the trash, or back); a record whose card is gone; a card's contact
// added to the book.
#include "exchange/sync_plan.h"
#include "store/uuid.h"

namespace {

// A card name of the folder that the sync may write: a plain name ending in ".vcf".
bool NomeBuono(const std::string& file) {
  return file.size() > 4 && file.compare(file.size() - 4, 4, ".vcf") == 0 &&
         file.find('/') == std::string::npos && file[0] != '.';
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

}  // namespace

namespace sincronia {

// Takes a card's contact into the book as a new record; left alone, named, when it cannot come.
void Sincronia::Aggiungi(const Carta& carta, Come come) {
  const Contatto& contatto = *carta.lettura.contatto;
  const Campi chi = CampiDi(contatto.ut);
  const int r = Record(chi[0], chi[1]);
  if (r >= 0 || oltre_.count({chi[0], chi[1]}) > 0) {
    Avvisa(Avviso::Tipo::kChiavePresa, &carta, chi);
    return;
  }
  if (*numrec_ >= capienza_) {
    Avvisa(Avviso::Tipo::kRubricaPiena, &carta, chi, CampoScheda::kCognome,
           std::to_string(capienza_));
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

}  // namespace sincronia
