#include "console/console.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "scripted_terminal.h"

namespace {

struct NumberCase {
  const char* input;
  std::optional<int> expected;
};

TEST(ConsoleTest, ReadNumberTakesTheLeadingNumberAndLeavesTheRestOfTheLineForTheNextRead) {
  const NumberCase cases[] = {
      {"3\nnext\n", 3},
      {"3abc\nnext\n", 3},
      {"  5\nnext\n", 5},
      {"\n\n\t 7\nnext\n", 7},
      {"-1\nnext\n", -1},
      {"+4\nnext\n", 4},
      {"abc\nnext\n", std::nullopt},
      {"-\nnext\n", std::nullopt},
      {"2147483647\nnext\n", 2147483647},
      {"-2147483648\nnext\n", -2147483647 - 1},
      {"2147483648\nnext\n", std::nullopt},
      {"99999999999999999999999\nnext\n", std::nullopt},
      {"3\r\nnext\n", 3},
  };
  for (const NumberCase& c : cases) {
    ScriptedConsole s(c.input);
    EXPECT_EQ(s.console.ReadNumber(), c.expected) << c.input;
    EXPECT_EQ(s.NextLine(), "next") << c.input;
    EXPECT_EQ(s.NextLine(), "<end>") << c.input;
  }
}

TEST(ConsoleTest, ReadLineTakesWholeLinesWithoutTheirLineEnd) {
  const std::string long_line(10000, 'x');
  ScriptedTerminal terminal("one\r\n\n" + long_line + "\nlast without end");
  Console console(&terminal);
  EXPECT_EQ(console.ReadLine(), "one");
  EXPECT_EQ(console.ReadLine(), "");
  EXPECT_EQ(console.ReadLine(), long_line);
  EXPECT_EQ(console.ReadLine(), "last without end");
  EXPECT_THROW(console.ReadLine(), EndOfInput);
}

TEST(ConsoleTest, ReadCharTakesTheFirstByteAndTheNextReadDropsTheRestOfItsLine) {
  ScriptedTerminal terminal("si\n\n x\nreply\n");
  Console console(&terminal);
  EXPECT_EQ(console.ReadChar(), 's');
  EXPECT_EQ(console.ReadChar(), '\n');  // an empty line is an answer of its own
  EXPECT_EQ(console.ReadChar(), ' ');
  EXPECT_EQ(console.ReadLine(), "reply");
}

TEST(ConsoleTest, EveryReadThrowsAtTheEndOfInput) {
  for (const char* input : {"", "   \n\n", "12"}) {
    ScriptedTerminal terminal(input);
    Console console(&terminal);
    if (std::string(input) == "12") {
      EXPECT_EQ(console.ReadNumber(), 12);
    }
    EXPECT_THROW(console.ReadNumber(), EndOfInput) << input;
    EXPECT_THROW(console.ReadLine(), EndOfInput) << input;
    EXPECT_THROW(console.ReadChar(), EndOfInput) << input;
  }
}

TEST(ConsoleTest, OutputIsFlushedBeforeEachRead) {
  ScriptedTerminal terminal("x\n");
  Console console(&terminal);
  console.Print("Cognome : ");
  EXPECT_EQ(terminal.output(), "");
  console.ReadLine();
  EXPECT_EQ(terminal.output(), "Cognome : ");
}

TEST(ConsoleTest, PauseFromAPipeReadsNothing) {
  ScriptedConsole s("1\n");
  s.console.Pause();
  EXPECT_EQ(s.Output(), "Premere un tasto per continuare . . . \n");
  EXPECT_EQ(s.NextLine(), "1");
}

TEST(ConsoleTest, PauseOnATerminalDropsTypedAheadInputAndWaitsForOneKey) {
  ScriptedTerminal terminal("4abc\nkrest\n", Kind::kTerminal);
  Console console(&terminal);
  EXPECT_EQ(console.ReadNumber(), 4);
  console.Pause();  // drops "abc\n", the rest of the terminal's line, then takes the key 'k'
  EXPECT_EQ(terminal.keys(), 1);
  EXPECT_GE(terminal.discards(), 1);
  EXPECT_EQ(terminal.output(), "Premere un tasto per continuare . . . \n");
  EXPECT_EQ(console.ReadLine(), "rest");
  EXPECT_THROW(console.Pause(), EndOfInput);
}

TEST(ConsoleTest, ClearWritesTheClearCodeOnlyToATerminal) {
  ScriptedTerminal pipe("");
  Console piped(&pipe);
  piped.Clear();
  piped.Flush();
  EXPECT_EQ(pipe.output(), "");

  ScriptedTerminal screen("", Kind::kPipe, Kind::kTerminal);
  Console console(&screen);
  console.Clear();
  console.Flush();
  EXPECT_EQ(screen.output(), "\x1b[H\x1b[2J");
}

}  // namespace
