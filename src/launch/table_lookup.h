#ifndef SCANFIT_LAUNCH_TABLE_LOOKUP_H
#define SCANFIT_LAUNCH_TABLE_LOOKUP_H

#include <cstddef>

#include "launch/game_table.h"

/// The rows of one table, in the table's order.
struct row_span {
  const game_row* rows;
  size_t count;
};

/// Where a game's row was found.
struct row_match {
  const game_row* row;  ///< nullptr when no row matches
  int table;            ///< index of the table that holds it
};

/// The row a launcher takes for a game of a system: SYSTEM/NAME, then
/// NAME, then SYSTEM/default (one row for all of a system's games), each
/// first byte for byte and then without regard to ASCII case. Within one
/// kind the earlier table wins, then the earlier row. Names are text: no
/// two different byte strings match, whatever number they might spell.
/// An empty system looks up NAME alone.
row_match look_up_game(const row_span* tables, int table_count, const char* name,
                       const char* system);

#endif
