// The editing of a reply typed on a terminal, as shells let people edit a command: the keys
// come in as the terminal sends them, the line and what the screen must show go out.
#ifndef RUBRICA_CONSOLE_LINE_EDITOR_H_
#define RUBRICA_CONSOLE_LINE_EDITOR_H_

#include <cstddef>
#include <string>
#include <string_view>

// Left and right arrows, Home and End move by characters (UTF-8); Backspace and Delete remove
// one; Ctrl-A, Ctrl-E, Ctrl-U and Ctrl-K go to the start or the end, or remove what stands
// before or after the cursor; Enter ends the line. Every other control key and escape sequence
// (CSI with parameters and intermediates, SS3, ESC and one key, ESC ESC and a sequence) and
// control string (OSC, DCS, SOS, PM, APC, to BEL or ESC \\) is ignored whole, and C1 controls
// typed as UTF-8 are dropped, so no control byte ever reaches the line. The screen is assumed to
// show one column a character.
class EditoreRiga {
 public:
  // How the keys given so far leave the line.
  enum class Stato {
    kInCorso,       // still being typed
    kFinita,        // Enter ended it: riga() holds it
    kVuotaEFinita,  // Ctrl-D on an empty line: the input has ended
  };

  // Takes the keys in tasti, up to and including the one that ends the line; appends to *eco
  // what the terminal must be sent to show the line as it now stands, and returns how many
  // bytes of tasti it took (what follows an ending key is left for the caller).
  std::size_t Prendi(std::string_view tasti, std::string* eco);

  Stato stato() const { return stato_; }
  const std::string& riga() const { return riga_; }

  // Appends to *eco what shows the whole line again after a prompt written anew, the cursor
  // where it was.
  void Ridisegna(std::string* eco) const;

  // Starts a new line that holds at most larghezza bytes (a key that would pass it rings the
  // terminal's bell and is dropped), holding iniziale (cut to that width between characters)
  // with the cursor at its end. Nothing is echoed: Ridisegna shows it.
  void Ricomincia(std::size_t larghezza = kMassimo, std::string_view iniziale = {});

  // The most a line holds: keys past it are ignored.
  static constexpr std::size_t kMassimo = 4095;

 private:
  // Acts on one byte; appends its echo.
  void Tasto(unsigned char c, std::string* eco);
  // Acts on the escape sequence just ended by its final byte.
  void Sequenza(std::string* eco);
  // Whether ESC and dopo_esc open a control string (OSC, DCS, SOS, PM, APC).
  static bool Stringa(char dopo_esc);
  void Inserisci(std::string_view testo, std::string* eco);
  void Sinistra(std::string* eco);
  void Destra(std::string* eco);
  void Inizio(std::string* eco);
  void Fine(std::string* eco);
  void CancellaIndietro(std::string* eco);
  void CancellaAvanti(std::string* eco);
  void CancellaPrima(std::string* eco);
  void CancellaDopo(std::string* eco);
  // Appends the line from the cursor on, clears the rest of the screen's line, and moves back.
  void Resto(std::string* eco) const;

  std::string riga_;
  std::size_t larghezza_ = kMassimo;  // the most bytes the line may hold
  std::size_t cursore_ = 0;           // a byte offset, always at the start of a character
  std::string sequenza_;   // an escape sequence not ended yet, ESC included; of a control string
                           // only its start and its last byte
  bool ignorata_ = false;  // the sequence came after a second ESC: ignored whole
  std::string carattere_;  // the bytes of a UTF-8 character not whole yet
  Stato stato_ = Stato::kInCorso;
};

#endif  // RUBRICA_CONSOLE_LINE_EDITOR_H_
