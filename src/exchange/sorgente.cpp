/*
 * Hands the bytes of a text or an open file on in blocks, through sources that can wrap one
 * another, and cuts the blocks into lines. A Leggi appends to the caller's buffer and returns
 * false both at the end and on a failed read, so causa() has to be asked which it was. Anteprima
 * and SorgenteUtf8 hold bytes back, so once wrapped a source has to be read through its wrapper
 * alone. Cursore refills through Riempi, which moves the buffer: a view from Riga or Testa may
 * dangle after the next call.
 */
#include "exchange/sorgente.h"

#include <algorithm>
#include <cstring>

namespace {

// The offset of the first carriage return or line feed in text, npos when there is none: two
// scans of memchr, never one a byte.
std::size_t PrimoACapo(std::string_view text) {
  const void* lf = std::memchr(text.data(), '\n', text.size());
  const std::size_t fine =
      lf == nullptr ? text.size()
                    : static_cast<std::size_t>(static_cast<const char*>(lf) - text.data());
  // Only the bytes before the line feed are searched, so the earlier of the two wins: "ab\r\n"
  // gives 2, the CR.
  const void* cr = std::memchr(text.data(), '\r', fine);
  if (cr != nullptr) {
    return static_cast<std::size_t>(static_cast<const char*>(cr) - text.data());
  }
  return lf == nullptr ? std::string_view::npos : fine;
}

constexpr std::size_t kBlocco = 1 << 16;

}  // namespace

bool SorgenteTesto::Leggi(std::string* buf) {
  if (testo_.empty()) {
    return false;
  }
  buf->append(testo_);
  testo_ = {};
  return true;
}

bool SorgenteFile::Leggi(std::string* buf) {
  if (!causa_.ok()) {
    return false;
  }
  const std::size_t prima = buf->size();
  // The block is read straight into the grown tail, then the tail is cut back to the bytes that
  // came; what the caller already had stays.
  buf->resize(prima + kBlocco);
  std::size_t letti = 0;
  causa_ = fs_.Read(file_, buf->data() + prima, kBlocco, &letti);
  buf->resize(prima + letti);
  return causa_.ok() && letti > 0;
}

Anteprima::Anteprima(Sorgente* sorgente, Basta basta) : sorgente_(sorgente) {
  Sguardo sguardo;
  // Blocks are appended whole, so inizio_ can end up longer than kBlocco: with one byte less than
  // that held, another full block may still come.
  while (inizio_.size() < kBlocco && !basta(inizio_, &sguardo) && sorgente_->Leggi(&inizio_)) {
  }
}

namespace {

// Appends code point c as UTF-8.
void Utf8(char32_t c, std::string* fuori) {
  if (c < 0x80) {
    fuori->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and its low six bits are 0x29.
    fuori->push_back(static_cast<char>(0xC0 | (c >> 6)));
    fuori->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    fuori->push_back(static_cast<char>(0xE0 | (c >> 12)));
    fuori->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    fuori->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    fuori->push_back(static_cast<char>(0xF0 | (c >> 18)));
    fuori->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    fuori->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    fuori->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

constexpr char32_t kSostituto = 0xFFFD;

}  // namespace

void SorgenteUtf8::Decodifica(std::string* buf, bool fine) {
  const bool le = codifica_ == Codifica::kUtf16Le;
  const auto unita = [&](std::size_t i) {
    const unsigned a = static_cast<unsigned char>(grezzi_[i]);
    const unsigned b = static_cast<unsigned char>(grezzi_[i + 1]);
    return static_cast<char32_t>(le ? a | (b << 8) : (a << 8) | b);
  };
  std::size_t i = 0;
  for (; i + 1 < grezzi_.size(); i += 2) {
    const char32_t u = unita(i);
    if (u >= 0xD800 && u < 0xDC00) {  // a high surrogate: its pair follows
      // Without all four bytes of the pair, the high surrogate waits in grezzi_ for the next
      // block, unless no more will come.
      if (i + 3 >= grezzi_.size() && !fine) {
        break;
      }
      const char32_t v = i + 3 < grezzi_.size() ? unita(i + 2) : 0;
      if (v >= 0xDC00 && v < 0xE000) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600.
        Utf8(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00), buf);
        i += 2;
        continue;
      }
      // Only the high surrogate is replaced; the unit after it is decoded on its own in the next
      // round.
      Utf8(kSostituto, buf);
    } else {
      Utf8(u >= 0xDC00 && u < 0xE000 ? kSostituto : u, buf);
    }
  }
  // At most three bytes stay: an odd one, or a high surrogate and perhaps one byte more.
  grezzi_.erase(0, i);
  if (fine && !grezzi_.empty()) {
    Utf8(kSostituto, buf);
    grezzi_.clear();
  }
}

bool SorgenteUtf8::Leggi(std::string* buf) {
  const std::size_t prima = buf->size();
  bool letto = true;
  // A source may give a single byte at a time, so the mark is judged only with two bytes in hand
  // or at the end.
  while (codifica_ == Codifica::kIgnota) {
    letto = sorgente_->Leggi(&grezzi_);
    if (grezzi_.size() >= 2 || !letto) {
      const std::string_view bom = std::string_view(grezzi_).substr(0, 2);
      codifica_ = bom == "\xFF\xFE"   ? Codifica::kUtf16Le
                  : bom == "\xFE\xFF" ? Codifica::kUtf16Be
                                      : Codifica::kUtf8;
      if (codifica_ != Codifica::kUtf8) {
        grezzi_.erase(0, 2);
        buf->append("\xEF\xBB\xBF");  // the mark, as UTF-8 has it
      }
    }
  }
  if (codifica_ == Codifica::kUtf8) {
    if (!grezzi_.empty()) {
      buf->append(grezzi_);
      grezzi_.clear();
      return true;
    }
    return sorgente_->Leggi(buf);
  }
  // A block may complete no character, and returning false then would pass for the end, so reading
  // goes on until something is decoded or the source stops.
  for (;;) {
    Decodifica(buf, !letto);
    if (buf->size() > prima || !letto) {
      return buf->size() > prima;
    }
    letto = sorgente_->Leggi(&grezzi_);
  }
}

bool Anteprima::Leggi(std::string* buf) {
  if (!dato_) {
    dato_ = true;
    if (!inizio_.empty()) {
      buf->append(inizio_);
      return true;
    }
  }
  return sorgente_->Leggi(buf);
}

bool Cursore::Riempi() {
  if (finito_) {
    return false;
  }
  if (pos_ > 0) {
    // Keeps Posizione() unchanged while the taken bytes leave the buffer.
    scartati_ += pos_;
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  const std::size_t prima = buf_.size();
  while (buf_.size() == prima) {
    if (!sorgente_->Leggi(&buf_)) {
      finito_ = true;
      return false;
    }
  }
  return true;
}

std::string_view Cursore::Testa(std::size_t n) {
  bool ancora = true;
  for (;;) {
    const std::string_view resto = std::string_view(buf_).substr(pos_);
    const std::size_t fine = PrimoACapo(resto.substr(0, n));
    if (fine != std::string_view::npos || resto.size() >= n || !ancora) {
      // npos is the largest size_t, so a line end not found never wins the minimum.
      return resto.substr(0, std::min({n, fine, resto.size()}));
    }
    ancora = Riempi();  // it may move the buffer: resto is looked at again
  }
}

bool Cursore::SaltaRiga() {
  if (Guarda() < 0) {
    return false;
  }
  for (;;) {
    const std::size_t a_capo = PrimoACapo(std::string_view(buf_).substr(pos_));
    const std::size_t fine = a_capo == std::string_view::npos ? a_capo : pos_ + a_capo;
    if (fine != std::string::npos) {
      pos_ = fine + 1;
      // The byte at fine is tested before Guarda, which may refill the buffer and make that offset
      // stale.
      if (buf_[fine] == '\r' && Guarda() == '\n') {  // a CR LF, the LF in the next block maybe
        ++pos_;
      }
      return true;
    }
    pos_ = buf_.size();  // let go of what the line held so far
    if (!Riempi()) {
      // A last line with no line end still counts as taken.
      return true;
    }
  }
}

bool Cursore::Riga(std::string_view* riga) {
  std::size_t cercato = 0;  // bytes after pos_ known to hold no line end
  for (;;) {
    const char* inizio = buf_.data() + pos_;
    const std::size_t resto = buf_.size() - pos_;
    const void* lf = std::memchr(inizio + cercato, '\n', resto - cercato);
    const std::size_t fine_lf = lf == nullptr ? resto : static_cast<const char*>(lf) - inizio;
    const void* cr = std::memchr(inizio + cercato, '\r', fine_lf - cercato);
    const std::size_t fine = cr == nullptr ? fine_lf : static_cast<const char*>(cr) - inizio;
    // A CR that ends the buffer may be the first half of a CR LF that the next block ends.
    const bool in_sospeso = cr != nullptr && fine + 1 == resto && !finito_;
    if (fine < resto && !in_sospeso) {
      *riga = std::string_view(inizio, fine);
      const bool crlf = inizio[fine] == '\r' && fine + 1 < resto && inizio[fine + 1] == '\n';
      pos_ += fine + (crlf ? 2 : 1);
      return true;
    }
    if (fine == resto && finito_) {
      if (resto == 0) {
        return false;
      }
      *riga = std::string_view(inizio, resto);
      pos_ = buf_.size();
      return true;
    }
    // A CR in suspense is searched again: "ab\r" leaves cercato at 2, and when "\nc" arrives both
    // bytes of the line end are taken. The offset counts from pos_, so it survives the move Riempi
    // makes.
    cercato = fine;
    Riempi();  // at the end of the source, finito_ tells the next round
  }
}
