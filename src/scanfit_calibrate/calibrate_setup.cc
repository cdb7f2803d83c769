/*
 * Turns the command line, the settings files, the game tables and the detected display into one
 * calibrate_setup. set_up_calibration works in a fixed order: settings are merged first, since the
 * monitor, the geometry, the clock and the table list come from them; then the display is detected
 * and the base request built; last the game's figures go into that request, from the numbers or
 * from a table row. The merged settings are pointers into the static file texts, so those texts
 * must stay untouched while the settings are in use. A step that fails writes its reason to why
 * and returns false.
 */
#include "scanfit_calibrate/calibrate_setup.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launch/display_detect.h"
#include "launch/fit_choice.h"
#include "launch/settings_file.h"
#include "launch/table_file.h"
#include "launch/table_lookup.h"
#include "output/plain_reads.h"
#include "output/system_tree.h"
#include "timing/display_format.h"

namespace {

constexpr const char system_settings[] = "/etc/scanfit/scanfit.conf";
constexpr const char systems_table[] = "/usr/share/scanfit/systems.tsv";

// The two settings files' bytes, which their values point into: too large
// for the stack.
settings_text texts[2];

// Returns false so that a caller can write the reason and fail in one statement. A format with a
// single %s leaves b unused.
bool say(char* why, size_t size, const char* format, const char* a, const char* b = "") {
  std::snprintf(why, size, format, a, b);
  return false;
}

// Later settings outweigh earlier ones, key by key.
void merge(info_settings* into, const info_settings& from) {
  const char* info_settings::*keys[] = {&info_settings::monitor, &info_settings::clock,
                                        &info_settings::super,   &info_settings::v_shift,
                                        &info_settings::geometry};
  for (auto key : keys) {
    if (from.*key != nullptr) into->*key = from.*key;
  }
  // A later file's table list replaces the earlier one whole: three tables in the system file and
  // one in the user's leave one, not four.
  if (from.table_count > 0) {
    into->table_count = from.table_count;
    for (int i = 0; i < from.table_count; ++i) into->tables[i] = from.tables[i];
  }
}

bool read_settings(const calibrate_options& options, calibrate_setup* out, info_settings* merged,
                   char* why, size_t size) {
  const char* home = std::getenv("HOME");
  char user[4096];
  user[0] = '\0';
  if (home != nullptr && home[0] != '\0') {
    std::snprintf(user, sizeof user, "%s/.config/scanfit/scanfit.conf", home);
  }
  // With --config that file stands alone and the system settings are not read. Otherwise the
  // user's file comes second, so that it wins in merge.
  const char* paths[2] = {options.config != nullptr ? options.config : system_settings,
                          options.config != nullptr ? nullptr : user};
  std::snprintf(out->settings_path, sizeof out->settings_path, "%s",
                options.config != nullptr ? options.config : user);
  // The system file could still be read without HOME, but Enter would have nowhere to save, so
  // this fails before the screen is touched.
  if (out->settings_path[0] == '\0') {
    return say(why, size, "%s", "HOME is not set: no settings file to save to");
  }
  for (int i = 0; i < 2; ++i) {
    if (paths[i] == nullptr || paths[i][0] == '\0') continue;
    static info_settings one[2];
    one[i] = info_settings{};
    settings_fault fault{};
    // Each file has its own text buffer: loading the second into the first's would change the
    // values already merged.
    const int err = load_settings_file(paths[i], open_file_or_stream_to_read, home, &texts[i], &one[i], &fault);
    // The default files may be missing; a file named with --config may not.
    if (err == ENOENT && options.config == nullptr) continue;
    if (err != 0) return say(why, size, "%s: %s", paths[i], plain_read_error(err));
    if (fault.line != 0) {
      char where[4200];
      std::snprintf(where, sizeof where, "%s:%d", paths[i], fault.line);
      return say(why, size, "%s: %s", where, fault.reason);
    }
    merge(merged, one[i]);
  }
  return true;
}

// The whole text must be one finite number: empty text, "60Hz", "inf" and a value that overflows
// are refused. out is written on success alone.
bool read_number(const char* text, double* out) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || errno != 0 || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// Takes whole values from -16384 to 16384, so the cast cannot overflow; "12.0" passes, "12.5" does
// not. On failure out keeps its value, which the callers that ignore the result rely on to keep
// their default.
bool whole(const char* text, int32_t* out) {
  double v = 0;
  if (!read_number(text, &v) || v != std::floor(v) || v < -16384 || v > 16384) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// The figures of a row: false when they are no numbers.
bool row_figures(const game_row& row, fit_request* r) {
  double w = 0;
  double h = 0;
  if (!read_number(row.numbers[0], &w) || !read_number(row.numbers[1], &h) ||
      !read_number(row.numbers[2], &r->refresh)) {
    return false;
  }
  // Table sizes are cut to whole pixels, so 319.6 becomes 319; the command line's sizes must be
  // whole already.
  r->width = static_cast<int32_t>(w);
  r->height = static_cast<int32_t>(h);
  // The shift is optional: an unreadable one counts as 0 and does not spoil the row, and a missing
  // one leaves r->shift as it was.
  if (row.numbers[3] != nullptr && !whole(row.numbers[3], &r->shift)) r->shift = 0;
  return true;
}

// The game's row from the tables, in order, and the front end's.
bool row_mode(const calibrate_options& options, const info_settings& s, bool numbers,
              calibrate_setup* out, char* why, size_t size) {
  fit_request* r = &out->request;
  const char* home = std::getenv("HOME");
  char games[4096];
  std::snprintf(games, sizeof games, "%s/.config/scanfit/games.tsv", home != nullptr ? home : "");
  const char* paths[max_tables + 1];
  int count = 0;
  // Tables named in the settings take the place of the user's games.tsv. The systems table is
  // added last in either case, hence the one extra slot in the arrays.
  if (s.table_count > 0) {
    for (int i = 0; i < s.table_count; ++i) paths[count++] = s.tables[i];
  } else if (home != nullptr) {
    paths[count++] = games;
  }
  paths[count++] = systems_table;
  static table_rows tables[max_tables + 1];
  row_span spans[max_tables + 1];
  int loaded = 0;
  for (int i = 0; i < count; ++i) {
    // loaded moves on only after a table is read, so a missing file's slot is used again and spans
    // has no gaps: with the second of three missing, the first and third fill slots 0 and 1.
    tables[loaded] = table_rows{};
    const table_failure f = load_table_file(paths[i], open_file_or_stream_to_read, &tables[loaded]);
    if (f.err == ENOENT) continue;
    if (f.err != 0) return say(why, size, "%s: %s", paths[i], plain_read_error(f.err));
    if (f.fault.line != 0) return say(why, size, "%s: %s", paths[i], f.fault.reason);
    spans[loaded] = row_span{tables[loaded].rows, tables[loaded].count};
    ++loaded;
  }
  const row_match front = look_up_game(spans, loaded, "default", "");
  // Starts from the game's request to take over its clock, tolerance and display choices; the row
  // then sets the size and refresh.
  out->front_end = *r;
  out->has_front_end = front.row != nullptr && row_figures(*front.row, &out->front_end);
  // With numbers given the request is already complete; the tables were read for the front end's
  // row.
  if (numbers) {
    return true;
  }
  const char* name = options.lookup != nullptr ? options.lookup : "default";
  const row_match m =
      look_up_game(spans, loaded, name, options.system != nullptr ? options.system : "");
  if (m.row == nullptr) {
    return say(why, size, "no row for %s in the game tables%s", name,
               options.lookup == nullptr ? " (give WIDTH HEIGHT REFRESH or --lookup NAME)" : "");
  }
  if (!row_figures(*m.row, r)) {
    return say(why, size, "%s: the row's figures are not numbers", name);
  }
  return true;
}

}  // namespace

bool set_up_calibration(const calibrate_options& options, calibrate_setup* out, char* why,
                        size_t why_size) {
  info_settings s{};
  if (!read_settings(options, out, &s, why, why_size)) return false;

  const char* monitor = options.monitor != nullptr ? options.monitor
                        : s.monitor != nullptr     ? s.monitor
                                                   : "generic_15";
  char reason[160];
  if (!parse_monitor(monitor, &out->monitor, reason, sizeof reason)) {
    return say(why, why_size, "bad monitor: %s", reason);
  }

  // A geometry from the command line also sets aside the settings' v_shift, which would otherwise
  // change its third figure.
  out->geometry = options.geometry;
  if (!options.geometry_given) {
    out->geometry = unit_geometry;
    if (s.geometry != nullptr) parse_geometry(s.geometry, &out->geometry);
    // Read after the geometry so that it wins: geometry 0.90:6:0 with v_shift 2 starts at
    // 0.90:6:2.
    if (s.v_shift != nullptr) whole(s.v_shift, &out->geometry.v_shift);
  }

  const display_system display = detect_display(system_tree_from_environment());
  // Naming a device asks for the KMS path even where KMS was not detected; the stack and board are
  // filled in below only from a real detection.
  out->kms = display.kms || options.device != nullptr;
  fit_choice choice{};
  // Under KMS the mode is the one RetroArch will set, in whole kHz.
  choice.format = out->kms ? format_retroarch : nullptr;
  choice.clock = clock_model::legacy;
  if (s.clock != nullptr) parse_clock_model(s.clock, &choice.clock);
  if (display.kms) {
    choice.stack = display.stack;
    choice.board = display.board;
  }
  if (s.super != nullptr && std::strcmp(s.super, "auto") != 0) whole(s.super, &choice.super_width);
  choice.tolerance = default_fit_tolerance;
  // Must come before the figures are set, as it replaces the whole request.
  out->request = fit_request_for(choice);

  if (options.numbers[0] != nullptr) {
    double w = 0;
    double h = 0;
    if (!read_number(options.numbers[0], &w) || !read_number(options.numbers[1], &h) ||
        !read_number(options.numbers[2], &out->request.refresh) || w != std::floor(w) ||
        h != std::floor(h) || w < 1 || h < 1 || w > 16384 || h > 16384) {
      return say(why, why_size, "%s", "WIDTH HEIGHT REFRESH must be two whole sizes and a refresh");
    }
    out->request.width = static_cast<int32_t>(w);
    out->request.height = static_cast<int32_t>(h);
  }
  // Runs even when numbers were given, so a table that cannot be read or parsed still stops the
  // set-up.
  return row_mode(options, s, options.numbers[0] != nullptr, out, why, why_size);
}
