// Name-based identifiers (RFC 4122, version 5): the same name gives the same UUID on every
// machine and in every run, so that other programs know a contact again from one export to the
// next.
#ifndef RUBRICA_STORE_UUID_H_
#define RUBRICA_STORE_UUID_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The SHA-1 digest of data (FIPS 180-4).
std::array<std::uint8_t, 20> Sha1(std::string_view data);

// The n bytes at dati in lower-case hexadecimal, two digits a byte.
std::string Esadecimale(const std::uint8_t* dati, std::size_t n);

// The version 5 UUID of nome in this program's own namespace, in lower-case hexadecimal with its
// four hyphens (36 characters).
std::string UuidDaNome(std::string_view nome);

#endif  // RUBRICA_STORE_UUID_H_
