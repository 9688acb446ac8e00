#include "console/line_editor.h"

#include <algorithm>

#include "store/utf8.h"

namespace {

constexpr unsigned char kEsc = 0x1B;

bool Continuazione(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// The bytes of the UTF-8 character that c begins, 1 for any byte that begins none.
std::size_t Lunghezza(unsigned char c) {
  return c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 1;
}

// Moves the cursor n columns on (letter 'C') or n rows up ('A').
void Muovi(std::size_t n, char verso, std::string* eco) {
  // Nothing is written for n == 0, because terminals take a count of 0 as 1 and would still move.
  // For n = 3 and 'D' the echo is ESC [ 3 D.
  if (n == 1) {
    eco->append("\x1b[").push_back(verso);
  } else if (n > 1) {
    eco->append("\x1b[" + std::to_string(n)).push_back(verso);
  }
}

// The bytes of the character that begins at text[i]: a whole UTF-8 sequence, or one byte that
// begins none (shown as one replacement character, as terminals show it).
std::size_t Fino(std::string_view text, std::size_t i) {
  const std::size_t n = Lunghezza(static_cast<unsigned char>(text[i]));
  if (n == 1 || i + n > text.size()) {
    return 1;
  }
  for (std::size_t k = i + 1; k < i + n; ++k) {
    if (!Continuazione(static_cast<unsigned char>(text[k]))) {
      return 1;
    }
  }
  return n;
}

// Where the character that ends at text[i - 1] begins (i > 0).
std::size_t Prima(std::string_view text, std::size_t i) {
  for (std::size_t n = 2; n <= 4 && n <= i; ++n) {
    if (Fino(text, i - n) == n) {
      return i - n;
    }
  }
  return i - 1;
}

// Whether the character at text[i] takes no column: a mark that combines with the one before.
bool SenzaLarghezza(std::string_view text, std::size_t i) {
  return i < text.size() && Colonne(text.substr(i, Fino(text, i))) == 0;
}

// The columns text takes on one row.
std::size_t Larghezza(std::string_view text) {
  std::size_t colonne = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Fino(text, i);
    colonne += static_cast<std::size_t>(Colonne(text.substr(i, n)));
    i += n;
  }
  return colonne;
}

}  // namespace

std::size_t ColonnaDopo(std::string_view text, std::size_t colonne) {
  const std::size_t a_capo = text.rfind('\n');
  const std::string_view riga = a_capo == std::string_view::npos ? text : text.substr(a_capo + 1);
  std::size_t colonna = 0;
  for (std::size_t i = 0; i < riga.size();) {
    const std::size_t n = Fino(riga, i);
    if (colonne > 0 && colonna >= colonne) {
      colonna = 0;  // the row was full: what follows begins the next
    }
    if (riga[i] == '\t') {
      colonna = (colonna / 8 + 1) * 8;
      colonna = colonne > 0 ? std::min(colonna, colonne - 1) : colonna;
    } else if (riga[i] == '\r') {
      colonna = 0;
    } else {
      const auto w = static_cast<std::size_t>(Colonne(riga.substr(i, n)));
      colonna = colonne > 0 && colonna + w > colonne ? w : colonna + w;
    }
    i += n;
  }
  return colonna;
}

std::size_t EditoreRiga::Prendi(std::string_view tasti, std::string* eco) {
  const std::string prima = riga_;
  const std::size_t cursore = cursore_;
  std::size_t presi = 0;
  while (presi < tasti.size() && stato_ == Stato::kInCorso) {
    Tasto(static_cast<unsigned char>(tasti[presi++]), eco);
  }
  if (stato_ != Stato::kInCorso) {
    cursore_ = riga_.size();  // the screen's cursor leaves the reply from its end
  }
  if (riga_ != prima || cursore_ != cursore) {
    Mostra(eco);
  }
  return presi;
}

void EditoreRiga::Ridisegna(std::string* eco, Schermo schermo) {
  NuovoSchermo(schermo);
  Mostra(eco);
}

void EditoreRiga::NuovoSchermo(Schermo schermo) {
  schermo_ = schermo;
  a_capo_ = false;
  mostrata_.clear();
  cursore_mostrato_ = 0;
  riga_schermo_ = 0;
}

void EditoreRiga::Mostra(std::string* eco) {
  if (!schermo_.semplice && schermo_.colonne > 0 && schermo_.inizio >= schermo_.colonne) {
    // The prompt filled its last row: the reply begins on the next, where the cursor goes now.
    eco->append("\r\n");
    schermo_.inizio = 0;
  }
  const std::string nuova = Visibile(riga_);
  const std::string_view aggiunta =
      std::string_view(nuova).substr(std::min(mostrata_.size(), nuova.size()));
  // A mark that combines with the character that filled the row goes back up to it.
  const bool segno_su_a_capo =
      a_capo_ && !aggiunta.empty() && Colonne(aggiunta.substr(0, Fino(aggiunta, 0))) == 0;
  if (cursore_mostrato_ == mostrata_.size() && cursore_ == riga_.size() &&
      nuova.compare(0, mostrata_.size(), mostrata_) == 0 && !segno_su_a_capo) {
    // Typed at the end: only what is new is written, as the terminal itself would echo it.
    Scrivi(PostoDopo(mostrata_), aggiunta, eco);
    mostrata_ = nuova;
    cursore_mostrato_ = nuova.size();
    if (!schermo_.semplice && !aggiunta.empty()) {
      Posto fine = PostoDopo(nuova);
      a_capo_ = schermo_.colonne > 0 && fine.colonna >= schermo_.colonne;
      if (a_capo_) {
        eco->append("\r\n");  // past the last column: the cursor goes where the next one will
        fine = {fine.riga + 1, 0};
      }
      riga_schermo_ = fine.riga;
    }
    return;
  }
  if (schermo_.semplice) {
    MostraSemplice(eco);
  } else {
    MostraAnsi(eco);
  }
}

EditoreRiga::Posto EditoreRiga::PostoDopo(std::string_view text) const {
  const std::size_t larghezza = schermo_.colonne;
  Posto posto{0, schermo_.inizio};
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Fino(text, i);
    const auto w = static_cast<std::size_t>(Colonne(text.substr(i, n)));
    if (larghezza > 0 && w > 0 && posto.colonna + w > larghezza) {
      ++posto.riga;  // a character that does not fit begins the next row
      posto.colonna = 0;
    }
    posto.colonna += w;
    i += n;
  }
  return posto;
}

void EditoreRiga::Scrivi(Posto posto, std::string_view text, std::string* eco) const {
  const std::size_t larghezza = schermo_.colonne;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Fino(text, i);
    const auto w = static_cast<std::size_t>(Colonne(text.substr(i, n)));
    if (larghezza > 0 && w > 0 && posto.colonna + w > larghezza) {
      if (posto.colonna < larghezza) {
        eco->append(larghezza - posto.colonna, ' ');  // what the row showed there goes
      }
      ++posto.riga;
      posto.colonna = 0;
    }
    eco->append(text, i, n);
    posto.colonna += w;
    i += n;
  }
}

// The whole reply is written again from its first column: the cursor goes back up the rows it
// took and to the column after the prompt, and what the screen held past the reply is cleared.
void EditoreRiga::MostraAnsi(std::string* eco) {
  eco->push_back('\r');
  Muovi(riga_schermo_, 'A', eco);
  Muovi(schermo_.inizio, 'C', eco);
  const std::string visibile = Visibile(riga_);
  Scrivi(Posto{0, schermo_.inizio}, visibile, eco);
  Posto fine = PostoDopo(visibile);
  a_capo_ = schermo_.colonne > 0 && fine.colonna >= schermo_.colonne;
  if (a_capo_) {
    eco->append("\r\n");  // past the last column: the cursor stays there until something follows
    fine = {fine.riga + 1, 0};
  }
  eco->append("\x1b[J");
  Posto cursore = PostoDopo(Visibile(std::string_view(riga_).substr(0, cursore_)));
  if (schermo_.colonne > 0 && cursore.colonna >= schermo_.colonne) {
    cursore = {cursore.riga + 1, 0};
  }
  Muovi(fine.riga - cursore.riga, 'A', eco);
  eco->push_back('\r');
  Muovi(cursore.colonna, 'C', eco);
  riga_schermo_ = cursore.riga;
  mostrata_ = visibile;
  cursore_mostrato_ = Visibile(std::string_view(riga_).substr(0, cursore_)).size();
}

// With no escape sequence: back by backspaces to the first character that changed, the rest of
// the reply written anew, blanks over what the screen showed past its new end, and back by
// backspaces to the cursor.
void EditoreRiga::MostraSemplice(std::string* eco) {
  const std::string nuova = Visibile(riga_);
  // The last start of a character before the first one that differs; not where a mark stands
  // in either, since a mark only leaves the screen when its letter is written again.
  std::size_t comune = 0;
  for (std::size_t i = 0; i < nuova.size();) {
    const std::size_t n = Fino(nuova, i);
    if (i + n > mostrata_.size() || Fino(mostrata_, i) != n ||
        nuova.compare(i, n, mostrata_, i, n) != 0) {
      break;
    }
    i += n;
    if (!SenzaLarghezza(nuova, i) && !SenzaLarghezza(mostrata_, i)) {
      comune = i;
    }
  }
  if (cursore_mostrato_ > comune) {
    eco->append(Larghezza(std::string_view(mostrata_).substr(comune, cursore_mostrato_ - comune)),
                '\b');
  } else {
    eco->append(nuova, cursore_mostrato_, comune - cursore_mostrato_);
  }
  eco->append(nuova, comune);
  const std::size_t scritte = Larghezza(nuova);
  const std::size_t prima = Larghezza(mostrata_);
  if (prima > scritte) {
    eco->append(prima - scritte, ' ').append(prima - scritte, '\b');
  }
  const std::string verso_cursore = Visibile(std::string_view(riga_).substr(0, cursore_));
  eco->append(scritte - Larghezza(verso_cursore), '\b');
  mostrata_ = nuova;
  cursore_mostrato_ = verso_cursore.size();
}

void EditoreRiga::Ricomincia(std::size_t larghezza, std::string_view iniziale, Schermo schermo) {
  NuovoSchermo(schermo);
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
        Sequenza();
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
      CancellaIndietro();
      return;
    case 0x01:  // Ctrl-A
      cursore_ = 0;
      return;
    case 0x05:  // Ctrl-E
      cursore_ = riga_.size();
      return;
    case 0x15:  // Ctrl-U
      riga_.erase(0, cursore_);
      cursore_ = 0;
      return;
    case 0x0B:  // Ctrl-K
      riga_.erase(cursore_);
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

void EditoreRiga::Sequenza() {
  const std::string_view s = sequenza_;  // any sequence but these is ignored
  if (s == "\x1b[D" || s == "\x1bOD") {
    Sinistra();
  } else if (s == "\x1b[C" || s == "\x1bOC") {
    Destra();
  } else if (s == "\x1b[H" || s == "\x1bOH" || s == "\x1b[1~" || s == "\x1b[7~") {
    cursore_ = 0;
  } else if (s == "\x1b[F" || s == "\x1bOF" || s == "\x1b[4~" || s == "\x1b[8~") {
    cursore_ = riga_.size();
  } else if (s == "\x1b[3~") {
    CancellaAvanti();
  }
}

void EditoreRiga::Inserisci(std::string_view testo, std::string* eco) {
  if (riga_.size() + testo.size() > larghezza_) {
    eco->push_back('\a');  // the field is full
    return;
  }
  if (cursore_ == 0 && SenzaLarghezza(testo, 0)) {
    eco->push_back('\a');  // a combining mark with no letter before it to go on
    return;
  }
  riga_.insert(cursore_, testo);
  cursore_ += testo.size();
}

// Left and right go by a character and the marks that combine with it.
void EditoreRiga::Sinistra() {
  while (cursore_ > 0) {
    cursore_ = Prima(riga_, cursore_);
    if (!SenzaLarghezza(riga_, cursore_)) {
      return;
    }
  }
}

void EditoreRiga::Destra() {
  if (cursore_ == riga_.size()) {
    return;
  }
  cursore_ += Fino(riga_, cursore_);
  while (cursore_ < riga_.size() && SenzaLarghezza(riga_, cursore_)) {
    cursore_ += Fino(riga_, cursore_);
  }
}

void EditoreRiga::CancellaIndietro() {
  if (cursore_ == 0) {
    return;
  }
  const std::size_t fine = cursore_;
  do {  // the character with the marks that combine with it
    cursore_ = Prima(riga_, cursore_);
  } while (cursore_ > 0 && SenzaLarghezza(riga_, cursore_));
  riga_.erase(cursore_, fine - cursore_);
}

void EditoreRiga::CancellaAvanti() {
  if (cursore_ == riga_.size()) {
    return;
  }
  std::size_t fine = cursore_ + Fino(riga_, cursore_);
  while (fine < riga_.size() && SenzaLarghezza(riga_, fine)) {
    fine += Fino(riga_, fine);  // the marks that combine with it go with it
  }
  riga_.erase(cursore_, fine - cursore_);
}
