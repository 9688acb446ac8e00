// The built program in a real pseudo-terminal, driven as a person at the keyboard would.
#ifndef RUBRICA_TESTS_SUPPORT_PTY_SESSION_H_
#define RUBRICA_TESTS_SUPPORT_PTY_SESSION_H_

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <utility>
#include <vector>

// How the program stands on its terminal.
enum class Job {
  kSessionLeader,  // in a session of its own, as login_tty makes it
  kForeground,     // in its own process group, the terminal's foreground, in the caller's
                   // session: the caller must be a session leader with no terminal yet
};

// The replies that insert ROSSI MARIO, telephone 06, from the menu's prompt on.
const std::vector<std::pair<std::string, std::string>>& InsertionOfRossi();

class PtySession {
 public:
  // Starts the program in the current directory on a new pseudo-terminal, with args as its
  // arguments and, when prefix is not empty, under the command it names (see AsOtherUser).
  explicit PtySession(Job job = Job::kSessionLeader, const std::vector<std::string>& args = {},
                      const std::vector<std::string>& prefix = {});
  // Kills the program if it is still running.
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  bool started() const { return pid_ > 0; }

  // Types keys on the terminal; false when they could not all be written.
  bool Send(const std::string& keys);

  // Reads the screen's output until it holds text after what earlier waits consumed; stores what
  // came before text in *before. False after 20 seconds without it; screen() then shows what
  // came.
  bool WaitFor(const std::string& text, std::string* before = nullptr);

  // Whether the terminal leaves canonical mode (a pause waiting for its key) within 2 seconds.
  bool WaitForRawMode();

  // Waits for each prompt in turn and types its reply and Enter; false, screen() showing what
  // came, when a prompt does not come.
  bool Answer(const std::vector<std::pair<std::string, std::string>>& steps);

  // Waits for the pause's prompt and its single-key mode, then presses key; false when either
  // does not come.
  bool PressAtPause(const std::string& key);

  // Whether the program writes nothing for the given milliseconds.
  bool StaysQuiet(int milliseconds);

  // Waits for the program to end; returns its exit status or 128 + the signal that ended it.
  int Wait();
  // After Wait, the signal that ended the program, or 0 when it exited.
  int signal() const { return signal_; }

  // Waits until the program stops or ends; true when it stopped.
  bool WaitStopped();

  // Sends sig to the program.
  bool Signal(int sig);

  // The terminal's local modes now, and as they were before the program started.
  tcflag_t Modes() const;
  tcflag_t OriginalModes() const { return original_.c_lflag; }

  // What the screen showed since the last successful wait.
  const std::string& screen() const { return pending_; }

  // Everything the program wrote on the terminal so far, as it came.
  const std::string& written() const { return written_; }

  // Gives the terminal a window of columns by rows, as a terminal emulator does when its window
  // is resized: the program's process group is sent SIGWINCH.
  bool Resize(unsigned short columns, unsigned short rows);

 private:
  // Moves what the program wrote within timeout_ms into pending_; false when nothing came.
  bool ReadScreen(int timeout_ms);

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int signal_ = 0;
  struct termios original_ {};
  std::string pending_;
  std::string written_;
};

#endif  // RUBRICA_TESTS_SUPPORT_PTY_SESSION_H_
