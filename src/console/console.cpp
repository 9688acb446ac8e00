#include "console/console.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

#include "store/utf8.h"

namespace {

bool IsBlank(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}
bool IsDigit(int c) {
  return c >= '0' && c <= '9';
}

}  // namespace

void Console::Flush() {
  if (out_.empty()) {
    return;
  }
  const bool whole = terminal_->Write(out_);
  const std::size_t end = out_.rfind('\n');
  if (end == std::string::npos) {
    line_.append(out_);
  } else {
    line_.assign(out_, end + 1, std::string::npos);
  }
  if (line_.size() > kMaxBuffered) {
    line_.erase(0, line_.size() - kMaxBuffered);
  }
  out_.clear();
  if (!whole) {
    throw Interruption{terminal_->Interruption()};
  }
}

void Console::PrintField(std::string_view text) {
  if (terminal_->OutputIsTerminal()) {
    out_.append(Visibile(text));
  } else {
    out_.append(text);
  }
}

bool Console::Clears() const {
  const std::string_view type = terminal_->TerminalType();
  return terminal_->InputIsTerminal() && terminal_->OutputIsTerminal() && !type.empty() &&
         type != "dumb";
}

void Console::Clear() {
  if (Clears()) {
    Print("\x1b[H\x1b[2J");
  }
}

void Console::Pause() {
  Print("Premere un tasto per continuare . . . ");
  if (terminal_->InputIsTerminal()) {
    Flush();
    DiscardPending();
    switch (terminal_->WaitForKey()) {
      case KeyWait::kKey:
        break;
      case KeyWait::kEnd:
        throw EndOfInput{};
      case KeyWait::kSignal:
        throw Interruption{terminal_->Interruption()};
    }
    Print("\n");
    Flush();  // the key's line end shows at once
    return;
  }
  Print("\n");  // a pause that waits for nothing: the output goes with the next read's
}

std::string Console::ReadLine(std::size_t limite, std::string_view iniziale) {
  DiscardPending();
  larghezza_ = limite;  // on a terminal, the editor takes no more than this
  iniziale_.assign(iniziale);
  const bool letta = Fill();
  larghezza_ = EditoreRiga::kMassimo;
  iniziale_.clear();
  if (!letta) {
    throw EndOfInput{};
  }
  const std::size_t tenuti = limite + 1;
  std::string line;
  std::size_t lunghezza = 0;
  char ultimo = '\0';
  bool ended = false;
  while (!ended && Fill()) {
    const char* start = in_ + in_pos_;
    const std::size_t avail = in_end_ - in_pos_;
    const char* nl = static_cast<const char*>(std::memchr(start, '\n', avail));
    const std::size_t take = nl != nullptr ? static_cast<std::size_t>(nl - start) : avail;
    if (line.size() < tenuti) {
      line.append(start, std::min(take, tenuti - line.size()));
    }
    if (take > 0) {
      ultimo = start[take - 1];
    }
    lunghezza += take;
    in_pos_ += take;
    if (nl != nullptr) {
      ++in_pos_;
      ended = true;
    }
  }
  if (ultimo == '\r' && line.size() == lunghezza) {
    line.pop_back();
  }
  return line;
}

std::optional<int> Console::ReadNumber() {
  DiscardPending();
  while (IsBlank(Peek())) {
    Take();
  }
  line_open_ = true;
  const bool negative = Peek() == '-';
  if (Peek() == '-' || Peek() == '+') {
    Take();
  }
  if (!IsDigit(PeekOrEnd())) {
    return std::nullopt;
  }
  long long value = 0;
  while (IsDigit(PeekOrEnd())) {
    const int digit = Take() - '0';
    if (value <= INT_MAX) {
      value = value * 10 + digit;  // stops growing once past any int
    }
  }
  if (negative) {
    value = -value;
  }
  if (value < INT_MIN || value > INT_MAX) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

char Console::ReadChar() {
  DiscardPending();
  const char c = Take();
  line_open_ = c != '\n';
  return c;
}

void Console::DiscardPending() {
  if (terminal_->InputIsTerminal()) {
    // Lines from a terminal come whole, so the buffers hold at most the rest of the line and
    // what was typed after it.
    in_pos_ = in_end_ = 0;
    tasti_pos_ = tasti_end_ = 0;
    terminal_->DiscardTypedAhead();
  } else {
    while (line_open_ && Fill()) {
      line_open_ = in_[in_pos_++] != '\n';
    }
  }
  line_open_ = false;
}

bool Console::Fill() {
  if (in_pos_ < in_end_) {
    return true;
  }
  Flush();
  if (terminal_->InputIsTerminal()) {
    return Componi();
  }
  in_pos_ = 0;
  bool continued = false;
  in_end_ = terminal_->Read(in_, sizeof in_, &continued);
  while (in_end_ == 0 && continued) {
    // Back from a stop: the shell has written over the screen, so the prompt that waits for
    // this reply is shown again on a line of its own.
    Print("\n", line_);
    Flush();
    in_end_ = terminal_->Read(in_, sizeof in_, &continued);
  }
  if (in_end_ == 0 && terminal_->Interruption() != 0) {
    throw Interruption{terminal_->Interruption()};
  }
  return in_end_ > 0;
}

Schermo Console::SchermoDopo(std::string_view prompt) const {
  const std::string_view tipo = terminal_->TerminalType();
  Schermo schermo;
  schermo.semplice = tipo.empty() || tipo == "dumb";
  schermo.colonne = terminal_->Columns();
  schermo.inizio = ColonnaDopo(prompt, schermo.colonne);
  return schermo;
}

bool Console::Componi() {
  const std::string prompt = line_;
  editore_.Ricomincia(larghezza_, iniziale_, SchermoDopo(prompt));
  std::string eco;
  if (!editore_.riga().empty()) {  // the reply starts with what the field holds
    editore_.Ridisegna(&eco);
    Print(eco);
    Flush();
  }
  while (editore_.stato() == EditoreRiga::Stato::kInCorso) {
    if (tasti_pos_ == tasti_end_) {
      bool continued = false;
      tasti_pos_ = 0;
      tasti_end_ = terminal_->ReadKeys(tasti_, sizeof tasti_, &continued);
      if (tasti_end_ == 0 && continued) {
        // Back from a stop: the shell has written over the screen, so the prompt and the
        // reply typed so far are shown again on a line of their own.
        eco = "\n" + prompt;
        editore_.Ridisegna(&eco, SchermoDopo(prompt));
        Print(eco);
        Flush();
        continue;
      }
      if (tasti_end_ == 0 && terminal_->Interruption() != 0) {
        throw Interruption{terminal_->Interruption()};
      }
      if (tasti_end_ == 0) {
        return false;
      }
    }
    eco.clear();
    tasti_pos_ +=
        editore_.Prendi(std::string_view(tasti_ + tasti_pos_, tasti_end_ - tasti_pos_), &eco);
    Print(eco);
    Flush();
  }
  if (editore_.stato() == EditoreRiga::Stato::kVuotaEFinita) {
    return false;
  }
  Print("\n");
  Flush();
  line_.clear();  // the reply and its line end: a new line begins
  const std::string& riga = editore_.riga();
  std::memcpy(in_, riga.data(), riga.size());
  in_[riga.size()] = '\n';
  in_pos_ = 0;
  in_end_ = riga.size() + 1;
  return true;
}

int Console::PeekOrEnd() {
  return Fill() ? static_cast<unsigned char>(in_[in_pos_]) : -1;
}

char Console::Peek() {
  if (!Fill()) {
    throw EndOfInput{};
  }
  return in_[in_pos_];
}

char Console::Take() {
  const char c = Peek();
  ++in_pos_;
  return c;
}
