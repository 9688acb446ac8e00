// The merge of a pair against its base: what changed on one side goes to the other, field by
// field; a card's rename; the card's new values written.
#include <algorithm>
#include <utility>

#include "exchange/export.h"
#include "exchange/sync_plan.h"
#include "store/book_text.h"

namespace {

using sincronia::CampoDi;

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

}  // namespace

namespace sincronia {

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
  if (!carta.Tenuta()) {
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
// past the table included); false, named, then.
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

}  // namespace sincronia
