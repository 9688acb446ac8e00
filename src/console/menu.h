// The main menu.
#ifndef RUBRICA_CONSOLE_MENU_H_
#define RUBRICA_CONSOLE_MENU_H_

#include "console/console.h"

// Clears the screen, shows the menu and reads replies until one is a choice from 1 to 7, which
// it stores in *scelta. Each other reply gets the error message, a pause and the menu again.
// Throws EndOfInput when the input ends first, leaving *scelta unchanged.
void MostraMenu(Console& console, int* scelta);

#endif  // RUBRICA_CONSOLE_MENU_H_
