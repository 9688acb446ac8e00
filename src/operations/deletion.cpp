#include "operations/deletion.h"

#include "console/field_entry.h"

void DeleteRecRubrica(Console& console, utente rubrica[], int numrec, int* found) {
  char cognome1[kLargCognome + 1];
  char nome1[kLargNome + 1];
  LeggiChiave(console, cognome1, nome1, Vuoto::kRifiutato);
  const int i = TrovaValido(rubrica, numrec, cognome1, nome1);
  *found = 1;
  if (i >= 0) {
    rubrica[i].flagDel = kCancellato;
    *found = 0;
  }
}
