#include "console/line_editor.h"

#include <algorithm>

#include "store/utf8.h"

namespace {

constexpr unsigned char kEsc = 0x1B;

bool Continuazione(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// The characters of text: its bytes that are not UTF-8 continuation bytes.
std::size_t Caratteri(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) {
    n += Continuazione(static_cast<unsigned char>(c)) ? 0 : 1;
  }
  return n;
}

// The bytes of the UTF-8 character that c begins, 1 for any byte that begins none.
std::size_t Lunghezza(unsigned char c) {
  return c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 1;
}

// Moves the cursor n columns back (letter 'D') or on ('C').
void Muovi(std::size_t n, char verso, std::string* eco) {
  if (n == 1) {
    eco->append("\x1b[").push_back(verso);
  } else if (n > 1) {
    eco->append("\x1b[" + std::to_string(n)).push_back(verso);
  }
}

}  // namespace

std::size_t EditoreRiga::Prendi(std::string_view tasti, std::string* eco) {
  std::size_t presi = 0;
  while (presi < tasti.size() && stato_ == Stato::kInCorso) {
    Tasto(static_cast<unsigned char>(tasti[presi++]), eco);
  }
  return presi;
}

void EditoreRiga::Ridisegna(std::string* eco) const {
  eco->append(Visibile(riga_));
  Muovi(Caratteri(std::string_view(riga_).substr(cursore_)), 'D', eco);
}

void EditoreRiga::Ricomincia(std::size_t larghezza, std::string_view iniziale) {
  larghezza_ = std::min(larghezza, kMassimo);
  riga_.assign(iniziale.size() <= larghezza_
                   ? iniziale
                   : iniziale.substr(0, TaglioUtf8(iniziale, larghezza_)));
  cursore_ = riga_.size();
  sequenza_.clear();
  ignorata_ = false;
  carattere_.clear();
  stato_ = Stato::kInCorso;
}

void EditoreRiga::Tasto(unsigned char c, std::string* eco) {
  if (!sequenza_.empty() && Stringa(sequenza_[1])) {
    // A control string (OSC, DCS, SOS, PM, APC) runs to BEL or ESC \\, and is ignored whole.
    const bool finita = c == 0x07 || (sequenza_.back() == kEsc && c == '\\');
    sequenza_.resize(2);
    sequenza_.push_back(static_cast<char>(c));
    if (finita) {
      sequenza_.clear();
    }
    return;
  }
  if (sequenza_.size() == 1 && c == kEsc) {
    ignorata_ = true;  // ESC ESC and a sequence, as Alt and a key send it: ignored whole
    return;
  }
  if (!sequenza_.empty()) {
    sequenza_.push_back(static_cast<char>(c));
    const bool csi = sequenza_[1] == '[';
    const bool ss3 = sequenza_[1] == 'O';
    // ESC [ params intermediates final, ESC O letter, or ESC and one more byte: then it is
    // whole. A control string goes on to its end.
    const bool finita = sequenza_.size() == 2 ? !csi && !ss3 && !Stringa(sequenza_[1])
                        : csi                 ? c >= 0x40 && c <= 0x7E
                                              : true;
    if (finita) {
      if (!ignorata_) {
        Sequenza(eco);
      }
      sequenza_.clear();
      ignorata_ = false;
    }
    return;
  }
  if (!carattere_.empty()) {
    if (!Continuazione(c)) {
      carattere_.clear();  // a broken character is dropped; this byte begins anew
      Tasto(c, eco);
      return;
    }
    carattere_.push_back(static_cast<char>(c));
    if (carattere_.size() == Lunghezza(static_cast<unsigned char>(carattere_[0]))) {
      // A C1 control (U+0080 to U+009F) typed or pasted is a control: dropped.
      const bool c1 = carattere_.size() == 2 && static_cast<unsigned char>(carattere_[0]) == 0xC2 &&
                      static_cast<unsigned char>(carattere_[1]) <= 0x9F;
      if (!c1) {
        Inserisci(carattere_, eco);
      }
      carattere_.clear();
    }
    return;
  }
  switch (c) {
    case '\n':
    case '\r':
      stato_ = Stato::kFinita;
      return;
    case kEsc:
      sequenza_.assign(1, static_cast<char>(c));
      return;
    case 0x7F:  // Backspace, as terminals send it
    case 0x08:  // Ctrl-H
      CancellaIndietro(eco);
      return;
    case 0x01:  // Ctrl-A
      Inizio(eco);
      return;
    case 0x05:  // Ctrl-E
      Fine(eco);
      return;
    case 0x15:  // Ctrl-U
      CancellaPrima(eco);
      return;
    case 0x0B:  // Ctrl-K
      CancellaDopo(eco);
      return;
    case 0x04:  // Ctrl-D
      if (riga_.empty()) {
        stato_ = Stato::kVuotaEFinita;
      }
      return;
    default:
      break;
  }
  if (c < 0x20) {
    return;  // any other control key
  }
  if (c < 0x80) {
    Inserisci(std::string_view(reinterpret_cast<const char*>(&c), 1), eco);
  } else if (Lunghezza(c) > 1) {
    carattere_.assign(1, static_cast<char>(c));
  }  // a byte that begins no character is dropped
}

bool EditoreRiga::Stringa(char dopo_esc) {
  return dopo_esc == ']' || dopo_esc == 'P' || dopo_esc == 'X' || dopo_esc == '^' ||
         dopo_esc == '_';
}

void EditoreRiga::Sequenza(std::string* eco) {
  const std::string_view s = sequenza_;  // any sequence but these is ignored
  if (s == "\x1b[D" || s == "\x1bOD") {
    Sinistra(eco);
  } else if (s == "\x1b[C" || s == "\x1bOC") {
    Destra(eco);
  } else if (s == "\x1b[H" || s == "\x1bOH" || s == "\x1b[1~" || s == "\x1b[7~") {
    Inizio(eco);
  } else if (s == "\x1b[F" || s == "\x1bOF" || s == "\x1b[4~" || s == "\x1b[8~") {
    Fine(eco);
  } else if (s == "\x1b[3~") {
    CancellaAvanti(eco);
  }
}

void EditoreRiga::Inserisci(std::string_view testo, std::string* eco) {
  if (riga_.size() + testo.size() > larghezza_) {
    eco->push_back('\a');  // the field is full
    return;
  }
  riga_.insert(cursore_, testo);
  cursore_ += testo.size();
  eco->append(Visibile(testo));
  if (cursore_ < riga_.size()) {
    Resto(eco);
  }
}

void EditoreRiga::Sinistra(std::string* eco) {
  if (cursore_ == 0) {
    return;
  }
  do {
    --cursore_;
  } while (cursore_ > 0 && Continuazione(static_cast<unsigned char>(riga_[cursore_])));
  Muovi(1, 'D', eco);
}

void EditoreRiga::Destra(std::string* eco) {
  if (cursore_ == riga_.size()) {
    return;
  }
  do {
    ++cursore_;
  } while (cursore_ < riga_.size() && Continuazione(static_cast<unsigned char>(riga_[cursore_])));
  Muovi(1, 'C', eco);
}

void EditoreRiga::Inizio(std::string* eco) {
  Muovi(Caratteri(std::string_view(riga_).substr(0, cursore_)), 'D', eco);
  cursore_ = 0;
}

void EditoreRiga::Fine(std::string* eco) {
  Muovi(Caratteri(std::string_view(riga_).substr(cursore_)), 'C', eco);
  cursore_ = riga_.size();
}

void EditoreRiga::CancellaIndietro(std::string* eco) {
  if (cursore_ == 0) {
    return;
  }
  const std::size_t fine = cursore_;
  Sinistra(eco);
  riga_.erase(cursore_, fine - cursore_);
  Resto(eco);
}

void EditoreRiga::CancellaAvanti(std::string* eco) {
  if (cursore_ == riga_.size()) {
    return;
  }
  std::size_t fine = cursore_ + 1;
  while (fine < riga_.size() && Continuazione(static_cast<unsigned char>(riga_[fine]))) {
    ++fine;
  }
  riga_.erase(cursore_, fine - cursore_);
  Resto(eco);
}

void EditoreRiga::CancellaPrima(std::string* eco) {
  const std::size_t prima = cursore_;
  Inizio(eco);
  riga_.erase(0, prima);
  Resto(eco);
}

void EditoreRiga::CancellaDopo(std::string* eco) {
  riga_.erase(cursore_);
  eco->append("\x1b[K");
}

void EditoreRiga::Resto(std::string* eco) const {
  const std::string_view resto = std::string_view(riga_).substr(cursore_);
  eco->append(Visibile(resto)).append("\x1b[K");
  Muovi(Caratteri(resto), 'D', eco);
}
