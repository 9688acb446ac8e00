/*
 * Opens a book under its lock into a Libro and later writes that same Libro back, telling each
 * failure on standard error. ApriLibro records in the Libro what the load and the lock gave, and
 * SalvaLibro relies on those records to choose how it writes, so a save belongs after an ApriLibro
 * that returned true. The destructor at the end lets a signal held during such work take effect.
 */
#include "app/book_table.h"

#include "app/book_messages.h"
#include "app/session.h"
#include "os/process.h"
#include "store/ordering.h"

void Errore(FileSystem& fs, const std::string& riga) {
  fs.Write(kStandardError, riga);
}

void AvvisaCaricamento(FileSystem& fs, const Caricamento& caricamento, const std::string& libro,
                       Controlli controlli) {
  for (const std::string& avviso : AvvisiCaricamento(caricamento, Mostrato(libro, controlli))) {
    Errore(fs, avviso);
  }
}

bool ApriLibro(FileSystem& fs, const std::string& libro, Controlli controlli, const char* nulla,
               Libro* tabella, Uso uso) {
  FileInfo lock;
  // Only a trial run that finds no lock file goes on without a session. If Inspect itself fails,
  // the run takes the ordinary path through ApriSessione.
  const bool senza_lock = uso == Uso::kProva &&
                          fs.Inspect(TrovaPosto(fs, libro).FileLock(), &lock).ok() &&
                          lock.kind == FileKind::kMissing;
  const Apertura apertura = senza_lock ? Apertura{} : ApriSessione(fs, libro);
  if (!senza_lock && apertura.accesso != Accesso::kScrittura) {
    Errore(fs,
           "rubrica: " + MotivoSolaLettura(apertura.accesso, Mostrato(libro, controlli)) + nulla);
    return false;
  }
  // Write access was granted here although locking failed, so the run goes on with a warning;
  // kMancato stays in the table and reaches SalvaRubrica.
  if (!senza_lock && !apertura.lock.ok()) {
    tabella->blocco = Blocco::kMancato;
    Errore(fs, "rubrica: attenzione: impossibile bloccare il file " +
                   Mostrato(apertura.file_lock, controlli) + " (" + apertura.lock.Causa() + ")\n");
  }
  const Caricamento caricamento = CaricaRubrica(fs, libro, &tabella->rubrica, tabella->capienza,
                                                &tabella->numrec, &tabella->coda);
  tabella->esito = caricamento.esito;
  tabella->identita = caricamento.identita;
  // A missing book is told nowhere and counts as success, leaving esito at kAssente for the save.
  if (caricamento.esito != Caricamento::Esito::kAssente) {
    AvvisaCaricamento(fs, caricamento, libro, controlli);
  }
  if (caricamento.esito == Caricamento::Esito::kIlleggibile) {
    // The cause has just been told; this adds the outcome, e.g. "rubrica" and ": nulla e' stato
    // importato".
    Errore(fs, std::string("rubrica") + nulla);
    return false;
  }
  return true;
}

bool SalvaLibro(FileSystem& fs, const std::string& libro, Controlli controlli, const char* nulla,
                Libro* tabella, Status* durevole) {
  // Sorts the caller's table in place, so its order changes even when the save then fails.
  OrdIngenuo(tabella->rubrica.data(), tabella->numrec, '>');
  const RenameMode modo = tabella->esito == Caricamento::Esito::kAssente ? RenameMode::kNoReplace
                                                                         : RenameMode::kReplace;
  const Salvataggio salvataggio = SalvaRubrica(fs, libro, tabella->rubrica.data(), tabella->numrec,
                                               tabella->coda, modo, tabella->blocco);
  // Told before the outcome is looked at, so it appears for a failed save too.
  if (salvataggio.temporaneo_occupato) {
    Errore(fs, "rubrica: " + AvvisoTemporaneo());
  }
  if (salvataggio.ok()) {
    // *durevole is set only when the book was replaced; after false it keeps its old value.
    if (durevole != nullptr) {
      *durevole = salvataggio.esito.folder_sync;
    }
    if (!salvataggio.esito.folder_sync.ok()) {
      Errore(fs, "rubrica: " + AvvisoCartella(salvataggio.esito.folder_sync));
    }
    return true;
  }
  // A failed search comes first as the cause; the write's own cause is named only when the search
  // went well.
  const Status& causa =
      salvataggio.causa_ricerca.ok() ? salvataggio.esito.cause : salvataggio.causa_ricerca;
  Errore(fs, "rubrica: impossibile salvare " + Mostrato(libro, controlli) + " (" + causa.Causa() +
                 ")" + nulla);
  return false;
}

SegnaliTenuti::~SegnaliTenuti() {
  // Zero means that no signal came. Otherwise the run ends at the close of the holder's scope, so
  // in Importa before the final count is printed.
  if (const int segnale = terminal_.TakeHeldSignal(); segnale != 0) {
    DieBy(segnale);
  }
}
