#ifndef SCANFIT_SCANFIT_HOOK_HOOK_SETTINGS_H
#define SCANFIT_SCANFIT_HOOK_HOOK_SETTINGS_H

#include <climits>
#include <cstdint>

#include "launch/settings.h"
#include "timing/clock_model.h"
#include "timing/monitor_range.h"

/// Where a setting came from, as a message names what to change:
/// "monitor in FILE" or "SCANFIT_MONITOR".
struct setting_source {
  char text[460];
};

/// The hook's settings: the system's file, then the user's, then the
/// environment's SCANFIT_ variables, each over the one before.
struct hook_settings {
  const char* monitor_text;  ///< as given
  monitor_spec monitor;
  setting_source monitor_from;
  clock_model clock;
  int32_t super_width;  ///< 0 for auto
  int32_t v_shift;  ///< the v_shift setting, else the geometry's third figure
  bool v_shift_given;
  setting_source v_shift_from;
  double h_size;  ///< the geometry's size; 0 for none
  int32_t h_shift;
  bool fit;
  int mode;  ///< 1: save the switch script; 2: switch now
  setting_source mode_from;
  const char* tables[max_tables];
  int table_count;
  bool tables_given;  ///< by a setting, not the default table
  setting_source table_from;
};

/// The settings of one source, over those already in out: from a
/// settings file (where names it) or a variable of the environment (where
/// is nullptr, and each value names its variable). False with the reason
/// in error when a value does not hold (which the readers checked).
bool take_settings(const info_settings& given, const char* where, hook_settings* out,
                   char* error, size_t size);

/// The defaults: generic_15, the legacy clocks, the fit, mode 2, and the
/// default table in the user's home (tables_given false); the sources
/// those of the user's settings file.
void default_settings(const char* user_conf, const char* default_table, hook_settings* out);

/// The SCANFIT_ variable and the key it sets; nullptr-ended.
struct setting_variable {
  const char* variable;
  const char* key;
};
extern const setting_variable setting_variables[];

#endif
