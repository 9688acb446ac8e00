/*
 * Finds the record through the shared key lookup, then lets each field entry write straight into
 * the table, with no local copy to roll back.
 */
#include "operations/update.h"

#include "console/field_entry.h"
#include "operations/key_lookup.h"

void UpdateRecRubrica(Console& console, utente rubrica[], int numrec, int* found) {
  const int i = CercaValido(console, rubrica, numrec);
  *found = 1;
  if (i < 0) {
    return;
  }
  // *found stays 1 until the last field is in, even if input ends after some fields have changed.
  utente& ut = rubrica[i];
  console.Print("\nRecord trovato in rubrica!!!", "\nCampi che verranno aggiornati\n");
  // On a terminal each reply starts with the value it replaces: Enter keeps it.
  LeggiCampo(console, "Indirizzo : ", ut.indirizzo, Vuoto::kAccettato, Maiuscole::kSi,
             Proposta::kValoreAttuale);
  LeggiTelefoni(console, ut.tel, ut.cell, Proposta::kValoreAttuale);
  LeggiCampo(console, "E-mail : ", ut.mail, Vuoto::kAccettato, Maiuscole::kNo,
             Proposta::kValoreAttuale);
  *found = 0;
}
