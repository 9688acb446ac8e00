// Finding the contact that deletion and update act on.
#ifndef RUBRICA_OPERATIONS_KEY_LOOKUP_H_
#define RUBRICA_OPERATIONS_KEY_LOOKUP_H_

#include "console/console.h"
#include "store/utente.h"

// Asks for a surname and a name, neither empty, and returns the index of the first valid entry
// of rubrica[0 .. numrec - 1] that bears that key, or -1 when none does. Throws EndOfInput when
// the input ends.
int CercaValido(Console& console, const utente rubrica[], int numrec);

#endif  // RUBRICA_OPERATIONS_KEY_LOOKUP_H_
