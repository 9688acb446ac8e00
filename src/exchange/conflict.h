// vdirsyncer's conflicts: one card changed on the server and, by the sync, in the folder of cards
// between two of its runs. The book's changes are merged into the server's version, so that
// neither side loses what it did. Nothing here prints or touches a file.
#ifndef RUBRICA_EXCHANGE_CONFLICT_H_
#define RUBRICA_EXCHANGE_CONFLICT_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/sync.h"
#include "os/status.h"

// How a conflict came out.
enum class EsitoConflitto {
  kRisolto,        // *testo holds the card for both versions
  kNonScheda,      // a version is no whole vCard with a UID
  kUidDiversi,     // the two versions are of two cards
  kUidIgnoto,      // the index pairs no card of that UID
  kNonLetta,       // the folder's card could not be read; *causa says why
  kNessunaNostra,  // neither version is the folder's card as it stands
};

// Reads the folder's card of the given file name into *testo.
using LeggiNostra = std::function<Status(const std::string& file, std::string* testo)>;

// Resolves the conflict between versions a and b of one card, paired in indice. Of the two, the
// one that is the folder's card (as nostra reads it, line ends aside) is the sync's; the other is
// the server's, and gets the book's changes: each owned field that the sync wrote into the card
// since vdirsyncer last took it (from the index's pending write), unless the server's version
// changed that field too, which then keeps the server's value, named in *avvisi. Every other byte
// of the server's version stays as it is.
EsitoConflitto Risolvi(const Indice& indice, const LeggiNostra& nostra, std::string_view a,
                       std::string_view b, std::string* testo, std::vector<Avviso>* avvisi,
                       Status* causa);

#endif  // RUBRICA_EXCHANGE_CONFLICT_H_
