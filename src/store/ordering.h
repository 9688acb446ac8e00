// Sorting the address book table by key, whole records at a time.
#ifndef RUBRICA_STORE_ORDERING_H_
#define RUBRICA_STORE_ORDERING_H_

#include "store/utente.h"

// Whether record a must come after record b: by cognome, then nome, each compared byte by byte
// over its whole held width. segno '>' orders ascending, any other character descending.
bool VaDopo(const utente& a, const utente& b, char segno);

// Sorts entries 0 to numrec - 1 of vett by comparing every position with every later one.
// Not stable: records with equal keys may change their relative order.
void OrdIngenuo(utente vett[], int numrec, char segno);

// Sorts entries 0 to numrec - 1 of vett by bubbling, each pass ending at the last exchange of
// the one before. Stable.
void OrdBubble(utente vett[], int numrec, char segno);

#endif  // RUBRICA_STORE_ORDERING_H_
