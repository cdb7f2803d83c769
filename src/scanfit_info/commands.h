#ifndef SCANFIT_SCANFIT_INFO_COMMANDS_H
#define SCANFIT_SCANFIT_INFO_COMMANDS_H

#include "scanfit_info/options.h"
#include "scanfit_info/table_input.h"
#include "timing/fit.h"

// The commands of scanfit-info, one a file; each returns the run's status.

/// -t: each row checked against the monitor, then the counts.
int run_table_check(const info_options& options, const table_rows& table);

/// -t --fit: each row fitted to the monitor.
int run_table_fit(const info_options& options, const table_rows& table);

/// -t --fit -f edid -o FILE: one EDID with every distinct fitted mode.
int run_table_edid(const info_options& options, const table_rows& table);

/// --fit for one game: the numbers are width, height, refresh and shift.
int run_fit(const info_options& options, const char* const* numbers);

/// --list-monitors: the presets and their ranges.
int run_list_monitors();

/// --listxml: MAME's list to a game table.
int run_listxml(const info_options& options);

/// scanfit's own timing for the five numbers, or the one --timings gives:
/// the report or a format, checked against the monitor when -m is given.
int run_report(const info_options& options, const char* const* numbers);

/// --lookup: a game's row, printed or fitted or checked.
int run_lookup(const info_options& options);

/// --config FILE alone: the settings as a settings file.
int run_settings(const info_settings& settings);

/// The fit the options ask for, without the game's own figures.
fit_request fit_request_of(const info_options& options);

#endif
