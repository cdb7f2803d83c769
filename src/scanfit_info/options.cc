#include "scanfit_info/options.h"

#include "timing/fit.h"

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

bool looks_like_number(const char* arg) {
  return arg[0] == '-' && ((arg[1] >= '0' && arg[1] <= '9') || arg[1] == '.');
}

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

// Matches a short or long option, with its value in the next argument or,
// for the long form, after "=". Sets *value (nullptr when missing).
bool takes_value(const char* arg, const char* short_name, const char* long_name, int* i, int argc,
                 const char* const* argv, const char** value) {
  const size_t long_len = std::strlen(long_name);
  if (std::strncmp(arg, long_name, long_len) == 0 && arg[long_len] == '=') {
    *value = arg + long_len + 1;
    return true;
  }
  if (std::strcmp(arg, short_name) != 0 && std::strcmp(arg, long_name) != 0) {
    return false;
  }
  *value = *i + 1 < argc ? argv[++*i] : nullptr;
  return true;
}

}  // namespace

bool parse_info_options(int argc, const char* const* argv, const info_settings* settings,
                        info_options* out) {
  *out = info_options{};
  out->format = &info_formats[0];
  out->tolerance = default_tolerance;
  bool format_given = false;
  const char* fit_only = nullptr;  // the first option that needs --fit
  bool& clock_given = out->clock_given;
  bool stack_given = false;
  bool super_given = false;
  bool v_shift_given = false;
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
    if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
      out->help = true;
      return true;
    }
    if (std::strcmp(arg, "--version") == 0) {
      out->version = true;
      return true;
    }
    if (std::strcmp(arg, "--list-monitors") == 0) {
      out->list_monitors = true;
      return true;
    }
    const char* value = nullptr;
    if (takes_value(arg, "-f", "--format", &i, argc, argv, &value)) {
      if (value == nullptr) {
        return fail(out, "%s needs a format", arg);
      }
      out->format = find_format(value);
      format_given = true;
      if (out->format == nullptr) {
        return fail(out,
                    "unknown format: %s (report, config-hdmi, config-dpi, kms-dpi, retroarch, "
                    "modeline, script, edid)",
                    value);
      }
    } else if (takes_value(arg, "-o", "--output", &i, argc, argv, &value)) {
      if (value == nullptr || value[0] == '\0') {
        return fail(out, "%s needs a file name", arg);
      }
      out->output = value;
    } else if (takes_value(arg, "-m", "--monitor", &i, argc, argv, &value)) {
      if (value == nullptr) {
        return fail(out, "%s needs a monitor", arg);
      }
      char why[160];
      if (!parse_monitor(value, &out->monitor, why, sizeof why)) {
        std::snprintf(out->error, sizeof out->error,
                      "bad monitor: %s (a name --list-monitors shows, 16-value ranges "
                      "separated by \";\", or HMIN-HMAX:VMIN-VMAX)",
                      why);
        return false;
      }
      out->has_monitor = true;
    } else if (takes_value(arg, "--timings", "--timings", &i, argc, argv, &value)) {
      if (value == nullptr) {
        return fail(out, "%s needs the seventeen values of an hdmi_timings line", "--timings");
      }
      out->timings = value;
    } else if (std::strcmp(arg, "--fit") == 0) {
      out->fit = true;
    } else if (std::strcmp(arg, "--native") == 0 || std::strcmp(arg, "--rotate") == 0) {
      (arg[2] == 'n' ? out->native : out->rotate) = true;
      fit_only = fit_only != nullptr ? fit_only : arg;
    } else if (std::strcmp(arg, "--no-scale") == 0) {
      out->no_scale = true;
      fit_only = fit_only != nullptr ? fit_only : arg;
    } else if (takes_value(arg, "--v-shift", "--v-shift", &i, argc, argv, &value)) {
      if (!read_whole(value, -max_fit_width, max_fit_width, &out->v_shift)) {
        return fail(out, "%s needs a whole number of lines", "--v-shift");
      }
      v_shift_given = true;
      fit_only = fit_only != nullptr ? fit_only : "--v-shift";
    } else if (takes_value(arg, "--super", "--super", &i, argc, argv, &value)) {
      if (value == nullptr ||
          (std::strcmp(value, "auto") != 0 && !read_whole(value, 1, max_fit_width, &out->super_width))) {
        return fail(out, "%s needs auto or a width of 1 to 16384 pixels", "--super");
      }
      super_given = true;
      fit_only = fit_only != nullptr ? fit_only : "--super";
    } else if (takes_value(arg, "--stack", "--stack", &i, argc, argv, &value)) {
      if (value == nullptr || !parse_fit_stack(value, &out->stack)) {
        return fail(out, "%s needs a stack: legacy, kms-hdmi or kms-dpi", "--stack");
      }
      stack_given = true;
      fit_only = fit_only != nullptr ? fit_only : "--stack";
    } else if (takes_value(arg, "--board", "--board", &i, argc, argv, &value)) {
      if (value == nullptr || !parse_pi_board(value, &out->board)) {
        return fail(out, "%s needs a board: pi0-3, pi4 or pi5", "--board");
      }
      stack_given = true;
      fit_only = fit_only != nullptr ? fit_only : "--board";
    } else if (takes_value(arg, "--clock", "--clock", &i, argc, argv, &value)) {
      if (value == nullptr || !parse_clock_model(value, &out->clock)) {
        return fail(out, "%s needs a clock model: legacy, pi4-hdmi or exact", "--clock");
      }
      fit_only = fit_only != nullptr ? fit_only : "--clock";
      clock_given = true;
    } else if (takes_value(arg, "--tolerance", "--tolerance", &i, argc, argv, &value)) {
      char* end = nullptr;
      const double percent = value == nullptr ? -1.0 : std::strtod(value, &end);
      if (value == nullptr || end == value || *end != '\0' || !std::isfinite(percent) ||
          percent < 0.0 || percent > 100.0) {
        return fail(out, "%s needs a percentage from 0 to 100", "--tolerance");
      }
      out->tolerance = percent / 100.0;
    } else if (takes_value(arg, "--listxml", "--listxml", &i, argc, argv, &value)) {
      if (value == nullptr || value[0] == '\0') {
        return fail(out, "%s needs a file name (- for standard input)", "--listxml");
      }
      out->listxml = value;
    } else if (takes_value(arg, "-t", "--table", &i, argc, argv, &value)) {
      if (value == nullptr || value[0] == '\0') {
        return fail(out, "%s needs a file name", arg);
      }
      if (out->table_count == max_tables) {
        return fail(out, "%s", "-t: at most 8 tables");
      }
      out->tables[out->table_count++] = value;
      out->table = out->tables[0];
    } else if (takes_value(arg, "--lookup", "--lookup", &i, argc, argv, &value)) {
      if (value == nullptr || value[0] == '\0') {
        return fail(out, "%s needs a game's name", "--lookup");
      }
      out->lookup = value;
    } else if (takes_value(arg, "--system", "--system", &i, argc, argv, &value)) {
      if (value == nullptr) {
        return fail(out, "%s needs a system's name", "--system");
      }
      out->system = value;
    } else if (takes_value(arg, "--config", "--config", &i, argc, argv, &value)) {
      if (value == nullptr || value[0] == '\0') {
        return fail(out, "%s needs a file name", "--config");
      }
      out->config = value;
    } else {
      return fail(out, "unknown option: %s", arg);
    }
  }
  out->first_number = i;
  out->number_count = argc - i;
  if (out->listxml != nullptr) {
    // A list becomes a table: only where it goes and how vertical games
    // are written can be asked for.
    if (out->has_monitor || out->fit || out->table != nullptr || format_given || out->native ||
        clock_given || out->timings != nullptr || out->lookup != nullptr ||
        out->system != nullptr || out->config != nullptr || out->no_scale || v_shift_given ||
        super_given || stack_given) {
      return fail(out, "%s", "--listxml takes only -o and --rotate");
    }
    if (argc != i) {
      return fail(out, "%s", "--listxml takes no numbers");
    }
    return true;
  }
  if (out->config != nullptr && settings == nullptr) {
    // The settings are read, then the options are read again with them.
    return fail(out, "%s", "--config needs its settings read");
  }
  if (out->config != nullptr && argc == i && out->table_count == 0 && out->lookup == nullptr &&
      !out->has_monitor && !out->fit && !format_given && out->output == nullptr) {
    out->show_settings = true;
    return true;
  }
  if (out->system != nullptr && out->lookup == nullptr) {
    return fail(out, "%s", "--system needs --lookup");
  }
  out->show_row = out->lookup != nullptr && !out->has_monitor && !out->fit && !format_given &&
                  out->output == nullptr;
  if (settings != nullptr) {
    // The command line's options outweigh the settings file's.
    if (!out->has_monitor && settings->monitor != nullptr) {
      char why[160];
      if (!parse_monitor(settings->monitor, &out->monitor, why, sizeof why)) {
        return fail(out, "bad monitor setting: %s", why);
      }
      out->has_monitor = true;
    }
    if (out->fit && !clock_given && !stack_given && settings->clock != nullptr &&
        !parse_clock_model(settings->clock, &out->clock)) {
      return fail(out, "bad clock setting: %s", settings->clock);
    }
    if (out->lookup != nullptr && out->table_count == 0) {
      for (int t = 0; t < settings->table_count; ++t) {
        out->tables[out->table_count++] = settings->tables[t];
      }
      out->table = out->table_count > 0 ? out->tables[0] : nullptr;
    }
    if (out->fit && !out->native && !super_given && settings->super != nullptr) {
      if (std::strcmp(settings->super, "auto") != 0 &&
          !read_whole(settings->super, 1, max_fit_width, &out->super_width)) {
        return fail(out, "bad super setting: %s", settings->super);
      }
      super_given = true;
    }
    if (out->fit && !v_shift_given && settings->v_shift != nullptr &&
        !read_whole(settings->v_shift, -max_fit_width, max_fit_width, &out->v_shift)) {
      return fail(out, "bad v_shift setting: %s", settings->v_shift);
    }
  }
  if (clock_given && out->stack != fit_stack::none) {
    return fail(out, "%s", "--stack brings its own clock model: it takes no --clock");
  }
  if (out->native && super_given) {
    return fail(out, "%s", "--native keeps the game's width: it takes no --super");
  }
  if (out->fit && !out->has_monitor) {
    return fail(out, "%s", "--fit needs -m MONITOR");
  }
  if (fit_only != nullptr && !out->fit) {
    return fail(out, "%s needs --fit", fit_only);
  }
  out->first_number = i;
  out->number_count = argc - i;
  if (out->timings != nullptr) {
    // The timing is given whole: nothing is computed or fitted.
    if (out->fit || out->table != nullptr) {
      return fail(out, "%s", out->fit ? "--timings does not go with --fit"
                                       : "--timings does not go with -t");
    }
    if (out->lookup != nullptr) {
      return fail(out, "%s", "--timings does not go with --lookup");
    }
    if (argc != i) {
      return fail(out, "%s", "--timings takes no numbers");
    }
    return true;
  }
  if (out->lookup != nullptr) {
    // The row found stands for the numbers.
    if (out->table_count == 0) {
      return fail(out, "%s", "--lookup needs -t TABLE (or a table setting)");
    }
    if (argc != i) {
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
    const bool table_edid = out->fit && format_given && out->format->make == format_edid;
    if (table_edid && out->output == nullptr) {
      return fail(out, "%s", "-t --fit -f edid needs -o FILE");
    }
    if (!table_edid && (format_given || out->output != nullptr)) {
      return fail(out, "%s", "-t takes -f and -o only as --fit -f edid -o FILE");
    }
    if (argc != i) {
      return fail(out, "%s", "-t takes no numbers");
    }
    return true;
  }
  if (out->fit) {
    if (out->number_count != 3 && out->number_count != 4) {
      return fail(out, "%s", "--fit needs three or four numbers: width height refresh [shift]");
    }
    return true;
  }
  if (out->number_count != number_count) {
    return fail(out, "%s", "five numbers are needed");
  }
  return true;
}
