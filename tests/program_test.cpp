// The built program driven through a pipe, as a script would drive it.
#include <gtest/gtest.h>

#include <string>

#include "fixtures.h"
#include "program.h"

namespace {

const std::string kData = RUBRICA_TEST_DATA;

// A unified diff of the expected file against actual text, for the failure message.
std::string Diff(const std::string& expected_path, const std::string& actual) {
  Scrivi("actual.txt", actual);
  Shell("diff -u --label expected --label actual " + Quoted(expected_path) +
        " actual.txt | cat -A | head -80 > diff.txt");
  return Leggi("diff.txt");
}

TEST(ProgramTest, APipedSessionThroughEveryChoiceMatchesTheReviewedTranscript) {
  TempDir dir;
  Scrivi("rubrica.txt", Leggi(kData + "/session.book"));
  const ProcessResult run = RunProgram(Leggi(kData + "/session.in"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.out == Leggi(kData + "/session.out")) << Diff(kData + "/session.out", run.out);
  const std::string saved = Leggi("rubrica.txt");
  EXPECT_TRUE(saved == Leggi(kData + "/session.saved")) << Diff(kData + "/session.saved", saved);
  EXPECT_EQ(ElencoCartella(), "rubrica.txt");
}

TEST(ProgramTest, InputEndingMidDialogueEndsAtOnceWithoutSaving) {
  TempDir dir;
  const std::string book = Leggi(kData + "/session.book");
  Scrivi("rubrica.txt", book);
  const ProcessResult run = RunProgram("3\nverdi\nluca\n2\nalba\nzoe\nvia");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Leggi("rubrica.txt"), book);
  EXPECT_EQ(run.out.find("SALVATAGGIO"), std::string::npos);
}

}  // namespace
