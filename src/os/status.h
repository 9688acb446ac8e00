// The outcome of one call of the operating system, reduced to what the program tells the user.
#ifndef RUBRICA_OS_STATUS_H_
#define RUBRICA_OS_STATUS_H_

#include <string>

enum class StatusCode {
  kOk,
  kNotFound,  // no such file or folder
  kExists,    // the name is taken
  kNoPermission,
  kIsFolder,
  kNoSpace,   // the disk or the quota is full
  kReadOnly,  // the file system is mounted read-only
  kIoError,
  kBrokenPipe,   // the reader of a pipe has gone
  kTooBig,       // past the limit set on the size of files
  kTooManyOpen,  // the process or the system has no file handle left
  kLinkLoop,     // too many symbolic links in a row
  kNotRegular,   // a device, a pipe, a socket or a folder where a file was expected
  kLocked,       // another process holds the lock
  kNoLocks,      // the system cannot take a lock there
  kSymlink,      // a symbolic link where a file of our own was expected
  kNoMemory,     // the memory the work needs could not be had
  kReplaced,     // our own file's name came to hold another file meanwhile
  kNoFolder,     // the folder that would hold a file does not exist
  kOtherDevice,  // a rename between two file systems
  kOther,
};

class Status {
 public:
  static Status Ok() { return Status(StatusCode::kOk, 0); }
  // The status of a failed call that set errno to err.
  static Status FromErrno(int err);
  // A file that is not a regular one stands where one was needed.
  static Status NotRegular() { return Status(StatusCode::kNotRegular, 0); }
  // A symbolic link stands where a file that is never followed through one was needed.
  static Status Symlink() { return Status(StatusCode::kSymlink, 0); }
  // The folder of a file that is not there does not exist either.
  static Status NoFolder() { return Status(StatusCode::kNoFolder, 0); }
  // Another program put a file of its own at the name of a file we made.
  static Status Replaced() { return Status(StatusCode::kReplaced, 0); }

  bool ok() const { return code_ == StatusCode::kOk; }
  StatusCode code() const { return code_; }
  // The cause in the program's Italian, e.g. "spazio esaurito sul disco".
  std::string Causa() const;

 private:
  Status(StatusCode code, int err) : code_(code), errno_(err) {}

  StatusCode code_;
  int errno_;  // kept for the number shown with kOther
};

#endif  // RUBRICA_OS_STATUS_H_
