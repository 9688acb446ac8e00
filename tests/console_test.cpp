/*
 * Feeds scripted input bytes to a Console and checks three things: what each read returns, what it
 * leaves for the next read, and which text reaches the terminal. The console works through a
 * pointer to a terminal, so a test declares the terminal first, or takes a ScriptedConsole, which
 * offers both. Printed text waits in the console until a read, a Flush or a full buffer sends it
 * on. Whether each end is a pipe or a terminal decides clearing, pausing and the masking of
 * control bytes.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "scripted_terminal.h"

namespace {

// 1048576, far above the longest line used here (10000 bytes), so a read with this limit cuts
// nothing.
constexpr std::size_t kAnyLength = 1 << 20;

// An expected value of nullopt means that the line starts with no number, or with one that does
// not fit an int.
struct NumberCase {
  const char* input;
  std::optional<int> expected;
};

TEST(ConsoleTest, ReadNumberTakesTheLeadingNumberAndLeavesTheRestOfTheLineForTheNextRead) {
  // The lowest int is written as -2147483647 - 1 because the literal 2147483648 does not fit an
  // int.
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
    // Getting "next" here proves that the tail of the number's line, such as the "abc" of "3abc",
    // is dropped and not taken as a reply.
    EXPECT_EQ(s.NextLine(), "next") << c.input;
    EXPECT_EQ(s.NextLine(), "<end>") << c.input;
  }
}

// The end of input is thrown only when no byte is left: a last line without a line end is still
// returned whole.
TEST(ConsoleTest, ReadLineTakesWholeLinesWithoutTheirLineEnd) {
  const std::string long_line(10000, 'x');
  ScriptedTerminal terminal("one\r\n\n" + long_line + "\nlast without end");
  Console console(&terminal);
  EXPECT_EQ(console.ReadLine(kAnyLength), "one");
  EXPECT_EQ(console.ReadLine(kAnyLength), "");
  EXPECT_EQ(console.ReadLine(kAnyLength), long_line);
  EXPECT_EQ(console.ReadLine(kAnyLength), "last without end");
  EXPECT_THROW(console.ReadLine(kAnyLength), EndOfInput);
}

// The extra character lets a caller tell a line that is too long from one that just fits: with
// limit 3, "abcd" keeps 4 bytes and "abc" keeps 3. One '\r' before the '\n' belongs to the line
// end and is not kept, but an earlier one is text, so "ab\r\r" gives "ab\r".
TEST(ConsoleTest, ReadLineKeepsOneCharacterPastItsLimitAndConsumesTheRest) {
  const struct {
    std::string line;
    std::size_t limite;
    std::string kept;
  } cases[] = {
      {std::string(10000, 'x'), 30, std::string(31, 'x')},
      {"abc\r", 3, "abc"},
      {"abcd\r", 3, "abcd"},
      {"abc\r", 2, "abc"},
      {"ab\r\r", 3, "ab\r"},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    ScriptedTerminal terminal(c.line + "\nnext\n");
    Console console(&terminal);
    EXPECT_EQ(console.ReadLine(c.limite), c.kept) << c.line.substr(0, 10);
    EXPECT_EQ(console.ReadLine(kAnyLength), "next");
  }
}

TEST(ConsoleTest, ReadCharTakesTheFirstByteAndTheNextReadDropsTheRestOfItsLine) {
  ScriptedTerminal terminal("si\n\n x\nreply\n");
  Console console(&terminal);
  EXPECT_EQ(console.ReadChar(), 's');
  EXPECT_EQ(console.ReadChar(), '\n');  // an empty line is an answer of its own
  EXPECT_EQ(console.ReadChar(), ' ');
  // The 'x' left after the blank is dropped first, so the reply comes from the following line.
  EXPECT_EQ(console.ReadLine(kAnyLength), "reply");
}

TEST(ConsoleTest, EveryReadThrowsAtTheEndOfInput) {
  for (const char* input : {"", "   \n\n", "12"}) {
    ScriptedTerminal terminal(input);
    Console console(&terminal);
    if (std::string(input) == "12") {
      EXPECT_EQ(console.ReadNumber(), 12);
    }
    // Blank lines do not count as an answer to ReadNumber: it skips them and meets the end. Later
    // reads must throw again, not return something empty.
    EXPECT_THROW(console.ReadNumber(), EndOfInput) << input;
    EXPECT_THROW(console.ReadLine(kAnyLength), EndOfInput) << input;
    EXPECT_THROW(console.ReadChar(), EndOfInput) << input;
  }
}

TEST(ConsoleTest, OutputIsFlushedBeforeEachRead) {
  ScriptedTerminal terminal("x\n");
  Console console(&terminal);
  console.Print("Cognome : ");
  EXPECT_EQ(terminal.output(), "");
  console.ReadLine(kAnyLength);
  EXPECT_EQ(terminal.output(), "Cognome : ");
}

TEST(ConsoleTest, PauseFromAPipeReadsNothing) {
  ScriptedConsole s("1\n");
  s.console.Pause();
  EXPECT_EQ(s.Output(), "Premere un tasto per continuare . . . \n");
  // The "1" is still there: a pause that took a key from a pipe would eat the next scripted reply.
  EXPECT_EQ(s.NextLine(), "1");
}

TEST(ConsoleTest, PauseOnATerminalDropsTypedAheadInputAndWaitsForOneKey) {
  ScriptedTerminal terminal("4abc\nkrest\n", Kind::kTerminal);
  Console console(&terminal);
  EXPECT_EQ(console.ReadNumber(), 4);
  console.Pause();  // drops "abc\n", the rest of the terminal's line, then takes the key 'k'
  EXPECT_EQ(terminal.keys(), 1);
  EXPECT_GE(terminal.discards(), 1);
  EXPECT_EQ(terminal.output(), "4abc\nPremere un tasto per continuare . . . \n")
      << "a reply typed on a terminal is echoed by the program, which edits it";
  // The pause took just the 'k' of "krest".
  EXPECT_EQ(console.ReadLine(kAnyLength), "rest");
  EXPECT_THROW(console.Pause(), EndOfInput);
}

TEST(ConsoleTest, TheScreenIsClearedOnlyWhenBothEndsAreAKnownTerminal) {
  const struct {
    Kind in;
    Kind out;
    const char* type;
    bool clears;
  } cases[] = {
      {Kind::kTerminal, Kind::kTerminal, "xterm", true},
      {Kind::kPipe, Kind::kTerminal, "xterm", false},
      {Kind::kTerminal, Kind::kPipe, "xterm", false},
      {Kind::kTerminal, Kind::kTerminal, "dumb", false},
      {Kind::kTerminal, Kind::kTerminal, "", false},
  };
  for (const auto& c : cases) {
    ScriptedTerminal terminal("", c.in, c.out);
    terminal.SetTerminalType(c.type);
    Console console(&terminal);
    console.Clear();
    console.Flush();
    // The two sequences move the cursor home and erase the screen.
    EXPECT_EQ(terminal.output(), c.clears ? "\x1b[H\x1b[2J" : "") << c.type;
  }
}

TEST(ConsoleTest, AFieldShowsItsControlBytesAsQuestionMarksOnATerminalOnly) {
  // C0 controls, DEL, and the C1 controls CSI (C2 9B) and OSC (C2 9D) written in UTF-8; a
  // no-break space (C2 A0) and a lone C2 are no controls.
  const std::string field = std::string(
                                "A\x1b]2;x\x07"
                                "B\x1b[8m") +
                            '\0' +
                            "\x7f\xe8\xC2\x9B"
                            "1m\xC2\x9D"
                            "0;t\xC2\x80\xC2\x9F\xC2\xA0\xC2";
  // Each control becomes one question mark, even when it takes two bytes: C2 9B gives a single
  // '?'. The lone byte E8 passes unchanged.
  ScriptedTerminal screen("", Kind::kPipe, Kind::kTerminal);
  Console shown(&screen);
  shown.PrintField(field);
  shown.Flush();
  EXPECT_EQ(screen.output(), "A?]2;x?B?[8m??\xe8?1m?0;t??\xC2\xA0\xC2");

  ScriptedTerminal pipe("");
  Console piped(&pipe);
  piped.PrintField(field);
  piped.Flush();
  EXPECT_EQ(pipe.output(), field);
}

TEST(ConsoleTest, AReadBackFromAStopShowsItsPromptAgainOnANewLine) {
  ScriptedConsole s("rossi\n", Kind::kTerminal, Kind::kTerminal);
  s.terminal.ContinueAt(0);
  // Only the last line printed, "Cognome : ", is the prompt to repeat; the heading above it is not
  // shown twice.
  s.console.Print("\n\tAggiorna utente\n\nCognome : ");
  EXPECT_EQ(s.NextLine(), "rossi");
  EXPECT_EQ(s.Output(), "\n\tAggiorna utente\n\nCognome : \nCognome : rossi\n");
}

TEST(ConsoleTest, OutputIsWrittenOnceMoreThanItsBufferIsGathered) {
  ScriptedConsole s("");
  const std::string piece(1000, 'x');
  std::size_t printed = 0;
  // The second condition ends the loop even if the console never writes by itself.
  while (s.terminal.output().empty() && printed < 4 * Console::kMaxBuffered) {
    s.console.Print(piece);
    printed += piece.size();
  }
  EXPECT_GT(printed, Console::kMaxBuffered);
  EXPECT_LE(printed, Console::kMaxBuffered + piece.size()) << "never more held than the buffer";
  EXPECT_EQ(s.terminal.output().size(), printed);
}

}  // namespace
