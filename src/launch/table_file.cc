// A game table read whole, as cat reads a file, then cut into rows.
#include "launch/table_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "output/whole_reads.h"

namespace {

void keep_row(const game_row& row, void* context) {
  auto* list = static_cast<table_rows*>(context);
  if (list->count == list->room) {
    // The room grows 64, 128, 256 and so on, so rows are seldom moved.
    const size_t room = list->room == 0 ? 64 : list->room * 2;
    auto* bigger = static_cast<game_row*>(std::realloc(list->rows, room * sizeof(game_row)));
    if (bigger == nullptr) {
      // The callback cannot stop the reading, so it leaves a mark for load_table_file. A failed
      // realloc keeps the old block, which list still owns.
      list->out_of_memory = true;
      return;
    }
    list->rows = bigger;
    list->room = room;
  }
  list->rows[list->count++] = row;
}

}  // namespace

table_failure load_table_file(const char* path, file_opener open, table_rows* table) {
  *table = table_rows{};
  table_failure failure{};
  size_t size = 0;
  failure.err = read_whole_file(path, open, max_table_size, &table->text, &size);
  if (failure.err != 0) {
    return failure;
  }
  // After a malformed line the table keeps its text and the rows before it, so free_table is still
  // due.
  failure.fault = read_game_table(table->text, size, keep_row, table);
  if (failure.fault.line == 0 && table->out_of_memory) {
    failure.err = ENOMEM;
  }
  return failure;
}

// The reset makes a second call harmless.
void free_table(table_rows* table) {
  std::free(table->rows);
  std::free(table->text);
  *table = table_rows{};
}
