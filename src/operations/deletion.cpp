/*
 * Sets the flag of the record that CercaValido finds; the record keeps its slot, so numrec stays.
 */
#include "operations/deletion.h"

#include "operations/key_lookup.h"

void DeleteRecRubrica(Console& console, utente rubrica[], int numrec, int* found) {
  const int i = CercaValido(console, rubrica, numrec);
  *found = 1;
  if (i >= 0) {
    rubrica[i].flagDel = kCancellato;
    *found = 0;
  }
}
