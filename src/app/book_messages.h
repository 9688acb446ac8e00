// What the user is told of the load and the save: every text of both is here.
#ifndef RUBRICA_APP_BOOK_MESSAGES_H_
#define RUBRICA_APP_BOOK_MESSAGES_H_

#include <string>
#include <vector>

#include "app/session.h"
#include "console/console.h"
#include "store/book_file.h"

// n and the words for it, one or many as n asks: "1 contatto aggiunto", "2 contatti aggiunti".
std::string Conto(std::size_t n, const char* uno, const char* molti);

// The warning that a save replaced the book but its folder could not be made durable.
std::string AvvisoCartella(const Status& causa);
// The warning of a save that found a file at the fixed temporary name, left as it was.
std::string AvvisoTemporaneo();

// The lines, each with its line end, that tell of a load of the book named nome (as it is to be
// shown): its failure message, or its warnings about odd lines and lines past the table.
std::vector<std::string> AvvisiCaricamento(const Caricamento& caricamento, const std::string& nome);

// Why a run may not change the book named nome (as it is to be shown), e.g. "rubrica.txt e'
// aperta in un'altra sessione"; empty for a writer.
std::string MotivoSolaLettura(Accesso accesso, const std::string& nome);

// The notice that opens every load of a run that may not change the book.
void MostraSolaLettura(Console& console, const Apertura& apertura);

// The warning that the lock could not be taken (told once, at the first load).
void MostraLockMancato(Console& console, const Apertura& apertura);

// The load's lines on the console, then a warning for each emergency copy of an earlier run,
// with its date, and how to take one back over file_libro, the file that holds the book; a
// blank line after them. Returns whether any of them was a warning (the plain failure
// message is none).
bool MostraCaricamento(Console& console, const Caricamento& caricamento, const std::string& libro,
                       const std::string& file_libro, const std::vector<CopiaLasciata>& copie);

// The negative outcome of choice 7, with how to leave without losing the changes.
void MostraNegativo(Console& console, const std::string& libro);

// What standard error is told of the emergency copy, without its line end: its name, shown as
// controlli says, or why it is not there.
std::string TestoCopia(const Copia& copia, Controlli controlli);

// The save's opening and closing lines with what failed or is uncertain between them, and,
// when the book was not replaced, the negative outcome.
void MostraSalvataggio(Console& console, const Salvataggio& salvataggio);

// Why a book that exists but was not read is not written, and the negative outcome.
void MostraNonSovrascritta(Console& console, const std::string& libro);

#endif  // RUBRICA_APP_BOOK_MESSAGES_H_
