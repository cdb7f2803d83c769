#ifndef SCANFIT_SCANFIT_INFO_TABLE_INPUT_H
#define SCANFIT_SCANFIT_INFO_TABLE_INPUT_H

#include <cstddef>

#include "scanfit_info/game_table.h"

/// Largest game table read (4 MiB): far more than any game list. A table
/// of exactly this size is read; one byte more is refused (EFBIG).
constexpr size_t max_table_size = size_t{1} << 22;

/// The rows of a -t table; they point into text.
struct table_rows {
  game_row* rows;
  size_t count;
  size_t room;
  bool out_of_memory;
  char* text;
};

/// Reads and parses the table at path ("-" for standard input) into rows;
/// 0, or the status with its reason said.
int load_table(const char* path, table_rows* table);

/// Frees what load_table took.
void free_table(table_rows* table);

#endif
