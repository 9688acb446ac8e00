/*
 * Builds UUIDs, with its own SHA-1 for the name-based ones. UuidDaNome hashes kSpazio followed by
 * the name, and UuidCasuale takes 16 random bytes instead; both pass through Uuid, which sets the
 * version and variant bits and puts in the hyphens. A name's UUID depends on its bytes and kSpazio
 * alone, so a change to kSpazio would give contacts new identifiers.
 */
#include "store/uuid.h"

#include <cstring>

#include "os/file_system.h"

namespace {

// n must be from 1 to 31, as a shift by 32 is undefined; the callers use 1, 5 and 30.
std::uint32_t Ruota(std::uint32_t x, int n) {
  return (x << n) | (x >> (32 - n));
}

// One 64-byte block into the state h.
void Blocco(const std::uint8_t* b, std::uint32_t h[5]) {
  std::uint32_t w[80];
  for (int i = 0; i < 16; ++i) {
    w[i] = std::uint32_t{b[4 * i]} << 24 | std::uint32_t{b[4 * i + 1]} << 16 |
           std::uint32_t{b[4 * i + 2]} << 8 | std::uint32_t{b[4 * i + 3]};
  }
  for (int i = 16; i < 80; ++i) {
    w[i] = Ruota(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  }
  std::uint32_t a = h[0], bb = h[1], c = h[2], d = h[3], e = h[4];
  const auto giro = [&](int i, std::uint32_t f, std::uint32_t k) {
    // The sums wrap modulo 2^32, as SHA-1 requires, which is why the words are unsigned and 32
    // bits wide.
    const std::uint32_t t = Ruota(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = Ruota(bb, 30);
    bb = a;
    a = t;
  };
  for (int i = 0; i < 20; ++i) {
    giro(i, (bb & c) | (~bb & d), 0x5A827999);
  }
  for (int i = 20; i < 40; ++i) {
    giro(i, bb ^ c ^ d, 0x6ED9EBA1);
  }
  for (int i = 40; i < 60; ++i) {
    giro(i, (bb & c) | (bb & d) | (c & d), 0x8F1BBCDC);
  }
  for (int i = 60; i < 80; ++i) {
    giro(i, bb ^ c ^ d, 0xCA62C1D6);
  }
  h[0] += a;
  h[1] += bb;
  h[2] += c;
  h[3] += d;
  h[4] += e;
}

// This program's namespace for the UUIDs of its contacts' keys.
constexpr std::uint8_t kSpazio[16] = {0x6b, 0x3e, 0x0f, 0x52, 0x9d, 0x41, 0x4c, 0x1a,
                                      0x8e, 0x27, 0x55, 0x2d, 0x90, 0xc4, 0x7a, 0x13};

// The 16 bytes at d as a UUID of the given version (its high nibble), in its written form.
std::string Uuid(const std::uint8_t* d, unsigned versione) {
  std::uint8_t u[16];
  std::memcpy(u, d, sizeof u);
  u[6] = static_cast<std::uint8_t>((u[6] & 0x0F) | versione);
  u[8] = static_cast<std::uint8_t>((u[8] & 0x3F) | 0x80);  // the RFC 4122 variant
  std::string uuid = Esadecimale(u, 16);
  // Each position counts the hyphens already put in, so the order must stay ascending: 32 digits
  // become groups of 8, 4, 4, 4 and 12.
  for (const std::size_t trattino : {8, 13, 18, 23}) {
    uuid.insert(trattino, 1, '-');
  }
  return uuid;
}

}  // namespace

std::array<std::uint8_t, 20> Sha1(std::string_view data) {
  std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  const auto* p = reinterpret_cast<const std::uint8_t*>(data.data());
  std::size_t resto = data.size();
  for (; resto >= 64; resto -= 64, p += 64) {
    Blocco(p, h);
  }
  // The last bytes, the 0x80 that ends them, zeros and the length in bits: one block or two.
  std::uint8_t coda[128] = {};
  std::memcpy(coda, p, resto);
  coda[resto] = 0x80;
  // With 55 bytes left, 55 + 1 + 8 = 64 fill one block; with 56 the length no longer fits and a
  // second is needed.
  const std::size_t blocchi = resto + 1 + 8 <= 64 ? 1 : 2;
  const std::uint64_t bit = static_cast<std::uint64_t>(data.size()) * 8;
  for (int i = 0; i < 8; ++i) {
    // The length goes in big-endian, its lowest byte last in the final block.
    coda[blocchi * 64 - 1 - i] = static_cast<std::uint8_t>(bit >> (8 * i));
  }
  for (std::size_t i = 0; i < blocchi; ++i) {
    Blocco(coda + 64 * i, h);
  }
  std::array<std::uint8_t, 20> digest;
  for (int i = 0; i < 20; ++i) {
    // Big-endian again: byte 5 is the low byte of h[1] >> 16.
    digest[i] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
  }
  return digest;
}

std::string Esadecimale(const std::uint8_t* dati, std::size_t n) {
  static const char kCifre[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    hex.push_back(kCifre[dati[i] >> 4]);
    hex.push_back(kCifre[dati[i] & 0x0F]);
  }
  return hex;
}

std::string UuidDaNome(std::string_view nome) {
  char dati[sizeof kSpazio + 128];
  std::string grande;  // a name too long for the buffer on the stack
  std::string_view tutto;
  if (nome.size() <= 128) {
    std::memcpy(dati, kSpazio, sizeof kSpazio);
    std::memcpy(dati + sizeof kSpazio, nome.data(), nome.size());
    tutto = std::string_view(dati, sizeof kSpazio + nome.size());
  } else {
    grande.assign(reinterpret_cast<const char*>(kSpazio), sizeof kSpazio);
    grande.append(nome);
    tutto = grande;
  }
  // Uuid reads the first 16 of the digest's 20 bytes; the temporary digest lives until the call
  // returns.
  return Uuid(Sha1(tutto).data(), 0x50);
}

Status UuidCasuale(std::string* uuid) {
  std::uint8_t d[16];
  const Status letto = RandomBytes(d, sizeof d);
  if (letto.ok()) {
    *uuid = Uuid(d, 0x40);
  }
  return letto;
}
