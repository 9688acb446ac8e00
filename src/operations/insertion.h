// Inserting a new contact, or restoring a logically deleted one.
#ifndef RUBRICA_OPERATIONS_INSERTION_H_
#define RUBRICA_OPERATIONS_INSERTION_H_

#include "console/console.h"
#include "store/utente.h"

// Asks for a surname and a name and looks for that key among all entries of rubrica. A new key
// gets the rest of the contact and is appended valid at *pnumrec, which grows by one. A key
// held by a valid record is refused; one held by a deleted record is restored on a yes.
// *pesito is 0 when a record was added or restored, 1 otherwise. A full table (capienza entries)
// refuses at once. Throws EndOfInput when the input ends, the table then unchanged.
void InsertRecRubrica(Console& console, utente rubrica[], int capienza, int* pnumrec, int* pesito);

#endif  // RUBRICA_OPERATIONS_INSERTION_H_
