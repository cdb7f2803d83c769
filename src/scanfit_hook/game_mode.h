#ifndef SCANFIT_SCANFIT_HOOK_GAME_MODE_H
#define SCANFIT_SCANFIT_HOOK_GAME_MODE_H

#include <cstddef>

#include "launch/game_table.h"
#include "scanfit_hook/hook_settings.h"
#include "timing/command_line.h"
#include "timing/display_format.h"
#include "timing/display_timing.h"
#include "timing/fit_stack.h"

/// Where a mode goes, which decides the fit's rules.
struct mode_target {
  fit_stack stack;  ///< none: the legacy firmware with the clock setting
  pi_board board;
  format_function format;  ///< format_retroarch under KMS, else the switch script
};

/// A game's mode and its timing command line.
struct game_mode {
  display_timing timing;
  command_text command;
};

/// The mode of a row for the target: fitted to the monitor (fit = yes),
/// or scanfit's own timing once the monitor takes it. False with the line
/// to say in why, naming the row (at TABLE:LINE) or the setting to change.
bool make_game_mode(const game_row& row, const char* table, const char* name,
                    const hook_settings& settings, const mode_target& target, game_mode* out,
                    char* why, size_t size);

#endif
