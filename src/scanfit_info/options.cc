#include "scanfit_info/options.h"

#include "launch/display_detect.h"

#include "timing/fit.h"
#include "timing/picture_geometry.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const info_format info_formats[] = {
    {"report", nullptr, false, false},
    {"config-hdmi", format_config_hdmi, false, false},
    {"config-dpi", format_config_dpi, false, false},
    {"kms-dpi", format_kms_dpi, false, false},
    {"retroarch", format_retroarch, false, false},
    {"modeline", format_modeline, false, true},
    {"script", format_switch_script, false, false},
    {"edid", format_edid, true, true},
};
const size_t info_format_count = sizeof info_formats / sizeof info_formats[0];

namespace {

constexpr int number_count = 5;
constexpr double default_tolerance = 0.005;

const info_format* find_format(const char* name) {
  for (const info_format& format : info_formats) {
    if (std::strcmp(format.name, name) == 0) {
      return &format;
    }
  }
  return nullptr;
}

// A whole number in [min, max], the whole text of it.
bool read_whole(const char* text, long min, long max, int32_t* out) {
  if (text == nullptr || text[0] == '\0') {
    return false;
  }
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || value < min || value > max) {
    return false;
  }
  *out = static_cast<int32_t>(value);
  return true;
}

bool fail(info_options* out, const char* format, const char* arg) {
  std::snprintf(out->error, sizeof out->error, format, arg);
  return false;
}

// What each option sets. A file name or a game's name is never empty.

bool set_format(const char* value, info_options* out) {
  out->format = find_format(value);
  return out->format != nullptr ||
         fail(out,
              "unknown format: %s (report, config-hdmi, config-dpi, kms-dpi, retroarch, "
              "modeline, script, edid)",
              value);
}

bool set_output(const char* value, info_options* out) {
  if (value[0] == '\0') {
    return false;
  }
  out->output = value;
  return true;
}

bool set_monitor(const char* value, info_options* out) {
  char why[160];
  if (!parse_monitor(value, &out->monitor, why, sizeof why)) {
    return fail(out,
                "bad monitor: %s (a name --list-monitors shows, 16-value ranges separated by "
                "\";\", or HMIN-HMAX:VMIN-VMAX)",
                why);
  }
  out->has_monitor = true;
  return true;
}

bool set_table(const char* value, info_options* out) {
  if (value[0] == '\0') {
    return false;
  }
  if (out->table_count == max_tables) {
    return fail(out, "%s", "-t: at most 8 tables");
  }
  out->tables[out->table_count++] = value;
  out->table = out->tables[0];
  return true;
}

bool set_listxml(const char* value, info_options* out) {
  if (value[0] == '\0') {
    return false;
  }
  out->listxml = value;
  return true;
}

bool set_fit(const char* /*value*/, info_options* out) {
  out->fit = true;
  return true;
}

bool set_clock(const char* value, info_options* out) {
  out->clock_given = true;
  return parse_clock_model(value, &out->clock);
}

// "auto": the stack the launcher hooks find on this system; on the legacy
// firmware that is none, the clock model alone, as the hooks fit there.
bool set_stack(const char* value, info_options* out) {
  if (std::strcmp(value, "auto") == 0) {
    const display_system found = detect_display(system_tree_from_environment());
    out->stack = found.kms ? found.stack : fit_stack::none;
    return true;
  }
  return parse_fit_stack(value, &out->stack);
}

bool set_board(const char* value, info_options* out) {
  if (std::strcmp(value, "auto") == 0) {
    out->board = detect_display(system_tree_from_environment()).board;
    out->board_auto = true;
    return true;
  }
  return parse_pi_board(value, &out->board);
}

bool set_native(const char* /*value*/, info_options* out) {
  out->native = true;
  return true;
}

// "auto" leaves the width as it is: 0, the automatic one, unless an
// earlier --super gave one.
bool set_super(const char* value, info_options* out) {
  return std::strcmp(value, "auto") == 0 || read_whole(value, 1, max_fit_width, &out->super_width);
}

bool set_no_scale(const char* /*value*/, info_options* out) {
  out->no_scale = true;
  return true;
}

bool set_v_shift(const char* value, info_options* out) {
  return read_whole(value, -max_fit_width, max_fit_width, &out->v_shift);
}

bool set_geometry(const char* value, info_options* out) {
  picture_geometry g{};
  if (!parse_geometry(value, &g)) {
    return false;
  }
  out->h_size = g.h_size;
  out->h_shift = g.h_shift;
  out->v_shift = g.v_shift;
  return true;
}

bool set_rotate(const char* /*value*/, info_options* out) {
  out->rotate = true;
  return true;
}

bool set_tolerance(const char* value, info_options* out) {
  char* end = nullptr;
  const double percent = std::strtod(value, &end);
  if (end == value || *end != '\0' || !std::isfinite(percent) || percent < 0.0 ||
      percent > 100.0) {
    return false;
  }
  out->tolerance = percent / 100.0;
  return true;
}

// The values are read by the report, which names a bad one.
bool set_timings(const char* value, info_options* out) {
  out->timings = value;
  return true;
}

bool set_list_monitors(const char* /*value*/, info_options* out) {
  out->list_monitors = true;
  return true;
}

bool set_lookup(const char* value, info_options* out) {
  if (value[0] == '\0') {
    return false;
  }
  out->lookup = value;
  return true;
}

bool set_system(const char* value, info_options* out) {
  out->system = value;
  return true;
}

bool set_config(const char* value, info_options* out) {
  if (value[0] == '\0') {
    return false;
  }
  out->config = value;
  return true;
}

bool set_help(const char* /*value*/, info_options* out) {
  out->help = true;
  return true;
}

bool set_version(const char* /*value*/, info_options* out) {
  out->version = true;
  return true;
}

constexpr unsigned takes_any = takes_check | takes_fit | takes_listxml;
constexpr unsigned takes_timing = takes_check | takes_fit;

}  // namespace

constexpr info_option info_option_table[] = {
    {"--format", "-f", "a format", takes_timing, set_format},
    {"--output", "-o", "a file name", takes_any, set_output},
    {"--monitor", "-m", "a monitor", takes_timing, set_monitor},
    {"--table", "-t", "a file name", takes_timing, set_table},
    {"--listxml", nullptr, "a file name (- for standard input)", takes_listxml, set_listxml},
    {"--fit", nullptr, nullptr, takes_fit, set_fit},
    {"--clock", nullptr, "a clock model: legacy, pi4-hdmi or exact", takes_fit, set_clock},
    {"--stack", nullptr, "a stack: legacy, kms-hdmi, kms-dpi or auto", takes_fit, set_stack},
    {"--board", nullptr, "a board: pi0-3, pi4, pi5 or auto", takes_fit, set_board},
    {"--native", nullptr, nullptr, takes_fit, set_native},
    {"--super", nullptr, "auto or a width of 1 to 16384 pixels", takes_fit, set_super},
    {"--no-scale", nullptr, nullptr, takes_fit, set_no_scale},
    {"--v-shift", nullptr, "a whole number of lines", takes_fit, set_v_shift},
    {"--geometry", nullptr, "H_SIZE:H_SHIFT:V_SHIFT, a size of 0.5 to 1.5 and two whole numbers",
     takes_fit, set_geometry},
    {"--rotate", nullptr, nullptr, takes_fit | takes_listxml, set_rotate},
    // --listxml takes it too, though it has no use for it there.
    {"--tolerance", nullptr, "a percentage from 0 to 100", takes_any, set_tolerance},
    {"--timings", nullptr, "the seventeen values of an hdmi_timings line", takes_check,
     set_timings},
    {"--list-monitors", nullptr, nullptr, takes_alone, set_list_monitors},
    {"--lookup", nullptr, "a game's name", takes_timing, set_lookup},
    {"--system", nullptr, "a system's name", takes_timing, set_system},
    {"--config", nullptr, "a file name", takes_timing, set_config},
    {"--help", "-h", nullptr, takes_alone, set_help},
    {"--version", nullptr, nullptr, takes_alone, set_version},
};
const size_t info_option_count = sizeof info_option_table / sizeof info_option_table[0];

namespace {

// Not constexpr, so that a name row_of cannot find stops the build.
size_t no_such_option() { return info_option_count; }

constexpr bool same_name(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

constexpr size_t row_of(const char* long_name) {
  for (size_t r = 0; r < sizeof info_option_table / sizeof info_option_table[0]; ++r) {
    if (same_name(info_option_table[r].long_name, long_name)) {
      return r;
    }
  }
  return no_such_option();
}

// The rows the rules below name.
enum option_row : size_t {
  format_row = row_of("--format"),
  output_row = row_of("--output"),
  monitor_row = row_of("--monitor"),
  table_row = row_of("--table"),
  fit_row = row_of("--fit"),
  clock_row = row_of("--clock"),
  stack_row = row_of("--stack"),
  board_row = row_of("--board"),
  native_row = row_of("--native"),
  super_row = row_of("--super"),
  v_shift_row = row_of("--v-shift"),
  geometry_row = row_of("--geometry"),
  lookup_row = row_of("--lookup"),
  system_row = row_of("--system"),
};

// Where in argv each option was first given, 0 where it was not.
struct given_options {
  int first_at[sizeof info_option_table / sizeof info_option_table[0]];
};

bool was_given(const given_options& given, option_row row) { return given.first_at[row] != 0; }

// The first option given that none of commands takes, or nullptr.
const info_option* first_given_without(const given_options& given, unsigned commands) {
  const info_option* first = nullptr;
  int first_index = 0;
  for (size_t r = 0; r < info_option_count; ++r) {
    if (given.first_at[r] != 0 && (info_option_table[r].commands & commands) == 0 &&
        (first == nullptr || given.first_at[r] < first_index)) {
      first = &info_option_table[r];
      first_index = given.first_at[r];
    }
  }
  return first;
}

bool looks_like_number(const char* arg) {
  return arg[0] == '-' && ((arg[1] >= '0' && arg[1] <= '9') || arg[1] == '.');
}

// The option arg names, with its value when a long name has it after "=".
const info_option* find_option(const char* arg, const char** value) {
  for (const info_option& option : info_option_table) {
    const size_t length = std::strlen(option.long_name);
    if (option.argument != nullptr && std::strncmp(arg, option.long_name, length) == 0 &&
        arg[length] == '=') {
      *value = arg + length + 1;
      return &option;
    }
    if (std::strcmp(arg, option.long_name) == 0 ||
        (option.short_name != nullptr && std::strcmp(arg, option.short_name) == 0)) {
      return &option;
    }
  }
  return nullptr;
}

// The options one by one, each set as its row says, up to the first
// argument that is not one; first_number is where that is. *alone for an
// option that is the whole run.
bool read_options(int argc, const char* const* argv, given_options* given, info_options* out,
                  bool* alone) {
  int i = 1;
  for (; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] != '-' || arg[1] == '\0' || looks_like_number(arg)) {
      break;
    }
    if (std::strcmp(arg, "--") == 0) {
      ++i;
      break;
    }
    const char* value = nullptr;
    const info_option* option = find_option(arg, &value);
    if (option == nullptr) {
      return fail(out, "unknown option: %s", arg);
    }
    int& first_at = given->first_at[option - info_option_table];
    first_at = first_at != 0 ? first_at : i;
    if (option->argument != nullptr && value == nullptr && i + 1 < argc) {
      value = argv[++i];
    }
    if ((option->argument != nullptr && value == nullptr) || !option->set(value, out)) {
      if (out->error[0] != '\0') {
        return false;
      }
      // A short name is said as it was typed, "=" and all.
      const char* shown = option->short_name != nullptr ? arg : option->long_name;
      std::snprintf(out->error, sizeof out->error, "%s needs %s", shown, option->argument);
      return false;
    }
    if ((option->commands & takes_alone) != 0) {
      *alone = true;
      return true;
    }
  }
  out->first_number = i;
  out->number_count = argc - i;
  return true;
}

// The settings file's values where the command line gives none.
bool take_settings(const given_options& given, const info_settings& settings, info_options* out) {
  if (!out->has_monitor && settings.monitor != nullptr) {
    char why[160];
    if (!parse_monitor(settings.monitor, &out->monitor, why, sizeof why)) {
      return fail(out, "bad monitor setting: %s", why);
    }
    out->has_monitor = true;
  }
  // A board given leaves the clock to the command line as a stack does; a
  // stack or board found on a legacy system leave it to the settings, as
  // the hooks do there.
  const bool stack_chosen = was_given(given, stack_row) && out->stack != fit_stack::none;
  const bool board_chosen = was_given(given, board_row) && !out->board_auto;
  if (out->fit && !was_given(given, clock_row) && !stack_chosen && !board_chosen &&
      settings.clock != nullptr && !parse_clock_model(settings.clock, &out->clock)) {
    return fail(out, "bad clock setting: %s", settings.clock);
  }
  if (out->lookup != nullptr && out->table_count == 0) {
    for (int t = 0; t < settings.table_count; ++t) {
      out->tables[out->table_count++] = settings.tables[t];
    }
    out->table = out->table_count > 0 ? out->tables[0] : nullptr;
  }
  if (out->fit && !out->native && !was_given(given, super_row) && settings.super != nullptr &&
      std::strcmp(settings.super, "auto") != 0 &&
      !read_whole(settings.super, 1, max_fit_width, &out->super_width)) {
    return fail(out, "bad super setting: %s", settings.super);
  }
  // The settings' geometry where none is given, its vertical shift where
  // no --v-shift is; a v_shift setting outweighs the geometry's.
  if (out->fit && !was_given(given, geometry_row) && settings.geometry != nullptr) {
    picture_geometry g{};
    if (!parse_geometry(settings.geometry, &g)) {
      return fail(out, "bad geometry setting: %s", settings.geometry);
    }
    out->h_size = g.h_size;
    out->h_shift = g.h_shift;
    if (!was_given(given, v_shift_row)) {
      out->v_shift = g.v_shift;
    }
  }
  if (out->fit && !was_given(given, v_shift_row) && !was_given(given, geometry_row) &&
      settings.v_shift != nullptr &&
      !read_whole(settings.v_shift, -max_fit_width, max_fit_width, &out->v_shift)) {
    return fail(out, "bad v_shift setting: %s", settings.v_shift);
  }
  return true;
}

// The rules that tie options together, in the order they are judged: when
// several are broken, the first one is said. settings are the --config
// file's, or nullptr.
bool check_rules(const given_options& given, const info_settings* settings, info_options* out) {
  const bool numbers = out->number_count != 0;
  if (out->listxml != nullptr) {
    // A list becomes a table: only where it goes and how vertical games
    // are written can be asked for.
    if (first_given_without(given, takes_listxml) != nullptr) {
      return fail(out, "%s", "--listxml takes only -o and --rotate");
    }
    return !numbers || fail(out, "%s", "--listxml takes no numbers");
  }
  // Any option but these leaves --config alone, showing the settings.
  const bool asks_timing = was_given(given, monitor_row) || was_given(given, fit_row) ||
                           was_given(given, format_row) || was_given(given, output_row);
  if (out->config != nullptr && !numbers && !was_given(given, table_row) && !was_given(given, lookup_row) &&
      !asks_timing) {
    out->show_settings = true;
    return true;
  }
  if (was_given(given, system_row) && !was_given(given, lookup_row)) {
    return fail(out, "%s", "--system needs --lookup");
  }
  out->show_row = was_given(given, lookup_row) && !asks_timing;
  if (settings != nullptr && !take_settings(given, *settings, out)) {
    return false;
  }
  if (was_given(given, clock_row) && was_given(given, stack_row) && out->stack != fit_stack::none) {
    return fail(out, "%s", "--stack brings its own clock model: it takes no --clock");
  }
  if (was_given(given, native_row) && was_given(given, super_row)) {
    return fail(out, "%s", "--native keeps the game's width: it takes no --super");
  }
  if (out->fit && !out->has_monitor) {
    return fail(out, "%s", "--fit needs -m MONITOR");
  }
  const info_option* fit_only = first_given_without(given, takes_check);
  if (!out->fit && fit_only != nullptr) {
    return fail(out, "%s needs --fit", fit_only->long_name);
  }
  const info_option* no_fit = first_given_without(given, takes_fit);
  if (out->fit && no_fit != nullptr) {
    return fail(out, "%s does not go with --fit", no_fit->long_name);
  }
  if (out->timings != nullptr) {
    // The timing is given whole: nothing is computed or fitted.
    if (out->table != nullptr) {
      return fail(out, "%s", "--timings does not go with -t");
    }
    if (out->lookup != nullptr) {
      return fail(out, "%s", "--timings does not go with --lookup");
    }
    return !numbers || fail(out, "%s", "--timings takes no numbers");
  }
  if (out->lookup != nullptr) {
    // The row found stands for the numbers.
    if (out->table_count == 0) {
      return fail(out, "%s", "--lookup needs -t TABLE (or a table setting)");
    }
    if (numbers) {
      return fail(out, "%s", "--lookup takes no numbers");
    }
    out->number_count = out->fit ? 4 : number_count;
    return true;
  }
  if (out->table_count > 1) {
    return fail(out, "%s", "-t takes one table, several only with --lookup");
  }
  if (out->table != nullptr) {
    if (!out->has_monitor) {
      return fail(out, "%s", "-t needs -m MONITOR");
    }
    // One EDID for the whole table is the one format a table makes.
    const bool table_edid = out->fit && was_given(given, format_row) && out->format->make == format_edid;
    if (table_edid && out->output == nullptr) {
      return fail(out, "%s", "-t --fit -f edid needs -o FILE");
    }
    if (!table_edid && (was_given(given, format_row) || out->output != nullptr)) {
      return fail(out, "%s", "-t takes -f and -o only as --fit -f edid -o FILE");
    }
    return !numbers || fail(out, "%s", "-t takes no numbers");
  }
  if (out->fit) {
    return out->number_count == 3 || out->number_count == 4 ||
           fail(out, "%s", "--fit needs three or four numbers: width height refresh [shift]");
  }
  return out->number_count == number_count || fail(out, "%s", "five numbers are needed");
}

}  // namespace

bool parse_info_options(int argc, const char* const* argv, settings_loader load,
                        info_settings* settings, info_options* out) {
  *out = info_options{};
  out->format = &info_formats[0];
  out->tolerance = default_tolerance;
  given_options given{};
  bool alone = false;
  const bool read = read_options(argc, argv, &given, out, &alone);
  if (alone) {
    return true;
  }
  // The settings file is read once --config is among the options read,
  // even when a later one is wrong: a file that cannot be read is said
  // first, and the rules weigh its values.
  if (out->config != nullptr) {
    out->settings_status = load(out->config, settings);
    if (out->settings_status != 0) {
      return false;
    }
  }
  return read && check_rules(given, out->config != nullptr ? settings : nullptr, out);
}
