/*
 * Converts text of uncertain encoding to valid UTF-8 and masks control characters for display.
 * Sequenza is the one judge of validity: Utf8Valido steps through a text with it, and DaUtf8 uses
 * it to tell what passes from what is replaced. AggiungiUtf8 picks the converter by encoding,
 * while DaCharset hands other character sets to iconv and checks the result with Utf8Valido.
 */
#include "store/utf8.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace {

constexpr char kSostituto[] = "\xEF\xBF\xBD";  // U+FFFD

bool Continuazione(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at the start of text, or 0 when there is none.
std::size_t Sequenza(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char c = byte(0);
  std::size_t n;
  unsigned char min = 0x80;  // the least second byte, against overlong forms and surrogates
  unsigned char max = 0xBF;
  if (c < 0x80) {
    return 1;
  } else if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    // After E0, a second byte below A0 would spell a character that fits in fewer bytes; after ED,
    // one above 9F would spell a surrogate, U+D800 to U+DFFF.
    min = c == 0xE0 ? 0xA0 : 0x80;
    max = c == 0xED ? 0x9F : 0xBF;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    min = c == 0xF0 ? 0x90 : 0x80;
    // F4 8F BF BF is U+10FFFF, the last code point.
    max = c == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  // The size test comes first, since byte(1) must not read past the end; min and max lie within 80
  // to BF, so they also check for a continuation byte.
  if (text.size() < n || byte(1) < min || byte(1) > max) {
    return 0;
  }
  for (std::size_t i = 2; i < n; ++i) {
    if (!Continuazione(byte(i))) {
      return 0;
    }
  }
  return n;
}

void DaUtf8(std::string_view text, std::string* out) {
  while (!text.empty()) {
    std::size_t n = Sequenza(text);
    if (n > 0) {
      out->append(text.substr(0, n));
    } else {
      // One replacement for the broken piece: its lead byte and the continuation bytes after it.
      out->append(kSostituto);
      n = 1;
      // E2 82 41 gives one U+FFFD for its first two bytes, then the letter A. n starts at 1, so
      // the outer loop moves on even when no continuation byte follows.
      while (n < text.size() && n < 4 && Continuazione(static_cast<unsigned char>(text[n]))) {
        ++n;
      }
    }
    text.remove_prefix(n);
  }
}

// The characters of Windows-1252's bytes 0x80 to 0x9F; 0 for the five it leaves undefined.
// From 0xA0 on it agrees with Latin-1, whose bytes are their own code points.
constexpr std::uint16_t kDa80a9F[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

void Da1252(std::string_view text, std::string* out) {
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    const unsigned code = u < 0xA0 && u >= 0x80 ? kDa80a9F[u - 0x80] : u;
    if (u < 0x80) {
      out->push_back(c);
    } else if (code == 0) {
      out->append(kSostituto);
    } else if (code < 0x800) {
      // Byte E9 is U+00E9 and is written C3 A9.
      out->push_back(static_cast<char>(0xC0 | (code >> 6)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      // Byte 80 maps to U+20AC and is written E2 82 AC.
      out->push_back(static_cast<char>(0xE0 | (code >> 12)));
      out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
}

}  // namespace

bool Utf8Valido(std::string_view text) {
  while (!text.empty()) {
    const std::size_t n = Sequenza(text);
    if (n == 0) {
      return false;
    }
    text.remove_prefix(n);
  }
  return true;
}

void AggiungiUtf8(std::string_view text, Codifica codifica, std::string* out) {
  if (codifica == Codifica::kUtf8) {
    DaUtf8(text, out);
  } else {
    Da1252(text, out);
  }
}

std::string InUtf8(std::string_view text, Codifica codifica) {
  std::string out;
  AggiungiUtf8(text, codifica, &out);
  return out;
}

std::size_t TaglioUtf8(std::string_view text, std::size_t massimo) {
  // text[massimo] is the first byte left out: if it continues a character, the cut would split it.
  // Cutting C3 A8 at 1 moves back to 0.
  while (massimo > 0 && Continuazione(static_cast<unsigned char>(text[massimo]))) {
    --massimo;
  }
  return massimo;
}

std::string Visibile(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char u = static_cast<unsigned char>(text[i]);
    const bool c1 = u == 0xC2 && i + 1 < text.size() &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (c1) {
      ++i;  // the character's second byte goes with it
    }
    out.push_back(u < 0x20 || u == 0x7F || c1 ? '?' : text[i]);
  }
  return out;
}

bool DaCharset(std::string_view text, const std::string& charset, std::string* out) {
  iconv_t cd = iconv_open("UTF-8", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    return false;
  }
  std::string converted;
  std::string in(text);
  char* src = in.data();
  std::size_t left = in.size();
  char buf[4096];
  bool ok = true;
  while (ok && left > 0) {
    char* dst = buf;
    std::size_t room = sizeof buf;
    const std::size_t n = iconv(cd, &src, &left, &dst, &room);
    converted.append(buf, sizeof buf - room);
    // E2BIG only means that buf is full: iconv has moved src and left on, so the next turn resumes
    // there. Another error, such as an invalid or cut-off sequence, ends the loop.
    ok = n != static_cast<std::size_t>(-1) || errno == E2BIG;
  }
  iconv_close(cd);
  if (!ok || !Utf8Valido(converted)) {
    return false;
  }
  *out = std::move(converted);
  return true;
}
