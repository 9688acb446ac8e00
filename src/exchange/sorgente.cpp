/*
 * Carries bytes from a text or a file handle, optionally through a look-ahead that replays what it
 * consumed, to a cursor that gives them out by byte or line. Each Leggi appends to the caller's
 * buffer, so Riempi can add a block behind bytes not yet taken. Lines are views into that buffer,
 * which a refill may move.
 */
#include "exchange/sorgente.h"

#include <cstring>

namespace {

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
  buf->resize(prima + kBlocco);
  std::size_t letti = 0;
  causa_ = fs_.Read(file_, buf->data() + prima, kBlocco, &letti);
  // Drops the unfilled tail, so buf grows by just the bytes read.
  buf->resize(prima + letti);
  return causa_.ok() && letti > 0;
}

Anteprima::Anteprima(Sorgente* sorgente, bool (*basta)(std::string_view inizio))
    : sorgente_(sorgente) {
  // The size is checked only before a read: at 65535 bytes another full block may still come in,
  // giving 131071.
  while (inizio_.size() < kBlocco && !basta(inizio_) && sorgente_->Leggi(&inizio_)) {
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
  // Offsets counted from pos_, such as Riga's cercato, still hold after this shift.
  if (pos_ > 0) {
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
    // Resumes at a held-back CR, not past it: after "ab\r" cercato is 2, and if "\n" follows, pos_
    // moves by 4.
    cercato = fine;
    Riempi();  // at the end of the source, finito_ tells the next round
  }
}
