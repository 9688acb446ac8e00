/*
 * Runs the writer that builds a file under a temporary name and renames it over its target, on a
 * real folder, and checks what is left there afterwards. Data goes through Open, Write and Commit
 * in that order; the first step that fails gives the outcome, and the end of the object cleans up
 * a temporary that was not committed. Faults are injected through the file system object, come
 * from a size limit in a child process, or from a hook that swaps the temporary just ahead of the
 * rename.
 */
#include "os/atomic_file.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "faulty_file_system.h"
#include "fixtures.h"

namespace {

using Step = ReplaceOutcome::Step;

// Writes contents through an AtomicFile over target, committing as mode says.
ReplaceOutcome Replace(FileSystem& fs, const std::string& contents, RenameMode mode) {
  AtomicFile file(fs, "tmp.txt", TempName::kFixed, "target.txt");
  ReplaceOutcome outcome = file.Open(std::nullopt);
  if (outcome.ok()) {
    outcome = file.Write(contents);
  }
  // A failed Open or Write comes back as it is, without a commit. The AtomicFile ends with this
  // function, so callers see the folder after its cleanup.
  return outcome.ok() ? file.Commit(mode) : outcome;
}

TEST(AtomicFileTest, OnlyCommitReplacesTheTargetAndAnAbandonedTemporaryIsRemoved) {
  TempDir dir;
  PosixFileSystem fs;
  Scrivi("target.txt", "old\n");
  {
    // The block ends the object without a Commit, as an early return would; the listing inside it
    // shows both files, the one after it only the target.
    AtomicFile file(fs, "tmp.txt", TempName::kFixed, "target.txt");
    ASSERT_TRUE(file.Open(NewFileMode{0600, std::nullopt}).ok());
    ASSERT_TRUE(file.Write("new\n").ok());
    EXPECT_EQ(ElencoCartella(), "target.txt tmp.txt");
  }
  EXPECT_EQ(Leggi("target.txt"), "old\n");
  EXPECT_EQ(ElencoCartella(), "target.txt");

  EXPECT_TRUE(Replace(fs, "new\n", RenameMode::kReplace).ok());
  EXPECT_EQ(Leggi("target.txt"), "new\n");
  EXPECT_EQ(ElencoCartella(), "target.txt");
}

TEST(AtomicFileTest, AUniqueTemporaryNeverTouchesAFileOfTheSameFolder) {
  TempDir dir;
  PosixFileSystem fs;
  Scrivi(".target.txt.", "someone else's\n");
  Scrivi("target.txt", "old\n");
  AtomicFile first(fs, ".target.txt.", TempName::kUnique, "target.txt");
  AtomicFile second(fs, ".target.txt.", TempName::kUnique, "target.txt");
  ASSERT_TRUE(first.Open(std::nullopt).ok());
  ASSERT_TRUE(second.Open(std::nullopt).ok());
  EXPECT_NE(first.temporary(), second.temporary());
  EXPECT_EQ(first.temporary().rfind(".target.txt.", 0), 0u);
  ASSERT_TRUE(first.Write("new\n").ok());
  EXPECT_TRUE(first.Commit(RenameMode::kReplace).ok());
  EXPECT_EQ(Leggi("target.txt"), "new\n");
  EXPECT_EQ(Leggi(".target.txt."), "someone else's\n");
}

TEST(AtomicFileTest, WithoutReplaceATargetThatExistsIsLeftAlone) {
  TempDir dir;
  PosixFileSystem fs;
  Scrivi("target.txt", "appeared\n");
  const ReplaceOutcome outcome = Replace(fs, "new\n", RenameMode::kNoReplace);
  EXPECT_EQ(outcome.step, Step::kReplace);
  EXPECT_EQ(outcome.cause.code(), StatusCode::kExists);
  EXPECT_EQ(Leggi("target.txt"), "appeared\n");
  EXPECT_EQ(ElencoCartella(), "target.txt");

  ASSERT_EQ(unlink("target.txt"), 0);
  EXPECT_TRUE(Replace(fs, "new\n", RenameMode::kNoReplace).ok());
  EXPECT_EQ(Leggi("target.txt"), "new\n");
}

TEST(AtomicFileTest, AWriteCutShortByTheFileSizeLimitFailsAndLeavesTheTarget) {
  TempDir dir;
  Scrivi("target.txt", "old\n");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The first write stops at the limit; only going on finds that nothing more fits.
    signal(SIGXFSZ, SIG_IGN);
    // The hard limit is lowered too, and an unprivileged process cannot raise it again, hence the
    // child. With SIGXFSZ ignored, a write beyond byte 1000 fails with EFBIG instead of killing
    // the process.
    const struct rlimit limit = {1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    PosixFileSystem fs;
    const ReplaceOutcome outcome = Replace(fs, std::string(5000, 'x'), RenameMode::kReplace);
    // _exit ends the child here, so it runs neither the rest of the test nor the exit handlers
    // inherited from the parent.
    _exit(outcome.step == Step::kWrite && outcome.cause.code() == StatusCode::kTooBig ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the cut write was taken whole";
  EXPECT_EQ(Leggi("target.txt"), "old\n");
  EXPECT_EQ(ElencoCartella(), "target.txt");
}

// Several operations share one step: a leftover that cannot be removed counts as kCreate, and a
// failing sync or close as kWrite, since data not known to be on disk is not a written file.
TEST(AtomicFileTest, EachFailingStepIsNamedAndLeavesTheTargetAsItWas) {
  const struct {
    FileOp op;
    int err;
    Step step;
  } cases[] = {
      {FileOp::kRemove, EACCES, Step::kCreate}, {FileOp::kCreate, EROFS, Step::kCreate},
      {FileOp::kWrite, ENOSPC, Step::kWrite},   {FileOp::kSync, EIO, Step::kWrite},
      {FileOp::kClose, EDQUOT, Step::kWrite},   {FileOp::kRename, EPERM, Step::kReplace},
  };
  TempDir dir;
  for (const auto& c : cases) {
    Scrivi("target.txt", "old\n");
    FaultyFileSystem fs;
    fs.Fail(c.op, c.err);
    const ReplaceOutcome outcome = Replace(fs, "new\n", RenameMode::kReplace);
    EXPECT_EQ(outcome.step, c.step) << c.err;
    EXPECT_EQ(outcome.cause.code(), Status::FromErrno(c.err).code()) << c.err;
    EXPECT_EQ(Leggi("target.txt"), "old\n") << c.err;
    EXPECT_EQ(ElencoCartella(), "target.txt") << c.err;
  }
}

TEST(AtomicFileTest, ATemporaryReplacedByAnotherProgramIsNeverRenamedNorRemoved) {
  TempDir dir;
  Scrivi("target.txt", "old\n");
  // The second round starts with the first one's tmp.txt still in the folder; Open clears that
  // leftover, so the failure comes only at kReplace.
  for (const bool removed : {false, true}) {
    SCOPED_TRACE(removed ? "the temporary removed" : "another file at its name");
    FaultyFileSystem fs;
    fs.Before(FileOp::kIdentify, [removed] {  // right before the rename, as it looks
      // Another run of the same book, without its lock, takes the fixed name for its own.
      unlink("tmp.txt");
      if (!removed) {
        Scrivi("tmp.txt", "someone else's, half written");
      }
    });
    const ReplaceOutcome outcome = Replace(fs, "new\n", RenameMode::kReplace);
    EXPECT_EQ(outcome.step, Step::kReplace);
    EXPECT_EQ(outcome.cause.code(), StatusCode::kReplaced);
    EXPECT_EQ(Leggi("target.txt"), "old\n");
    if (!removed) {
      EXPECT_EQ(Leggi("tmp.txt"), "someone else's, half written") << "not ours to remove";
      EXPECT_EQ(outcome.cause.Causa(),
                "il file temporaneo e' stato sostituito da un altro programma");
    }
  }
}

TEST(AtomicFileTest, AFailedFolderSyncStillReplacesAndSaysWhy) {
  TempDir dir;
  FaultyFileSystem fs;
  // The folder is synced after the rename, when the new contents are already at the target's name;
  // so the error goes into folder_sync and the outcome stays ok.
  fs.Fail(FileOp::kSyncFolder, EIO);
  const ReplaceOutcome outcome = Replace(fs, "new\n", RenameMode::kReplace);
  EXPECT_TRUE(outcome.ok());
  EXPECT_EQ(outcome.folder_sync.code(), StatusCode::kIoError);
  EXPECT_EQ(Leggi("target.txt"), "new\n");
}

}  // namespace
