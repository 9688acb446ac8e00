/*
 * Drives UpdateRecRubrica with scripted replies and checks its prompts, its result and the records
 * left in the array. Each test goes through one helper, which returns the result and hands back
 * the screen text.
 */
#include "operations/update.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures.h"
#include "scripted_terminal.h"

namespace {

int Update(utente* rubrica, int numrec, const std::string& replies, std::string* shown) {
  ScriptedTerminal terminal(replies);
  Console console(&terminal);
  // Starts at -1, which no test expects, so a result that was never written fails the check.
  int found = -1;
  UpdateRecRubrica(console, rubrica, numrec, &found);
  console.Flush();
  *shown = terminal.output();
  return found;
}

TEST(UpdateTest, RewritesTheFourFieldsOfTheFirstValidRecordWithTheKey) {
  utente rubrica[kMaxUtenti] = {
      Utente("ROSSI", "MARIO", "DELETED", "1", "", "", kCancellato),
      Utente("ROSSI", "MARIO", "OLD", "06", "333", "OLD@X"),
      Utente("ROSSI", "MARIO", "OTHER", "07"),
  };
  std::string shown;
  // Both numbers blank brings the pair of prompts back; 21 digits overflow the 20-character field,
  // so only Cellulare is asked again, and 339 is accepted.
  EXPECT_EQ(Update(rubrica, 3,
                   "rossi\nmario\nvia po 2\n\n\n\n" + std::string(21, '3') + "\n339\nNew@Mail.it\n",
                   &shown),
            0);
  EXPECT_EQ(shown,
            "\nCognome : Nome : \nRecord trovato in rubrica!!!\nCampi che verranno aggiornati\n"
            "Indirizzo : Telefono : Cellulare : Telefono : Cellulare : Cellulare : E-mail : ");
  const utente& ut = rubrica[1];
  EXPECT_EQ(Campo(ut.cognome), "ROSSI" + std::string(25, ' '));
  EXPECT_EQ(Campo(ut.indirizzo), "VIA PO 2" + std::string(42, ' '));
  EXPECT_EQ(Campo(ut.tel), std::string(20, ' '));
  EXPECT_EQ(Campo(ut.cell), "339" + std::string(17, ' '));
  EXPECT_EQ(Campo(ut.mail), "New@Mail.it" + std::string(19, ' '));  // as typed
  EXPECT_EQ(ut.flagDel, kValido);
  // Same key on both neighbours: the cancelled one is skipped, and the later valid one stays
  // untouched because the first match wins.
  EXPECT_EQ(Campo(rubrica[0].indirizzo), "DELETED" + std::string(43, ' '));
  EXPECT_EQ(Campo(rubrica[2].indirizzo), "OTHER" + std::string(45, ' '));
}

TEST(UpdateTest, WithoutAValidRecordAsksNoField) {
  utente rubrica[kMaxUtenti] = {Utente("ROSSI", "MARIO", "", "1", "", "", kCancellato)};
  std::string shown;
  // 1 means not found; the third reply goes unused.
  EXPECT_EQ(Update(rubrica, 1, "rossi\nmario\nnot asked\n", &shown), 1);
  EXPECT_EQ(shown, "\nCognome : Nome : ");
  EXPECT_EQ(Update(rubrica, 0, "rossi\nmario\n", &shown), 1);
}

}  // namespace
