#include "app/main_loop.h"

#include <new>
#include <string>
#include <vector>

#include "app/book_messages.h"
#include "console/field_entry.h"
#include "console/menu.h"
#include "operations/deletion.h"
#include "operations/insertion.h"
#include "operations/listing.h"
#include "operations/search.h"
#include "operations/update.h"
#include "os/process.h"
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

// Whether the table holds anything that rubrica.txt does not.
enum class Modifiche {
  kNessuna,     // nothing changed in this run
  kNonSalvate,  // an insertion, restore, update or deletion since the load
};

// What the loop owns for the whole run.
struct Sessione {
  explicit Sessione(int n) : capienza(n) {}
  const int capienza;           // the records the table may hold
  std::vector<utente> rubrica;  // the table: entries 0 to numrec - 1 are its records
  int numrec = 0;
  std::string coda;  // the book file's lines past the table, written back at the save
  StatoRubrica stato = StatoRubrica::kNonProvata;
  FileIdentity identita;  // of the book as the load read it
  Modifiche modifiche = Modifiche::kNessuna;
  Apertura apertura;
  bool lock_detto = false;  // the warning of a lock not taken has been shown
};

bool SolaLettura(const Sessione& s) {
  return s.apertura.accesso != Accesso::kScrittura;
}

void Modificata(int esito, Sessione* s) {
  if (esito == 0) {
    s->modifiche = Modifiche::kNonSalvate;
  }
}

enum class Passo { kContinua, kTermina };

void Inserisci(Console& console, Sessione* s) {
  int esito = 1;
  Spazio(&s->rubrica, s->numrec, s->capienza);
  InsertRecRubrica(console, s->rubrica.data(), s->capienza, &s->numrec, &esito);
  Modificata(esito, s);
  if (esito == 0) {
    console.Print("\tEsito inserimento: POSITIVO!!\n\n");
    OrdIngenuo(s->rubrica.data(), s->numrec, '>');
  }
}

void Aggiorna(Console& console, Sessione* s) {
  console.Print("\tAggiorna utente\n\n");
  int esito = 1;
  UpdateRecRubrica(console, s->rubrica.data(), s->numrec, &esito);
  Modificata(esito, s);
  if (esito == 0) {
    console.Print("\tEsito aggiornamento: POSITIVO!!\n\n");
    StampaRubrica(console, s->rubrica.data(), s->numrec, 0);
  } else {
    console.Print("\tEsito aggiornamento: NEGATIVO!!\n\n");
  }
}

void Cancella(Console& console, Sessione* s) {
  console.Clear();
  console.Print("\tCancella utente\n\n");
  int esito = 1;
  DeleteRecRubrica(console, s->rubrica.data(), s->numrec, &esito);
  Modificata(esito, s);
  if (esito == 0) {
    console.Print("\tEsito cancellazione: POSITIVO!!\n\n");
    StampaRubrica(console, s->rubrica.data(), s->numrec, 0);
  } else {
    console.Print("\tEsito cancellazione: NEGATIVO!!\n\n");
  }
}

void Ricerca(Console& console, Sessione* s) {
  console.Clear();
  console.Print("\tRicerca utente");
  int recfound = 0;
  std::vector<utente> trovati;
  RicercaUtRubrica(console, s->rubrica.data(), s->numrec, &recfound, &trovati);
  if (recfound > 0) {
    console.Print("\tEsito ricerca: POSITIVO!!\n\n");
    StampaRubrica(console, trovati.data(), recfound, 0);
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
  MostraSolaLettura(console, s->apertura);
  bool avvisi = SolaLettura(*s);
  if (!s->apertura.lock.ok() && !s->lock_detto) {
    MostraLockMancato(console, s->apertura);
    s->lock_detto = true;
    avvisi = true;
  }
  const std::string& libro = s->apertura.libro;
  const Caricamento caricamento =
      CaricaRubrica(fs, libro, &s->rubrica, s->capienza, &s->numrec, &s->coda);
  s->stato = StatoDopo(caricamento.esito);
  s->identita = caricamento.identita;
  const PostoRubrica posto = TrovaPosto(fs, libro);
  return MostraCaricamento(console, caricamento, libro, posto.libro, CopieLasciate(fs, posto)) ||
         avvisi;
}

// Whether the book may be written: it is as the load left it (or still missing), or the user
// says to overwrite what another program made of it.
bool Sovrascrivibile(Console& console, FileSystem& fs, const Sessione& s) {
  FileIdentity ora;
  const bool uguale = fs.Identify(s.apertura.libro, &ora).ok() && ora == s.identita;
  if (uguale) {
    return true;
  }
  return LeggiSiNo(console,
                   "\n\tATTENZIONE: " + Mostrato(s.apertura.libro, console.OutputControls()) +
                       " e' stato modificato da un altro programma dopo la lettura.\n\t"
                       "Sovrascriverlo con la rubrica di questa sessione? (S oppure N) : ") == 'S';
}

// Sorts and saves the book. The run ends unless the save failed; then the table is kept for
// another try.
Passo Salva(Console& console, FileSystem& fs, Sessione* s, RenameMode modo) {
  OrdIngenuo(s->rubrica.data(), s->numrec, '>');
  const Salvataggio salvataggio =
      SalvaRubrica(fs, s->apertura.libro, s->rubrica.data(), s->numrec, s->coda, modo,
                   s->apertura.lock.ok() ? Blocco::kTenuto : Blocco::kMancato);
  MostraSalvataggio(console, salvataggio);
  if (!salvataggio.ok()) {
    return Passo::kContinua;
  }
  s->modifiche = Modifiche::kNessuna;  // the book holds all of them now
  console.Print("\tOperazione terminata con successo!!!");
  return Passo::kTermina;
}

// Saves the book when it was loaded, or creates it when it never existed and this run gave it
// records, asking first when another program has changed or made it since; a book that exists
// but was not read is never written, nor is any in a read-only run.
Passo Esci(Console& console, FileSystem& fs, Sessione* s) {
  const bool modificata = s->modifiche == Modifiche::kNonSalvate;
  const bool scrive = !SolaLettura(*s) && (s->stato == StatoRubrica::kCaricata ||
                                           (s->stato != StatoRubrica::kNonProvata && modificata));
  if (!scrive) {
    console.Print("\tBye Bye!!!");
    return Passo::kTermina;
  }
  if (s->stato == StatoRubrica::kIlleggibile) {
    MostraNonSovrascritta(console, s->apertura.libro);
    return Passo::kContinua;
  }
  if (!Sovrascrivibile(console, fs, *s)) {
    MostraNegativo(console, s->apertura.libro);
    return Passo::kContinua;
  }
  // A book still missing is created, but never over one that appears meanwhile; one the user
  // has just said to overwrite is replaced.
  FileIdentity ora;
  const bool assente = fs.Identify(s->apertura.libro, &ora).ok() && !ora.exists;
  return Salva(console, fs, s,
               s->stato == StatoRubrica::kAssente && assente ? RenameMode::kNoReplace
                                                             : RenameMode::kReplace);
}

// In a read-only run, what choices 1, 2 and 3 show in place of their dialogue.
void NonPermessa(Console& console, int scelta) {
  if (scelta == 3) {
    console.Clear();
  }
  console.Print("\tOperazione non permessa: la rubrica e' in sola lettura.\n\n");
}

Passo EseguiScelta(Console& console, FileSystem& fs, int scelta, Sessione* s) {
  if (SolaLettura(*s) && scelta >= 1 && scelta <= 3) {
    NonPermessa(console, scelta);
    return Passo::kContinua;
  }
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
      StampaRubrica(console, s->rubrica.data(), s->numrec, 1);
      break;
    case 6:
      console.Print("\tVisualizza rubrica (tutta)\n\n");
      StampaRubrica(console, s->rubrica.data(), s->numrec, 0);
      break;
    default:
      return Esci(console, fs, s);
  }
  return Passo::kContinua;
}

// Where the line that tells of the emergency copy begins.
enum class Inizio {
  kQui,        // where the cursor stands
  kNuovaRiga,  // on a new line: the cursor stands after a prompt on the same terminal
};

// Writes the table, as a save would, to an emergency copy beside the book when it holds
// changes that the book does not; tells standard error in one line where it went, after
// perche' (why the run ends, or nothing) when there is one.
void SalvaModifiche(const Console& console, FileSystem& fs, const std::string& perche,
                    Inizio inizio, Sessione* s) {
  std::string riga = "rubrica: " + perche;
  if (s->modifiche == Modifiche::kNonSalvate) {
    OrdIngenuo(s->rubrica.data(), s->numrec, '>');
    const Copia copia =
        SalvaCopia(fs, TrovaPosto(fs, s->apertura.libro), s->rubrica.data(), s->numrec, s->coda);
    riga += (perche.empty() ? "" : ": ") + TestoCopia(copia, console.ErrorControls());
  } else if (perche.empty()) {
    return;
  }
  fs.Write(kStandardError, (inizio == Inizio::kNuovaRiga ? "\n" : "") + riga + "\n");
}

// How the loop ended.
enum class Fine {
  kUscita,   // choice 7 ended the run
  kInput,    // the input ended
  kSegnale,  // a held signal came
  kMemoria,  // memory the run needed could not be had
};

// Runs menus and choices until one of the ends above; *segnale names the signal of kSegnale.
Fine Ciclo(Console& console, FileSystem& fs, Sessione* s, int* segnale) {
  try {
    Passo passo = Passo::kContinua;
    while (passo == Passo::kContinua) {
      int scelta = 0;
      MostraMenu(console, &scelta);
      console.Clear();
      // No load over changes already made; choices 3 and 4 clear the screen first, so the
      // load's warnings are read before they go.
      if (scelta != 7 && caricaDati == 1 && s->modifiche == Modifiche::kNessuna &&
          Carica(console, fs, s) && (scelta == 3 || scelta == 4) && console.Clears()) {
        console.Pause();
      }
      passo = EseguiScelta(console, fs, scelta, s);
      console.Print("\t\n\n\t");
      console.Pause();
    }
    console.Flush();
    return Fine::kUscita;
  } catch (const EndOfInput&) {
    return Fine::kInput;
  } catch (const Interruption& interruzione) {
    *segnale = interruzione.signal;
    return Fine::kSegnale;
  } catch (const std::bad_alloc&) {
    return Fine::kMemoria;
  }
}

}  // namespace

Uscita GestioneRubrica(Console& console, FileSystem& fs, const Apertura& apertura, int capienza) {
  caricaDati = 1;
  Sessione s(capienza);
  s.apertura = apertura;
  Uscita uscita;
  const Fine fine = Ciclo(console, fs, &s, &uscita.segnale);
  if (fine == Fine::kUscita) {
    return uscita;
  }
  const bool aperta = console.LineOpen();
  try {
    console.Print("\n");  // no reply can come: leave the shell's prompt on a line of its own
    console.Flush();
  } catch (const Interruption& interruzione) {
    uscita.segnale = interruzione.signal;  // the output was stuck: the signal ends the run
  }
  // Once a signal has come no output is written any more, that line end included: when standard
  // error is a terminal too (its controls shown as ?), the copy's line begins on a new one.
  const Inizio inizio =
      aperta && uscita.segnale != 0 && console.ErrorControls() == Controlli::kVisibili
          ? Inizio::kNuovaRiga
          : Inizio::kQui;
  if (fine != Fine::kSegnale && uscita.segnale == 0) {
    uscita.stato = fine == Fine::kMemoria || s.modifiche == Modifiche::kNonSalvate ? 1 : 0;
  }
  SalvaModifiche(console, fs, fine == Fine::kMemoria ? "memoria insufficiente" : "", inizio, &s);
  return uscita;
}