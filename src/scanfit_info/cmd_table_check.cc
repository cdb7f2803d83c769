/*
 * Formats the table's rows into a gathered output buffer, tallying as it goes, then adds the
 * totals; a failed write outweighs an out-of-range row in the status.
 */
#include "scanfit_info/commands.h"
#include "scanfit_info/info_output.h"
#include "scanfit_info/table_check.h"

int run_table_check(const info_options& options, const table_rows& table) {
  static line_output out;
  table_counts counts{};
  for (size_t i = 0; i < table.count; ++i) {
    out.used += format_table_row(table.rows[i], options.monitor, &counts, out.room(row_line_size),
                                 row_line_size);
  }
  // Must follow the loop, which fills the counts.
  out.used += format_table_counts(counts, out.room(row_line_size), row_line_size);
  out.flush();
  if (out.err != 0) {
    return status_io_failed;
  }
  return counts.in_range != counts.rows ? status_out_of_range : 0;
}
