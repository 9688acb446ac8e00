/*
 * Feeds scripted replies to the functions that read a record's fields and checks what the field
 * holds, which prompts appeared and how much input was used. A scripted terminal supplies the
 * input and collects the output, a Console reads through it, and LeggiCampo or LeggiTelefoni
 * writes the accepted reply into a char array. A refused reply shows the prompt again, and an
 * accepted one is padded with blanks to the field's width. When the input ends first, EndOfInput
 * is thrown and the field keeps its old text.
 */
#include "console/field_entry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixtures.h"
#include "scripted_terminal.h"

namespace {

// One reply script for a field of larghezza characters. The prompts number one more than the
// refused replies, and held is either larghezza characters long or empty, the latter when
// kLasciatoVuoto meets an empty line.
struct Case {
  std::string input;
  std::size_t larghezza;
  Vuoto vuoto;
  Maiuscole maiuscole;
  std::string held;  // what the field holds afterwards
  int prompts;       // how often the prompt was shown
};

int Count(const std::string& s, const std::string& what) {
  int n = 0;
  for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) {
    ++n;
  }
  return n;
}

TEST(FieldEntryTest, RefusesTooLongAndEmptyRepliesAndHoldsTheAcceptedOneBlankFilled) {
  const std::string b = " ";
  // The first two cases sit on the limit: 30 letters fit a field of 30, while 31 are refused
  // whole, not cut, and the prompt comes again. Only a line with nothing in it counts as empty, so
  // three blanks pass even under kRifiutato. Leading blanks are kept, a CR before the line end is
  // dropped, and the byte E8 is not upper-cased.
  const Case cases[] = {
      {std::string(30, 'a') + "\n", 30, Vuoto::kRifiutato, Maiuscole::kSi, std::string(30, 'A'), 1},
      {std::string(31, 'a') + "\nrossi\n", 30, Vuoto::kRifiutato, Maiuscole::kSi,
       "ROSSI" + std::string(25, ' '), 2},
      {std::string(51, 'x') + "\n" + std::string(50, 'x') + "\n", 50, Vuoto::kAccettato,
       Maiuscole::kSi, std::string(50, 'X'), 2},
      {std::string(21, '1') + "\n" + std::string(20, '1') + "\n", 20, Vuoto::kAccettato,
       Maiuscole::kNo, std::string(20, '1'), 2},
      {"\n\nrossi\n", 30, Vuoto::kRifiutato, Maiuscole::kSi, "ROSSI" + std::string(25, ' '), 3},
      {"\n", 50, Vuoto::kAccettato, Maiuscole::kSi, std::string(50, ' '), 1},
      {"\n", 30, Vuoto::kLasciatoVuoto, Maiuscole::kSi, "", 1},
      {"   \n", 30, Vuoto::kLasciatoVuoto, Maiuscole::kSi, std::string(30, ' '), 1},
      {"   \n", 30, Vuoto::kRifiutato, Maiuscole::kSi, std::string(30, ' '), 1},
      {"via roma 1\n", 50, Vuoto::kAccettato, Maiuscole::kSi, "VIA ROMA 1" + std::string(40, ' '),
       1},
      {"m@x.it\n", 30, Vuoto::kAccettato, Maiuscole::kNo, "m@x.it" + std::string(24, ' '), 1},
      {"\xe8z 1a\n", 20, Vuoto::kAccettato, Maiuscole::kSi, "\xe8Z 1A" + std::string(15, ' '), 1},
      {"rossi   \n", 30, Vuoto::kRifiutato, Maiuscole::kSi, "ROSSI" + std::string(25, ' '), 1},
      {"  rossi\n", 30, Vuoto::kRifiutato, Maiuscole::kSi, "  ROSSI" + std::string(23, ' '), 1},
      {"rossi\r\n", 30, Vuoto::kRifiutato, Maiuscole::kSi, "ROSSI" + std::string(25, ' '), 1},
  };
  for (const Case& c : cases) {
    ScriptedConsole s(c.input);
    // Room for the widest field, 50 characters, plus its terminator and one guard byte. The '#'
    // filling makes any byte that was not written recognisable.
    char campo[52];
    std::memset(campo, '#', sizeof campo);
    detail::LeggiCampo(s.console, "P : ", campo, c.larghezza, c.vuoto, c.maiuscole,
                       Proposta::kNiente);
    EXPECT_EQ(std::string(campo), c.held) << c.input;
    // A field left empty has its terminator at index 0, so the one at the full width is expected
    // only for a filled field.
    if (!c.held.empty()) {
      EXPECT_EQ(campo[c.larghezza], '\0');
    }
    // For a width of 30 the terminator is at index 30 and the guard at 31.
    EXPECT_EQ(campo[c.larghezza + 1], '#') << "written past the field: " << c.input;
    EXPECT_EQ(Count(s.Output(), "P : "), c.prompts) << c.input;
    // Every reply of the script must have been used, neither fewer nor more.
    EXPECT_EQ(s.NextLine(), "<end>") << c.input;
  }
}

// The reply is far longer than the whole record, so an unchecked copy would run over the other
// fields. The surname and the address are compared to show they are untouched.
TEST(FieldEntryTest, AnOverLongReplyNeverReachesTheNeighbouringFields) {
  utente ut = Utente("ROSSI", "MARIO", "VIA", "1", "2", "M");
  ScriptedTerminal terminal(std::string(5000, 'z') + "\nanna\n");
  Console console(&terminal);
  LeggiCampo(console, "Nome : ", ut.nome, Vuoto::kRifiutato, Maiuscole::kSi);
  EXPECT_EQ(Campo(ut.nome), "ANNA" + std::string(26, ' '));
  EXPECT_EQ(Campo(ut.cognome), "ROSSI" + std::string(25, ' '));
  EXPECT_EQ(Campo(ut.indirizzo), "VIA" + std::string(47, ' '));
}

// kAccettato is what makes this test sharp: if the line end after the 1 were taken as a reply, it
// would be accepted and the surname would be all blanks.
TEST(FieldEntryTest, TheLineEndLeftByTheMenuNumberIsNotAnEmptyReply) {
  ScriptedTerminal terminal("1\nrossi\n");
  Console console(&terminal);
  ASSERT_EQ(console.ReadNumber(), 1);
  char cognome[kLargCognome + 1];
  LeggiCampo(console, "Cognome : ", cognome, Vuoto::kAccettato, Maiuscole::kSi);
  EXPECT_EQ(std::string(cognome), "ROSSI" + std::string(25, ' '));
}

// The only reply is one character too long, so the second prompt meets the end of the input. The
// refused text must not have reached the field.
TEST(FieldEntryTest, EndOfInputLeavesTheFieldAsItWas) {
  ScriptedTerminal terminal(std::string(31, 'a') + "\n");
  Console console(&terminal);
  utente ut = Utente("ROSSI", "MARIO");
  EXPECT_THROW(LeggiCampo(console, "Cognome : ", ut.cognome, Vuoto::kRifiutato, Maiuscole::kSi),
               EndOfInput);
  EXPECT_EQ(Campo(ut.cognome), "ROSSI" + std::string(25, ' '));
}

// One number is enough, so the pair is asked again only when both replies are blank, and three
// blanks count as blank here. A reply that is too long repeats just its own prompt: 21 digits and
// then 06 give "T T C". Letters keep their case, as in "0a-B".
TEST(FieldEntryTest, TelephonesAskBothAgainWhileBothAreBlank) {
  struct TelCase {
    std::string input;
    std::string prompts;  // the prompts in the order shown
    std::string tel;
    std::string cell;
  } const cases[] = {
      {"\n\n06\n\n", "T C T C ", "06", ""},
      {"   \n\n\n333\n", "T C T C ", "", "333"},
      {"\n333\n", "T C ", "", "333"},
      {std::string(21, '1') + "\n06\n\n", "T T C ", "06", ""},
      {"06\n" + std::string(21, '3') + "\n333\n", "T C C ", "06", "333"},
      {"0a-B\n\n", "T C ", "0a-B", ""},
  };
  for (const TelCase& c : cases) {
    ScriptedTerminal terminal(c.input);
    Console console(&terminal);
    utente ut = Utente("R", "M");
    LeggiTelefoni(console, ut.tel, ut.cell);
    // The console may still hold output back, so it is flushed before the terminal's text is read.
    console.Flush();
    std::string shown = terminal.output();
    // Shortens the prompts to T and C so that their order can be compared as one string. The short
    // forms do not contain the long ones, so each inner loop ends.
    for (const auto& [from, to] : {std::pair{"Telefono : ", "T "}, {"Cellulare : ", "C "}}) {
      for (std::size_t p; (p = shown.find(from)) != std::string::npos;) {
        shown.replace(p, std::string(from).size(), to);
      }
    }
    EXPECT_EQ(shown, c.prompts) << c.input;
    EXPECT_EQ(Campo(ut.tel), c.tel + std::string(20 - c.tel.size(), ' ')) << c.input;
    EXPECT_EQ(Campo(ut.cell), c.cell + std::string(20 - c.cell.size(), ' ')) << c.input;
  }
}

}  // namespace
