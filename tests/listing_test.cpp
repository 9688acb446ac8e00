/*
 * Runs StampaRubrica over small tables and reads back what reached a scripted terminal. One test
 * reduces the output to a short string of records and pauses, so that the place of each pause can
 * be compared at a glance. The other compares the full text of a single record, padding included.
 * In both the console is flushed before the terminal's output is read.
 */
#include "operations/listing.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures.h"
#include "scripted_terminal.h"

namespace {

const std::string kPausa = "\nPremere un tasto per continuare . . . \n\n";

// The output of a listing in short: "R<i>" for record i printed, "P" for a pause.
std::string Shape(const std::string& out) {
  std::string shape;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t rec = out.find("Cognome = ", pos);
    const std::size_t pause = out.find(kPausa, pos);
    if (rec == std::string::npos && pause == std::string::npos) {
      return shape;
    }
    // npos is the largest value of its type, so a text that was not found always loses this
    // comparison; the case of both missing has already returned.
    if (rec < pause) {
      // "Cognome = " is 10 characters long, and the one after it is the first of the surname,
      // which the test sets to the record's index. One digit is taken, so the tables must stay
      // below eleven records.
      shape += "R" + out.substr(rec + 10, 1);
      pos = rec + 1;
    } else {
      shape += "P";
      pos = pause + 1;
    }
  }
}

TEST(ListingTest, PausesAfterEntriesThreeSixNineWhetherPrintedOrNot) {
  struct Case {
    int numrec;
    int tipo;
    int deleted_up_to;  // entries 0 .. deleted_up_to - 1 are deleted
    const char* shape;
  } const cases[] = {
      {0, 0, 0, ""},
      {3, 0, 0, "R0R1R2"},
      {4, 0, 0, "R0R1R2R3P"},
      {7, 0, 0, "R0R1R2R3PR4R5R6P"},
      {8, 0, 0, "R0R1R2R3PR4R5R6PR7"},
      {5, 1, 4, "PR4"},
      {5, 0, 4, "R0R1R2R3PR4"},
  };
  utente rubrica[kMaxUtenti];
  for (const Case& c : cases) {
    for (int i = 0; i < c.numrec; ++i) {
      rubrica[i] = Utente(std::to_string(i), "N", "", "1", "", "",
                          i < c.deleted_up_to ? kCancellato : kValido);
    }
    ScriptedTerminal terminal("");
    Console console(&terminal);
    StampaRubrica(console, rubrica, c.numrec, c.tipo);
    console.Flush();
    const std::string& out = terminal.output();
    EXPECT_EQ(Shape(out), c.shape) << c.numrec << " " << c.tipo;
    // rfind with position 0 can match only at the very start, so this checks that the output
    // begins with the heading.
    EXPECT_EQ(
        out.rfind("*** INIZIO STAMPA UTENTI RUBRICA  ***\n----------------------------------\n", 0),
        0u);
    // The closing line is 35 bytes with its newline. The size is tested first because the
    // subtraction is unsigned and would wrap on a shorter output.
    EXPECT_TRUE(out.size() >= 35 &&
                out.compare(out.size() - 35, 35, "*** FINE STAMPA UTENTI RUBRICA ***\n") == 0);
  }
}

TEST(ListingTest, PrintsEachFieldWholeWithTheFlag) {
  // The fields print at their full widths: ROSSI with 25 spaces makes 30, the empty address 50,
  // 0612345 with 13 spaces 20. Type 0 is what lets this deleted record be printed.
  const utente rubrica[] = {Utente("ROSSI", "MARIO", "", "0612345", "333", "m@x.it", kCancellato)};
  ScriptedTerminal terminal("");
  Console console(&terminal);
  StampaRubrica(console, rubrica, 1, 0);
  console.Flush();
  EXPECT_EQ(terminal.output(),
            "*** INIZIO STAMPA UTENTI RUBRICA  ***\n"
            "----------------------------------\n"
            "Cognome = ROSSI" +
                std::string(25, ' ') +
                "\n"
                "Nome = MARIO" +
                std::string(25, ' ') +
                "\n"
                "Indirizzo = " +
                std::string(50, ' ') +
                "\n"
                "Telefono = 0612345" +
                std::string(13, ' ') +
                "\n"
                "Cellulare = 333" +
                std::string(17, ' ') +
                "\n"
                "Mail = m@x.it" +
                std::string(24, ' ') +
                "\n"
                "FLAGDEL = D\n"
                "----------------------------------\n"
                "*** FINE STAMPA UTENTI RUBRICA ***\n");
}

}  // namespace
