// Listing a table page by page.
#ifndef RUBRICA_OPERATIONS_LISTING_H_
#define RUBRICA_OPERATIONS_LISTING_H_

#include "console/console.h"
#include "store/utente.h"

// Prints entries 0 to numrec - 1 of rubrica between a header and a footer, only the valid ones
// when tipo is 1, every one otherwise. Pauses after entries 3, 6, 9, ... whether they were
// printed or not. Changes nothing.
void StampaRubrica(Console& console, const utente rubrica[], int numrec, int tipo);

#endif  // RUBRICA_OPERATIONS_LISTING_H_
