/*
 * Reads a key into zeroed buffers, then leaves the choice of record to TrovaValido.
 */
#include "operations/key_lookup.h"

#include "console/field_entry.h"

int CercaValido(Console& console, const utente rubrica[], int numrec) {
  char cognome1[kLargCognome + 1] = {};
  char nome1[kLargNome + 1] = {};
  LeggiChiave(console, cognome1, nome1, Vuoto::kRifiutato);
  return TrovaValido(rubrica, numrec, cognome1, nome1);
}
