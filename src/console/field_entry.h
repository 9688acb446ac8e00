// Entering one field of a contact, or the two telephones together.
#ifndef RUBRICA_CONSOLE_FIELD_ENTRY_H_
#define RUBRICA_CONSOLE_FIELD_ENTRY_H_

#include <cstddef>
#include <string_view>

#include "console/console.h"
#include "store/utente.h"

// What an empty reply (the line end alone) does.
enum class Vuoto {
  kRifiutato,      // refused: the prompt is shown again
  kAccettato,      // taken: the field becomes all blanks
  kLasciatoVuoto,  // taken: the field is left as the empty text
};

enum class Maiuscole { kSi, kNo };

// What a reply typed on a terminal starts with.
enum class Proposta {
  kNiente,         // nothing: the field is entered anew
  kValoreAttuale,  // the field's value now, its trailing blanks dropped: Enter keeps it
};

namespace detail {
void LeggiCampo(Console& console, std::string_view prompt, char* campo, std::size_t larghezza,
                Vuoto vuoto, Maiuscole maiuscole, Proposta proposta);
}  // namespace detail

// Shows prompt and reads whole lines until one is accepted: at most the field's width of
// characters and, unless the rule allows it, not empty. A refused reply gets no message and
// changes nothing. The accepted one goes into campo blank-filled to its width and, with
// Maiuscole::kSi, with a-z upper-cased. Throws EndOfInput, campo unchanged, when input ends.
// With Proposta::kValoreAttuale a reply typed on a terminal starts with the field's value.
template <std::size_t M>
void LeggiCampo(Console& console, std::string_view prompt, char (&campo)[M], Vuoto vuoto,
                Maiuscole maiuscole, Proposta proposta = Proposta::kNiente) {
  detail::LeggiCampo(console, prompt, campo, M - 1, vuoto, maiuscole, proposta);
}

// Enters tel and cell as typed, empty replies accepted, and asks for both again while both are
// all blanks; each reply starts as proposta says.
void LeggiTelefoni(Console& console, char (&tel)[kLargTel + 1], char (&cell)[kLargCell + 1],
                   Proposta proposta = Proposta::kNiente);

// Enters the key of the contact to search for, delete or update: the surname after an empty
// line, never empty, then the name, whose empty reply follows nome_vuoto. Both upper-cased.
void LeggiChiave(Console& console, char (&cognome1)[kLargCognome + 1], char (&nome1)[kLargNome + 1],
                 Vuoto nome_vuoto);

// Shows domanda and reads the first character typed after it, upper-cased, until it is S or N,
// showing domanda again after any other; returns it. Throws EndOfInput when input ends.
char LeggiSiNo(Console& console, std::string_view domanda);

#endif  // RUBRICA_CONSOLE_FIELD_ENTRY_H_
