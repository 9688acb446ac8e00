#include "app/command_line.h"

#include <getopt.h>

#include <string_view>

namespace {

enum Opzione { kVersione = 256, kEsporta };

const struct option kOpzioni[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersione},
    {"export", required_argument, nullptr, kEsporta},
    {nullptr, 0, nullptr, 0},
};

Comando Errore(std::string argomento) {
  Comando c;
  c.modo = Comando::Modo::kErrore;
  c.errato = std::move(argomento);
  return c;
}

}  // namespace

Comando LeggiComando(int argc, char* const argv[]) {
  Comando comando;
  bool aiuto = false;
  bool versione = false;
  opterr = 0;  // its messages are English; ours are told by the caller
  optind = 0;  // start afresh, also when called again
  for (;;) {
    const int corrente = optind == 0 ? 1 : optind;
    const int opzione = getopt_long(argc, argv, "+:h", kOpzioni, nullptr);
    if (opzione == -1) {
      break;
    }
    switch (opzione) {
      case 'h':
        aiuto = true;
        break;
      case kVersione:
        versione = true;
        break;
      case kEsporta:
        if (std::string_view(optarg) == "vcard") {
          comando.formato = Formato::kVCard;
        } else if (std::string_view(optarg) == "csv") {
          comando.formato = Formato::kCsv;
        } else {
          return Errore(optarg);
        }
        comando.modo = Comando::Modo::kEsporta;
        break;
      default:  // '?' for an unknown option, ':' for a missing format
        return Errore(argv[corrente]);
    }
  }
  if (optind < argc) {
    return Errore(argv[optind]);
  }
  if (aiuto) {
    comando.modo = Comando::Modo::kAiuto;
  } else if (versione) {
    comando.modo = Comando::Modo::kVersione;
  }
  return comando;
}
