// The built program driven through a pipe, as a script would drive it.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "fixtures.h"
#include "program.h"

namespace {

const std::string kData = RUBRICA_TEST_DATA;

// A unified diff of the expected file against actual text, for the failure message.
std::string Diff(const std::string& expected_path, const std::string& actual) {
  Scrivi("actual.txt", actual);
  // cat -A makes tabs, carriage returns and line ends visible, and head keeps a long difference
  // down to 80 lines.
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
  // The text after << is evaluated only if the comparison fails, so on a passing run Diff does not
  // add actual.txt and diff.txt to the folder listed below.
  EXPECT_TRUE(run.out == Leggi(kData + "/session.out")) << Diff(kData + "/session.out", run.out);
  const std::string saved = Leggi("rubrica.txt");
  EXPECT_TRUE(saved == Leggi(kData + "/session.saved")) << Diff(kData + "/session.saved", saved);
  EXPECT_EQ(ElencoCartella(), ".rubrica.txt.lock rubrica.txt");
  EXPECT_EQ(Leggi(".rubrica.txt.lock"), "");
}

TEST(ProgramTest, InputEndingMidDialogueKeepsTheChangesInACopyAndExitsOne) {
  TempDir dir;
  const std::string book = Leggi(kData + "/session.book");
  Scrivi("rubrica.txt", book);
  ASSERT_EQ(chmod("rubrica.txt", 0640), 0);
  // The removal under choice 3 is complete, but the input stops inside choice 2, so one finished
  // change is left unsaved and the second dialogue must leave no trace.
  ProcessResult run = RunProgram("3\nverdi\nluca\n2\nalba\nzoe\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Leggi("rubrica.txt"), book);
  EXPECT_EQ(run.out.find("SALVATAGGIO"), std::string::npos);
  EXPECT_EQ(
      run.err,
      "rubrica: le modifiche non salvate di questa sessione sono nel file rubrica.txt.save\n");
  struct stat st;
  ASSERT_EQ(stat("rubrica.txt.save", &st), 0);
  // The mask keeps the permission bits and drops the file type; 0640 is not the usual 0644, so a
  // copy made with default permissions would show.
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // The copy holds what a save would have written; the same run once more takes the next name.
  const std::string copy = Leggi("rubrica.txt.save");
  run = RunProgram("3\nverdi\nluca\n7\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(Leggi("rubrica.txt") == copy);
  // The last run saved the removal, so the old book is put back for the contact to be there to
  // remove again.
  Scrivi("rubrica.txt", book);
  run = RunProgram("5\n3\nverdi\nluca\n");
  EXPECT_NE(run.out.find("Attenzione: rubrica.txt.save, del "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(", contiene modifiche di una sessione precedente che non sono state "
                         "salvate; non viene letto"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Leggi("rubrica.txt.save.1") == copy);
  EXPECT_TRUE(Leggi("rubrica.txt.save") == copy);
}

}  // namespace
