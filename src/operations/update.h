// Updating the address, telephones and e-mail of a contact.
#ifndef RUBRICA_OPERATIONS_UPDATE_H_
#define RUBRICA_OPERATIONS_UPDATE_H_

#include "console/console.h"
#include "store/utente.h"

// Asks for a surname and a name and, for the first valid record with that key, enters its
// address (upper-cased), telephones and e-mail (as typed) anew, straight into the record. The
// key and the flag stay. *found is 0 when a record was updated, 1 when none was. Throws
// EndOfInput when the input ends; fields accepted before then are kept.
void UpdateRecRubrica(Console& console, utente rubrica[], int numrec, int* found);

#endif  // RUBRICA_OPERATIONS_UPDATE_H_
