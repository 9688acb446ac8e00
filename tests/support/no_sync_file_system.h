// The real file layer with the two syncs skipped, where their cost would hide everything else.
#ifndef RUBRICA_TESTS_SUPPORT_NO_SYNC_FILE_SYSTEM_H_
#define RUBRICA_TESTS_SUPPORT_NO_SYNC_FILE_SYSTEM_H_

#include <string>

#include "os/file_system.h"

class NoSyncFileSystem : public PosixFileSystem {
 public:
  Status Sync(int) override { return Status::Ok(); }
  Status SyncFolder(const std::string&) override { return Status::Ok(); }
};

#endif  // RUBRICA_TESTS_SUPPORT_NO_SYNC_FILE_SYSTEM_H_
