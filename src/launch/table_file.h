#ifndef SCANFIT_LAUNCH_TABLE_FILE_H
#define SCANFIT_LAUNCH_TABLE_FILE_H

#include <cstddef>

#include "launch/game_table.h"
#include "output/whole_reads.h"

/// Largest game table read (4 MiB): far more than any game list. A table
/// of exactly this size is read; one byte more is refused (EFBIG).
constexpr size_t max_table_size = size_t{1} << 22;


/// The rows of a table; they point into text.
struct table_rows {
  game_row* rows;
  size_t count;
  size_t room;
  bool out_of_memory;
  char* text;
};

/// Why a table could not be had: the errno value of its reading (err), or
/// its first malformed line (fault.line); both 0 when it was read.
struct table_failure {
  int err;
  table_fault fault;
};

/// Reads and parses the table at path ("-" for standard input), opened by
/// open, into rows.
table_failure load_table_file(const char* path, file_opener open, table_rows* table);

/// Frees what load_table_file took.
void free_table(table_rows* table);

#endif
