/*
 * Turns the outcomes of opening, loading, saving and copying the book into the Italian messages
 * the user reads. Some functions return text and leave the printing to their caller, the others
 * print straight to the console; none of them touches a file or keeps state, so a message depends
 * only on the arguments. A load goes through AvvisiCaricamento for its lines, which
 * MostraCaricamento prints before the warnings about left copies. A save goes through
 * MostraSalvataggio, which picks one branch by how far the save got and closes with the negative
 * outcome when it failed. File names are made fit for the console before they are shown.
 */
#include "app/book_messages.h"

#include <string>

#include "os/clock.h"

namespace {

constexpr std::size_t kMaxCopieDette = 10;  // copies told a line each; past them, one line

// A file's name as the console may show it.
std::string Nome(const Console& console, const std::string& nome) {
  return Mostrato(nome, console.OutputControls());
}

// The line that names a cause, under the message of what failed.
std::string Causa(const Status& causa) {
  return "\t(" + causa.Causa() + ")\n";
}

// What went wrong once the temporary file was made.
void MostraErrore(Console& console, const Salvataggio& s) {
  const ReplaceOutcome& esito = s.esito;
  switch (esito.step) {
    case ReplaceOutcome::Step::kWrite:
      console.Print("Impossibile scrivere il file DI TESTO ");
      console.PrintField(s.temporaneo);
      console.Print(": ", esito.cause.Causa(), "\n\n");
      break;
    case ReplaceOutcome::Step::kReplace:
      // In this mode the rename must not land on an existing file, so the message speaks of
      // creating the book and not of replacing it.
      if (s.modo == RenameMode::kNoReplace) {
        console.Print("Impossibile creare il file DI TESTO ");
        console.PrintField(s.libro);
        console.Print(" da ");
        console.PrintField(s.temporaneo);
        console.Print(": ", esito.cause.Causa(), "\n\n");
      } else {
        console.Print("Impossibile sostituire il file DI TESTO ");
        console.PrintField(s.libro);
        console.Print(" con ");
        console.PrintField(s.temporaneo);
        console.Print(": ", esito.cause.Causa(), "\n\n");
      }
      break;
    case ReplaceOutcome::Step::kDone:
      // The new book is already in place here; a failed sync of the folder only leaves its
      // survival on disk uncertain, so this is a warning and not an error.
      if (!esito.folder_sync.ok()) {
        console.Print(AvvisoCartella(esito.folder_sync));
      }
      break;
    // Reported by MostraSalvataggio in a branch of its own, which never gets here.
    case ReplaceOutcome::Step::kCreate:
      break;
  }
}

// One copy as the warning names it: "rubrica.txt.save, del 22/12/2026 alle 11:55".
std::string Lasciata(const Console& console, const CopiaLasciata& copia) {
  return Nome(console, copia.nome) + ", del " + DataOra(copia.scritta);
}

// The warning for the emergency copies left by earlier runs, a line each, or one line for them
// all when they are more than kMaxCopieDette; then how to look at one and take it back over
// the book's file, so that contacts saved since are not lost.
void MostraCopie(Console& console, const std::vector<CopiaLasciata>& copie,
                 const std::string& file_libro) {
  // front() and back() below need at least one copy.
  if (copie.empty()) {
    return;
  }
  if (copie.size() > kMaxCopieDette) {
    // Only the two ends of the list are named: with 11 copies the line gives the count, the first
    // and the last.
    console.Print("Attenzione: ", std::to_string(copie.size()),
                  " copie contengono modifiche di sessioni precedenti che non sono state salvate,"
                  " da ",
                  Lasciata(console, copie.front()), " a ", Lasciata(console, copie.back()),
                  "; non vengono lette.\n");
  }
  // The size test in the condition keeps the loop from running at all when the single line above
  // was printed.
  for (std::size_t i = 0; copie.size() <= kMaxCopieDette && i < copie.size(); ++i) {
    console.Print("Attenzione: ", Lasciata(console, copie[i]),
                  ", contiene modifiche di una sessione precedente che non sono state salvate;"
                  " non viene letto.\n");
  }
  // The commands name the last copy of the list only, and the book by file_libro, which the caller
  // passes apart from the name used in the load messages.
  const std::string copia = Nome(console, copie.back().nome);
  const std::string libro = Nome(console, file_libro);
  console.Print("\tPer riprenderle, confrontare prima con diff ", libro, " ", copia,
                " (la rubrica puo' avere contatti piu' recenti), poi, senza sessioni aperte: mv ",
                copia, " ", libro, "\n\n");
}

}  // namespace

// Only 1 takes the singular: 1 gives "1 carattere", 0 gives "0 caratteri".
std::string Conto(std::size_t n, const char* uno, const char* molti) {
  return std::to_string(n) + " " + (n == 1 ? uno : molti);
}

std::string AvvisoTemporaneo() {
  return std::string("Attenzione: il file ") + kFileTemporaneo +
         " c'e' gia' e resta com'e': la rubrica si salva attraverso un file temporaneo di un altro "
         "nome\n";
}

std::string AvvisoCartella(const Status& causa) {
  return "Attenzione: rubrica salvata, ma non e' certo che sia gia' scritta sul disco (" +
         causa.Causa() + ")\n";
}

// Returns the lines in the order to print them, each ending in a newline, and an empty list for a
// book loaded with nothing to report. nome goes into the text as it is, so the caller must already
// have made it fit for the console.
std::vector<std::string> AvvisiCaricamento(const Caricamento& caricamento,
                                           const std::string& nome) {
  if (caricamento.esito == Caricamento::Esito::kAssente) {
    std::vector<std::string> avvisi = {"Impossibile aprire IN READ il file DI TESTO " + nome +
                                       "\n"};
    // A first run: the book simply is not there yet.
    avvisi.push_back(caricamento.causa.code() == StatusCode::kNoFolder
                         ? Causa(caricamento.causa)
                         : "\t(non esiste ancora: sara' creata con la scelta 7)\n");
    return avvisi;
  }
  if (caricamento.esito == Caricamento::Esito::kIlleggibile) {
    return {"Impossibile aprire IN READ il file DI TESTO " + nome + "\n", Causa(caricamento.causa)};
  }
  std::vector<std::string> avvisi;
  for (const RigaAnomala& riga : caricamento.anomale) {
    avvisi.push_back("Attenzione: la riga " + std::to_string(riga.numero) + " del file DI TESTO " +
                     nome + " ha " + Conto(riga.lunghezza, "carattere", "caratteri") +
                     " invece di " + std::to_string(kLargRiga) + "\n");
  }
  // The total is rebuilt from the two counts: a capacity of 100 with 5 lines past it reads "ha 105
  // righe: sono caricate le prime 100".
  if (caricamento.righe_oltre > 0) {
    avvisi.push_back("Attenzione: il file DI TESTO " + nome + " ha " +
                     std::to_string(caricamento.capienza + caricamento.righe_oltre) +
                     " righe: sono caricate le prime " + std::to_string(caricamento.capienza) +
                     ", le altre sono riscritte in coda al file al salvataggio\n");
  }
  return avvisi;
}

// Gives a clause with no final stop or newline, for the caller to set in its own sentence, and an
// empty string when the session can write. nome must come ready for the console.
std::string MotivoSolaLettura(Accesso accesso, const std::string& nome) {
  switch (accesso) {
    case Accesso::kAltraSessione:
      return nome + " e' aperta in un'altra sessione";
    case Accesso::kLibroNonScrivibile:
      return nome + " non e' scrivibile";
    case Accesso::kCartellaNonScrivibile:
      return "la cartella di " + nome + " non e' scrivibile";
    case Accesso::kCartellaMancante:
      return "la cartella di " + nome + " non esiste";
    case Accesso::kScrittura:
      break;
  }
  return "";
}

void MostraSolaLettura(Console& console, const Apertura& apertura) {
  if (apertura.accesso != Accesso::kScrittura) {
    console.Print(
        "\tATTENZIONE: ", MotivoSolaLettura(apertura.accesso, Nome(console, apertura.libro)),
        ": questa sessione e' in sola lettura.\n\n");
  }
}

// Prints without testing whether the lock failed: that choice is the caller's.
void MostraLockMancato(Console& console, const Apertura& apertura) {
  console.Print("Attenzione: impossibile bloccare il file ");
  console.PrintField(apertura.file_lock);
  console.Print(" (", apertura.lock.Causa(),
                "): un'altra sessione potrebbe modificare la rubrica insieme a questa\n\n");
}

// Returns true when copies were left, or when the book was loaded but with warnings. A book that
// is absent or unreadable gives false unless there are copies, although its lines are printed all
// the same.
bool MostraCaricamento(Console& console, const Caricamento& caricamento, const std::string& libro,
                       const std::string& file_libro, const std::vector<CopiaLasciata>& copie) {
  std::vector<std::string> avvisi = AvvisiCaricamento(caricamento, Nome(console, libro));
  // True for a real failure, which comes with a cause; a book that does not exist yet in an
  // existing folder is not one.
  const bool separa = caricamento.esito == Caricamento::Esito::kIlleggibile ||
                      (caricamento.esito == Caricamento::Esito::kAssente &&
                       caricamento.causa.code() != StatusCode::kNoFolder);
  // On a failure a blank line follows each message. Otherwise one follows the last message only,
  // and not even that when copies are to be told, since MostraCopie ends with its own: two odd
  // lines and no copies print as two lines and then a blank.
  for (std::size_t i = 0; i < avvisi.size(); ++i) {
    // The failure and its cause stand apart, as the failure message always has.
    console.Print(avvisi[i], separa || (i + 1 == avvisi.size() && copie.empty()) ? "\n" : "");
  }
  MostraCopie(console, copie, file_libro);
  return !copie.empty() || (caricamento.esito == Caricamento::Esito::kCaricata && !avvisi.empty());
}

void MostraNegativo(Console& console, const std::string& libro) {
  console.Print("\tEsito salvataggio: NEGATIVO!!\n\n",
                "\tLa rubrica NON e' stata salvata: le modifiche restano in memoria.\n",
                "\tSi puo' riprovare con la scelta 7, oppure uscire con Ctrl-C (o chiudendo\n",
                "\tl'input): le modifiche vanno allora in una copia accanto a ",
                Nome(console, libro), ".\n");
}

// Takes the controls and not a console, so the text can be made where there is none to print on.
// It has no final stop or newline.
std::string TestoCopia(const Copia& copia, Controlli controlli) {
  const std::string nome = Mostrato(copia.nome, controlli);
  if (copia.causa.ok()) {
    return "le modifiche non salvate di questa sessione sono nel file " + nome;
  }
  return "impossibile scrivere la copia " + nome + " (" + copia.causa.Causa() +
         "): le modifiche non salvate di questa sessione sono perse";
}

void MostraSalvataggio(Console& console, const Salvataggio& s) {
  if (s.temporaneo_occupato) {
    console.Print(AvvisoTemporaneo());
  }
  // This code must be tested before the general failure below, which would otherwise report the
  // file as not found.
  if (s.causa_ricerca.code() == StatusCode::kNotRegular) {
    console.Print("Il file DI TESTO ");
    console.PrintField(s.libro);
    console.Print(" non e' un file regolare: non viene sostituito.\n\n");
  } else if (!s.causa_ricerca.ok()) {
    console.Print("Impossibile trovare il file DI TESTO ", Nome(console, s.nome), ": ",
                  s.causa_ricerca.Causa(), "\n\n");
  } else if (s.esito.step == ReplaceOutcome::Step::kCreate) {
    // The temporary file was never made, so the heading that opens a save is left out.
    console.Print("Impossibile aprire IN WRITE il file DI TESTO ");
    console.PrintField(s.temporaneo);
    console.Print("\n\n", Causa(s.esito.cause), "\n");
  } else {
    // Reached once the temporary file exists, whether the save then failed or not; on a full
    // success MostraErrore adds nothing between heading and closing line.
    console.Clear();
    console.Print("\n-- INIZIO SALVATAGGIO RUBRICA  SU FILE DI TESTO ", Nome(console, s.nome),
                  " --\n");
    MostraErrore(console, s);
  }
  console.Print("\n--FINE SALVATAGGIO RUBRICA SU FILE DI TESTO ", Nome(console, s.nome), " --\n\n");
  if (!s.ok()) {
    MostraNegativo(console, s.nome);
  }
}

// For a save refused before it starts, so it needs no Salvataggio; it ends with the same advice as
// a failed one.
void MostraNonSovrascritta(Console& console, const std::string& libro) {
  console.Print("\tIl file DI TESTO ", Nome(console, libro),
                " esiste ma non e' stato caricato: non viene sovrascritto.\n\n");
  MostraNegativo(console, libro);
}
