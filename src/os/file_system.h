// The file calls of the program. Production code uses PosixFileSystem; tests wrap it to make a
// named call fail.
#ifndef RUBRICA_OS_FILE_SYSTEM_H_
#define RUBRICA_OS_FILE_SYSTEM_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/status.h"

enum class FileKind {
  kMissing,
  kRegular,
  kSymlink,
  kFolder,
  kOther,  // a device, a pipe, a socket
};

struct FileInfo {
  FileKind kind = FileKind::kMissing;
  unsigned permissions = 0;  // the permission bits (07777) of what stands there
  unsigned owner = 0;        // its user and group
  unsigned group = 0;
  long long mtime_seconds = 0;  // when it was last written, in seconds since 1970
  long mtime_nanoseconds = 0;   // and the nanoseconds past that second
};

// What a new file is given beyond its contents.
struct NewFileMode {
  unsigned permissions = 0600;
  std::optional<std::pair<unsigned, unsigned>> owner;  // user and group, kept where allowed
};

// Which file stands at a name, and which version of it: two identities differ when the file
// was changed, replaced, removed or given other permissions in between. Times are kept to the
// nanosecond; the change time, which no program can set back, betrays a rewrite whose
// modification time was put back.
struct FileIdentity {
  bool exists = false;
  unsigned long long device = 0;
  unsigned long long inode = 0;
  long long size = 0;
  long long mtime_seconds = 0;
  long nanoseconds = 0;
  long long ctime_seconds = 0;
  long ctime_nanoseconds = 0;
  bool operator==(const FileIdentity& o) const {
    return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
           mtime_seconds == o.mtime_seconds && nanoseconds == o.nanoseconds &&
           ctime_seconds == o.ctime_seconds && ctime_nanoseconds == o.ctime_nanoseconds;
  }
  bool operator!=(const FileIdentity& o) const { return !(*this == o); }
};

// What a file opened for reading may be.
enum class ReadKind {
  kRegular,        // a regular file alone
  kRegularOrPipe,  // also a pipe or a FIFO by name (/dev/stdin, <(...)), read as it comes
};

// What a rename does when its destination already exists.
enum class RenameMode {
  kReplace,    // the destination is replaced in one atomic step
  kNoReplace,  // the rename fails with kExists and changes nothing
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Reads the whole file at path into *contents, following symbolic links, and stores in
  // *identity the identity of the file read. Anything but a regular file (a pipe, a device, a
  // folder) is not read: it fails with kNotRegular, and opening it never blocks. Memory that
  // cannot be had for the contents is kNoMemory. On failure *contents and *identity must not be
  // used.
  virtual Status ReadFile(const std::string& path, std::string* contents,
                          FileIdentity* identity) = 0;

  // Opens the file at path for reading a piece at a time, as ReadFile would read it (regular
  // files only, never blocking), and stores its handle in *file and its identity in *identity.
  // With ReadKind::kRegularOrPipe a pipe or FIFO is opened too, as a reader of it: the open
  // waits for a writer as any reader of a FIFO does, and reads wait for what is written.
  virtual Status OpenForReading(const std::string& path, int* file, FileIdentity* identity,
                                ReadKind kind = ReadKind::kRegular) = 0;

  // Reads at most size bytes of the open file into buf and stores in *got how many; 0 at its
  // end.
  virtual Status Read(int file, char* buf, std::size_t size, std::size_t* got) = 0;

  // Stores in *identity which file stands at path now, following symbolic links; nothing there
  // is success with exists false.
  virtual Status Identify(const std::string& path, FileIdentity* identity) = 0;

  // The identity of the open file behind the handle.
  virtual Status IdentifyOpen(int file, FileIdentity* identity) = 0;

  // Whether this user may write the file or folder at path (as the kernel would judge it).
  virtual bool CanWrite(const std::string& path) = 0;

  // Takes an exclusive lock on the lock file at path, creating it empty if missing, and stores
  // in *handle what holds the lock: the lock lasts until the handle is closed or the process
  // ends, however it ends. Nothing here waits: the file is opened without blocking and never
  // through a symbolic link, and only a regular file serves (kSymlink for a link, kNotRegular
  // for a pipe, a device or a socket). Fails with kLocked, holding nothing, when another
  // process has the lock.
  virtual Status Lock(const std::string& path, int* handle) = 0;

  // Tells what stands at path without following a final symbolic link. Nothing standing there is
  // success with kind kMissing.
  virtual Status Inspect(const std::string& path, FileInfo* info) = 0;

  // Stores in *names the names of the entries of the folder at path, "." and ".." left out, in
  // no particular order.
  virtual Status ListFolder(const std::string& path, std::vector<std::string>* names) = 0;

  // Reads the target of the symbolic link at path, as the link holds it.
  virtual Status ReadLink(const std::string& path, std::string* target) = 0;

  // Removes the name path; a symbolic link there is removed, never followed. Fails with kNotFound
  // when nothing stands there.
  virtual Status Remove(const std::string& path) = 0;

  // Creates a new file at path for writing and stores its handle in *file. Fails, creating
  // nothing, when anything already stands at path. With a mode given the file gets exactly its
  // permission bits and, where the system allows it, its owner; without, the default bits less
  // the umask.
  virtual Status CreateExclusive(const std::string& path, std::optional<NewFileMode> mode,
                                 int* file) = 0;

  // Creates a new file whose name is prefix followed by characters chosen so that no file had
  // it, as CreateExclusive does, and stores its name in *path.
  virtual Status CreateUnique(const std::string& prefix, std::optional<NewFileMode> mode,
                              std::string* path, int* file) = 0;

  // Writes all of data at the end of the open file: a write cut short is continued, and one
  // that cannot go on is a failure. On failure part of data may have been written.
  virtual Status Write(int file, std::string_view data) = 0;

  // Makes what was written to the open file durable on the disk.
  virtual Status Sync(int file) = 0;

  // Closes the handle; after the call it is gone whatever the outcome.
  virtual Status Close(int file) = 0;

  // Puts the file at from in the place of to, as mode says. On failure both names are as before.
  virtual Status Rename(const std::string& from, const std::string& to, RenameMode mode) = 0;

  // Makes the entries of the folder at path durable, so that a rename in it survives a crash.
  virtual Status SyncFolder(const std::string& path) = 0;

  // Creates the folder path, which only this user may enter. Fails with kExists, creating
  // nothing, when anything already stands there.
  virtual Status MakeFolder(const std::string& path) = 0;
};

// The real file calls of the operating system.
class PosixFileSystem : public FileSystem {
 public:
  Status ReadFile(const std::string& path, std::string* contents, FileIdentity* identity) override;
  Status OpenForReading(const std::string& path, int* file, FileIdentity* identity,
                        ReadKind kind) override;
  Status Read(int file, char* buf, std::size_t size, std::size_t* got) override;
  Status Identify(const std::string& path, FileIdentity* identity) override;
  Status IdentifyOpen(int file, FileIdentity* identity) override;
  bool CanWrite(const std::string& path) override;
  Status Lock(const std::string& path, int* handle) override;
  Status Inspect(const std::string& path, FileInfo* info) override;
  Status ListFolder(const std::string& path, std::vector<std::string>* names) override;
  Status ReadLink(const std::string& path, std::string* target) override;
  Status Remove(const std::string& path) override;
  Status CreateExclusive(const std::string& path, std::optional<NewFileMode> mode,
                         int* file) override;
  Status CreateUnique(const std::string& prefix, std::optional<NewFileMode> mode, std::string* path,
                      int* file) override;
  Status Write(int file, std::string_view data) override;
  Status Sync(int file) override;
  Status Close(int file) override;
  Status Rename(const std::string& from, const std::string& to, RenameMode mode) override;
  Status SyncFolder(const std::string& path) override;
  Status MakeFolder(const std::string& path) override;
};

// Fills buf with size bytes that no one can foresee, from the system's random source.
Status RandomBytes(unsigned char* buf, std::size_t size);

#endif  // RUBRICA_OS_FILE_SYSTEM_H_
