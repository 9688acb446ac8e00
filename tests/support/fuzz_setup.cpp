/*
 * Rewrites a fuzzer's command line and moves it into a private folder, and turns a failed check
 * into a crash. The order matters: paths are resolved against the starting folder before TempDir
 * changes it.
 */
#include "fuzz_setup.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"

namespace {

std::string Absolute(const std::string& path, const std::string& from) {
  return path.empty() || path.front() == '/' ? path : from + "/" + path;
}

// The argument with a path made absolute, when it is a corpus folder or a flag naming a path.
std::string Resolved(const std::string& arg, const std::string& from) {
  if (arg.empty() || arg.front() != '-') {
    return Absolute(arg, from);
  }
  for (const std::string flag : {"-artifact_prefix=", "-exact_artifact_path=", "-dict="}) {
    // From /w, "-dict=a.txt" becomes "-dict=/w/a.txt"; other flags pass unchanged.
    if (arg.rfind(flag, 0) == 0) {
      return flag + Absolute(arg.substr(flag.size()), from);
    }
  }
  return arg;
}

}  // namespace

void PrepareFuzzer(int* argc, char*** argv) {
  // Static, because the caller's argv points into both vectors after the return.
  static std::vector<std::string> args;
  static std::vector<char*> pointers;
  const std::string from = std::filesystem::current_path().string();
  bool has_prefix = false;
  for (int i = 0; i < *argc; ++i) {
    const std::string arg = (*argv)[i];
    has_prefix = has_prefix || arg.rfind("-artifact_prefix=", 0) == 0;
    args.push_back(i == 0 ? arg : Resolved(arg, from));
  }
  if (!has_prefix) {
    args.insert(args.begin() + 1, "-artifact_prefix=" + from + "/");
  }
  // Pointers are taken once args is complete: a later insertion could move the strings.
  for (std::string& arg : args) {
    pointers.push_back(arg.data());
  }
  // argv ends with a null pointer that argc does not count.
  pointers.push_back(nullptr);
  *argc = static_cast<int>(args.size());
  *argv = pointers.data();
  static TempDir work;  // removed when the fuzzer exits
}

void FuzzCheck(bool ok, const char* fuzzer, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "%s: %s\n", fuzzer, what);
    std::abort();
  }
}
