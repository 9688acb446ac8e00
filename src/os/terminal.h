// The operating system's side of the console: standard input and output, the terminal settings
// for a single key press, and the signals that would end or stop the program meanwhile.
// Production code uses PosixTerminal; tests script one.
#ifndef RUBRICA_OS_TERMINAL_H_
#define RUBRICA_OS_TERMINAL_H_

#include <cstddef>
#include <string>
#include <string_view>

// How a wait for a key ended.
enum class KeyWait {
  kKey,     // a key was pressed
  kEnd,     // the input has ended
  kSignal,  // a held signal came: Interruption() names it
};

class Terminal {
 public:
  virtual ~Terminal() = default;

  virtual bool InputIsTerminal() const = 0;
  virtual bool OutputIsTerminal() const = 0;
  virtual bool ErrorIsTerminal() const = 0;
  // The terminal's type as the environment names it (TERM), empty when it does not.
  virtual std::string_view TerminalType() const = 0;
  // The width of the terminal standard output writes to, in columns; 0 when unknown.
  virtual std::size_t Columns() const = 0;

  // From now on the signals that would end the program (SIGHUP, SIGINT, SIGQUIT, SIGTERM; not
  // those already ignored) are held back instead: the read or the key wait that is waiting when
  // one comes, or the next one, ends with it, so the program can finish its work and then let
  // the signal end it.
  virtual void HoldEndingSignals() = 0;

  // The held signal that came during a read, a key wait or a write, or 0. Once one has come,
  // every later read and key wait ends at once with it.
  virtual int Interruption() const = 0;

  // Takes, without waiting, a held signal that came while nothing was reading or writing, so
  // that work done with the signals held (a save) can be followed by the end they ask for.
  // Returns it (Interruption() names it from then on), or 0 when none came.
  virtual int TakeHeldSignal() = 0;

  // Writes all of text to standard output. Output that cannot be written is dropped: there is
  // no one left to tell. Once signals are held, a write that has to wait (a reader that stops
  // reading, a terminal stopped by Ctrl-S) waits for them too: when one comes, the rest is
  // dropped, Interruption() names it and the result is false. After that every write is
  // dropped at once, so the run's end can never hang on its output.
  virtual bool Write(std::string_view text) = 0;

  // Reads at most size bytes of standard input into buf and returns how many; 0 means the input
  // has ended (a read error counts as the end) or, when Interruption() is not 0, a held signal
  // came first. With *continued given, a wait that the program was stopped in (Ctrl-Z) and then
  // continued from (fg) ends too: it returns 0 with *continued true, so that the caller can show
  // again what the screen no longer shows.
  virtual std::size_t Read(char* buf, std::size_t size, bool* continued) = 0;

  // Reads at most size bytes typed on the terminal as they come, a key or more at a time,
  // without the terminal's own line editing and echo; Ctrl-C and Ctrl-Z act as ever, and the
  // terminal settings are as before on return. Returns how many; 0 when the input has ended,
  // when a held signal came (Interruption() names it), or when the program was stopped and
  // continued or the terminal's window changed its size (*continued true), so that the caller
  // can show again what the screen no longer shows as it was.
  virtual std::size_t ReadKeys(char* buf, std::size_t size, bool* continued) = 0;

  // Drops what was typed on the terminal and not read yet.
  virtual void DiscardTypedAhead() = 0;

  // Waits for one key press on the terminal, without Enter and without echo. The terminal
  // settings are as before on return. Ctrl-Z meanwhile puts them back before the program stops,
  // and the wait goes on in single-key mode once the program is continued.
  virtual KeyWait WaitForKey() = 0;
};

// Standard input and output of this process.
class PosixTerminal : public Terminal {
 public:
  PosixTerminal();
  bool InputIsTerminal() const override { return input_is_terminal_; }
  bool OutputIsTerminal() const override { return output_is_terminal_; }
  bool ErrorIsTerminal() const override { return error_is_terminal_; }
  std::string_view TerminalType() const override { return type_; }
  std::size_t Columns() const override;
  void HoldEndingSignals() override;
  int Interruption() const override { return interruption_; }
  int TakeHeldSignal() override;
  bool Write(std::string_view text) override;
  std::size_t Read(char* buf, std::size_t size, bool* continued) override;
  void DiscardTypedAhead() override;
  KeyWait WaitForKey() override;
  std::size_t ReadKeys(char* buf, std::size_t size, bool* continued) override;

 private:
  // Reads at most size bytes in single-key mode into buf, *got how many, as WaitForKey and
  // ReadKeys describe; with continued given, a stop and fg ends the wait (kEnd, *continued).
  KeyWait ReadRaw(char* buf, std::size_t size, std::size_t* got, bool* continued);
  // Waits until standard input has a byte, or a held signal comes (stored in interruption_), or,
  // with continued given, the program is continued after a stop (*continued set). False when it
  // was not a byte.
  bool WaitForInput(bool* continued);
  // Waits until standard output takes bytes, or a held signal comes (stored in interruption_).
  // False for the signal.
  bool WaitForOutput();
  // Whether a write to standard output may wait while signals are held, so that it must be
  // made in pieces, each after a wait that also hears them.
  bool MayWait() const { return signal_fd_ >= 0 && output_may_wait_; }

  const bool input_is_terminal_;
  const bool output_is_terminal_;
  const bool error_is_terminal_;
  const bool output_may_wait_;  // not a regular file: a write there may wait for its reader
  const std::string type_;
  int signal_fd_ = -1;    // the held signals, once HoldEndingSignals() has run
  int continue_fd_ = -1;  // SIGCONT, held then too when the input is a terminal
  int interruption_ = 0;
};

#endif  // RUBRICA_OS_TERMINAL_H_
