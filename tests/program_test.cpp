// The built program driven through a pipe, as a script would drive it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fixtures.h"

namespace {

const std::string kData = RUBRICA_TEST_DATA;

// Runs the program in the current directory with the replies in input_path; returns its exit
// status and leaves its output in out.txt.
int RunPiped(const std::string& input_path) {
  const std::string cmd =
      Quoted(RUBRICA_BINARY) + " < " + Quoted(input_path) + " > out.txt 2> err.txt";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A unified diff of the expected file against the actual one, for the failure message.
std::string Diff(const std::string& expected_path, const std::string& actual_path) {
  const std::string cmd = "diff -u --label expected --label actual " + Quoted(expected_path) + " " +
                          Quoted(actual_path) + " | cat -A | head -80 > diff.txt";
  std::system(cmd.c_str());
  return Leggi("diff.txt");
}

TEST(ProgramTest, APipedSessionThroughEveryChoiceMatchesTheReviewedTranscript) {
  TempDir dir;
  Scrivi("rubrica.txt", Leggi(kData + "/session.book"));
  EXPECT_EQ(RunPiped(kData + "/session.in"), 0);
  EXPECT_EQ(Leggi("err.txt"), "");
  EXPECT_TRUE(Leggi("out.txt") == Leggi(kData + "/session.out"))
      << Diff(kData + "/session.out", "out.txt");
  EXPECT_TRUE(Leggi("rubrica.txt") == Leggi(kData + "/session.saved"))
      << Diff(kData + "/session.saved", "rubrica.txt");
  EXPECT_FALSE(Esiste("rubrica1.txt"));
}

TEST(ProgramTest, InputEndingMidDialogueEndsAtOnceWithoutSaving) {
  TempDir dir;
  const std::string book = Leggi(kData + "/session.book");
  Scrivi("rubrica.txt", book);
  Scrivi("in.txt", "3\nverdi\nluca\n2\nalba\nzoe\nvia");
  EXPECT_EQ(RunPiped("in.txt"), 0);
  EXPECT_EQ(Leggi("rubrica.txt"), book);
  EXPECT_EQ(Leggi("out.txt").find("SALVATAGGIO"), std::string::npos);
}

}  // namespace
