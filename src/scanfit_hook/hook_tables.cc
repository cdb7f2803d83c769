/*
 * Loads the game tables into one fixed array, the user's first and the systems' own last, and
 * words the messages for a failed load or a missing game. load_one appends each table it reads,
 * with its rows, span and path at the same index. count is the number of slots filled, and the
 * destructor frees just those.
 */
#include "scanfit_hook/hook_tables.h"

#include <cstdio>
#include <cstring>

#include "common/bounded_text.h"
#include "common/shown_path.h"
#include "output/plain_reads.h"

hook_tables::~hook_tables() {
  for (int t = 0; t < count; ++t) {
    free_table(&rows[t]);
  }
}

namespace {

// Reads one table; 1 when read, 0 when it is left out (missing and
// optional), -1 when it cannot be read (why says so).
int load_one(const char* path, bool optional, const hook_settings& settings, hook_tables* out,
             char* why, size_t size) {
  table_rows rows{};
  const table_failure failure = load_table_file(path, open_plain_to_read, &rows);
  const shown_path shown(path);
  if (failure.fault.line != 0) {
    std::snprintf(why, size, "%s:%d: %s; correct that row", shown.c_str(), failure.fault.line,
                  failure.fault.reason);
    // A table that fails is freed here: count has not grown, so the destructor will not reach it.
    free_table(&rows);
    return -1;
  }
  if (failure.err == ENOENT && optional) {
    free_table(&rows);
    return 0;
  }
  if (failure.err != 0) {
    std::snprintf(why, size, "%s: %s; make it or set %s", shown.c_str(),
                  plain_read_error(failure.err), settings.table_from.text);
    free_table(&rows);
    return -1;
  }
  // The copy hands the rows' memory to out, so the local is not freed from here on; the span
  // points into that same memory.
  out->rows[out->count] = rows;
  out->spans[out->count] = row_span{rows.rows, rows.count};
  out->paths[out->count] = path;
  ++out->count;
  return 1;
}

}  // namespace

bool load_hook_tables(const hook_settings& settings, const char* systems_table,
                      hook_tables* out, char* why, size_t size) {
  // Set before the first read, so that messages can name this table even when it is the default
  // one and does not exist.
  out->first = settings.tables[0];
  // The systems' table is read after the user's, in the same room.
  if (settings.table_count > max_tables - 1) {
    std::snprintf(why, size,
                  "table: %d tables, and at most %d are read besides the systems' own (%s); "
                  "set %s",
                  settings.table_count, max_tables - 1, systems_table, settings.table_from.text);
    return false;
  }
  for (int t = 0; t < settings.table_count; ++t) {
    if (load_one(settings.tables[t], !settings.tables_given, settings, out, why, size) < 0) {
      return false;
    }
  }
  if (load_one(systems_table, true, settings, out, why, size) < 0) {
    return false;
  }
  // Nothing is loaded only where the default table and the systems' are both missing; a missing
  // table that a setting names has already failed above.
  if (out->count == 0) {
    std::snprintf(why, size, "%s: no game table; make it (scanfit-info --listxml) or set %s",
                  shown_path(out->first).c_str(), settings.table_from.text);
    return false;
  }
  return true;
}

void describe_missing_row(const hook_tables& tables, const char* name, char* out, size_t size) {
  char list[1024];
  bounded_text b(list, sizeof list);
  for (int t = 0; t < tables.count; ++t) {
    b.add("%s%s", t > 0 ? ", " : "", shown_path(tables.paths[t]).c_str());
  }
  std::snprintf(out, size, "%s: not in %s; add its row to %s", name, list,
                shown_path(tables.first).c_str());
}
