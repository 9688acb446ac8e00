// What the user is told of the load and the save: every text of both is here.
#ifndef RUBRICA_APP_BOOK_MESSAGES_H_
#define RUBRICA_APP_BOOK_MESSAGES_H_

#include <string>
#include <vector>

#include "console/console.h"
#include "store/book_file.h"

// The lines, each with its line end, that tell of a load: its failure message, or its warnings
// about odd lines and lines past the 100th.
std::vector<std::string> AvvisiCaricamento(const Caricamento& caricamento);

// The load's lines on the console, a blank line after them.
void MostraCaricamento(Console& console, const Caricamento& caricamento);

// The save's opening and closing lines with what failed or is uncertain between them, and,
// when the book was not replaced, the negative outcome.
void MostraSalvataggio(Console& console, const Salvataggio& salvataggio);

// Why a book that exists but was not read is not written, and the negative outcome.
void MostraNonSovrascritta(Console& console);

#endif  // RUBRICA_APP_BOOK_MESSAGES_H_
