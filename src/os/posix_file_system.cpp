#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "os/file_system.h"

namespace {

Status LastError() {
  return Status::FromErrno(errno);
}

FileIdentity IdentityOf(const struct stat& st) {
  FileIdentity id;
  id.exists = true;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = st.st_size;
  id.mtime_seconds = st.st_mtim.tv_sec;
  id.nanoseconds = st.st_mtim.tv_nsec;
  id.ctime_seconds = st.st_ctim.tv_sec;
  id.ctime_nanoseconds = st.st_ctim.tv_nsec;
  return id;
}

// Whether the open file is a regular one: kNotRegular for anything else.
Status CheckRegular(int fd, struct stat* st) {
  if (fstat(fd, st) != 0) {
    return LastError();
  }
  return S_ISREG(st->st_mode) ? Status::Ok() : Status::NotRegular();
}

// Reads at most size bytes of the open file into buf, again when a signal cuts the call short.
// Waits until fd is ready for events; a stream that another program left non-blocking is
// waited on as a blocking one would be.
void Aspetta(int fd, short events) {
  struct pollfd p = {fd, events, 0};
  while (poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

Status ReadSome(int fd, char* buf, std::size_t size, std::size_t* got) {
  for (;;) {
    const ssize_t n = read(fd, buf, size);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      Aspetta(fd, POLLIN);
      continue;
    }
    if (n < 0) {
      return LastError();
    }
    *got = static_cast<std::size_t>(n);
    return Status::Ok();
  }
}

// Reads the rest of the open file onto the end of *contents.
Status ReadRest(int fd, std::string* contents) {
  char buf[1 << 16];
  for (;;) {
    std::size_t n = 0;
    const Status s = ReadSome(fd, buf, sizeof buf, &n);
    if (!s.ok() || n == 0) {
      return s;
    }
    contents->append(buf, n);
  }
}

// Gives the new open file the mode's bits and, where allowed, its owner; on failure removes it.
Status ApplyMode(int fd, const std::string& path, const std::optional<NewFileMode>& mode) {
  if (!mode) {
    return Status::Ok();
  }
  // Only root may give a file away: for anyone else a differing owner stays the creator's.
  if (mode->owner && fchown(fd, mode->owner->first, mode->owner->second) != 0 && errno != EPERM) {
    const Status s = LastError();
    close(fd);
    unlink(path.c_str());
    return s;
  }
  if (fchmod(fd, mode->permissions) != 0) {
    const Status s = LastError();
    close(fd);
    unlink(path.c_str());
    return s;
  }
  return Status::Ok();
}

}  // namespace

Status PosixFileSystem::ReadFile(const std::string& path, std::string* contents,
                                 FileIdentity* identity) {
  contents->clear();
  int fd = -1;
  Status s = OpenForReading(path, &fd, identity, ReadKind::kRegular);
  if (!s.ok()) {
    return s;
  }
  try {
    contents->reserve(static_cast<size_t>(identity->size));
    s = ReadRest(fd, contents);
  } catch (const std::bad_alloc&) {
    s = Status::FromErrno(ENOMEM);
  }
  if (!s.ok()) {
    close(fd);
    std::string().swap(*contents);
    return s;
  }
  return close(fd) == 0 ? Status::Ok() : LastError();
}

Status PosixFileSystem::OpenForReading(const std::string& path, int* file, FileIdentity* identity,
                                       ReadKind kind) {
  struct stat before;
  const bool pipe = kind == ReadKind::kRegularOrPipe && stat(path.c_str(), &before) == 0 &&
                    S_ISFIFO(before.st_mode);
  // Without O_NONBLOCK a pipe with no writer would hold the open for ever: only a pipe asked
  // for waits.
  int fd = -1;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | (pipe ? 0 : O_NONBLOCK));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return errno == ENXIO ? Status::NotRegular() : LastError();  // ENXIO: a socket
  }
  struct stat st;
  if (pipe && fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
    *identity = IdentityOf(st);
    *file = fd;
    return Status::Ok();
  }
  const Status regular = CheckRegular(fd, &st);
  if (!regular.ok()) {
    close(fd);
    return regular;
  }
  *identity = IdentityOf(st);
  *file = fd;
  return Status::Ok();
}

Status PosixFileSystem::Read(int file, char* buf, std::size_t size, std::size_t* got) {
  return ReadSome(file, buf, size, got);
}

Status PosixFileSystem::Identify(const std::string& path, FileIdentity* identity) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    *identity = FileIdentity{};
    return errno == ENOENT ? Status::Ok() : LastError();
  }
  *identity = IdentityOf(st);
  return Status::Ok();
}

Status PosixFileSystem::IdentifyOpen(int file, FileIdentity* identity) {
  struct stat st;
  if (fstat(file, &st) != 0) {
    return LastError();
  }
  *identity = IdentityOf(st);
  return Status::Ok();
}

bool PosixFileSystem::CanWrite(const std::string& path) {
  return access(path.c_str(), W_OK) == 0;
}

Status PosixFileSystem::Lock(const std::string& path, int* handle) {
  // Read-only is enough for flock, and lets users who may not write the file share it. A pipe
  // put at the name would hold a blocking open for ever; a link there is refused, not followed.
  constexpr int kModi = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = open(path.c_str(), kModi | O_CREAT | O_EXCL, 0644);
  if (fd >= 0) {
    // A new lock gets 0644 whatever the umask, so that every user who may write the book can
    // take it; one whose bits could not be set still locks.
    static_cast<void>(fchmod(fd, 0644));
  } else if (errno == EEXIST) {
    fd = open(path.c_str(), kModi | O_CREAT, 0644);  // O_CREAT: a folder there is EISDIR
  }
  if (fd < 0) {
    return errno == ELOOP ? Status::Symlink() : errno == ENXIO ? Status::NotRegular() : LastError();
  }
  struct stat st;
  Status s = CheckRegular(fd, &st);
  if (s.ok() && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    s = LastError();
  }
  if (!s.ok()) {
    close(fd);
    return s;
  }
  *handle = fd;
  return Status::Ok();
}

Status PosixFileSystem::Inspect(const std::string& path, FileInfo* info) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) {
      *info = FileInfo{};
      return Status::Ok();
    }
    return LastError();
  }
  info->permissions = st.st_mode & 07777;
  info->owner = st.st_uid;
  info->group = st.st_gid;
  info->mtime_seconds = st.st_mtim.tv_sec;
  info->mtime_nanoseconds = st.st_mtim.tv_nsec;
  if (S_ISREG(st.st_mode)) {
    info->kind = FileKind::kRegular;
  } else if (S_ISLNK(st.st_mode)) {
    info->kind = FileKind::kSymlink;
  } else if (S_ISDIR(st.st_mode)) {
    info->kind = FileKind::kFolder;
  } else {
    info->kind = FileKind::kOther;
  }
  return Status::Ok();
}

Status PosixFileSystem::ListFolder(const std::string& path, std::vector<std::string>* names) {
  names->clear();
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) {
    return LastError();
  }
  errno = 0;
  while (const struct dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") {
      names->push_back(name);
    }
  }
  const Status s = errno == 0 ? Status::Ok() : LastError();
  closedir(dir);
  return s;
}

Status PosixFileSystem::ReadLink(const std::string& path, std::string* target) {
  char buf[4096];
  const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
  if (n < 0) {
    return LastError();
  }
  if (static_cast<size_t>(n) == sizeof buf) {
    return Status::FromErrno(ENAMETOOLONG);
  }
  target->assign(buf, static_cast<size_t>(n));
  return Status::Ok();
}

Status PosixFileSystem::Remove(const std::string& path) {
  return unlink(path.c_str()) == 0 ? Status::Ok() : LastError();
}

Status PosixFileSystem::CreateExclusive(const std::string& path, std::optional<NewFileMode> mode,
                                        int* file) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    return LastError();
  }
  const Status applied = ApplyMode(fd, path, mode);
  if (applied.ok()) {
    *file = fd;
  }
  return applied;
}

Status PosixFileSystem::CreateUnique(const std::string& prefix, std::optional<NewFileMode> mode,
                                     std::string* path, int* file) {
  std::string name = prefix + "XXXXXX";
  const int fd = mkostemp(name.data(), O_CLOEXEC);  // O_EXCL, mode 0600
  if (fd < 0) {
    return LastError();
  }
  if (!mode) {  // the bits a new file gets elsewhere: 0666 less the umask
    const mode_t mask = umask(0);
    umask(mask);
    mode = NewFileMode{0666u & ~static_cast<unsigned>(mask), std::nullopt};
  }
  const Status applied = ApplyMode(fd, name, mode);
  if (applied.ok()) {
    *path = name;
    *file = fd;
  }
  return applied;
}

Status PosixFileSystem::Write(int file, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(file, data.data(), data.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      Aspetta(file, POLLOUT);
      continue;
    }
    if (n < 0) {
      return LastError();
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return Status::Ok();
}

Status PosixFileSystem::Sync(int file) {
  return fsync(file) == 0 ? Status::Ok() : LastError();
}

Status PosixFileSystem::Close(int file) {
  // Linux releases the handle even when close fails, so it is never retried.
  return close(file) == 0 ? Status::Ok() : LastError();
}

Status PosixFileSystem::Rename(const std::string& from, const std::string& to, RenameMode mode) {
  if (mode == RenameMode::kReplace) {
    return rename(from.c_str(), to.c_str()) == 0 ? Status::Ok() : LastError();
  }
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return Status::Ok();
  }
  if (errno != EINVAL && errno != ENOSYS) {
    return LastError();
  }
  // A file system without RENAME_NOREPLACE: a hard link fails just the same on a taken name.
  if (link(from.c_str(), to.c_str()) != 0) {
    return LastError();
  }
  unlink(from.c_str());  // the new name is in place; a leftover old name is only untidy
  return Status::Ok();
}

Status PosixFileSystem::SyncFolder(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return LastError();
  }
  const Status synced = fsync(fd) == 0 ? Status::Ok() : LastError();
  const Status closed = close(fd) == 0 ? Status::Ok() : LastError();
  return synced.ok() ? closed : synced;
}

Status PosixFileSystem::MakeFolder(const std::string& path) {
  return mkdir(path.c_str(), 0700) == 0 ? Status::Ok() : LastError();
}

Status RandomBytes(unsigned char* buf, std::size_t size) {
  while (size > 0) {
    const ssize_t n = getrandom(buf, size, 0);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return LastError();
    }
    buf += n;
    size -= static_cast<std::size_t>(n);
  }
  return Status::Ok();
}
