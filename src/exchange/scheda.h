// One card of a folder of cards (a vdir: one vCard a file, as vdirsyncer and khard keep them),
// read as the import reads a card, and the few properties the book owns written into it with
// every other byte of the file left as it stands.
#ifndef RUBRICA_EXCHANGE_SCHEDA_H_
#define RUBRICA_EXCHANGE_SCHEDA_H_

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "exchange/import.h"
#include "store/utente.h"

// The six fields of a record, in their order.
enum class CampoScheda { kCognome, kNome, kIndirizzo, kTelefono, kCellulare, kMail };
constexpr std::size_t kCampi = 6;

// Each field's text without the blanks that fill it, in the order of CampoScheda.
using Campi = std::array<std::string, kCampi>;

// The fields of ut.
Campi CampiDi(const utente& ut);

// The fields the book owns in a card that it did not make: the address (the first ADR), the
// telephone (the first TEL that is neither cell, fax nor pager), the mobile (the first cell TEL)
// and the e-mail (the first EMAIL). The name is the card's.
constexpr std::size_t kPrimoPosseduto = static_cast<std::size_t>(CampoScheda::kIndirizzo);
constexpr std::size_t kPosseduti = kCampi - kPrimoPosseduto;

// Where a property stands in the card's text.
struct Tratto {
  bool presente = false;
  std::size_t inizio = 0;    // its first byte
  std::size_t fine = 0;      // past its line end, its continuation lines included
  std::string intestazione;  // its group, name and parameters: what stands before the ':'
};

// What a card file says.
struct LetturaScheda {
  bool completa = false;                  // its first card has an END:VCARD
  std::string uid;                        // trimmed; empty when the card has none
  std::string versione;                   // its VERSION as it stands ("2.1", "3.0", "4.0")
  std::size_t dopo_inizio = 0;            // past BEGIN:VCARD, and a VERSION right after it
  std::size_t fine_scheda = 0;            // where the END:VCARD line begins
  std::array<Tratto, kPosseduti> tratti;  // of the owned fields, in their order
  std::optional<Contatto> contatto;       // as the import makes it; none when left out
  Scarto scarto = Scarto::kSenzaNome;     // why, when there is no contatto
};

// Reads the first card of testo: its UID, its owned properties and its contact.
LetturaScheda LeggiScheda(std::string_view testo);

// A new value for each owned field, as UTF-8; nullopt leaves the field alone.
using NuoviValori = std::array<std::optional<std::string>, kPosseduti>;

// testo, a complete card read as lettura, with each owned field given a new value: its property
// replaced whole (continuation lines included) with its group and parameters but for ENCODING and
// CHARSET, an empty value removing it, and a field with no property gaining one before
// END:VCARD (after BEGIN:VCARD and its VERSION when the line before END ends in a soft line
// break, which would join it). Each new line is escaped and folded at 75 octets, its lines ended
// as the line it replaces, or the line before it, is ended; every other byte stays as it is.
std::string RiscriviScheda(std::string_view testo, const LetturaScheda& lettura,
                           const NuoviValori& nuovi);

// A new vCard 3.0 file for ut with the given UID, its name "-" written as no given name.
std::string NuovaScheda(const utente& ut, const std::string& uid);

#endif  // RUBRICA_EXCHANGE_SCHEDA_H_
