/*
 * Fits each table row to the monitor with one shared request and prints its line.
 */
#include "scanfit_info/commands.h"
#include "scanfit_info/info_output.h"
#include "scanfit_info/table_check.h"

int run_table_fit(const info_options& options, const table_rows& table) {
  static line_output out;
  const fit_request request = fit_request_of(options);
  bool all_fit = true;
  for (size_t i = 0; i < table.count; ++i) {
    const fit_result fit = fit_table_row(table.rows[i], request, options.monitor);
    out.used += format_table_fit_row(table.rows[i], fit, out.room(row_line_size), row_line_size);
    // One miss, an off_target fit included, keeps this false, yet the remaining rows are still
    // fitted and printed.
    all_fit = all_fit && fit.status == fit_status::fitted;
  }
  out.flush();
  if (out.err != 0) {
    return status_io_failed;
  }
  return all_fit ? 0 : status_out_of_range;
}
