/*
 * Settles a conflict by a three-way merge. The UID leads to the index entry, the entry's file
 * tells which version is the folder's, and the entry's pending write gives the base values that
 * both sides are compared with, field by field. The index is only read.
 */
#include "exchange/conflict.h"

#include <algorithm>

namespace {

// The text without its carriage returns, as vdirsyncer may have written it in text mode.
std::string SenzaCr(std::string_view testo) {
  std::string fuori(testo);
  fuori.erase(std::remove(fuori.begin(), fuori.end(), '\r'), fuori.end());
  return fuori;
}

// The pointer goes into indice.voci, so it holds only while that vector is unchanged; null when no
// entry has the UID.
const Voce* VoceDi(const Indice& indice, const std::string& uid) {
  for (const Voce& voce : indice.voci) {
    if (voce.uid == uid) {
      return &voce;
    }
  }
  return nullptr;
}

}  // namespace

EsitoConflitto Risolvi(const Indice& indice, const LeggiNostra& nostra, std::string_view a,
                       std::string_view b, std::string* testo, std::vector<Avviso>* avvisi,
                       Status* causa) {
  const LetturaScheda la = LeggiScheda(a);
  const LetturaScheda lb = LeggiScheda(b);
  if (!la.completa || !lb.completa || la.uid.empty() || lb.uid.empty()) {
    return EsitoConflitto::kNonScheda;
  }
  if (la.uid != lb.uid) {
    return EsitoConflitto::kUidDiversi;
  }
  const Voce* voce = VoceDi(indice, la.uid);
  if (voce == nullptr) {
    return EsitoConflitto::kUidIgnoto;
  }
  std::string mia;
  if (*causa = nostra(voce->file, &mia); !causa->ok()) {
    return EsitoConflitto::kNonLetta;
  }
  const std::string normale = SenzaCr(mia);
  // When both versions match the folder's card, a counts as ours and b as the server's.
  const bool a_nostra = SenzaCr(a) == normale;
  if (!a_nostra && SenzaCr(b) != normale) {
    return EsitoConflitto::kNessunaNostra;
  }
  // Stored before the merge, so the early kRisolto returns below hand back the server's version
  // untouched.
  const std::string_view server = a_nostra ? b : a;
  *testo = std::string(server);
  if (!voce->prima_scrittura) {
    return EsitoConflitto::kRisolto;  // the sync wrote nothing the server lacks
  }
  const LetturaScheda ls = LeggiScheda(server, &voce->segni);
  const LetturaScheda ln = LeggiScheda(mia, &voce->segni);
  if (!ls.contatto || !ln.contatto) {
    return EsitoConflitto::kRisolto;
  }
  const Campi dal_server = CampiDi(ls.contatto->ut);
  const Campi dal_libro = CampiDi(ln.contatto->ut);
  const Campi& prima = *voce->prima_scrittura;
  NuoviValori nuovi;
  // With base 1, book 2 and server 1, the field becomes 2; with server 3 it stays 3 and the book's
  // 2 goes into a warning.
  for (std::size_t f = kPrimoPosseduto; f < kCampi; ++f) {
    if (dal_libro[f] == prima[f] || dal_libro[f] == dal_server[f]) {
      continue;  // the book changed nothing here, or both came to the same value
    }
    if (dal_server[f] != prima[f]) {
      avvisi->push_back({Avviso::Tipo::kConflittoServer, voce->file, dal_libro[0], dal_libro[1],
                         static_cast<CampoScheda>(f), dal_libro[f]});
      continue;
    }
    // Slot 0 stands for kPrimoPosseduto, hence the shift.
    nuovi[f - kPrimoPosseduto] = dal_libro[f];
  }
  Segni dopo;
  *testo = RiscriviScheda(server, ls, nuovi, nullptr, &dopo);
  return EsitoConflitto::kRisolto;
}
