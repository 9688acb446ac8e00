// Runs the built program as a process, the way a script or a shell would.
#ifndef RUBRICA_TESTS_SUPPORT_PROGRAM_H_
#define RUBRICA_TESTS_SUPPORT_PROGRAM_H_

#include <string>
#include <vector>

// What a run of a program left: its exit status (128 + the signal's number when a signal ended
// it), everything it wrote on standard output and standard error, and its peak memory.
struct ProcessResult {
  int status = -1;
  int signal = 0;  // the signal that ended it, or 0 when it exited
  std::string out;
  std::string err;
  long peak_rss_kib = 0;
};

// Runs the command argv (its program looked up in PATH) in the current directory with input as
// its standard input, and waits for it to end.
ProcessResult RunCommand(const std::string& input, std::vector<std::string> argv);

// Runs the built program in the current directory with input as its standard input, args as its
// arguments and, when prefix is not empty, under the command it names (e.g. strace with its
// options), and waits for it to end.
ProcessResult RunProgram(const std::string& input, const std::vector<std::string>& args = {},
                         const std::vector<std::string>& prefix = {});

// Runs the built program as RunProgram does, the environment variable variabile unset, or set to
// valore when valore is not null.
ProcessResult RunWithVariable(const std::string& input, const std::vector<std::string>& args,
                              const std::string& variabile, const char* valore);

// The program built without sanitizers, whose memory can be limited (ulimit -v) and measured as
// a user's would be; empty when the test command did not build it, so callers skip.
std::string PlainBinary();

// The user and group that AsOtherUser runs as.
constexpr unsigned kOtherUser = 65534;

// A prefix for RunProgram that runs it as kOtherUser, without root's powers; empty when this
// process cannot switch users (it is not root, or setpriv is missing), so callers skip.
std::vector<std::string> AsOtherUser();

#endif  // RUBRICA_TESTS_SUPPORT_PROGRAM_H_
