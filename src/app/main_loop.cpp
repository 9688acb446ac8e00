#include "app/main_loop.h"

#include <string>

#include "app/book_messages.h"
#include "console/menu.h"
#include "operations/deletion.h"
#include "operations/insertion.h"
#include "operations/listing.h"
#include "operations/search.h"
#include "operations/update.h"
#include "store/book_file.h"
#include "store/ordering.h"

namespace {

// What the run knows of the book file, from the last load tried.
enum class StatoRubrica {
  kNonProvata,   // no load was tried yet
  kCaricata,     // the table holds the book
  kAssente,      // nothing stood at the book's name
  kIlleggibile,  // the book is there but could not be read: it is never written
};

// What the loop owns for the whole run.
struct Sessione {
  utente rubrica[kMaxUtenti];
  int numrec = 0;
  utente trovati[kMaxUtenti];
  int recfound = 0;
  std::string coda;  // the book file's lines past the 100th, written back at the save
  StatoRubrica stato = StatoRubrica::kNonProvata;
};

enum class Passo { kContinua, kTermina };

void Inserisci(Console& console, Sessione* s) {
  int esito = 1;
  InsertRecRubrica(console, s->rubrica, &s->numrec, &esito);
  if (esito == 0) {
    console.Print("\tEsito inserimento: POSITIVO!!\n\n");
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
  s->recfound = 0;
  RicercaUtRubrica(console, s->rubrica, s->numrec, &s->recfound, s->trovati);
  if (s->recfound > 0) {
    console.Print("\tEsito ricerca: POSITIVO!!\n\n");
    StampaRubrica(console, s->trovati, s->recfound, 0);
  } else {
    console.Print("\tEsito ricerca: NEGATIVO!!\n\n");
  }
}

StatoRubrica StatoDopo(Caricamento::Esito esito) {
  switch (esito) {
    case Caricamento::Esito::kCaricata:
      return StatoRubrica::kCaricata;
    case Caricamento::Esito::kAssente:
      return StatoRubrica::kAssente;
    case Caricamento::Esito::kIlleggibile:
      break;
  }
  return StatoRubrica::kIlleggibile;
}

// Loads the book and tells how it went; true when that left warnings on the screen.
bool Carica(Console& console, FileSystem& fs, Sessione* s) {
  console.Clear();
  const Caricamento caricamento = CaricaRubrica(fs, s->rubrica, &s->numrec, &s->coda);
  s->stato = StatoDopo(caricamento.esito);
  MostraCaricamento(console, caricamento);
  return caricamento.esito == Caricamento::Esito::kCaricata &&
         !AvvisiCaricamento(caricamento).empty();
}

// Sorts and saves the book. The run ends unless the save failed; then the table is kept for
// another try.
Passo Salva(Console& console, FileSystem& fs, Sessione* s, RenameMode modo) {
  OrdIngenuo(s->rubrica, s->numrec, '>');
  const Salvataggio salvataggio = SalvaRubrica(fs, s->rubrica, s->numrec, s->coda, modo);
  MostraSalvataggio(console, salvataggio);
  if (!salvataggio.ok()) {
    return Passo::kContinua;
  }
  console.Print("\tOperazione terminata con successo!!!");
  return Passo::kTermina;
}

// Saves the book when it was loaded, or creates it when it never existed and this run gave it
// records; a book that exists but was not read is never written.
Passo Esci(Console& console, FileSystem& fs, Sessione* s) {
  const bool con_record = s->numrec > 0;
  switch (s->stato) {
    case StatoRubrica::kCaricata:
      return Salva(console, fs, s, RenameMode::kReplace);
    case StatoRubrica::kAssente:
      if (con_record) {
        return Salva(console, fs, s, RenameMode::kNoReplace);
      }
      break;
    case StatoRubrica::kIlleggibile:
      if (con_record) {
        MostraNonSovrascritta(console);
        return Passo::kContinua;
      }
      break;
    case StatoRubrica::kNonProvata:
      break;
  }
  console.Print("\tBye Bye!!!");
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
      // Choices 3 and 4 clear the screen first: warnings are read before they go.
      if (scelta != 7 && caricaDati == 1 && Carica(console, fs, &s) &&
          (scelta == 3 || scelta == 4) && console.Clears()) {
        console.Pause();
      }
      passo = EseguiScelta(console, fs, scelta, &s);
      console.Print("\t\n\n\t");
      console.Pause();
    }
  } catch (const EndOfInput&) {
    console.Print("\n");  // no reply can come: leave the shell's prompt on a line of its own
  }
  console.Flush();
  return 0;
}
