// The command line: what the run is asked to do, and on which book.
#ifndef RUBRICA_APP_COMMAND_LINE_H_
#define RUBRICA_APP_COMMAND_LINE_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "exchange/export.h"
#include "store/utente.h"

// Whether an import only tells what it would do.
enum class Prova { kNo, kSoltanto };

// Whether a sync may empty one side because the other lost every contact at once.
enum class Svuotamento { kFermato, kConsentito };

struct Comando {
  enum class Modo {
    kMenu,         // no mode: the interactive program
    kAiuto,        // --help, -h
    kVersione,     // --version
    kEsporta,      // --export FORMAT
    kImporta,      // --import FILE
    kCerca,        // --query TEXT
    kSincronizza,  // --sync DIR
    kRisolvi,      // --resolve DIR A B
    kErrore,  // an argument that is not a whole valid option, or options that do not go together
  };
  Modo modo = Modo::kMenu;
  std::optional<std::string> libro;     // -f, --file FILE: the book, as given
  Formato formato = Formato::kVCard;    // with kEsporta
  std::string origine;                  // with kImporta: the file to import, "-" for standard input
  Prova prova = Prova::kNo;             // with kImporta: --dry-run, -n
  std::string testo;                    // with kCerca: what to look for
  std::string cartella;                 // with kSincronizza and kRisolvi: the folder of cards
  std::array<std::string, 2> versioni;  // with kRisolvi: the two files of the card in conflict
  Svuotamento svuotamento = Svuotamento::kFermato;  // with kSincronizza: --force-delete
  std::optional<int> capienza;  // --capacity N: records the table holds, 1 to kCapienzaMassima
  std::string errore;           // with kErrore: the line that says what is wrong
};

// Reads the arguments with the C library's getopt_long: long options may be abbreviated and take
// their value after '=' or as the next argument; nothing is reordered. The first argument that is
// not a whole valid option (an unknown format or a missing value included) makes the whole line
// kErrore; so do two of --export, --import, --query, --sync and --resolve, --dry-run without
// --import, --force-delete without --sync, and a --capacity that is not a whole number from 1 to
// kCapienzaMassima. --resolve DIR is followed by exactly two files.
Comando LeggiComando(int argc, char* const argv[]);

// The table's size that testo gives: a whole number in decimal digits from 1 to
// kCapienzaMassima, nothing before or after it; nothing otherwise.
std::optional<int> LeggiCapienza(std::string_view testo);

// The line that names testo, from fonte (an option or a variable), as no table's size.
std::string CapienzaErrata(const std::string& fonte, std::string_view testo);

#endif  // RUBRICA_APP_COMMAND_LINE_H_
