// The built program's save, killed or failed at each of its steps by strace's fault injection.
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "program.h"

namespace {

const std::string kData = RUBRICA_TEST_DATA;
// Every run gets these same replies, so the same starting book always yields the same saved book
// and one reference copy serves all the tests.
const char kReplies[] = "1\nrossi\nmario\n\n06\n\n\n7\n";

// Runs the program on kReplies under strace with the given options, tracing to trace.log.
ProcessResult RunTraced(const std::vector<std::string>& options) {
  // LeakSanitizer cannot look at a process that strace is already tracing.
  std::vector<std::string> prefix = {
      "env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-qq", "-o", "trace.log"};
  prefix.insert(prefix.end(), options.begin(), options.end());
  return RunProgram(kReplies, {}, prefix);
}

// The number, from 1, of the program's write call that writes the temporary file.
int WriteToTemporaryFile() {
  // This is a complete run that saves, so callers must put rubrica.txt back afterwards. The count
  // covers every write, terminal output included, because strace's when= counts matching calls
  // whatever their descriptor.
  RunTraced({"-e", "trace=openat,write"});
  std::istringstream trace(Leggi("trace.log"));
  std::string line;
  std::string temp_fd;
  int writes = 0;
  while (std::getline(trace, line)) {
    if (line.find("\"rubrica1.txt\"") != std::string::npos) {
      // strace ends the line with the call's result: for one ending in ") = 5", skipping the
      // equals sign and the blank leaves "5".
      temp_fd = line.substr(line.rfind('=') + 2);
    } else if (line.rfind("write(", 0) == 0) {
      ++writes;
      // The comma ends the number, so descriptor 5 does not match a line starting "write(50,".
      if (!temp_fd.empty() && line.rfind("write(" + temp_fd + ",", 0) == 0) {
        return writes;
      }
    }
  }
  return -1;
}

class SaveCrashTest : public ::testing::Test {
 protected:
  // An untraced run first produces the expected new book, then a traced one finds the write to
  // hit. Each changes rubrica.txt, so the old book is restored after both.
  void SetUp() override {
    if (Shell("strace -qq -o /dev/null true 2>/dev/null") != 0) {
      GTEST_SKIP() << "strace is missing or may not trace here";
    }
    old_ = Leggi(kData + "/session.book");
    Scrivi("rubrica.txt", old_);
    ASSERT_EQ(RunProgram(kReplies).status, 0);
    new_ = Leggi("rubrica.txt");
    // Were the two books equal, the tests could not tell a replaced file from an untouched one.
    ASSERT_NE(new_, old_);
    Scrivi("rubrica.txt", old_);
    write_ = WriteToTemporaryFile();
    ASSERT_GT(write_, 0);
    Scrivi("rubrica.txt", old_);
  }

  TempDir dir_;
  std::string old_;
  std::string new_;
  int write_ = -1;
};

TEST_F(SaveCrashTest, AKillAtAnyStepLeavesTheOldOrTheNewBookWhole) {
  const std::string renames = "rename,renameat,renameat2";
  const struct {
    std::string step;
    std::string inject;
    // Whether the rename had already happened at the kill. The signal arrives on entry to the
    // call, so a kill at the rename leaves the old book, while one at the second fsync finds the
    // new.
    bool replaced;
  } cases[] = {
      {"removing a leftover temporary", "unlink:signal=SIGKILL", false},
      {"setting its permissions", "fchmod:signal=SIGKILL", false},
      {"writing it", "write:signal=SIGKILL:when=" + std::to_string(write_), false},
      {"syncing it", "fsync:signal=SIGKILL:when=1", false},
      {"renaming it", renames + ":signal=SIGKILL", false},
      {"syncing the folder", "fsync:signal=SIGKILL:when=2", true},
  };
  for (const auto& c : cases) {
    Scrivi("rubrica.txt", old_);
    const ProcessResult killed = RunTraced({"-e", "inject=" + c.inject});
    EXPECT_EQ(killed.out.find("successo"), std::string::npos) << c.step;
    EXPECT_TRUE(Leggi("rubrica.txt") == (c.replaced ? new_ : old_)) << "killed " << c.step;

    // The next run saves despite what the killed one left behind, which it leaves as it is.
    const bool lasciato = Esiste("rubrica1.txt");
    // The leftover is looked for before this run, so the listing below shows whether the run kept
    // it. After a kill at the write, for instance, rubrica1.txt exists, and the save must still
    // succeed beside it.
    const ProcessResult dopo = RunProgram(kReplies);
    EXPECT_TRUE(Leggi("rubrica.txt") == new_) << "after a kill " << c.step;
    EXPECT_EQ(ElencoCartella(), lasciato ? ".rubrica.txt.lock rubrica.txt rubrica1.txt trace.log"
                                         : ".rubrica.txt.lock rubrica.txt trace.log")
        << c.step;
    EXPECT_EQ(dopo.out.find("il file rubrica1.txt c'e' gia' e resta com'e'") != std::string::npos,
              lasciato)
        << c.step;
    // Each case must start without a leftover; -f accepts that there may be none.
    Shell("rm -f rubrica1.txt");
  }
}

TEST_F(SaveCrashTest, AFailingWriteSyncOrRenameLeavesTheBookByteIdentical) {
  const struct {
    std::string step;
    std::string inject;
  } cases[] = {
      {"write", "write:error=ENOSPC:when=" + std::to_string(write_)},
      {"fsync", "fsync:error=EIO:when=1"},
      {"rename", "rename,renameat,renameat2:error=EACCES"},
  };
  for (const auto& c : cases) {
    Scrivi("rubrica.txt", old_);
    const ProcessResult run = RunTraced({"-e", "inject=" + c.inject});
    EXPECT_NE(run.out.find("\tEsito salvataggio: NEGATIVO!!"), std::string::npos) << c.step;
    EXPECT_EQ(run.out.find("successo"), std::string::npos) << c.step;
    EXPECT_TRUE(Leggi("rubrica.txt") == old_) << c.step;
    // The input then ends: the changes go to a copy that holds what the save would have written.
    EXPECT_EQ(run.status, 1) << c.step;
    // With when=, just one write or fsync fails, so those made later for the copy succeed. The
    // rename case fails every rename, so there the copy has to appear without one.
    EXPECT_TRUE(Leggi("rubrica.txt.save") == new_) << c.step;
    EXPECT_EQ(ElencoCartella(), ".rubrica.txt.lock rubrica.txt rubrica.txt.save trace.log")
        << c.step;
    // A copy left here could satisfy the next case's checks without that run having written it.
    ASSERT_EQ(unlink("rubrica.txt.save"), 0);
  }
}

TEST_F(SaveCrashTest, AFailingFolderSyncAfterTheRenameIsASuccessWithAWarning) {
  // The first fsync is on the temporary file and the second on the folder, after the rename, so
  // the new book is already in place when the error comes.
  const ProcessResult run = RunTraced({"-e", "inject=fsync:error=EIO:when=2"});
  EXPECT_NE(run.out.find("Attenzione: rubrica salvata, ma non e' certo che sia gia' scritta sul "
                         "disco (errore di lettura o scrittura sul disco)\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\tOperazione terminata con successo!!!"), std::string::npos);
  EXPECT_TRUE(Leggi("rubrica.txt") == new_);
}

}  // namespace
