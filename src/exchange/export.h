// The contacts in the formats other programs read: vCard 4.0 (RFC 6350), vCard 3.0 (RFC 2426)
// and CSV (RFC 4180). Every text is valid UTF-8 and every line ends with CR LF. Every card has a
// UID made from the contact's key, the same in every export of any book.
#ifndef RUBRICA_EXCHANGE_EXPORT_H_
#define RUBRICA_EXCHANGE_EXPORT_H_

#include <string>
#include <string_view>

#include "store/utente.h"
#include "store/utf8.h"

enum class Formato { kVCard, kVCard3, kCsv };

// The name a card's UID is made from: the key's surname and name without the blanks that fill
// them, a NUL between them, so that two keys never give one name.
std::string Chiave(const utente& ut);

// Appends testo to *riga escaped for a vCard value: a backslash before each backslash, comma and
// semicolon, and \n for each line end.
void EscapeVCard(std::string_view testo, std::string* riga);

// Appends riga to *out as one vCard content line, folded at 75 octets (never inside a UTF-8
// character) and each of its lines ended with a_capo.
void PiegaRiga(std::string_view riga, std::string_view a_capo, std::string* out);

// Turns contacts into one format, reusing its buffers from one contact to the next.
class Esportatore {
 public:
  Esportatore(Formato formato, Controlli controlli) : formato_(formato), controlli_(controlli) {}

  // Appends to *out what comes before the first contact: the CSV header line; nothing for vCard.
  void Inizio(std::string* out) const;

  // Appends one contact to *out: a whole vCard, or one CSV record. Fields lose their trailing
  // blanks; a name "-" (a contact that has none) is written as no name in a vCard. A vCard's UID
  // is uid, or when none is given the one made from the key.
  void Utente(const utente& ut, std::string* out, std::string_view uid = {});

  // The six fields of ut in their order (surname, name, address, telephone, mobile, e-mail) as
  // the export writes them, before any escape: valid UTF-8 without trailing blanks.
  void Testi(const utente& ut, std::string testi[6]);

 private:
  // Whether the six fields, read as one line, are valid UTF-8.
  bool Utf8(const std::string_view (&campi)[6]);
  // The field's text as valid UTF-8 in testo_, without its trailing blanks.
  void Testo(std::string_view campo, bool utf8);
  // Appends testo_ to riga_ with EscapeVCard.
  void Escape();
  // Appends riga_ to *out with PiegaRiga and CR LF, and empties it.
  void Riga(std::string* out);
  // Appends testo_ to *out as a CSV field.
  void CampoCsv(std::string* out) const;
  // Appends the vCard of the fields in campi_, whose key is ut's, to *out.
  void VCard(const utente& ut, std::string_view uid, std::string* out);

  const Formato formato_;
  const Controlli controlli_;
  std::string testo_;
  std::string riga_;
  std::string campi_[6];
};

#endif  // RUBRICA_EXCHANGE_EXPORT_H_
