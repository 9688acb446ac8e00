/*
 * Picks the comparison once, by whether the name was left empty, then scans the table in order and
 * copies out the valid matches.
 */
#include "operations/search.h"

#include "console/field_entry.h"

void RicercaUtRubrica(Console& console, const utente rubrica[], int numrec, int* found,
                      std::vector<utente>* trovati) {
  char cognome1[kLargCognome + 1] = {};
  char nome1[kLargNome + 1] = {};
  LeggiChiave(console, cognome1, nome1, Vuoto::kLasciatoVuoto);
  const bool per_cognome = nome1[0] == '\0';

  *found = 0;
  trovati->clear();
  for (int i = 0; i < numrec; ++i) {
    const utente& ut = rubrica[i];
    const bool corrisponde =
        per_cognome ? CampiUguali(ut.cognome, cognome1) : HaChiave(ut, cognome1, nome1);
    if (corrisponde && ut.flagDel == kValido) {
      trovati->push_back(ut);
      ++*found;
      // A full key ends the scan at its first valid match, so *found is then at most 1.
      if (!per_cognome) {
        return;
      }
    }
  }
}
