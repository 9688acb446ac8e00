/*
 * Shows the main menu and reads the choice, going round again until the reply is in range.
 */
#include "console/menu.h"

namespace {

constexpr char kMenu[] =
    "\n"
    "\t******************************************************\n"
    "\t* GESTIONE RUBRICA TELEFONICA SU FILE SEQUENZIALE    *\n"
    "\t******************************************************\n"
    "\n"
    "\t******************************************************\n"
    "\t*\tMenu' principale                             *\n"
    "\t******************************************************\n"
    "\t* 1 INSERISCI NUOVO UTENTE                           *\n"
    "\t* 2 AGGIORNA UTENTE                                  *\n"
    "\t* 3 CANCELLA UTENTE                                  *\n"
    "\t* 4 RICERCA UTENTE                                   *\n"
    "\t* 5 VISUALIZZA UTENTI RUBRICA (SOLO VALIDI)          *\n"
    "\t* 6 VISUALIZZA UTENTI RUBRICA (TUTTI)                *\n"
    "\t* 7 ESCI E SALVA RUBRICA                             *\n"
    "\t******************************************************\n\n"
    "\tInserire scelta (1, 2, 3, 4, 5, 6, oppure 7)   :    ";

}  // namespace

void MostraMenu(Console& console, int* scelta) {
  for (;;) {
    console.Clear();
    console.Print(kMenu);
    const std::optional<int> reply = console.ReadNumber();
    // The optional is tested before it is read, since a reply such as "abc" gives no number. A 0
    // or an 8 is read as a number but fails the range, and goes the same way to the error message.
    if (reply && *reply >= 1 && *reply <= 7) {
      *scelta = *reply;
      return;
    }
    console.Print("\n\tERRORE Digitare la scelta corretta.....\n\t");
    // On a terminal the wait keeps the message readable, because the next pass starts by clearing
    // the screen.
    console.Pause();
  }
}
