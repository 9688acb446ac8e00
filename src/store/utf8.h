// Turning the bytes of the book's fields into valid UTF-8 for other programs, and into text that
// cannot drive a terminal.
#ifndef RUBRICA_STORE_UTF8_H_
#define RUBRICA_STORE_UTF8_H_

#include <string>
#include <string_view>

// How the bytes of one line of the book are to be read.
enum class Codifica {
  kUtf8,         // the line is valid UTF-8
  kWindows1252,  // it is not: taken as written by a Windows program
};

// Whether text is valid UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool Utf8Valido(std::string_view text);

// Whether text is all ASCII, so that no encoding question arises.
inline bool Ascii(std::string_view text) {
  unsigned char tutti = 0;
  for (const char c : text) {
    tutti |= static_cast<unsigned char>(c);
  }
  return tutti < 0x80;
}

// The encoding to read a whole line by: kUtf8 when it is valid UTF-8.
inline Codifica CodificaDi(std::string_view riga) {
  return Utf8Valido(riga) ? Codifica::kUtf8 : Codifica::kWindows1252;
}

// Appends text to *out as valid UTF-8. From kUtf8, valid sequences pass and each broken piece
// (a character cut by a field boundary) becomes U+FFFD; from kWindows1252, every byte is
// converted, and the five bytes that Windows-1252 leaves undefined become U+FFFD.
void AggiungiUtf8(std::string_view text, Codifica codifica, std::string* out);

// text as valid UTF-8, as AggiungiUtf8 makes it.
std::string InUtf8(std::string_view text, Codifica codifica);

// text, written in the character set named charset (as a vCard's CHARSET names it: "UTF-8",
// "SHIFT_JIS", "ISO-8859-1", ...), as valid UTF-8 in *out; false, *out as it was, when the
// system does not know that set or text is not written in it.
bool DaCharset(std::string_view text, const std::string& charset, std::string* out);

// What becomes of control characters in a text that is shown.
enum class Controlli {
  kComeSono,  // written as stored
  kVisibili,  // each shown as '?', for output that a terminal shows (see Visibile)
};

// Where text may be cut at most massimo bytes in (massimo less than its size) without splitting
// a UTF-8 character: massimo, moved back past the continuation bytes that stand there.
std::size_t TaglioUtf8(std::string_view text, std::size_t massimo);

// text with each control character shown as '?': the bytes 0x00-0x1F and 0x7F, and the C1
// controls U+0080-U+009F written in UTF-8 (C2 80 to C2 9F, such as CSI and OSC).
std::string Visibile(std::string_view text);

// The columns a terminal gives the character whose UTF-8 bytes are carattere: 2 for the wide
// ones of East Asian scripts and emoji, 0 for combining marks and zero-width characters, 1 for
// any other (a byte that begins no character included).
int Colonne(std::string_view carattere);

// text as controlli says.
inline std::string Mostrato(std::string_view text, Controlli controlli) {
  return controlli == Controlli::kVisibili ? Visibile(text) : std::string(text);
}

#endif  // RUBRICA_STORE_UTF8_H_
