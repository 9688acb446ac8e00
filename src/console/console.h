// The console as the program uses it: buffered output, screen clearing, the pause, and the reads
// of a whole line, a menu number and one character, each after discarding pending input.
#ifndef RUBRICA_CONSOLE_CONSOLE_H_
#define RUBRICA_CONSOLE_CONSOLE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console/line_editor.h"
#include "os/terminal.h"
#include "store/utf8.h"

// Thrown by every read when the input has ended: no reply can come, so the run ends at once.
struct EndOfInput {};

// Thrown by every read and pause when a held signal (see Terminal::HoldEndingSignals) came
// before a reply: the run is to end by it.
struct Interruption {
  int signal;
};

class Console {
 public:
  static constexpr std::size_t kMaxBuffered = 1 << 16;

  explicit Console(Terminal* terminal) : terminal_(terminal) {}

  // Appends the parts to the output; it reaches the terminal at the next read that waits, a
  // pause on a terminal, a Flush, or once more than kMaxBuffered bytes are gathered (which may
  // throw Interruption, as Flush does).
  template <typename... Parts>
  void Print(const Parts&... parts) {
    (out_.append(parts), ...);
    if (out_.size() > kMaxBuffered) {
      Flush();
    }
  }
  // Writes the output gathered so far. Throws Interruption when a held signal came while the
  // write waited; the rest of the output is dropped then.
  void Flush();

  // Appends a field's text, or a file's name, as it is, except that on a terminal it is shown
  // as Visibile makes it, so that no stored text can drive the terminal.
  void PrintField(std::string_view text);

  // How a text such as a file's name is to be shown on standard output, which may be the
  // terminal.
  Controlli OutputControls() const {
    return terminal_->OutputIsTerminal() ? Controlli::kVisibili : Controlli::kComeSono;
  }

  // How a text such as a file's name is to be shown on standard error, which may be the terminal.
  Controlli ErrorControls() const {
    return terminal_->ErrorIsTerminal() ? Controlli::kVisibili : Controlli::kComeSono;
  }

  // Whether the cursor stands after text that no line end has followed yet, such as a prompt
  // still waiting for its reply.
  bool LineOpen() const { return !line_.empty(); }

  // Whether Clear really clears: input and output are both a terminal whose type is known and
  // not "dumb". Elsewhere each screen stays readable.
  bool Clears() const;

  // Clears the screen when Clears(); writes nothing otherwise.
  void Clear();

  // Shows the pause prompt. On a terminal, drops pending input and waits for one key; otherwise
  // goes on at once, the prompt reaching the output with what follows it. Throws EndOfInput when
  // the terminal's input ends during the wait, and Interruption when a held signal comes.
  void Pause();

  // Reads one whole line, however long, without its line end (and a carriage return right
  // before it), and returns at most its first limite + 1 characters: enough to tell a reply
  // that is too long, never the whole of a huge line. Throws EndOfInput when not even a line
  // end is left. On a terminal the line is typed through an EditoreRiga (arrows, Home, End,
  // Backspace, Delete, Ctrl-A, Ctrl-E, Ctrl-U, Ctrl-K; Ctrl-D on an empty line ends the input);
  // every read below takes its lines the same way, and the editor takes at most limite bytes
  // (a key past them rings the bell) and starts with iniziale, the cursor at its end, so that
  // Enter keeps it. Through a pipe iniziale is not used.
  std::string ReadLine(std::size_t limite, std::string_view iniziale = {});

  // Reads a whole number as the menu does: blanks, tabs and line ends are skipped, then an
  // optional sign and digits. The rest of the line stays for the next read to discard. Returns
  // nothing when the reply does not begin with a number or the number does not fit an int.
  std::optional<int> ReadNumber();

  // Reads the first character typed, whatever it is; the rest of its line stays for the next
  // read to discard.
  char ReadChar();

 private:
  void DiscardPending();
  // The next byte of input, without consuming it; throws EndOfInput at the end.
  char Peek();
  // The next byte as an unsigned value, or -1 at the end of the input.
  int PeekOrEnd();
  // Makes sure a byte is buffered, flushing the output before a read; false at the end.
  // Throws Interruption when a held signal came instead.
  bool Fill();
  // Fills the buffer with one line typed and edited on the terminal, and its line end; false
  // when the input ended. Throws Interruption when a held signal came instead.
  bool Componi();
  // The screen a reply typed after prompt is shown on, as the terminal is now.
  Schermo SchermoDopo(std::string_view prompt) const;
  // Consumes and returns the next byte; throws EndOfInput at the end.
  char Take();

  Terminal* const terminal_;
  std::string out_;
  std::string line_;  // what was written since the last line end: the prompt a read waits on
  char in_[4096] = {};
  std::size_t in_pos_ = 0;
  std::size_t in_end_ = 0;
  bool line_open_ = false;  // a read left the rest of a line unread
  EditoreRiga editore_;
  std::size_t larghezza_ = EditoreRiga::kMassimo;  // the most a reply typed now may hold
  std::string iniziale_;                           // what a reply typed now starts with
  char tasti_[256] = {};  // keys read from the terminal and not yet given to the editor
  std::size_t tasti_pos_ = 0;
  std::size_t tasti_end_ = 0;
};

#endif  // RUBRICA_CONSOLE_CONSOLE_H_
