// The editing of a reply typed on a terminal, as shells let people edit a command: the keys
// come in as the terminal sends them, the line and what the screen must show go out.
#ifndef RUBRICA_CONSOLE_LINE_EDITOR_H_
#define RUBRICA_CONSOLE_LINE_EDITOR_H_

#include <cstddef>
#include <string>
#include <string_view>

// The screen the reply is shown on.
struct Schermo {
  // Whether the terminal knows no escape sequence (TERM dumb or unset): the cursor then goes
  // back by backspaces, and the reply is shown again by writing it anew.
  bool semplice = false;
  std::size_t colonne = 0;  // the screen's width; 0 when unknown: nothing wraps
  std::size_t inizio = 0;   // the column the reply starts at, right after its prompt; colonne
                            // when the prompt filled its last row
};

// Left and right arrows, Home and End move by characters (UTF-8); Backspace and Delete remove
// one; Ctrl-A, Ctrl-E, Ctrl-U and Ctrl-K go to the start or the end, or remove what stands
// before or after the cursor; Enter ends the line. Every other control key and escape sequence
// (CSI with parameters and intermediates, SS3, ESC and one key, ESC ESC and a sequence) and
// control string (OSC, DCS, SOS, PM, APC, to BEL or ESC \\) is ignored whole, and C1 controls
// typed as UTF-8 are dropped, so no control byte ever reaches the line. After the keys each call
// takes, the reply is shown again whole, each character in the columns a terminal gives it
// (wide ones two, combining marks none), wrapped at the screen's width.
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
  // Where the cursor is: a byte offset of riga(), at the start of a character.
  std::size_t cursore() const { return cursore_; }

  // Appends to *eco what shows the whole line again after a prompt written anew, on schermo, the
  // cursor where it was.
  void Ridisegna(std::string* eco, Schermo schermo);
  void Ridisegna(std::string* eco) { Ridisegna(eco, schermo_); }

  // Starts a new line that holds at most larghezza bytes (a key that would pass it rings the
  // terminal's bell and is dropped), holding iniziale (cut to that width between characters)
  // with the cursor at its end. Nothing is echoed: Ridisegna shows it.
  void Ricomincia(std::size_t larghezza = kMassimo, std::string_view iniziale = {},
                  Schermo schermo = {});

  // The most a line holds: keys past it are ignored.
  static constexpr std::size_t kMassimo = 4095;

 private:
  // Acts on one byte; appends a bell for a key the line has no room for.
  void Tasto(unsigned char c, std::string* eco);
  // Acts on the escape sequence just ended by its final byte.
  void Sequenza();
  // Whether ESC and dopo_esc open a control string (OSC, DCS, SOS, PM, APC).
  static bool Stringa(char dopo_esc);
  void Inserisci(std::string_view testo, std::string* eco);
  void Sinistra();
  void Destra();
  void CancellaIndietro();
  void CancellaAvanti();
  // Takes schermo as the screen the reply is shown on, showing nothing of it yet.
  void NuovoSchermo(Schermo schermo);
  // Shows the line as it now stands, the cursor where it is, in place of what the screen shows.
  void Mostra(std::string* eco);
  void MostraAnsi(std::string* eco);
  void MostraSemplice(std::string* eco);
  // Where text, written from the reply's start, leaves the cursor: rows down and column.
  struct Posto {
    std::size_t riga = 0;
    std::size_t colonna = 0;
  };
  Posto PostoDopo(std::string_view text) const;
  // Appends text to *eco, written with the screen's cursor at posto: blanks fill the end of a
  // row that a wide character does not fit in, so that nothing shown before stays there.
  void Scrivi(Posto posto, std::string_view text, std::string* eco) const;

  std::string riga_;
  std::size_t larghezza_ = kMassimo;  // the most bytes the line may hold
  std::size_t cursore_ = 0;           // a byte offset, always at the start of a character
  std::string sequenza_;   // an escape sequence not ended yet, ESC included; of a control string
                           // only its start and its last byte
  bool ignorata_ = false;  // the sequence came after a second ESC: ignored whole
  std::string carattere_;  // the bytes of a UTF-8 character not whole yet
  Stato stato_ = Stato::kInCorso;
  Schermo schermo_;
  std::string mostrata_;              // the line as the screen shows it
  std::size_t cursore_mostrato_ = 0;  // where the screen's cursor is: a byte offset of mostrata_
  std::size_t riga_schermo_ = 0;
  bool a_capo_ = false;  // the reply filled its last row: the cursor was taken to the next  // the
                         // row of the screen's cursor, counted from the reply's first
};

// The column the cursor stands at after text is written on a screen colonne wide (0: unknown,
// nothing wraps), counted from the last line end in text; a tab goes to the next multiple of 8.
// colonne when text filled its last row: the next character begins a new one.
std::size_t ColonnaDopo(std::string_view text, std::size_t colonne);

#endif  // RUBRICA_CONSOLE_LINE_EDITOR_H_
