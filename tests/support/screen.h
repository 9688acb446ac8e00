// A small terminal screen, as xterm draws what a program writes: characters in the columns the
// terminal gives them, wrapping at the last column, and the few controls the reply editor
// sends. For tests that compare what the screen shows with what a program holds.
#ifndef RUBRICA_TESTS_SUPPORT_SCREEN_H_
#define RUBRICA_TESTS_SUPPORT_SCREEN_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class SchermoFinto {
 public:
  // A screen colonne wide and as tall as what is written needs.
  explicit SchermoFinto(std::size_t colonne) : colonne_(colonne) {}

  // Draws bytes: UTF-8 characters, CR, LF (down a row, no carriage return), BS, BEL (nothing),
  // and ESC [ n A, C, D, K (to the row's end) and J (to the screen's end). Any other escape
  // sequence, or a byte that begins none, is noted in strani().
  void Scrivi(std::string_view bytes);

  // The rows, each without the blanks that end it, and none of the empty ones at the bottom.
  std::vector<std::string> Righe() const;
  std::size_t riga() const { return riga_; }
  // The cursor's column; one past the last when a character has just filled the row.
  std::size_t colonna() const { return sospeso_ ? colonne_ : colonna_; }
  const std::string& strani() const { return strani_; }
  std::size_t Larghezza() const { return colonne_; }

 private:
  void Carattere(std::string_view c);
  void Sequenza(std::string_view parametri, char finale);
  std::vector<std::string>& Riga(std::size_t r);

  const std::size_t colonne_;
  std::vector<std::vector<std::string>> celle_;  // a cell holds a character, "" behind a wide one
  std::size_t riga_ = 0;
  std::size_t colonna_ = 0;
  bool sospeso_ = false;  // the last column was written: the next character wraps
  std::string strani_;
};

// What a screen colonne wide shows when prompt and then riga are written on it whole, and where
// the cursor stands when it is at byte cursore of riga (at the start of the next row when the
// characters before it filled theirs).
struct Vista {
  std::vector<std::string> righe;
  std::size_t riga = 0;
  std::size_t colonna = 0;
};
Vista VistaAttesa(const std::string& prompt, const std::string& riga, std::size_t cursore,
                  std::size_t colonne);

// Whether the screen s shows v: the same rows, the cursor in the same place; when not, *perche
// says how they differ.
bool Mostra(const SchermoFinto& s, const Vista& v, std::string* perche);

#endif  // RUBRICA_TESTS_SUPPORT_SCREEN_H_
