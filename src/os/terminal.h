// The operating system's side of the console: standard input and output, and the terminal
// settings for a single key press. Production code uses PosixTerminal; tests script one.
#ifndef RUBRICA_OS_TERMINAL_H_
#define RUBRICA_OS_TERMINAL_H_

#include <cstddef>
#include <string>
#include <string_view>

class Terminal {
 public:
  virtual ~Terminal() = default;

  virtual bool InputIsTerminal() const = 0;
  virtual bool OutputIsTerminal() const = 0;
  // The terminal's type as the environment names it (TERM), empty when it does not.
  virtual std::string_view TerminalType() const = 0;

  // Writes all of text to standard output. Output that cannot be written is dropped: there is
  // no one left to tell.
  virtual void Write(std::string_view text) = 0;

  // Reads at most size bytes of standard input into buf and returns how many; 0 means the input
  // has ended (a read error counts as the end).
  virtual std::size_t Read(char* buf, std::size_t size) = 0;

  // Drops what was typed on the terminal and not read yet.
  virtual void DiscardTypedAhead() = 0;

  // Waits for one key press on the terminal, without Enter and without echo, and returns true;
  // false when the input has ended. The terminal settings are as before on return, and also when
  // a signal such as Ctrl-C ends the program during the wait.
  virtual bool WaitForKey() = 0;
};

// Standard input and output of this process.
class PosixTerminal : public Terminal {
 public:
  PosixTerminal();
  bool InputIsTerminal() const override { return input_is_terminal_; }
  bool OutputIsTerminal() const override { return output_is_terminal_; }
  std::string_view TerminalType() const override { return type_; }
  void Write(std::string_view text) override;
  std::size_t Read(char* buf, std::size_t size) override;
  void DiscardTypedAhead() override;
  bool WaitForKey() override;

 private:
  const bool input_is_terminal_;
  const bool output_is_terminal_;
  const std::string type_;
};

#endif  // RUBRICA_OS_TERMINAL_H_
