// Logically deleting a contact.
#ifndef RUBRICA_OPERATIONS_DELETION_H_
#define RUBRICA_OPERATIONS_DELETION_H_

#include "console/console.h"
#include "store/utente.h"

// Asks for a surname and a name and marks the first valid record with that key deleted ('D'),
// nothing else changing. *found is 0 when a record was marked, 1 when none was. Throws
// EndOfInput when the input ends, the table then unchanged.
void DeleteRecRubrica(Console& console, utente rubrica[], int numrec, int* found);

#endif  // RUBRICA_OPERATIONS_DELETION_H_
