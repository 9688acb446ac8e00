/*
 * Prints the table record by record, one labelled field per line, with pauses between pages.
 */
#include "operations/listing.h"

namespace {

constexpr char kSeparatore[] = "----------------------------------\n";

void StampaUtente(Console& console, const utente& ut) {
  // Print takes text, so the single flag character is given a terminator.
  const char flag[] = {ut.flagDel, '\0'};
  const auto riga = [&console](const char* etichetta, std::string_view campo) {
    console.Print(etichetta);
    console.PrintField(campo);
    console.Print("\n");
  };
  riga("Cognome = ", Campo(ut.cognome));
  riga("Nome = ", Campo(ut.nome));
  riga("Indirizzo = ", Campo(ut.indirizzo));
  riga("Telefono = ", Campo(ut.tel));
  riga("Cellulare = ", Campo(ut.cell));
  riga("Mail = ", Campo(ut.mail));
  console.Print("FLAGDEL = ", flag, "\n");
  console.Print(kSeparatore);
}

}  // namespace

void StampaRubrica(Console& console, const utente rubrica[], int numrec, int tipo) {
  console.Print("*** INIZIO STAMPA UTENTI RUBRICA  ***\n", kSeparatore);
  for (int i = 0; i < numrec; ++i) {
    if (tipo != 1 || rubrica[i].flagDel == kValido) {
      StampaUtente(console, rubrica[i]);
    }
    // The test uses the table index, not the number printed. With seven entries it pauses after
    // indices 3 and 6, so the first page spans four entries and later ones three; skipped records
    // make a page shorter.
    if (i % 3 == 0 && i != 0) {
      console.Print("\n");
      console.Pause();
      console.Print("\n");
    }
  }
  console.Print("*** FINE STAMPA UTENTI RUBRICA ***\n");
}
