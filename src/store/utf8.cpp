#include "store/utf8.h"

#include <iconv.h>

#include <cerrno>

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
    min = c == 0xE0 ? 0xA0 : 0x80;
    max = c == 0xED ? 0x9F : 0xBF;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    min = c == 0xF0 ? 0x90 : 0x80;
    max = c == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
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

std::string DaUtf8(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    std::size_t n = Sequenza(text);
    if (n > 0) {
      out.append(text.substr(0, n));
    } else {
      // One replacement for the broken piece: its lead byte and the continuation bytes after it.
      out.append(kSostituto);
      n = 1;
      while (n < text.size() && n < 4 && Continuazione(static_cast<unsigned char>(text[n]))) {
        ++n;
      }
    }
    text.remove_prefix(n);
  }
  return out;
}

bool NonDefinito1252(unsigned char c) {
  return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
}

std::string Da1252(std::string_view text) {
  iconv_t cd = iconv_open("UTF-8", "WINDOWS-1252");
  std::string out;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x80) {
      out.push_back(c);
      continue;
    }
    char in[1] = {c};
    char buf[8];
    char* src = in;
    char* dst = buf;
    std::size_t left = 1;
    std::size_t room = sizeof buf;
    const bool converted = cd != reinterpret_cast<iconv_t>(-1) &&
                           !NonDefinito1252(static_cast<unsigned char>(c)) &&
                           iconv(cd, &src, &left, &dst, &room) != static_cast<std::size_t>(-1);
    if (converted) {
      out.append(buf, sizeof buf - room);
    } else {
      out.append(kSostituto);
    }
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) {
    iconv_close(cd);
  }
  return out;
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

std::string InUtf8(std::string_view text, Codifica codifica) {
  return codifica == Codifica::kUtf8 ? DaUtf8(text) : Da1252(text);
}
