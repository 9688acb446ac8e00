// A file layer that forwards every call to the real one and fails the call a test names.
#ifndef RUBRICA_TESTS_SUPPORT_FAULTY_FILE_SYSTEM_H_
#define RUBRICA_TESTS_SUPPORT_FAULTY_FILE_SYSTEM_H_

#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "os/file_system.h"

enum class FileOp {
  kReadFile,
  kOpenForReading,
  kRead,
  kListFolder,
  kIdentify,
  kCanWrite,
  kLock,
  kInspect,
  kReadLink,
  kRemove,
  kCreate,
  kWrite,
  kSync,
  kClose,
  kRename,
  kSyncFolder,
  kIdentifyOpen,
  kMakeFolder,
};

class FaultyFileSystem : public FileSystem {
 public:
  // The nth call (from 1) of op fails with errno err; the call is still made for kClose, so that
  // no handle leaks, as a real failing close releases it too.
  void Fail(FileOp op, int err, int nth = 1) {
    op_ = op;
    err_ = err;
    nth_ = nth;
  }
  // The nth call (from 1) of op throws std::bad_alloc, as if the memory it needed could not be
  // had.
  void ExhaustMemory(FileOp op, int nth = 1) {
    Fail(op, 0, nth);
    throws_ = true;
  }
  // Runs action right before the nth call (from 1) of op, as another program would act
  // meanwhile.
  void Before(FileOp op, std::function<void()> action, int nth = 1) {
    before_op_ = op;
    before_ = std::move(action);
    before_nth_ = nth;
  }
  // Every call made, in order.
  const std::vector<FileOp>& calls() const { return calls_; }

  Status ReadFile(const std::string& path, std::string* contents, FileIdentity* identity) override {
    return Check(FileOp::kReadFile) ? real_.ReadFile(path, contents, identity) : Injected();
  }
  Status IdentifyOpen(int file, FileIdentity* identity) override {
    return Check(FileOp::kIdentifyOpen) ? real_.IdentifyOpen(file, identity) : Injected();
  }
  Status OpenForReading(const std::string& path, int* file, FileIdentity* identity,
                        ReadKind kind) override {
    return Check(FileOp::kOpenForReading) ? real_.OpenForReading(path, file, identity, kind)
                                          : Injected();
  }
  Status Read(int file, char* buf, std::size_t size, std::size_t* got) override {
    return Check(FileOp::kRead) ? real_.Read(file, buf, size, got) : Injected();
  }
  Status ListFolder(const std::string& path, std::vector<std::string>* names) override {
    return Check(FileOp::kListFolder) ? real_.ListFolder(path, names) : Injected();
  }
  Status Identify(const std::string& path, FileIdentity* identity) override {
    return Check(FileOp::kIdentify) ? real_.Identify(path, identity) : Injected();
  }
  // A failing kCanWrite answers no.
  bool CanWrite(const std::string& path) override {
    return Check(FileOp::kCanWrite) && real_.CanWrite(path);
  }
  Status Lock(const std::string& path, int* handle) override {
    return Check(FileOp::kLock) ? real_.Lock(path, handle) : Injected();
  }
  Status Inspect(const std::string& path, FileInfo* info) override {
    return Check(FileOp::kInspect) ? real_.Inspect(path, info) : Injected();
  }
  Status ReadLink(const std::string& path, std::string* target) override {
    return Check(FileOp::kReadLink) ? real_.ReadLink(path, target) : Injected();
  }
  Status Remove(const std::string& path) override {
    return Check(FileOp::kRemove) ? real_.Remove(path) : Injected();
  }
  Status CreateExclusive(const std::string& path, std::optional<NewFileMode> mode,
                         int* file) override {
    return Check(FileOp::kCreate) ? real_.CreateExclusive(path, mode, file) : Injected();
  }
  Status CreateUnique(const std::string& prefix, std::optional<NewFileMode> mode, std::string* path,
                      int* file) override {
    return Check(FileOp::kCreate) ? real_.CreateUnique(prefix, mode, path, file) : Injected();
  }
  // What was written on standard error goes there too, and is kept for errors().
  Status Write(int file, std::string_view data) override {
    if (file == 2) {
      errors_.append(data);
    }
    return Check(FileOp::kWrite) ? real_.Write(file, data) : Injected();
  }
  const std::string& errors() const { return errors_; }
  Status Sync(int file) override { return Check(FileOp::kSync) ? real_.Sync(file) : Injected(); }
  Status Close(int file) override {
    const Status s = real_.Close(file);
    return Check(FileOp::kClose) ? s : Injected();
  }
  Status Rename(const std::string& from, const std::string& to, RenameMode mode) override {
    return Check(FileOp::kRename) ? real_.Rename(from, to, mode) : Injected();
  }
  Status SyncFolder(const std::string& path) override {
    return Check(FileOp::kSyncFolder) ? real_.SyncFolder(path) : Injected();
  }
  Status MakeFolder(const std::string& path) override {
    return Check(FileOp::kMakeFolder) ? real_.MakeFolder(path) : Injected();
  }

 private:
  // Records the call; false when it is the one to fail.
  bool Check(FileOp op) {
    calls_.push_back(op);
    if (before_ && op == before_op_ && --before_nth_ == 0) {
      std::exchange(before_, nullptr)();
    }
    return !(op == op_ && --nth_ == 0);
  }
  Status Injected() const {
    if (throws_) {
      throw std::bad_alloc();
    }
    return Status::FromErrno(err_);
  }

  PosixFileSystem real_;
  std::vector<FileOp> calls_;
  std::string errors_;
  FileOp op_ = FileOp::kReadFile;
  int err_ = 0;
  int nth_ = 0;
  bool throws_ = false;
  FileOp before_op_ = FileOp::kReadFile;
  int before_nth_ = 0;
  std::function<void()> before_;
};

#endif  // RUBRICA_TESTS_SUPPORT_FAULTY_FILE_SYSTEM_H_
