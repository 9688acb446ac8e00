/*
 * Keeps the table's upkeep and key lookup in one place; the lookup compares whole fields, which
 * works because every field is filled the same way.
 */
#include "store/utente.h"

#include <algorithm>
#include <cstring>

int caricaDati = 1;

void Spazio(std::vector<utente>* tabella, int numrec, int capienza) {
  // With numrec 5 and 5 entries the table grows to 6, which may move it: earlier pointers into it
  // go stale.
  if (numrec < capienza && tabella->size() <= static_cast<std::size_t>(numrec)) {
    tabella->resize(static_cast<std::size_t>(numrec) + 1);
  }
}

bool HaChiave(const utente& ut, const char (&cognome)[kLargCognome + 1],
              const char (&nome)[kLargNome + 1]) {
  return CampiUguali(ut.cognome, cognome) && CampiUguali(ut.nome, nome);
}

int TrovaValido(const utente rubrica[], int numrec, const char (&cognome)[kLargCognome + 1],
                const char (&nome)[kLargNome + 1]) {
  for (int i = 0; i < numrec; ++i) {
    if (rubrica[i].flagDel == kValido && HaChiave(rubrica[i], cognome, nome)) {
      return i;
    }
  }
  return -1;
}

void detail::RiempiCampo(char* campo, std::size_t larghezza, std::string_view testo) {
  // The cut counts bytes, not characters.
  const std::size_t n = std::min(testo.size(), larghezza);
  std::memcpy(campo, testo.data(), n);
  std::memset(campo + n, ' ', larghezza - n);
  campo[larghezza] = '\0';
}
