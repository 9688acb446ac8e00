/*
 * Replaces a file by writing a temporary one, making it durable and renaming it over the target.
 * The calls go Open, Write, Commit, and each failure is returned as the step that stopped and its
 * cause. The flags created_ and committed_ tell the destructor whether a temporary is left to
 * remove, so an early return needs no cleanup of its own.
 */
#include "os/atomic_file.h"

#include <utility>

namespace {

ReplaceOutcome Failed(ReplaceOutcome::Step step, Status cause) {
  ReplaceOutcome outcome;
  outcome.step = step;
  outcome.cause = std::move(cause);
  return outcome;
}

}  // namespace

ReplaceOutcome ReplaceWhole(FileSystem& fs, const std::string& temporary, const std::string& target,
                            std::string_view data, RenameMode mode,
                            std::optional<NewFileMode> file_mode, const FileIdentity* target_was) {
  AtomicFile file(fs, temporary, TempName::kUnique, target);
  ReplaceOutcome outcome = file.Open(file_mode);
  if (outcome.ok()) {
    outcome = file.Write(data);
  }
  return outcome.ok() ? file.Commit(mode, target_was) : outcome;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

AtomicFile::AtomicFile(FileSystem& fs, std::string temporary, TempName naming, std::string target)
    : fs_(fs), temporary_(std::move(temporary)), naming_(naming), target_(std::move(target)) {}

AtomicFile::~AtomicFile() {
  CloseHandle();
  if (created_ && !committed_) {
    fs_.Remove(temporary_);  // nothing more can be done when even this fails
  }
}

ReplaceOutcome AtomicFile::Open(std::optional<NewFileMode> mode) {
  if (naming_ == TempName::kUnique) {
    std::string made;
    const Status created = fs_.CreateUnique(temporary_, mode, &made, &file_);
    if (!created.ok()) {
      return Failed(ReplaceOutcome::Step::kCreate, created);
    }
    // The full name replaces the prefix before created_ is set, so the destructor removes the file
    // that was made.
    temporary_ = made;
    created_ = true;
    return Identified();
  }
  const Status removed = fs_.Remove(temporary_);
  // Nothing standing at the fixed name is the normal case, not a failure.
  if (!removed.ok() && removed.code() != StatusCode::kNotFound) {
    return Failed(ReplaceOutcome::Step::kCreate, removed);
  }
  const Status created = fs_.CreateExclusive(temporary_, mode, &file_);
  if (!created.ok()) {
    return Failed(ReplaceOutcome::Step::kCreate, created);
  }
  created_ = true;
  return Identified();
}

ReplaceOutcome AtomicFile::Identified() {
  // created_ is already true here, so if this fails the destructor still removes the temporary.
  const Status known = fs_.IdentifyOpen(file_, &mine_);
  return known.ok() ? ReplaceOutcome{} : Failed(ReplaceOutcome::Step::kCreate, known);
}

Status AtomicFile::StillOurs() {
  FileIdentity there;
  const Status seen = fs_.Identify(temporary_, &there);
  if (!seen.ok()) {
    return seen;
  }
  // Only device and inode are compared: writing has changed the size and times since mine_ was
  // taken.
  if (!there.exists || there.device != mine_.device || there.inode != mine_.inode) {
    created_ = false;  // what stands there now is someone else's: never removed by us
    return Status::Replaced();
  }
  return Status::Ok();
}

ReplaceOutcome AtomicFile::Write(std::string_view data) {
  const Status written = fs_.Write(file_, data);
  return written.ok() ? ReplaceOutcome{} : Failed(ReplaceOutcome::Step::kWrite, written);
}

ReplaceOutcome AtomicFile::Commit(RenameMode mode, const FileIdentity* target_was) {
  const Status synced = fs_.Sync(file_);
  // Looked at while our handle still holds the file, so that no file made meanwhile can have
  // its number.
  const Status ours = synced.ok() ? StillOurs() : Status::Ok();
  const Status closed = CloseHandle();
  // A failed sync is reported ahead of a failed close, and either one ahead of a lost name.
  if (!synced.ok() || !closed.ok()) {
    return Failed(ReplaceOutcome::Step::kWrite, synced.ok() ? closed : synced);
  }
  if (!ours.ok()) {
    return Failed(ReplaceOutcome::Step::kReplace, ours);
  }
  if (target_was != nullptr) {
    FileIdentity there;
    const Status seen = fs_.Identify(target_, &there);
    if (!seen.ok()) {
      return Failed(ReplaceOutcome::Step::kReplace, seen);
    }
    // This compares the whole identity, so a target rewritten in place, with the same inode, also
    // stops the rename.
    if (there != *target_was) {
      return Failed(ReplaceOutcome::Step::kReplace, Status::Replaced());
    }
  }
  const Status renamed = fs_.Rename(temporary_, target_, mode);
  if (!renamed.ok()) {
    return Failed(ReplaceOutcome::Step::kReplace, renamed);
  }
  // Set before the folder sync, whose failure does not undo the rename.
  committed_ = true;
  ReplaceOutcome outcome;
  // A bare "rubrica.txt" gives an empty folder, so "." is synced instead.
  const std::string folder = FolderOf(target_);
  outcome.folder_sync = fs_.SyncFolder(folder.empty() ? "." : folder);
  return outcome;
}

Status AtomicFile::CloseHandle() {
  if (file_ < 0) {
    return Status::Ok();
  }
  const int file = file_;
  // Cleared before closing, so the destructor's later call does not close the same number twice.
  file_ = -1;
  return fs_.Close(file);
}
