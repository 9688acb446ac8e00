/*
 * Runs DeleteRecRubrica on small books in memory, with the surname and the name given as scripted
 * replies, and checks the prompts, the result and the deletion flags. A result of 0 means that a
 * record was marked, 1 that none matched.
 */
#include "operations/deletion.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures.h"
#include "scripted_terminal.h"

namespace {

int Delete(utente* rubrica, int numrec, const std::string& replies, std::string* shown) {
  ScriptedTerminal terminal(replies);
  Console console(&terminal);
  // Neither result is -1, so a call that leaves it unset fails the test.
  int found = -1;
  DeleteRecRubrica(console, rubrica, numrec, &found);
  console.Flush();
  *shown = terminal.output();
  return found;
}

TEST(DeletionTest, MarksTheFirstValidRecordWithTheKeyAndNothingElse) {
  utente rubrica[kMaxUtenti] = {Utente("ROSSI", "MARIO", "FIRST"), Utente("VERDI", "LUCA"),
                                Utente("ROSSI", "MARIO", "SECOND")};
  std::string shown;
  EXPECT_EQ(Delete(rubrica, 3, "rossi\nmario \n", &shown), 0);
  EXPECT_EQ(shown, "\nCognome : Nome : ");
  EXPECT_EQ(rubrica[0].flagDel, kCancellato);
  // The record's text stays in place, padded to 50 characters; only its flag changes.
  EXPECT_EQ(Campo(rubrica[0].indirizzo), "FIRST" + std::string(45, ' '));
  EXPECT_EQ(rubrica[2].flagDel, kValido);

  EXPECT_EQ(Delete(rubrica, 3, "rossi\nmario\n", &shown), 0);  // passes over the deleted one
  EXPECT_EQ(rubrica[2].flagDel, kCancellato);
  EXPECT_EQ(Delete(rubrica, 3, "rossi\nmario\n", &shown), 1);  // none left
  EXPECT_EQ(rubrica[1].flagDel, kValido);
}

TEST(DeletionTest, RefusesEmptyRepliesAndFindsNothingInAnEmptyBook) {
  utente rubrica[kMaxUtenti];
  std::string shown;
  EXPECT_EQ(Delete(rubrica, 0, "\nrossi\n\nmario\n", &shown), 1);
  // An empty reply repeats the same prompt, so each is shown twice.
  EXPECT_EQ(shown, "\nCognome : \nCognome : Nome : Nome : ");
}

// Replies are put in upper case before the comparison, but the stored key is compared as it
// stands.
TEST(DeletionTest, ALowerCaseKeyInTheFileIsNeverMatched) {
  utente rubrica[kMaxUtenti] = {Utente("rossi", "mario")};
  std::string shown;
  EXPECT_EQ(Delete(rubrica, 1, "rossi\nmario\n", &shown), 1);
  EXPECT_EQ(rubrica[0].flagDel, kValido);
}

}  // namespace
