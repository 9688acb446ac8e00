/*
 * Runs the menu loop: a pass shows the menu, tries to load the book if caricaDati is still 1 and
 * the choice is not 7, carries out the choice and pauses. The handlers share one Sessione and pass
 * its tables and counts to the operations. Insertion, update, deletion and save report through an
 * esito preset to 1, where 0 means success. The loop ends when Esci returns kTermina or the input
 * ends; an Interruption is not caught here and reaches the caller.
 */
#include "console/main_loop.h"

#include <string>

#include "console/menu.h"
#include "operations/deletion.h"
#include "operations/insertion.h"
#include "operations/listing.h"
#include "operations/search.h"
#include "operations/update.h"
#include "store/book_file.h"
#include "store/ordering.h"

namespace {

// What the loop owns for the whole run.
struct Sessione {
  utente rubrica[kMaxUtenti];
  int numrec = 0;
  utente trovati[kMaxUtenti];
  int recfound = 0;
  std::string coda;  // the book file's lines past the 100th, written back at the save
};

enum class Passo { kContinua, kTermina };

void Inserisci(Console& console, Sessione* s) {
  int esito = 1;
  InsertRecRubrica(console, s->rubrica, &s->numrec, &esito);
  if (esito == 0) {
    console.Print("\tEsito inserimento: POSITIVO!!\n\n");
    // Aggiorna and Cancella call no sort of their own; Esci sorts once more before it saves.
    OrdIngenuo(s->rubrica, s->numrec, '>');
  }
}

void Aggiorna(Console& console, Sessione* s) {
  console.Print("\tAggiorna utente\n\n");
  int esito = 1;
  UpdateRecRubrica(console, s->rubrica, s->numrec, &esito);
  if (esito == 0) {
    console.Print("\tEsito aggiornamento: POSITIVO!!\n\n");
    StampaRubrica(console, s->rubrica, s->numrec, 0);
  } else {
    console.Print("\tEsito aggiornamento: NEGATIVO!!\n\n");
  }
}

void Cancella(Console& console, Sessione* s) {
  console.Clear();
  console.Print("\tCancella utente\n\n");
  int esito = 1;
  DeleteRecRubrica(console, s->rubrica, s->numrec, &esito);
  if (esito == 0) {
    console.Print("\tEsito cancellazione: POSITIVO!!\n\n");
    StampaRubrica(console, s->rubrica, s->numrec, 0);
  } else {
    console.Print("\tEsito cancellazione: NEGATIVO!!\n\n");
  }
}

void Ricerca(Console& console, Sessione* s) {
  console.Clear();
  console.Print("\tRicerca utente");
  // The count outlasts each call, so one left by an earlier search could otherwise pass for a hit.
  s->recfound = 0;
  RicercaUtRubrica(console, s->rubrica, s->numrec, &s->recfound, s->trovati);
  if (s->recfound > 0) {
    console.Print("\tEsito ricerca: POSITIVO!!\n\n");
    StampaRubrica(console, s->trovati, s->recfound, 0);
  } else {
    console.Print("\tEsito ricerca: NEGATIVO!!\n\n");
  }
}

void NonSalvata(Console& console) {
  console.Print("\tEsito salvataggio: NEGATIVO!!\n\n",
                "\tLa rubrica NON e' stata salvata: le modifiche restano in memoria,\n",
                "\tsi puo' riprovare con la scelta 7.\n");
}

// Sorts and saves the book when it was loaded, or when it never existed and this run gave it
// records. The run ends unless the save failed; then the table is kept for another try.
Passo Esci(Console& console, FileSystem& fs, Sessione* s) {
  // True when no book was loaded but the table has records, as with caricaDati 1 and numrec 2.
  // With numrec 0 there is nothing to write, and the run ends below without a save.
  const bool da_creare = caricaDati == 1 && s->numrec > 0;
  // A file that exists but was not loaded may hold records this table lacks, and saving would
  // replace them.
  if (da_creare && !RubricaAssente(fs)) {
    console.Print("\tIl file DI TESTO ", kFileRubrica,
                  " esiste ma non e' stato caricato: non viene sovrascritto.\n\n");
    NonSalvata(console);
    return Passo::kContinua;
  }
  if (caricaDati == 1 && !da_creare) {
    console.Print("\tBye Bye!!!");
    return Passo::kTermina;
  }
  OrdIngenuo(s->rubrica, s->numrec, '>');
  int esito = 1;
  SalvaRubrica(console, fs, s->rubrica, s->numrec, s->coda, &esito);
  if (esito != 0) {
    NonSalvata(console);
    return Passo::kContinua;
  }
  console.Print("\tOperazione terminata con successo!!!");
  return Passo::kTermina;
}

Passo EseguiScelta(Console& console, FileSystem& fs, int scelta, Sessione* s) {
  switch (scelta) {
    case 1:
      Inserisci(console, s);
      break;
    case 2:
      Aggiorna(console, s);
      break;
    case 3:
      Cancella(console, s);
      break;
    case 4:
      Ricerca(console, s);
      break;
    case 5:
      console.Print("\tVisualizza rubrica (solo validi)\n\n");
      StampaRubrica(console, s->rubrica, s->numrec, 1);
      break;
    case 6:
      console.Print("\tVisualizza rubrica (tutta)\n\n");
      StampaRubrica(console, s->rubrica, s->numrec, 0);
      break;
    // MostraMenu yields only 1 to 7, so this is choice 7.
    default:
      return Esci(console, fs, s);
  }
  return Passo::kContinua;
}

}  // namespace

int GestioneRubrica(Console& console, FileSystem& fs) {
  caricaDati = 1;
  Sessione s;
  try {
    Passo passo = Passo::kContinua;
    while (passo == Passo::kContinua) {
      int scelta = 0;
      MostraMenu(console, &scelta);
      console.Clear();
      // Tested at each pass: while caricaDati stays 1, the next choice tries the load again.
      // Choosing 7 at the very start skips it and ends with numrec still 0.
      if (scelta != 7 && caricaDati == 1) {
        CaricaRubrica(console, fs, s.rubrica, &s.numrec, &s.coda);
      }
      passo = EseguiScelta(console, fs, scelta, &s);
      // Reached after kTermina too, so on a terminal the closing message waits for a key before
      // the run ends.
      console.Print("\t\n\n\t");
      console.Pause();
    }
  } catch (const EndOfInput&) {
    console.Print("\n");  // no reply can come: leave the shell's prompt on a line of its own
  }
  console.Flush();
  return 0;
}
