#ifndef SCANFIT_SCANFIT_INFO_TABLE_CHECK_H
#define SCANFIT_SCANFIT_INFO_TABLE_CHECK_H

#include <cstddef>

#include "launch/game_table.h"
#include "timing/fit.h"
#include "timing/monitor_check.h"
#include "timing/monitor_range.h"

/// How the rows of a table fared.
struct table_counts {
  int rows;
  int in_range;
  int out_of_range;
  int no_timing;
};

/// One line for a row of a game table, tab-separated: name, requested
/// size, line rate, refresh and the check as format_monitor_check gives it
/// ("ok", "ok; warning: ...", "out: FAULTS") or "no timing: REASON", with
/// the timing scanfit would compute for it. Counts the row.
/// Returns the length, or 0 if the line would not fit.
size_t format_table_row(const game_row& row, const monitor_spec& monitor,
                        table_counts* counts, char* out, size_t size);

/// A row fitted to the monitor: the row's width, height, rate (read in
/// double precision) and shift go into a copy of the request; its
/// super-resolution column is not used, since fitting decides the width.
fit_result fit_table_row(const game_row& row, const fit_request& base,
                         const monitor_spec& monitor);

/// One line for a fitted row: "NAME<TAB>ok" or "out", a tab, and the
/// seventeen values of the fitted command line, empty where nothing fits;
/// an "out" row ends with a field "# REASON".
/// Returns the length, or 0 if the line would not fit.
size_t format_table_fit_row(const game_row& row, const fit_result& fit, char* out, size_t size);

/// The closing line: "N games: A ok, B out of range, C without a timing".
size_t format_table_counts(const table_counts& counts, char* out, size_t size);

#endif
