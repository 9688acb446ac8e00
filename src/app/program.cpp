/*
 * Turns the argument vector, RUBRICA_FILE and RUBRICA_CAPACITY into one run and its exit status.
 * The parsed Comando goes to Esegui, which settles the book's name, how outside text is shown on
 * each stream and the table's size, and refuses unusable values before any mode starts. The
 * one-shot modes then return their own status straight from the switch. The menu alone goes on
 * past it, to hold signals, open the session and run the loop. Running out of memory is caught
 * around all of this, parsing included.
 */
#include "app/program.h"

#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/exchange.h"
#include "app/main_loop.h"
#include "app/session.h"
#include "app/sync.h"
#include "console/console.h"
#include "os/process.h"
#include "store/book_file.h"

namespace {

// The capacity's default and range and the list of exit statuses are plain text here, tied to no
// constant: a change to kMaxUtenti, to what LeggiCapienza accepts or to a status that a mode
// returns has to be repeated by hand.
constexpr char kAiuto[] =
    "Uso: rubrica [-f FILE] [OPZIONE]\n"
    "Rubrica telefonica su file sequenziale. Senza opzioni apre il menu interattivo sulla\n"
    "rubrica FILE: quella data con -f, altrimenti quella della variabile d'ambiente\n"
    "RUBRICA_FILE, altrimenti rubrica.txt della cartella di lavoro.\n"
    "\n"
    "Opzioni:\n"
    "  -f, --file FILE         la rubrica su cui lavorare, per il menu e per ogni opzione\n"
    "      --capacity N        quanti contatti tiene la rubrica (da 1 a 100000; senza,\n"
    "                          RUBRICA_CAPACITY, altrimenti 100), per il menu, --import e\n"
    "                          --sync: le righe oltre la N-esima restano com'erano in coda\n"
    "                          al file; --export e --query leggono sempre ogni riga\n"
    "  -h, --help              mostra questo aiuto ed esce\n"
    "      --version           mostra la versione ed esce\n"
    "      --export FORMATO    scrive tutti i contatti della rubrica sullo standard output\n"
    "                          nel FORMATO vcard (vCard 4.0), vcard3 (vCard 3.0) oppure\n"
    "                          csv, ed esce\n"
    "      --import FILE       aggiunge alla rubrica i contatti di un file vCard (2.1, 3.0,\n"
    "                          4.0) o CSV (- per lo standard input) e la salva, ed esce\n"
    "  -n, --dry-run           con --import: dice cosa farebbe, senza scrivere nulla\n"
    "      --query TESTO       scrive, nel formato di mutt, i contatti con un'e-mail che\n"
    "                          contengono ogni parola di TESTO, ed esce\n"
    "      --sync CARTELLA     tiene al passo la rubrica e la CARTELLA di schede vCard che\n"
    "                          vdirsyncer tiene al passo con un server CardDAV, nei due\n"
    "                          sensi, ed esce (vedere sotto)\n"
    "      --force-delete      con --sync: lascia cancellare dall'altra parte tutti i\n"
    "                          contatti accoppiati quando una parte li ha persi tutti\n"
    "      --resolve CARTELLA A B  per vdirsyncer: A e B sono le due versioni di una\n"
    "                          scheda della CARTELLA cambiata anche sul server; le due\n"
    "                          ricevono quella del server con le modifiche della rubrica\n"
    "\n"
    "Stato d'uscita:\n"
    "  0  nulla e' andato perso; con --import: ogni contatto e ogni valore sono entrati\n"
    "     interi; con --query: almeno un contatto trovato\n"
    "  1  l'input e' finito con modifiche non salvate (sono in una copia d'emergenza\n"
    "     accanto alla rubrica), oppure la memoria e' finita; con --export e --query: la\n"
    "     rubrica non si puo' leggere, o l'uscita non si puo' scrivere (con --query anche:\n"
    "     nessun contatto trovato); con --import: nulla e' stato scritto; con --sync:\n"
    "     nulla e' stato scritto, o la scrittura si e' fermata a meta' (la prossima\n"
    "     sincronizzazione la finisce)\n"
    "  2  opzione non riconosciuta, o opzioni che non vanno insieme\n"
    "  3  con --import: qualche contatto o valore e' stato lasciato fuori o accorciato\n"
    "     (la rubrica e' salvata se almeno un contatto e' entrato); con --sync: al passo,\n"
    "     ma qualcosa e' stato lasciato da parte o un conflitto e' nominato\n"
    "  128+N  terminato dal segnale N, dopo aver scritto la copia d'emergenza\n"
    "\n"
    "Con vdirsyncer (il suo file di configurazione: uno storage \"filesystem\" con\n"
    "fileext = \".vcf\" per la CARTELLA, uno \"carddav\" per il server, e nella coppia\n"
    "conflict_resolution = [\"command\", \"rubrica\", \"-f\", \"/percorso/rubrica.txt\",\n"
    "\"--resolve\", \"/percorso/CARTELLA\"], percorsi assoluti), dopo \"vdirsyncer\n"
    "discover\" (la CARTELLA deve gia' esistere):\n"
    "  vdirsyncer sync || exit 1\n"
    "  rubrica --sync CARTELLA; stato=$?\n"
    "  [ $stato -eq 0 ] || [ $stato -eq 3 ] && vdirsyncer sync\n"
    "La rubrica possiede di ogni scheda soltanto indirizzo (un ADR), telefono (un TEL che\n"
    "non e' cell, fax ne' pager), cellulare (un TEL cell) ed e-mail (un EMAIL): di ogni\n"
    "tipo quello preferito (PREF), altrimenti il primo, e poi sempre quello; ogni altra\n"
    "riga della scheda resta com'e', byte per byte. Nome e cognome\n"
    "sono scritti solo nelle schede nuove.\n";

// A usage error: 2, or 1 when even its line could not be written.
int Errato(FileSystem& fs, const std::string& riga) {
  // riga comes without a line end, which is added here, and with its outside text already passed
  // through Mostrato by the caller.
  return fs.Write(kStandardError, riga + "\nProvare 'rubrica --help'.\n").ok() ? 2 : 1;
}

// Writes text on standard output: 0, or 1 with one line on standard error that names cosa.
int Mostra(FileSystem& fs, const std::string& text, const char* cosa) {
  const Status scritto = fs.Write(kStandardOutput, text);
  if (scritto.ok()) {
    return 0;
  }
  // The result of this write is not looked at: the status is 1 whether or not the reason could be
  // told.
  fs.Write(kStandardError,
           std::string("rubrica: impossibile scrivere ") + cosa + ": " + scritto.Causa() + "\n");
  return 1;
}

// The book the run works on: -f, else RUBRICA_FILE when set and not empty, else rubrica.txt.
std::string Libro(const Comando& comando) {
  // What counts is that a name was given, not what it holds: an empty one is returned as it is,
  // without falling back on the variable, and NomeSenzaFile then refuses it.
  if (comando.libro) {
    return *comando.libro;
  }
  const char* ambiente = std::getenv("RUBRICA_FILE");
  // The null test has to come first, since getenv returns null for a variable that is not set.
  // With RUBRICA_FILE set to nothing the result is kFileRubrica, as when it is unset.
  return ambiente != nullptr && *ambiente != '\0' ? ambiente : kFileRubrica;
}

// The table's size: --capacity, else RUBRICA_CAPACITY when set and not empty, else the default;
// nothing, with the line that says why in *errore, when the variable holds no such number.
std::optional<int> Capienza(const Comando& comando, std::string* errore) {
  if (comando.capienza) {
    // The option's number is taken as it stands, with no range test here, and a malformed
    // RUBRICA_CAPACITY does no harm because it is never read.
    return comando.capienza;
  }
  const char* ambiente = std::getenv("RUBRICA_CAPACITY");
  if (ambiente == nullptr || *ambiente == '\0') {
    return kMaxUtenti;
  }
  const std::optional<int> capienza = LeggiCapienza(ambiente);
  // *errore is written on this path only, so the caller may read it only when the result is empty.
  if (!capienza) {
    *errore = CapienzaErrata("RUBRICA_CAPACITY", ambiente);
  }
  return capienza;
}

// Why the book's name can name no book file ("" when it can): it is empty, it ends in '/' or
// it names a folder. Nothing is created for such a name.
std::string NomeSenzaFile(FileSystem& fs, const std::string& libro) {
  // This test must stay ahead of the next one: back() on an empty string is undefined.
  if (libro.empty()) {
    return "rubrica: il nome della rubrica e' vuoto";
  }
  if (libro.back() == '/') {
    return "rubrica: " + libro + " finisce con / e non e' il nome di un file";
  }
  // Only a folder is refused. A name where nothing stands yet passes, so that a first run can
  // create its book.
  if (TrovaPosto(fs, libro).info.kind == FileKind::kFolder) {
    return "rubrica: " + libro + " e' una cartella, non una rubrica";
  }
  return "";
}

// The mode the command line asked for.
int Esegui(const Comando& comando, Terminal& terminal, FileSystem& fs) {
  const std::string libro = Libro(comando);
  Visibilita visibilita;
  // Each stream is judged by itself: with "rubrica --export csv > f" typed at a terminal, uscita
  // stays kComeSono and the file gets the contacts unaltered, while errori is kVisibili for the
  // messages on the screen.
  visibilita.uscita = terminal.OutputIsTerminal() ? Controlli::kVisibili : Controlli::kComeSono;
  visibilita.errori = terminal.ErrorIsTerminal() ? Controlli::kVisibili : Controlli::kComeSono;
  // Help, version and a command line error must work whatever the environment holds: a
  // RUBRICA_FILE that names a folder may not block --help or hide the real usage error. A new mode
  // counts as using the book unless it is listed here.
  const bool usa_libro = comando.modo != Comando::Modo::kAiuto &&
                         comando.modo != Comando::Modo::kVersione &&
                         comando.modo != Comando::Modo::kErrore;
  if (const std::string perche = usa_libro ? NomeSenzaFile(fs, libro) : ""; !perche.empty()) {
    return Errato(fs, Mostrato(perche, visibilita.errori));
  }
  std::string errore;
  const std::optional<int> capienza = Capienza(comando, &errore);
  // Past this point every mode that uses the book has a capacity, which is what makes each
  // *capienza below valid.
  if (usa_libro && !capienza) {
    return Errato(fs, Mostrato(errore, visibilita.errori));
  }
  switch (comando.modo) {
    case Comando::Modo::kAiuto:
      return Mostra(fs, kAiuto, "l'aiuto");
    case Comando::Modo::kVersione:
      return Mostra(fs, std::string("rubrica ") + RUBRICA_VERSION + "\n", "la versione");
    case Comando::Modo::kEsporta:
      return Esporta(fs, libro, comando.formato, visibilita);
    case Comando::Modo::kImporta:
      return Importa(fs, terminal, libro, comando, *capienza, visibilita);
    case Comando::Modo::kCerca:
      return Cerca(fs, libro, comando.testo, visibilita);
    case Comando::Modo::kSincronizza:
      return Sincronizza(fs, terminal, libro, comando.cartella, comando.svuotamento, *capienza,
                         visibilita);
    case Comando::Modo::kRisolvi:
      return RisolviConflitto(fs, terminal, libro, comando.cartella, comando.versioni, visibilita);
    case Comando::Modo::kErrore:
      return Errato(fs, Mostrato(comando.errore, visibilita.errori));
    case Comando::Modo::kMenu:
      break;
  }
  // Has to precede the session and the loop: a held signal reaches the loop as an Interruption,
  // which leaves time for the emergency copy, where an unheld one could end the process with the
  // changes still in memory.
  terminal.HoldEndingSignals();
  Console console(&terminal);
  const Uscita uscita = GestioneRubrica(console, fs, ApriSessione(fs, libro), *capienza);
  if (uscita.segnale != 0) {
    // Reached only after the loop has returned, so any emergency copy has been attempted by now.
    // Ending by the signal itself lets the shell report 128+N, for example 143 for SIGTERM (15).
    DieBy(uscita.segnale);
  }
  return uscita.stato;
}

}  // namespace

int Rubrica(int argc, char* argv[], Terminal& terminal, FileSystem& fs) {
  // Comes before anything is written, so that output to a closed pipe comes back as a failed
  // Status, which Mostra and Errato turn into 1, and does not kill the run.
  IgnoreWriteSignals();
  try {
    return Esegui(LeggiComando(argc, argv), terminal, fs);
  } catch (const std::bad_alloc&) {
    // The interactive run has already written its emergency copy: only the other modes get here.
    fs.Write(kStandardError, "rubrica: memoria insufficiente\n");
    return 1;
  }
}
