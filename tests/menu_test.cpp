/*
 * Checks MostraMenu against scripted replies, comparing the whole output with the exact text of
 * the menu. A reply from 1 to 7 is stored through the pointer; a refused one brings the error, a
 * pause and the menu again. When the replies run out, the call ends by throwing EndOfInput.
 */
#include "console/menu.h"

#include <gtest/gtest.h>

#include <string>

#include "scripted_terminal.h"

namespace {

const std::string kMenu =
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

const std::string kErrore =
    "\n\tERRORE Digitare la scelta corretta.....\n\tPremere un tasto per continuare . . . \n";

TEST(MenuTest, ShowsTheMenuOnAClearedScreenAndTakesAChoice) {
  ScriptedConsole s("6\n", Kind::kTerminal, Kind::kTerminal);
  int scelta = 0;
  MostraMenu(s.console, &scelta);
  EXPECT_EQ(scelta, 6);
  // On a terminal the screen is cleared first and the program itself echoes the reply; on a pipe,
  // as in the next test, neither appears.
  EXPECT_EQ(s.Output(), "\x1b[H\x1b[2J" + kMenu + "6\n") << "the reply echoed as it is typed";
}

TEST(MenuTest, RefusedRepliesGetTheErrorAPauseAndTheWholeMenuAgain) {
  struct Case {
    const char* input;
    int refused;
    int scelta;
  } const cases[] = {
      {"0\n1\n", 1, 1},   {"8\n2\n", 1, 2},           {"-1\n3\n", 1, 3},
      {"abc\n4\n", 1, 4}, {"99999999999\n5\n", 1, 5}, {"3abc\n", 0, 3},
      {"  5\n", 0, 5},    {"\n\n\n7\n", 0, 7},        {"x\n0\n9\n1\n", 3, 1},
  };
  for (const Case& c : cases) {
    ScriptedConsole s(c.input);
    int scelta = 0;
    MostraMenu(s.console, &scelta);
    EXPECT_EQ(scelta, c.scelta) << c.input;
    std::string expected;
    for (int i = 0; i < c.refused; ++i) {
      // Each refusal shows one menu and one error; the menu that gets the good reply is added
      // after the loop. For "x\n0\n9\n1\n" that makes three pairs and a fourth menu.
      expected += kMenu + kErrore;
    }
    EXPECT_EQ(s.Output(), expected + kMenu) << c.input;
    EXPECT_EQ(s.NextLine(), "<end>") << "the rest of the line is dropped: " << c.input;
  }
}

TEST(MenuTest, EndOfInputLeavesTheChoiceUntouched) {
  ScriptedTerminal terminal("abc\n");
  Console console(&terminal);
  // A start value that is no valid choice shows that neither the refused abc nor the end of the
  // input writes to the variable.
  int scelta = 42;
  EXPECT_THROW(MostraMenu(console, &scelta), EndOfInput);
  EXPECT_EQ(scelta, 42);
}

}  // namespace
