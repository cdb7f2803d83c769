/*
 * Turns the text values of one source into the typed settings the hook runs on. default_settings
 * fills the struct first; take_settings then runs once per source, weakest first, and overwrites
 * only what that source gives. set_source keeps beside some values a text naming the file or
 * variable behind them, for messages to quote. The monitor's text and the table paths stay
 * pointers, so what they point to must outlive the settings.
 */
#include "scanfit_hook/hook_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/shown_path.h"
#include "timing/picture_geometry.h"

const setting_variable setting_variables[] = {
    {"SCANFIT_MONITOR", "monitor"}, {"SCANFIT_CLOCK", "clock"},     {"SCANFIT_SUPER", "super"},
    {"SCANFIT_V_SHIFT", "v_shift"}, {"SCANFIT_GEOMETRY", "geometry"}, {"SCANFIT_TABLE", "table"},
    {"SCANFIT_FIT", "fit"},         {"SCANFIT_MODE", "mode"},       {nullptr, nullptr},
};

namespace {

void set_source(setting_source* source, const char* key, const char* where) {
  // With a path, "mode" becomes "mode in FILE"; without one it is looked up in setting_variables
  // and becomes SCANFIT_MODE.
  if (where != nullptr) {
    std::snprintf(source->text, sizeof source->text, "%s in %s", key, shown_path(where).c_str());
    return;
  }
  for (const setting_variable* v = setting_variables; v->variable != nullptr; ++v) {
    if (std::strcmp(v->key, key) == 0) {
      std::snprintf(source->text, sizeof source->text, "%s", v->variable);
    }
  }
}

}  // namespace

void default_settings(const char* user_conf, const char* default_table, hook_settings* out) {
  *out = hook_settings{};
  out->monitor_text = "generic_15";
  char why[160];
  parse_monitor(out->monitor_text, &out->monitor, why, sizeof why);
  out->clock = clock_model::legacy;
  out->fit = true;
  out->mode = 2;
  out->tables[0] = default_table;
  out->table_count = 1;
  // No source has set these yet, but a message about a default can then say where to change it.
  set_source(&out->monitor_from, "monitor", user_conf);
  set_source(&out->v_shift_from, "v_shift", user_conf);
  set_source(&out->mode_from, "mode", user_conf);
  set_source(&out->table_from, "table", user_conf);
}

bool take_settings(const info_settings& given, const char* where, hook_settings* out,
                   char* error, size_t size) {
  if (given.monitor != nullptr) {
    char why[160];
    if (!parse_monitor(given.monitor, &out->monitor, why, sizeof why)) {
      std::snprintf(error, size, "monitor: %s", why);
      return false;
    }
    out->monitor_text = given.monitor;
    set_source(&out->monitor_from, "monitor", where);
  }
  if (given.clock != nullptr && !parse_clock_model(given.clock, &out->clock)) {
    std::snprintf(error, size, "clock: %s: legacy, pi4-hdmi or exact", given.clock);
    return false;
  }
  // The readers checked the figures: they are whole numbers in range.
  if (given.super != nullptr) {
    out->super_width = std::strcmp(given.super, "auto") == 0
                           ? 0
                           : static_cast<int32_t>(std::strtol(given.super, nullptr, 10));
  }
  // A v_shift setting, from any source, outweighs the geometry's third
  // figure, as a settings file has it.
  if (given.geometry != nullptr) {
    picture_geometry g{};
    parse_geometry(given.geometry, &g);
    out->h_size = g.h_size;
    out->h_shift = g.h_shift;
    // With v_shift = 3 in the system's file and a third figure of 5 in the user's geometry,
    // v_shift stays 3 while h_size and h_shift become the user's.
    if (!out->v_shift_given) {
      out->v_shift = g.v_shift;
      set_source(&out->v_shift_from, "geometry", where);
    }
  }
  // Comes after the geometry so that, within one source, it replaces both the third figure and the
  // source named for it.
  if (given.v_shift != nullptr) {
    out->v_shift = static_cast<int32_t>(std::strtol(given.v_shift, nullptr, 10));
    out->v_shift_given = true;
    set_source(&out->v_shift_from, "v_shift", where);
  }
  if (given.fit != nullptr) {
    out->fit = std::strcmp(given.fit, "yes") == 0;
  }
  if (given.mode != nullptr) {
    out->mode = given.mode[0] - '0';
    set_source(&out->mode_from, "mode", where);
    if (where != nullptr && given.mode_line > 0) {
      std::snprintf(out->mode_from.text, sizeof out->mode_from.text, "mode in %s:%d",
                    shown_path(where).c_str(), given.mode_line);
    }
  }
  // A source's tables replace the earlier list and do not add to it: two from the system's file,
  // then one from the user's, leave one.
  if (given.table_count > 0) {
    for (int t = 0; t < given.table_count; ++t) {
      out->tables[t] = given.tables[t];
    }
    out->table_count = given.table_count;
    out->tables_given = true;
    set_source(&out->table_from, "table", where);
  }
  return true;
}
