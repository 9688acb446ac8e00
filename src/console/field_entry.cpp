/*
 * Asks for contact fields on a console and stores the replies in fixed-width buffers. The
 * telephone pair and the search key both go through the one field loop, differing in the rules
 * they pass it, while the yes/no question reads single characters.
 */
#include "console/field_entry.h"

#include <string>

namespace {

bool TuttiSpazi(std::string_view campo) {
  return campo.find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace

void detail::LeggiCampo(Console& console, std::string_view prompt, char* campo,
                        std::size_t larghezza, Vuoto vuoto, Maiuscole maiuscole,
                        Proposta proposta) {
  const std::string attuale =
      proposta == Proposta::kValoreAttuale
          ? std::string(SenzaRiempimento(std::string_view(campo, larghezza)))
          : std::string();
  std::string risposta;
  do {
    console.Print(prompt);
    risposta = console.ReadLine(larghezza, attuale);
  } while ((risposta.empty() && vuoto == Vuoto::kRifiutato) || risposta.size() > larghezza);
  // Returns before the blank fill; an empty reply under kAccettato goes on and is filled to the
  // whole width.
  if (risposta.empty() && vuoto == Vuoto::kLasciatoVuoto) {
    campo[0] = '\0';
    return;
  }
  detail::RiempiCampo(campo, larghezza, risposta);
  if (maiuscole == Maiuscole::kSi) {
    for (std::size_t i = 0; i < larghezza; ++i) {
      campo[i] = Maiuscolo(campo[i]);
    }
  }
}

void LeggiTelefoni(Console& console, char (&tel)[kLargTel + 1], char (&cell)[kLargCell + 1],
                   Proposta proposta) {
  // Both fields are overwritten before the test, so with kValoreAttuale a repeated round proposes
  // empty text, not the numbers held at the start.
  do {
    LeggiCampo(console, "Telefono : ", tel, Vuoto::kAccettato, Maiuscole::kNo, proposta);
    LeggiCampo(console, "Cellulare : ", cell, Vuoto::kAccettato, Maiuscole::kNo, proposta);
  } while (TuttiSpazi(Campo(tel)) && TuttiSpazi(Campo(cell)));
}

void LeggiChiave(Console& console, char (&cognome1)[kLargCognome + 1], char (&nome1)[kLargNome + 1],
                 Vuoto nome_vuoto) {
  LeggiCampo(console, "\nCognome : ", cognome1, Vuoto::kRifiutato, Maiuscole::kSi);
  LeggiCampo(console, "Nome : ", nome1, nome_vuoto, Maiuscole::kSi);
}

char LeggiSiNo(Console& console, std::string_view domanda) {
  for (;;) {
    console.Print(domanda);
    const char risposta = Maiuscolo(console.ReadChar());
    if (risposta == 'S' || risposta == 'N') {
      return risposta;
    }
  }
}
