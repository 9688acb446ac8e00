// The process's standard streams and the signals that writes would raise.
#ifndef RUBRICA_OS_PROCESS_H_
#define RUBRICA_OS_PROCESS_H_

// Handles of the standard streams, for FileSystem::Read and FileSystem::Write.
constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

// Opens /dev/null on whichever of standard input, output and error is closed, so that no file
// the program opens later takes their place: a closed input then reads as ended at once, and
// output to a closed stream is dropped. Runs first, before anything opens a file.
void OpenMissingStandardStreams();

// From now on a write to a pipe nobody reads fails with EPIPE, and one past the limit on the
// size of files (ulimit -f) with EFBIG, instead of ending the process by SIGPIPE or SIGXFSZ.
void IgnoreWriteSignals();

// Ends the process by sig with its default action, as if it had never been held or handled
// (a shell shows 128 + its number). Does not return.
[[noreturn]] void DieBy(int sig);

#endif  // RUBRICA_OS_PROCESS_H_
