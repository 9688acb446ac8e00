// The plan's checks, before anything is written: a side emptied at once, a book put back.
#include "exchange/sync.h"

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

EtaLibro EtaDi(const FileIdentity& libro, const FileIdentity& indice) {
  if (!libro.exists || !indice.exists) {
    return EtaLibro::kDopoIndice;
  }
  const bool prima =
      libro.mtime_seconds < indice.mtime_seconds ||
      (libro.mtime_seconds == indice.mtime_seconds && libro.nanoseconds < indice.nanoseconds);
  return prima ? EtaLibro::kPrimaIndice : EtaLibro::kDopoIndice;
}
