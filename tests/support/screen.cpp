/*
 * Plays written bytes onto a grid of cells and compares the result with an expected view. Scrivi
 * splits the bytes into controls, escape sequences and characters, which Sequenza and Carattere
 * apply to the cursor and the cells; Righe joins the cells into rows. VistaAttesa draws the
 * expected text on a screen of its own, so both sides of Mostra follow the same wrapping rules.
 */
#include "screen.h"

#include <algorithm>
#include <string>

#include "store/utf8.h"

// Rows are made on demand, full of blanks. Growing celle_ can move the rows, so a returned
// reference holds only until the next call that adds one.
std::vector<std::string>& SchermoFinto::Riga(std::size_t r) {
  if (celle_.size() <= r) {
    celle_.resize(r + 1, std::vector<std::string>(colonne_, " "));
  }
  return celle_[r];
}

void SchermoFinto::Carattere(std::string_view c) {
  const auto w = static_cast<std::size_t>(Colonne(c));
  if (w == 0) {  // a combining mark joins the character before it
    std::vector<std::string>& riga = Riga(riga_);
    // With a wrap pending, the last character is in the cursor's own column. After a wide
    // character this picks its empty second cell, and the mark still follows the character when
    // Righe joins them.
    const std::size_t prima = sospeso_ ? colonne_ - 1 : colonna_ > 0 ? colonna_ - 1 : 0;
    riga[prima].append(c);
    return;
  }
  // A wide character is not split: at column 9 of 10, 9 + 2 > 10 moves it to the next row and
  // leaves the last cell as it was.
  if (sospeso_ || colonna_ + w > colonne_) {
    ++riga_;
    colonna_ = 0;
    sospeso_ = false;
  }
  std::vector<std::string>& riga = Riga(riga_);
  riga[colonna_] = std::string(c);
  if (w == 2) {
    riga[colonna_ + 1] = "";
  }
  colonna_ += w;
  // Filling the row does not wrap yet. On 5 columns the fifth character leaves colonna_ at 4 with
  // sospeso_ set, so colonna() gives 5 and the next character starts a new row.
  if (colonna_ == colonne_) {
    colonna_ = colonne_ - 1;
    sospeso_ = true;
  }
}

void SchermoFinto::Sequenza(std::string_view parametri, char finale) {
  const std::size_t n = parametri.empty() ? 1 : std::stoul(std::string(parametri));
  sospeso_ = false;
  switch (finale) {
    case 'A':
      // The unsigned position would wrap round below zero, so the move stops at the first row.
      riga_ -= std::min(n, riga_);
      break;
    case 'C':
      colonna_ = std::min(colonna_ + n, colonne_ - 1);
      break;
    case 'D':
      colonna_ -= std::min(n, colonna_);
      break;
    case 'K':
      for (std::size_t c = colonna_; c < colonne_; ++c) {
        Riga(riga_)[c] = " ";
      }
      break;
    case 'J':
      for (std::size_t c = colonna_; c < colonne_; ++c) {
        Riga(riga_)[c] = " ";
      }
      if (celle_.size() > riga_ + 1) {
        celle_.resize(riga_ + 1);
      }
      break;
    default:
      strani_ += "ESC[" + std::string(parametri) + finale + " ";
  }
}

void SchermoFinto::Scrivi(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1B) {
      std::size_t fine = i + 1;
      if (fine < bytes.size() && bytes[fine] == '[') {
        ++fine;
        while (fine < bytes.size() && bytes[fine] >= '0' && bytes[fine] <= '9') {
          ++fine;
        }
      }
      // A sequence must be whole within one call. One cut short is noted and used up to the end of
      // bytes; an ESC without '[' is skipped alone, and the byte after it is handled normally.
      if (fine >= bytes.size() || bytes[i + 1] != '[') {
        strani_ += "ESC ";
        i = fine;
        continue;
      }
      // For ESC[12C at i = 0, fine is 4: the parameter is the 2 bytes from 2 on, and reading
      // resumes at 5.
      Sequenza(bytes.substr(i + 2, fine - i - 2), bytes[fine]);
      i = fine + 1;
    } else if (b == '\r') {
      colonna_ = 0;
      sospeso_ = false;
      ++i;
    } else if (b == '\n') {
      ++riga_;
      Riga(riga_);
      sospeso_ = false;
      ++i;
    } else if (b == '\b') {
      if (sospeso_) {
        sospeso_ = false;
      } else if (colonna_ > 0) {
        --colonna_;
      }
      ++i;
    } else if (b == '\a') {
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      strani_ += "control " + std::to_string(b) + " ";
      ++i;
    } else {
      // A whole UTF-8 sequence is one character; any other byte shows as one of its own.
      std::size_t n = b >= 0xF0 && b <= 0xF4   ? 4
                      : b >= 0xE0 && b <= 0xEF ? 3
                      : b >= 0xC2 && b <= 0xDF ? 2
                                               : 1;
      for (std::size_t k = 1; k < n; ++k) {
        if (i + k >= bytes.size() || (static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) {
          n = 1;
        }
      }
      Carattere(n == 1 && b >= 0x80 ? "\xEF\xBF\xBD" : bytes.substr(i, n));
      i += n;
    }
  }
}

std::vector<std::string> SchermoFinto::Righe() const {
  std::vector<std::string> righe;
  for (const std::vector<std::string>& celle : celle_) {
    std::string riga;
    for (const std::string& c : celle) {
      riga += c;
    }
    // In a row of blanks nothing is found, and npos + 1 is 0, so the whole row is erased.
    riga.erase(riga.find_last_not_of(' ') + 1);
    righe.push_back(riga);
  }
  while (!righe.empty() && righe.back().empty()) {
    righe.pop_back();
  }
  return righe;
}

Vista VistaAttesa(const std::string& prompt, const std::string& riga, std::size_t cursore,
                  std::size_t colonne) {
  SchermoFinto s(colonne);
  // The cursor's place is taken between two writes on one screen, so the rest continues any wrap.
  // cursore must not exceed riga's size, or substr throws, and should fall between characters,
  // since a split sequence would be drawn as stray bytes.
  s.Scrivi(prompt + Visibile(riga.substr(0, cursore)));
  Vista v;
  v.riga = s.riga();
  v.colonna = s.colonna();
  if (v.colonna == colonne) {
    ++v.riga;
    v.colonna = 0;
  }
  s.Scrivi(Visibile(riga.substr(cursore)));
  v.righe = s.Righe();
  return v;
}

// Rows are compared first, so a cursor message means that the rows agree. *perche is written only
// on a mismatch, and strani() is not looked at here.
bool Mostra(const SchermoFinto& s, const Vista& v, std::string* perche) {
  const std::size_t colonna = s.colonna();
  std::string righe;
  for (const std::string& r : s.Righe()) {
    righe += "[" + r + "]";
  }
  std::string attese;
  for (const std::string& r : v.righe) {
    attese += "[" + r + "]";
  }
  if (righe != attese) {
    *perche = "rows " + righe + ", expected " + attese;
    return false;
  }
  // A cursor past the last column stands where the next character goes: the next row's start.
  const bool oltre = colonna >= s.Larghezza();
  const std::size_t riga = oltre ? s.riga() + 1 : s.riga();
  if (riga != v.riga || (oltre ? 0 : colonna) != v.colonna) {
    *perche = "cursor at " + std::to_string(riga) + "," + std::to_string(oltre ? 0 : colonna) +
              ", expected " + std::to_string(v.riga) + "," + std::to_string(v.colonna);
    return false;
  }
  return true;
}
