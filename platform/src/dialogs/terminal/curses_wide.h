// ncurses with its wide-character calls, whatever feature macros the
// compiler was given.
#pragma once

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
