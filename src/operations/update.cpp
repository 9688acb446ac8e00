#include "operations/update.h"

#include "console/field_entry.h"

void UpdateRecRubrica(Console& console, utente rubrica[], int numrec, int* found) {
  char cognome1[kLargCognome + 1];
  char nome1[kLargNome + 1];
  LeggiChiave(console, cognome1, nome1, Vuoto::kRifiutato);
  *found = 1;
  const int i = TrovaValido(rubrica, numrec, cognome1, nome1);
  if (i < 0) {
    return;
  }
  utente& ut = rubrica[i];
  console.Print("\nRecord trovato in rubrica!!!", "\nCampi che verranno aggiornati\n");
  LeggiCampo(console, "Indirizzo : ", ut.indirizzo, Vuoto::kAccettato, Maiuscole::kSi);
  LeggiTelefoni(console, ut.tel, ut.cell);
  LeggiCampo(console, "E-mail : ", ut.mail, Vuoto::kAccettato, Maiuscole::kNo);
  *found = 0;
}
