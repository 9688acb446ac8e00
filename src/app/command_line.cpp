/*
 * Turns the argument vector into one Comando, or into a kErrore one carrying the line to show.
 * LeggiComando lets getopt_long walk the options, filling fields as they come, and checks how they
 * combine only once all are read, so their order among themselves does not matter. The first error
 * returns at once. The scan uses the C library's global state (optind, optopt, optarg), so two
 * calls must not run at the same time.
 */
#include "app/command_line.h"

#include <getopt.h>

#include <string>
#include <string_view>

namespace {

enum Opzione {
  // Starting at 256 keeps these values clear of every character getopt_long can return, such as
  // 'h', ':' or '?'.
  kVersione = 256,
  kEsporta,
  kImporta,
  kCerca,
  kSincronizza,
  kForzaCancella,
  kRisolvi,
  kCapienza,
};

constexpr char kFormati[] = "(vcard, vcard3 oppure csv)";  // the export's formats, for its errors

// With a null flag, getopt_long returns the last member of the entry. The all-null entry ends the
// table and must stay last.
const struct option kOpzioni[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersione},
    {"file", required_argument, nullptr, 'f'},
    {"export", required_argument, nullptr, kEsporta},
    {"import", required_argument, nullptr, kImporta},
    {"dry-run", no_argument, nullptr, 'n'},
    {"query", required_argument, nullptr, kCerca},
    {"sync", required_argument, nullptr, kSincronizza},
    {"force-delete", no_argument, nullptr, kForzaCancella},
    {"resolve", required_argument, nullptr, kRisolvi},
    {"capacity", required_argument, nullptr, kCapienza},
    {nullptr, 0, nullptr, 0},
};

Comando Errore(std::string riga) {
  // Starts from a fresh Comando, so nothing read before the error is carried along.
  Comando c;
  c.modo = Comando::Modo::kErrore;
  c.errore = std::move(riga);
  return c;
}

Comando NonRiconosciuta(const std::string& argomento) {
  return Errore("rubrica: opzione non riconosciuta: " + argomento);
}

// The option of value opzione as the user knows it: "-f" when typed short, else its long name.
std::string NomeOpzione(int opzione, std::string_view scritta) {
  if (scritta.rfind("--", 0) != 0) {
    return std::string(scritta.substr(0, 2));
  }
  // Searching by value gives the full name even for an abbreviation: "--exp" without its value is
  // reported as "--export". The name check skips the closing entry.
  for (const struct option& o : kOpzioni) {
    if (o.name != nullptr && o.val == opzione) {
      return std::string("--") + o.name;
    }
  }
  return std::string(scritta);
}

// Sets the mode, unless another one was asked for already; false then.
bool Modo(Comando* comando, Comando::Modo modo) {
  // kMenu doubles as "no mode yet", so the same mode given twice is refused as well.
  if (comando->modo != Comando::Modo::kMenu) {
    return false;
  }
  comando->modo = modo;
  return true;
}

}  // namespace

std::optional<int> LeggiCapienza(std::string_view testo) {
  // Six digits at most keep n within 999999, so the sum below cannot overflow an int. Leading
  // zeros count towards the six.
  if (testo.empty() || testo.size() > 6) {
    return std::nullopt;
  }
  int n = 0;
  for (const char c : testo) {
    // Refuses signs, spaces and points too. "250" grows as 2, 25, 250.
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    n = n * 10 + (c - '0');
  }
  // "0" and "000" pass the digit check and are stopped here.
  if (n < 1 || n > kCapienzaMassima) {
    return std::nullopt;
  }
  return n;
}

std::string CapienzaErrata(const std::string& fonte, std::string_view testo) {
  return "rubrica: " + fonte + " vuole un numero di contatti da 1 a " +
         std::to_string(kCapienzaMassima) + ", non " + std::string(testo);
}

Comando LeggiComando(int argc, char* const argv[]) {
  Comando comando;
  bool aiuto = false;
  bool versione = false;
  opterr = 0;  // its messages are English; ours are told by the caller
  optind = 0;  // start afresh, also when called again
  for (;;) {
    // Taken before the call, which moves optind on, so that the errors below can name the argument
    // being read. In a cluster such as "-nx", optind stays put until its last letter, so the whole
    // "-nx" is named. On the first pass optind is still 0, while the scan begins at argv[1].
    const int corrente = optind == 0 ? 1 : optind;
    // The '+' stops at the first argument that is not an option, leaving the files of --resolve at
    // optind; the ':' makes a missing value come back as ':' rather than '?'.
    const int opzione = getopt_long(argc, argv, "+:hf:n", kOpzioni, nullptr);
    if (opzione == -1) {
      break;
    }
    // Stays true for options that set no mode; only a refused call of Modo clears it.
    bool nuovo_modo = true;
    switch (opzione) {
      case 'h':
        aiuto = true;
        break;
      case kVersione:
        versione = true;
        break;
      case 'f':
        // Given more than once, the last file wins.
        comando.libro = optarg;
        break;
      case 'n':
        comando.prova = Prova::kSoltanto;
        break;
      case kEsporta:
        if (std::string_view(optarg) == "vcard") {
          comando.formato = Formato::kVCard;
        } else if (std::string_view(optarg) == "vcard3") {
          comando.formato = Formato::kVCard3;
        } else if (std::string_view(optarg) == "csv") {
          comando.formato = Formato::kCsv;
        } else {
          return Errore(std::string("rubrica: formato di esportazione sconosciuto: ") + optarg +
                        " " + kFormati);
        }
        nuovo_modo = Modo(&comando, Comando::Modo::kEsporta);
        break;
      case kImporta:
        comando.origine = optarg;
        nuovo_modo = Modo(&comando, Comando::Modo::kImporta);
        break;
      case kCerca:
        comando.testo = optarg;
        nuovo_modo = Modo(&comando, Comando::Modo::kCerca);
        break;
      case kSincronizza:
        comando.cartella = optarg;
        nuovo_modo = Modo(&comando, Comando::Modo::kSincronizza);
        break;
      case kRisolvi:
        comando.cartella = optarg;
        nuovo_modo = Modo(&comando, Comando::Modo::kRisolvi);
        break;
      case kForzaCancella:
        comando.svuotamento = Svuotamento::kConsentito;
        break;
      case kCapienza:
        comando.capienza = LeggiCapienza(optarg);
        if (!comando.capienza) {
          return Errore(CapienzaErrata("--capacity", optarg));
        }
        break;
      case ':':  // a missing value
        return Errore("rubrica: l'opzione " + NomeOpzione(optopt, argv[corrente]) +
                      " vuole un argomento" +
                      (optopt == kEsporta ? std::string(" ") + kFormati : std::string()));
      // An ambiguous abbreviation lands here too, such as "--f", which fits both --file and
      // --force-delete, and so does a value given to an option that takes none.
      default:  // '?' for an unknown option
        return NonRiconosciuta(argv[corrente]);
    }
    if (!nuovo_modo) {
      return Errore("rubrica: --export, --import, --query, --sync e --resolve non vanno insieme");
    }
  }
  if (comando.modo == Comando::Modo::kRisolvi) {
    // For "--resolve DIR a b" argc is 5 and optind 3, which leaves the two files. An option
    // written after them would count as a further argument and be refused.
    if (argc - optind != 2) {
      return Errore("rubrica: --resolve vuole la CARTELLA e i due file della scheda in conflitto");
    }
    comando.versioni = {argv[optind], argv[optind + 1]};
    // Marks both files as used, so that the check for leftover arguments passes.
    optind = argc;
  }
  if (optind < argc) {
    return NonRiconosciuta(argv[optind]);
  }
  // Judged after the loop, so "-n --import FILE" is as good as the reverse.
  if (comando.prova == Prova::kSoltanto && comando.modo != Comando::Modo::kImporta) {
    return Errore("rubrica: --dry-run vale solo con --import");
  }
  if (comando.svuotamento == Svuotamento::kConsentito &&
      comando.modo != Comando::Modo::kSincronizza) {
    return Errore("rubrica: --force-delete vale solo con --sync");
  }
  // Help and version replace any mode only now, so an invalid line is still an error with --help
  // in it; of the two, help wins.
  if (aiuto) {
    comando.modo = Comando::Modo::kAiuto;
  } else if (versione) {
    comando.modo = Comando::Modo::kVersione;
  }
  return comando;
}
