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
#include <vector>

#include "exchange/import.h"
#include "store/utente.h"

// The six fields of a record, in their order.
enum class CampoScheda { kCognome, kNome, kIndirizzo, kTelefono, kCellulare, kMail };
constexpr std::size_t kCampi = 6;

// Each field's text without the blanks that fill it, in the order of CampoScheda.
using Campi = std::array<std::string, kCampi>;

// The fields of ut.
Campi CampiDi(const utente& ut);

// The fields the book owns in a card that it did not make: the address (an ADR), the telephone (a
// TEL that is neither cell, fax nor pager), the mobile (a cell TEL) and the e-mail (an EMAIL); of
// each kind the preferred property (PREF=1, TYPE=pref), else the first, until a sync has paired
// the card: from then on the one the sync read it from (see Segno). The name is the card's.
constexpr std::size_t kPrimoPosseduto = static_cast<std::size_t>(CampoScheda::kIndirizzo);
constexpr std::size_t kPosseduti = kCampi - kPrimoPosseduto;

// Where a property stands in the card's text.
struct Tratto {
  bool presente = false;
  std::size_t inizio = 0;    // its first byte
  std::size_t fine = 0;      // past its line end, its continuation lines included
  std::string intestazione;  // its group, name and parameters: what stands before the ':'
};

// Which property of its kind an owned field is read from and written into, as the side index
// keeps it from one sync to the next.
struct Segno {
  enum class Stato {
    kLibero,  // none yet: the preferred property of the kind, else the first
    kTolto,   // the book removed the field's property: the card holds none for it, unless one
              // of the kind came after the posizione others it had left
    kPreso,   // the property whose bytes have impronta, else the one at posizione
  };
  Stato stato = Stato::kLibero;
  std::size_t posizione = 0;  // from 1, among the properties of its kind; 0 for none known; for
                              // kTolto, how many of the kind the card held then
  std::string impronta;       // of the property's bytes, its line end left out
  bool operator==(const Segno& o) const {
    return stato == o.stato && posizione == o.posizione && impronta == o.impronta;
  }
};
using Segni = std::array<Segno, kPosseduti>;

// What a card file says.
struct LetturaScheda {
  bool completa = false;                         // its first card has an END:VCARD
  std::string uid;                               // trimmed; empty when the card has none
  std::string versione;                          // its VERSION as it stands ("2.1", "3.0", "4.0")
  std::size_t dopo_inizio = 0;                   // past BEGIN:VCARD, and a VERSION right after it
  std::size_t fine_scheda = 0;                   // where the END:VCARD line begins
  std::array<Tratto, kPosseduti> tratti;         // of the owned fields, in their order
  Segni segni;                                   // of the properties tratti stand for
  std::array<std::size_t, kPosseduti> quante{};  // how many properties of each kind it holds
  std::array<bool, kPosseduti> intero{};         // of each: its value came into the contact whole
  std::vector<std::string> indirizzo;  // the components of the address read, escapes undone
  std::vector<Tratto> etichette;       // the card's LABEL properties, which show an address
  Tratto n, fn;                        // the card's first N and FN
  std::string valore_n;                // the value of that N as UTF-8, its escapes kept
  std::optional<Contatto> contatto;    // as the import makes it; none when left out
  Scarto scarto = Scarto::kSenzaNome;  // why, when there is no contatto
};

// Reads the first card of testo: its UID, its owned properties and its contact. With segni given,
// each owned field is read from the property its Segno names, when the card still has it: the
// one of its impronta, else the one at its posizione, else as with no Segno; for kTolto none,
// unless the card now holds more of the kind than then: the last of them, a new one.
LetturaScheda LeggiScheda(std::string_view testo, const Segni* segni = nullptr);

// The impronta of a Segno for a property whose bytes are riga.
std::string ImprontaProprieta(std::string_view riga);

// A new value for each owned field, as UTF-8; nullopt leaves the field alone.
using NuoviValori = std::array<std::optional<std::string>, kPosseduti>;

// A new name for a card, as UTF-8: the record's surname and name ("-" for none).
struct NuovoNome {
  std::string cognome;
  std::string nome;
};

// testo, a complete card read as lettura, with each owned field given a new value: its property
// replaced whole (continuation lines included) with its group and parameters but for ENCODING,
// CHARSET and an address's LABEL, an empty value removing it, and a field with no property
// gaining one before END:VCARD (after BEGIN:VCARD and its VERSION when the line before END ends
// in a soft line break, which would join it). A property whose value did not come in whole is
// never replaced nor removed: a new value gets a property of its own. Each new line is escaped
// and folded at 75 octets, its lines ended as the line it replaces, or the line before it, is
// ended; every other byte stays as it is. An address goes into the components of the old one
// where its parts match them (see the .cpp). With nome given, N's family and given names become
// it (its additional names emptied, the book's name holding them; prefixes and suffixes kept)
// and FN becomes it as a new card would have it. *dopo gets the
// Segni of the new text.
std::string RiscriviScheda(std::string_view testo, const LetturaScheda& lettura,
                           const NuoviValori& nuovi, const NuovoNome* nome, Segni* dopo);

// A new vCard 3.0 file for ut with the given UID, its name "-" written as no given name.
std::string NuovaScheda(const utente& ut, const std::string& uid);

#endif  // RUBRICA_EXCHANGE_SCHEDA_H_
