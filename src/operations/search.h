// Searching the book by surname and name, or by surname alone.
#ifndef RUBRICA_OPERATIONS_SEARCH_H_
#define RUBRICA_OPERATIONS_SEARCH_H_

#include <vector>
#include "console/console.h"

#include "store/utente.h"

// Asks for a surname and a name. With a name, copies the first valid record with that key into
// *trovati, in place of what it held; with the name left empty, every valid record with the
// surname, in table order. *found is the number copied. rubrica is not changed. Throws EndOfInput
// when the input ends.
void RicercaUtRubrica(Console& console, const utente rubrica[], int numrec, int* found,
                      std::vector<utente>* trovati);

#endif  // RUBRICA_OPERATIONS_SEARCH_H_
