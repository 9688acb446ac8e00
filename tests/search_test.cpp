/*
 * Runs the contact search on a small fixed table, feeding it typed replies and checking both the
 * records found and the prompts shown. Each record carries a different address, so a result is
 * compared as a list of addresses that also fixes its order. A surname with a name looks for one
 * record, while an empty name asks for all those with the surname.
 */
#include "operations/search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "scripted_terminal.h"

namespace {

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last record is stored in lower case and no search returns it: typed keys match the
    // upper-case records, and stored text is not folded.
    const utente book[] = {
        Utente("ROSSI", "MARIO", "A1"),
        Utente("BIANCHI", "ANNA", "B1"),
        Utente("ROSSI", "LUCA", "A2", "1", "", "", kCancellato),
        Utente("ROSSI", "ELSA", "A3"),
        Utente("ROSSI", "MARIO", "A4"),
        Utente("ROSSI", std::string(30, ' '), "A5"),
        Utente("rossi", "mario", "A6"),
    };
    numrec_ = 0;
    for (const utente& ut : book) {
      rubrica_[numrec_++] = ut;
    }
  }

  // Runs the search; returns the addresses found, in order.
  std::vector<std::string> Search(const std::string& replies) {
    ScriptedTerminal terminal(replies);
    Console console(&terminal);
    // Starting from -1 shows whether the search sets the count even when it finds nothing.
    found_ = -1;
    RicercaUtRubrica(console, rubrica_, numrec_, &found_, &trovati_);
    console.Flush();
    shown_ = terminal.output();
    std::vector<std::string> out;
    for (int i = 0; i < found_; ++i) {
      const std::string_view a = Campo(trovati_[i].indirizzo);
      out.emplace_back(a.substr(0, a.find(' ')));
      EXPECT_EQ(trovati_[i].flagDel, kValido);
    }
    return out;
  }

  utente rubrica_[kMaxUtenti];
  int numrec_;
  std::vector<utente> trovati_;
  int found_;
  std::string shown_;
};

using Found = std::vector<std::string>;

TEST_F(SearchTest, ByKeyFindsTheFirstValidRecordOnly) {
  // A4 has the same key but comes later, so A1 alone is returned; the reply's case and trailing
  // blank make no difference.
  EXPECT_EQ(Search("rossi \nMario\n"), Found{"A1"});
  EXPECT_EQ(shown_, "\nCognome : Nome : ");
  EXPECT_EQ(Search("rossi\nluca\n"), Found{});     // deleted only
  EXPECT_EQ(Search(" rossi\nmario\n"), Found{});   // blanks before count
  EXPECT_EQ(Search("rossi\n   \n"), Found{"A5"});  // a name of blanks is a key
}

TEST_F(SearchTest, BySurnameFindsEveryValidRecordInTableOrder) {
  // The first empty reply makes the surname prompt appear again; A2 is left out as deleted.
  EXPECT_EQ(Search("\nrossi\n\n"), (Found{"A1", "A3", "A4", "A5"}));
  EXPECT_EQ(shown_, "\nCognome : \nCognome : Nome : ");
  EXPECT_EQ(Search("verdi\n\n"), Found{});
}

TEST_F(SearchTest, AnEmptyBookStillAsksBothAndFindsNothing) {
  // The records stay in the array, so finding none shows that the count bounds the search.
  numrec_ = 0;
  EXPECT_EQ(Search("rossi\n\n"), Found{});
  EXPECT_EQ(found_, 0);
  EXPECT_EQ(shown_, "\nCognome : Nome : ");
}

}  // namespace
