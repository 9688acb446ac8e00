// Identifiers of contacts (RFC 4122): name-based ones (version 5), the same for the same name on
// every machine and in every run, so that other programs know a contact again from one export to
// the next; and random ones (version 4) for cards that must never meet another's UID.
#ifndef RUBRICA_STORE_UUID_H_
#define RUBRICA_STORE_UUID_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "os/status.h"

// The SHA-1 digest of data (FIPS 180-4).
std::array<std::uint8_t, 20> Sha1(std::string_view data);

// The n bytes at dati in lower-case hexadecimal, two digits a byte.
std::string Esadecimale(const std::uint8_t* dati, std::size_t n);

// The version 5 UUID of nome in this program's own namespace, in lower-case hexadecimal with its
// four hyphens (36 characters).
std::string UuidDaNome(std::string_view nome);

// Stores in *uuid a new random (version 4) UUID in the same written form; on failure *uuid is as
// it was.
Status UuidCasuale(std::string* uuid);

#endif  // RUBRICA_STORE_UUID_H_
