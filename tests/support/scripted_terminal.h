// A terminal whose input is a script of bytes and whose output is kept for the test to read.
#ifndef RUBRICA_TESTS_SUPPORT_SCRIPTED_TERMINAL_H_
#define RUBRICA_TESTS_SUPPORT_SCRIPTED_TERMINAL_H_

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "console/console.h"
#include "os/terminal.h"

enum class Kind { kPipe, kTerminal };

// What the program is waiting on when a scripted signal comes.
enum class SignalWhile { kReading, kWriting };

class ScriptedTerminal : public Terminal {
 public:
  // With Kind::kTerminal the input is read a line at a time, as a terminal delivers it, and a
  // key press for a pause is the next byte of the script.
  explicit ScriptedTerminal(std::string input, Kind input_kind = Kind::kPipe,
                            Kind output_kind = Kind::kPipe)
      : input_(std::move(input)), input_kind_(input_kind), output_kind_(output_kind) {}

  bool InputIsTerminal() const override { return input_kind_ == Kind::kTerminal; }
  bool OutputIsTerminal() const override { return output_kind_ == Kind::kTerminal; }
  bool ErrorIsTerminal() const override { return output_kind_ == Kind::kTerminal; }
  std::string_view TerminalType() const override { return type_; }
  std::size_t Columns() const override { return 0; }
  void SetTerminalType(std::string type) { type_ = std::move(type); }
  bool Write(std::string_view text) override {
    if (interruption_ != 0) {
      return true;
    }
    if (signal_ != 0 && signal_on_output_ && pos_ >= signal_at_) {
      interruption_ = signal_;  // the output was blocked when it came
      return false;
    }
    output_.append(text);
    return true;
  }

  std::size_t Read(char* buf, std::size_t size, bool* continued) override {
    if (continued != nullptr) {
      *continued = false;
    }
    if (Signalled()) {
      return 0;
    }
    if (continue_at_ != std::string::npos && pos_ >= continue_at_ && continued != nullptr) {
      continue_at_ = std::string::npos;  // stopped and continued once, while this read waited
      *continued = true;
      return 0;
    }
    std::size_t n = std::min(size, input_.size() - pos_);
    if (signal_ != 0) {
      n = std::min(n, signal_at_ - pos_);
    }
    if (InputIsTerminal()) {
      const std::size_t nl = input_.find('\n', pos_);
      if (nl != std::string::npos) {
        n = std::min(n, nl + 1 - pos_);
      }
    }
    std::memcpy(buf, input_.data() + pos_, n);
    pos_ += n;
    return n;
  }

  // The keys come as the script has them, a line at a time on a terminal, as Read gives them.
  std::size_t ReadKeys(char* buf, std::size_t size, bool* continued) override {
    return Read(buf, size, continued);
  }

  void DiscardTypedAhead() override { ++discards_; }

  void HoldEndingSignals() override {}
  int Interruption() const override { return interruption_; }
  int TakeHeldSignal() override { return interruption_; }
  // Once the script has been read up to its byte at, the signal sig comes instead of input.
  // With kWriting, the signal comes instead while the next write waits.
  void SignalAt(std::size_t at, int sig, SignalWhile during = SignalWhile::kReading) {
    signal_at_ = at;
    signal_ = sig;
    signal_on_output_ = during == SignalWhile::kWriting;
  }

  KeyWait WaitForKey() override {
    if (Signalled()) {
      return KeyWait::kSignal;
    }
    if (pos_ == input_.size()) {
      return KeyWait::kEnd;
    }
    ++pos_;
    ++keys_;
    return KeyWait::kKey;
  }

  // Once the script has been read up to its byte at, the program is stopped and continued while
  // the next read waits.
  void ContinueAt(std::size_t at) { continue_at_ = at; }

  const std::string& output() const { return output_; }
  int keys() const { return keys_; }
  int discards() const { return discards_; }

 private:
  std::string input_;
  std::size_t pos_ = 0;
  const Kind input_kind_;
  const Kind output_kind_;
  std::string type_ = "xterm";
  std::string output_;
  int keys_ = 0;
  int discards_ = 0;
  std::size_t signal_at_ = 0;
  std::size_t continue_at_ = std::string::npos;
  int signal_ = 0;
  bool signal_on_output_ = false;
  int interruption_ = 0;

  bool Signalled() {
    if (signal_ != 0 && !signal_on_output_ && pos_ >= signal_at_) {
      interruption_ = signal_;
    }
    return interruption_ != 0;
  }
};

// A console over a scripted terminal, to drive one piece of the program.
struct ScriptedConsole {
  explicit ScriptedConsole(std::string input, Kind input_kind = Kind::kPipe,
                           Kind output_kind = Kind::kPipe)
      : terminal(std::move(input), input_kind, output_kind), console(&terminal) {}

  // Everything shown so far.
  std::string Output() {
    console.Flush();
    return terminal.output();
  }

  // The line that the next read takes, or "<end>" when the input has ended.
  std::string NextLine() {
    try {
      return console.ReadLine(1 << 20);
    } catch (const EndOfInput&) {
      return "<end>";
    }
  }

  ScriptedTerminal terminal;
  Console console;
};

#endif  // RUBRICA_TESTS_SUPPORT_SCRIPTED_TERMINAL_H_
