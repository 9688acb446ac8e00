/*
 * Runs a command as a child process whose three standard streams are files in memory, then
 * collects its status, output and peak memory. RunWithVariable builds an env prefix for
 * RunProgram, which joins prefix, binary and arguments for RunCommand. With files instead of
 * pipes, the child cannot block on a full pipe, so the parent may wait first and read afterwards.
 */
#include "program.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace {

// A file in memory holding data, its offset at the start.
int MemoryFile(const std::string& data) {
  const int fd = memfd_create("rubrica-test", MFD_CLOEXEC);
  if (fd < 0 || write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()) ||
      lseek(fd, 0, SEEK_SET) != 0) {
    throw std::runtime_error("memfd for a test run");
  }
  return fd;
}

std::string ReadAll(int fd) {
  std::string data;
  // The child wrote through the same open file, so the shared offset stands at the end of its
  // output; without this rewind nothing would be read.
  lseek(fd, 0, SEEK_SET);
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) {
    data.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return data;
}

}  // namespace

ProcessResult RunCommand(const std::string& input, std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& w : words) {
    argv.push_back(w.data());
  }
  argv.push_back(nullptr);

  const int in = MemoryFile(input);
  const int out = MemoryFile("");
  const int err = MemoryFile("");
  const pid_t pid = fork();
  if (pid == 0) {
    // The memory files are close-on-exec, but dup2 leaves that flag off its copies, so of these
    // files only the standard streams reach the command.
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(in);
  if (pid < 0) {
    throw std::runtime_error("fork for a test run");
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  ProcessResult run;
  // A run ended by SIGKILL (9) gives status 137 and signal 9; a plain exit with 137 differs only
  // by its signal, 0.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  run.out = ReadAll(out);
  run.err = ReadAll(err);
  run.peak_rss_kib = usage.ru_maxrss;
  return run;
}

ProcessResult RunProgram(const std::string& input, const std::vector<std::string>& args,
                         const std::vector<std::string>& prefix) {
  std::vector<std::string> words = prefix;
  words.push_back(RUBRICA_BINARY);
  words.insert(words.end(), args.begin(), args.end());
  return RunCommand(input, std::move(words));
}

ProcessResult RunWithVariable(const std::string& input, const std::vector<std::string>& args,
                              const std::string& variabile, const char* valore) {
  // An empty valore leaves the variable set but empty, while null leaves it unset.
  std::vector<std::string> prefix = {"env", "-u", variabile};
  if (valore != nullptr) {
    prefix.push_back(variabile + "=" + valore);
  }
  return RunProgram(input, args, prefix);
}

std::string PlainBinary() {
  const std::string path = RUBRICA_PLAIN_BINARY;
  return !path.empty() && access(path.c_str(), X_OK) == 0 ? path : std::string();
}

std::vector<std::string> AsOtherUser() {
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
    return {};
  }
  const std::string id = std::to_string(kOtherUser);
  return {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"};
}
