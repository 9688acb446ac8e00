#include "exchange/query.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr std::uint64_t kOgniByte = 0x0101010101010101ULL;

std::uint64_t Carica(const char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, sizeof x);
  return x;
}

// The letters A to Z of eight ASCII-or-not bytes in small letters; every other byte as it is.
std::uint64_t Piccole(std::uint64_t x) {
  const std::uint64_t sette = x & (0x7F * kOgniByte);
  const std::uint64_t oltre_z = sette + (0x7F - 'Z') * kOgniByte;  // high bit: past Z
  const std::uint64_t da_a = sette + (0x80 - 'A') * kOgniByte;     // high bit: A or past it
  const std::uint64_t lettere = (da_a ^ oltre_z) & ~x & (0x80 * kOgniByte);
  return x | (lettere >> 2);  // 0x80 >> 2 is the 0x20 between the cases
}

// The letters A to Z of text in small letters, in place; returns whether text is all ASCII.
bool PiegaAscii(std::string* text) {
  char* o = text->data();
  const std::size_t n = text->size();
  std::uint64_t tutti = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const std::uint64_t x = Carica(o + i);
    tutti |= x;
    const std::uint64_t y = Piccole(x);
    std::memcpy(o + i, &y, sizeof y);
  }
  for (; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(o[i]);
    tutti |= c;
    o[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
  }
  return (tutti & (0x80 * kOgniByte)) == 0;
}

// text as Piegato makes it, in place.
void Piega(std::string* text) {
  char* o = text->data();
  const std::size_t n = text->size();
  if (PiegaAscii(text)) {
    return;
  }
  for (char* p = static_cast<char*>(std::memchr(o, 0xC3, n)); p != nullptr && p + 1 < o + n;
       p = static_cast<char*>(std::memchr(p + 1, 0xC3, o + n - p - 1))) {
    const unsigned char d = static_cast<unsigned char>(p[1]);
    if (d >= 0x80 && d <= 0x9E && d != 0x97) {  // A with grave to thorn, but the times sign
      p[1] = static_cast<char>(d + 0x20);
    }
  }
}

}  // namespace

std::string Piegato(std::string_view text) {
  std::string out(text);
  Piega(&out);
  return out;
}

Filtro::Filtro(std::string_view testo) {
  const std::string piegato = Piegato(testo);
  std::size_t da = 0;
  while (da < piegato.size()) {
    const std::size_t inizio = piegato.find_first_not_of(" \t", da);
    if (inizio == std::string::npos) {
      break;
    }
    const std::size_t fine = piegato.find_first_of(" \t", inizio);
    parole_.push_back(piegato.substr(inizio, fine - inizio));
    da = fine == std::string::npos ? piegato.size() : fine;
  }
}

bool Filtro::Trova(const utente& ut, Esportatore* esportatore) const {
  if (parole_.empty()) {
    return true;
  }
  // The held fields one after another, each with the NUL that ends it, which no word holds.
  piegato_.resize(kLargRiga + 6);
  char* p = piegato_.data();
  std::memcpy(p, ut.cognome, sizeof ut.cognome);
  p += sizeof ut.cognome;
  std::memcpy(p, ut.nome, sizeof ut.nome);
  p += sizeof ut.nome;
  std::memcpy(p, ut.indirizzo, sizeof ut.indirizzo);
  p += sizeof ut.indirizzo;
  std::memcpy(p, ut.tel, sizeof ut.tel);
  p += sizeof ut.tel;
  std::memcpy(p, ut.cell, sizeof ut.cell);
  p += sizeof ut.cell;
  std::memcpy(p, ut.mail, sizeof ut.mail);
  if (!PiegaAscii(&piegato_)) {  // the export's UTF-8 of the line, folded whole
    esportatore->Testi(ut, testi_);
    piegato_.clear();
    for (const std::string& testo : testi_) {
      piegato_.append(testo).push_back('\0');
    }
    Piega(&piegato_);
  }
  for (const std::string& parola : parole_) {
    if (piegato_.find(parola) == std::string::npos) {
      return false;
    }
  }
  return true;
}
