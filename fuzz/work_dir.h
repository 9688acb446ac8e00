// A private working directory for a fuzzer's whole run, on a memory file system where there is
// one, removed when the run ends.
#ifndef RUBRICA_FUZZ_WORK_DIR_H_
#define RUBRICA_FUZZ_WORK_DIR_H_

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

inline void EnterWorkDir() {
  static std::string dir;
  if (!dir.empty()) {
    return;
  }
  std::string templ =
      access("/dev/shm", W_OK) == 0 ? "/dev/shm/rubrica-fuzz-XXXXXX" : "/tmp/rubrica-fuzz-XXXXXX";
  if (mkdtemp(templ.data()) == nullptr || chdir(templ.c_str()) != 0) {
    std::perror("rubrica fuzzer: work directory");
    abort();
  }
  dir = templ;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  });
}

#endif  // RUBRICA_FUZZ_WORK_DIR_H_
