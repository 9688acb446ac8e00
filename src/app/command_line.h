// The command line: what the run is asked to do.
#ifndef RUBRICA_APP_COMMAND_LINE_H_
#define RUBRICA_APP_COMMAND_LINE_H_

#include <string>

#include "store/export.h"

struct Comando {
  enum class Modo {
    kMenu,      // no argument: the interactive program
    kAiuto,     // --help, -h
    kVersione,  // --version
    kEsporta,   // --export FORMAT
    kErrore,    // an argument that is not a whole valid option
  };
  Modo modo = Modo::kMenu;
  Formato formato = Formato::kVCard;  // with kEsporta
  std::string errato;                 // with kErrore: the argument as given
};

// Reads the arguments with the C library's getopt_long: long options may be abbreviated and take
// their value after '=' or as the next argument; nothing is reordered. The first argument that is
// not a whole valid option (an unknown format included) makes the whole line kErrore.
Comando LeggiComando(int argc, char* const argv[]);

#endif  // RUBRICA_APP_COMMAND_LINE_H_
