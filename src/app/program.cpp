#include "app/program.h"

#include <new>
#include <string>
#include <vector>

#include "app/book_messages.h"
#include "app/command_line.h"
#include "app/main_loop.h"
#include "app/session.h"
#include "console/console.h"
#include "os/process.h"
#include "store/book_file.h"
#include "store/export.h"

namespace {

constexpr char kAiuto[] =
    "Uso: rubrica [OPZIONE]\n"
    "Rubrica telefonica su file sequenziale. Senza opzioni apre il menu interattivo sulla\n"
    "rubrica rubrica.txt della cartella di lavoro.\n"
    "\n"
    "Opzioni:\n"
    "  -h, --help              mostra questo aiuto ed esce\n"
    "      --version           mostra la versione ed esce\n"
    "      --export FORMATO    scrive tutti i contatti di rubrica.txt sullo standard output\n"
    "                          nel FORMATO vcard (vCard 4.0) oppure csv, ed esce\n"
    "\n"
    "Stato d'uscita:\n"
    "  0  nulla e' andato perso\n"
    "  1  l'input e' finito con modifiche non salvate (sono in una copia d'emergenza\n"
    "     accanto alla rubrica); con --export: rubrica.txt non si puo' leggere, oppure\n"
    "     l'esportazione non si puo' scrivere\n"
    "  2  opzione non riconosciuta\n"
    "  128+N  terminato dal segnale N, dopo aver scritto la copia d'emergenza\n";

constexpr std::size_t kBlocco = 1 << 16;  // exported bytes gathered before each write

int Errato(FileSystem& fs, const std::string& argomento) {
  fs.Write(kStandardError,
           "rubrica: opzione non riconosciuta: " + argomento + "\nProvare 'rubrica --help'.\n");
  return 2;
}

// Writes every contact of the book to standard output in formato, a block at a time, so that a
// book of any size needs no more memory than a block; the load's lines go to standard error.
int Esporta(Terminal& terminal, FileSystem& fs, Formato formato) {
  LettoreLibro lettore(fs);
  const Caricamento caricamento = lettore.Apri();
  if (caricamento.esito != Caricamento::Esito::kCaricata) {
    for (const std::string& avviso : AvvisiCaricamento(caricamento)) {
      fs.Write(kStandardError, avviso);
    }
    return 1;
  }
  Esportatore esportatore(
      formato, terminal.OutputIsTerminal() ? Controlli::kVisibili : Controlli::kComeSono);
  std::string blocco;
  blocco.reserve(kBlocco + 4096);
  esportatore.Inizio(&blocco);
  Status scritto = Status::Ok();
  utente ut;
  while (scritto.ok() && lettore.Prossimo(&ut)) {
    esportatore.Utente(ut, &blocco);
    if (blocco.size() >= kBlocco) {
      scritto = fs.Write(kStandardOutput, blocco);
      blocco.clear();
    }
  }
  if (scritto.ok()) {
    scritto = fs.Write(kStandardOutput, blocco);
  }
  Caricamento letto = caricamento;
  letto.anomale = lettore.anomale();
  for (const std::string& avviso : AvvisiCaricamento(letto)) {
    fs.Write(kStandardError, avviso);
  }
  if (!lettore.causa().ok()) {
    fs.Write(kStandardError, std::string("Impossibile leggere il file DI TESTO ") + kFileRubrica +
                                 ": " + lettore.causa().Causa() + "\n");
    return 1;
  }
  if (scritto.ok()) {
    return 0;
  }
  if (scritto.code() != StatusCode::kBrokenPipe) {
    fs.Write(kStandardError,
             "rubrica: impossibile scrivere l'esportazione: " + scritto.Causa() + "\n");
  }
  return 1;
}

// The mode the command line asked for.
int Esegui(const Comando& comando, Terminal& terminal, FileSystem& fs) {
  switch (comando.modo) {
    case Comando::Modo::kAiuto:
      return fs.Write(kStandardOutput, kAiuto).ok() ? 0 : 1;
    case Comando::Modo::kVersione:
      return fs.Write(kStandardOutput, std::string("rubrica ") + RUBRICA_VERSION + "\n").ok() ? 0
                                                                                              : 1;
    case Comando::Modo::kEsporta:
      return Esporta(terminal, fs, comando.formato);
    case Comando::Modo::kErrore:
      return Errato(fs, comando.errato);
    case Comando::Modo::kMenu:
      break;
  }
  terminal.HoldEndingSignals();
  Console console(&terminal);
  const Uscita uscita = GestioneRubrica(console, fs, ApriSessione(fs));
  if (uscita.segnale != 0) {
    DieBy(uscita.segnale);
  }
  return uscita.stato;
}

}  // namespace

int Rubrica(int argc, char* argv[], Terminal& terminal, FileSystem& fs) {
  IgnoreWriteSignals();
  try {
    return Esegui(LeggiComando(argc, argv), terminal, fs);
  } catch (const std::bad_alloc&) {
    // The interactive run has already written its emergency copy: only the other modes get here.
    fs.Write(kStandardError, "rubrica: memoria insufficiente\n");
    return 1;
  }
}
