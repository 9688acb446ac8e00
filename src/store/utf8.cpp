/*
 * Turns bytes in UTF-8, Windows-1252 or a named character set into valid UTF-8, and works out how
 * text may be cut, shown and measured in columns. Sequenza is the one judge of validity:
 * Utf8Valido, the repair of broken text and the check on what iconv returns all rest on it. The
 * functions that cut, mask and measure look only at the bit patterns they need and do not
 * validate, so they take broken text too. Nothing is kept between calls.
 */
#include "store/utf8.h"

#include <iconv.h>

#include <algorithm>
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
  // The first byte is read unchecked, so text must not be empty; the callers test that in their
  // loops.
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
    // E0 80 80 would spell U+0000 in three bytes, so after E0 the second byte starts at A0; ED A0
    // 80 would be the surrogate U+D800, so after ED it stops at 9F.
    min = c == 0xE0 ? 0xA0 : 0x80;
    max = c == 0xED ? 0x9F : 0xBF;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    // After F0 a second byte below 90 would be an overlong form; after F4 one above 8F would pass
    // U+10FFFF.
    min = c == 0xF0 ? 0x90 : 0x80;
    max = c == 0xF4 ? 0x8F : 0xBF;
  } else {
    // Lands here for a continuation byte with no lead, for C0 and C1, which could only begin
    // overlong forms, and for F5 to FF.
    return 0;
  }
  // The size is tested first, so that byte(1) is not read past the end of a cut sequence.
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
      // E2 82 followed by "A" gives one U+FFFD and then the "A", which is no continuation byte.
      // The limit of 4 splits a longer run: five stray continuation bytes give two replacements.
      // At least one byte goes each time, so the caller's loop ends.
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
    // ASCII is taken before the test for 0, so a NUL byte is copied and not mistaken for an
    // undefined one.
    if (u < 0x80) {
      out->push_back(c);
    } else if (code == 0) {
      out->append(kSostituto);
    } else if (code < 0x800) {
      // Two bytes hold up to 11 bits: E9 becomes C3 A9.
      out->push_back(static_cast<char>(0xC0 | (code >> 6)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      // Three bytes are enough for any 16-bit table entry: 0x80 maps to 0x20AC and becomes E2 82
      // AC.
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
  // For the bytes 61 C3 A9 and massimo 2, text[2] is the continuation byte A9, so the cut moves
  // back to 1 and the whole character is dropped. Text made only of continuation bytes gives 0.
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
    // C2 also begins printable characters, so the second byte decides: C2 85 becomes a single '?',
    // while C2 A9 passes whole.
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
  // iconv takes a pointer to non-const input, hence the copy.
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
    // E2BIG only means that buf is full: iconv has moved src and left forward, and the next turn
    // goes on from there with an empty buf. Any other error, such as an invalid or cut sequence,
    // ends the conversion as a failure.
    ok = n != static_cast<std::size_t>(-1) || errno == E2BIG;
  }
  iconv_close(cd);
  // Only converted has been filled so far, which is how *out stays untouched on failure.
  if (!ok || !Utf8Valido(converted)) {
    return false;
  }
  *out = std::move(converted);
  return true;
}

namespace {

// A range of code points, both ends included. In searches by halves, so each table must stay in
// ascending order without overlaps.
struct Intervallo {
  char32_t da;
  char32_t a;
};

// Combining marks and characters of no width, as terminals draw them.
constexpr Intervallo kSenzaLarghezza[] = {
    {0x0300, 0x036F},   {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5},   {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
    {0x06D6, 0x06DC},   {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0711, 0x0711},
    {0x0730, 0x074A},   {0x07A6, 0x07B0}, {0x0900, 0x0902}, {0x093A, 0x093A}, {0x093C, 0x093C},
    {0x0941, 0x0948},   {0x094D, 0x094D}, {0x0951, 0x0957}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A},
    {0x0E47, 0x0E4E},   {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x202A, 0x202E},
    {0x2060, 0x2064},   {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF},
    {0xE0100, 0xE01EF},
};

// Characters two columns wide.
constexpr Intervallo kLarghi[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F64F},
    {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

template <std::size_t N>
bool In(const Intervallo (&tabella)[N], char32_t c) {
  // Finds the first range that begins after c, so only the one before it can hold c. For U+0301
  // that is 0300-036F, a match; U+0400 gets the same range but lies past its end. When dopo is the
  // table's start, c precedes every range.
  const Intervallo* dopo = std::upper_bound(
      tabella, tabella + N, c, [](char32_t x, const Intervallo& i) { return x < i.da; });
  return dopo != tabella && c <= (dopo - 1)->a;
}

}  // namespace

int Colonne(std::string_view carattere) {
  if (carattere.empty()) {
    return 0;
  }
  const unsigned char primo = static_cast<unsigned char>(carattere[0]);
  const std::size_t n = primo >= 0xF0 ? 4 : primo >= 0xE0 ? 3 : primo >= 0xC0 ? 2 : 1;
  // ASCII, a stray continuation byte and a character cut short all count as one column, without a
  // table search.
  if (n == 1 || carattere.size() < n) {
    return 1;
  }
  // The shift leaves just the lead byte's payload bits: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. E4
  // B8 AD gives 4, then 0x138, then 0x4E2D, which kLarghi holds, so it takes two columns.
  char32_t c = primo & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    c = (c << 6) | (static_cast<unsigned char>(carattere[i]) & 0x3F);
  }
  if (In(kSenzaLarghezza, c)) {
    return 0;
  }
  return In(kLarghi, c) ? 2 : 1;
}
