#ifndef SCANFIT_LAUNCH_GAME_TABLE_H
#define SCANFIT_LAUNCH_GAME_TABLE_H

#include <cstddef>

/// One row of a game table: a name and the five numbers scanfit takes,
/// shift and super-resolution "0" when the row leaves them out.
struct game_row {
  const char* name;
  const char* numbers[5];  ///< width, height, freq, shift, superres
  int line;                ///< 1-based line number in the table
};

/// Why a table cannot be read: the line and the reason.
struct table_fault {
  int line;  ///< 0 when the table is good
  char reason[96];
};

/// Reads a game table in place, as the launcher hooks do: one row per
/// line, fields separated by tabs (a run of tabs is one separator), "name
/// width height freq [shift [superres]]"; lines that start with "#",
/// blanks before it or not, and lines of blanks only are skipped, a field
/// that starts with "#" is a comment to the end of its line (as the
/// "# vertical" mark of a converted MAME list), and a CRLF line end is a
/// line end; a UTF-8 byte-order mark at the start is skipped. A field
/// with a blank at either end is said to be one. A name has at most 255
/// bytes, as a file name does. Widths, heights, shifts
/// and levels are whole numbers, the rate a decimal figure, each with an
/// optional "-"; the rate is within refresh_limits.h (1-1000 Hz). The text is cut into strings (text[size] must be
/// writable); rows point into it. Calls row_found for each row in order;
/// the first malformed line stops the reading and is returned: a line
/// holding a NUL byte is one, and a line that would be a good row with
/// blanks read as tabs is said to be that.
table_fault read_game_table(char* text, size_t size, void (*row_found)(const game_row&, void*),
                            void* context);

#endif
