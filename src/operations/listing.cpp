#include "operations/listing.h"

namespace {

constexpr char kSeparatore[] = "----------------------------------\n";

void StampaUtente(Console& console, const utente& ut) {
  const char flag[] = {ut.flagDel, '\0'};
  console.Print("Cognome = ", Campo(ut.cognome), "\n");
  console.Print("Nome = ", Campo(ut.nome), "\n");
  console.Print("Indirizzo = ", Campo(ut.indirizzo), "\n");
  console.Print("Telefono = ", Campo(ut.tel), "\n");
  console.Print("Cellulare = ", Campo(ut.cell), "\n");
  console.Print("Mail = ", Campo(ut.mail), "\n");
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
    if (i % 3 == 0 && i != 0) {
      console.Print("\n");
      console.Pause();
      console.Print("\n");
    }
  }
  console.Print("*** FINE STAMPA UTENTI RUBRICA ***\n");
}
