// A new file that takes the place of another in one step, or not at all.
#ifndef RUBRICA_OS_ATOMIC_FILE_H_
#define RUBRICA_OS_ATOMIC_FILE_H_

#include <optional>
#include <string>
#include <string_view>

#include "os/file_system.h"
#include "os/status.h"

// Where replacing a file stopped, and why.
struct ReplaceOutcome {
  enum class Step {
    kDone,     // the target holds the new contents
    kCreate,   // the temporary could not be made; nothing was written
    kWrite,    // writing, syncing or closing the temporary failed
    kReplace,  // the temporary could not be renamed over the target
  };
  Step step = Step::kDone;
  Status cause = Status::Ok();        // why the step failed
  Status folder_sync = Status::Ok();  // after kDone: whether the rename is durable yet
  bool ok() const { return step == Step::kDone; }
};

// How the temporary file is named.
enum class TempName {
  kFixed,   // the name given; whatever stands there is removed first
  kUnique,  // the name given followed by characters that make it new
};

// Owns a temporary file beside the target. The contents reach the target only through
// Commit(); an AtomicFile destroyed without a successful Commit() removes its temporary, so
// the target is never seen half written.
class AtomicFile {
 public:
  // Nothing is touched until Open().
  AtomicFile(FileSystem& fs, std::string temporary, TempName naming, std::string target);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary exclusively, with the given mode or the default one. A kFixed name is
  // first cleared of whatever stands there (a link there is removed, never followed). Fails with
  // kCreate; then nothing made here is left.
  ReplaceOutcome Open(std::optional<NewFileMode> mode);

  // Appends data to the temporary; every write is checked. Fails with kWrite.
  ReplaceOutcome Write(std::string_view data);

  // Syncs and closes the temporary, renames it over the target as mode says, then syncs the
  // target's folder. Right before the rename the temporary's name must still hold the file this
  // object made: when another program has put a file of its own there, nothing is renamed and
  // its file is left alone (kReplace with Status::Replaced()). A failure before the rename
  // leaves the target as it was and our temporary removed; a failed folder sync alone is kDone
  // with folder_sync telling why. With target_was given, the target too is looked at right before
  // the rename, once the temporary is durable: when it is no longer that file (another program
  // wrote it meanwhile), nothing is renamed (kReplace with Status::Replaced()).
  ReplaceOutcome Commit(RenameMode mode, const FileIdentity* target_was = nullptr);

  // The temporary's name; for kUnique, the whole name once Open() has made it.
  const std::string& temporary() const { return temporary_; }

 private:
  // Closes the handle if still open, and returns how the close went.
  Status CloseHandle();
  // Notes the identity of the temporary just made; fails with kCreate.
  ReplaceOutcome Identified();
  // Whether the temporary's name still holds the file made here; when it holds another, that
  // file is no longer taken for ours.
  Status StillOurs();

  FileSystem& fs_;
  std::string temporary_;
  const TempName naming_;
  const std::string target_;
  int file_ = -1;
  FileIdentity mine_;       // of the temporary this object made
  bool created_ = false;    // the temporary exists and is ours
  bool committed_ = false;  // the temporary has become the target
};

// Writes data whole into a new file of a unique name that begins with temporary, and puts it in
// the place of target as Commit(mode, target_was) does, the new file given file_mode (or the
// usual bits less the umask). Whatever the outcome, no temporary is left; on failure target is
// as it was.
ReplaceOutcome ReplaceWhole(FileSystem& fs, const std::string& temporary, const std::string& target,
                            std::string_view data, RenameMode mode,
                            std::optional<NewFileMode> file_mode = std::nullopt,
                            const FileIdentity* target_was = nullptr);

// The folder part of path, with its closing slash; empty for a bare name.
std::string FolderOf(const std::string& path);

#endif  // RUBRICA_OS_ATOMIC_FILE_H_
