// The contacts in the formats other programs read: vCard 4.0 (RFC 6350) and CSV (RFC 4180).
// Every text is valid UTF-8 and every line ends with CR LF.
#ifndef RUBRICA_STORE_EXPORT_H_
#define RUBRICA_STORE_EXPORT_H_

#include <string>

#include "store/utente.h"

enum class Formato { kVCard, kCsv };

// What comes before the first contact: the CSV header line; nothing for vCard.
std::string InizioEsportazione(Formato formato);

// One contact: a whole vCard, or one CSV record. Fields lose their trailing blanks.
std::string EsportaUtente(const utente& ut, Formato formato);

#endif  // RUBRICA_STORE_EXPORT_H_
