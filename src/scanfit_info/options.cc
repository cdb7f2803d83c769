#include "scanfit_info/options.h"

#include <cstdio>
#include <cstring>

const info_format info_formats[] = {
    {"report", nullptr, false, false},
    {"config-hdmi", format_config_hdmi, false, false},
    {"config-dpi", format_config_dpi, false, false},
    {"kms-dpi", format_kms_dpi, false, false},
    {"modeline", format_modeline, false, true},
    {"edid", format_edid, true, true},
};
const size_t info_format_count = sizeof info_formats / sizeof info_formats[0];

namespace {

constexpr int number_count = 5;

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

bool parse_info_options(int argc, const char* const* argv, info_options* out) {
  *out = info_options{};
  out->format = &info_formats[0];
  bool format_given = false;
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
    const char* value = nullptr;
    if (takes_value(arg, "-f", "--format", &i, argc, argv, &value)) {
      if (value == nullptr) {
        return fail(out, "%s needs a format", arg);
      }
      out->format = find_format(value);
      format_given = true;
      if (out->format == nullptr) {
        return fail(out,
                    "unknown format: %s (report, config-hdmi, config-dpi, kms-dpi, modeline, "
                    "edid)",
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
      if (!parse_monitor(value, &out->monitor)) {
        std::snprintf(out->error, sizeof out->error,
                      "unknown monitor: %.40s (%s, or HMIN-HMAX:VMIN-VMAX in kHz and Hz)", value,
                      monitor_preset_names);
        return false;
      }
      out->has_monitor = true;
    } else if (takes_value(arg, "-t", "--table", &i, argc, argv, &value)) {
      if (value == nullptr || value[0] == '\0') {
        return fail(out, "%s needs a file name", arg);
      }
      out->table = value;
    } else {
      return fail(out, "unknown option: %s", arg);
    }
  }
  if (out->table != nullptr) {
    if (!out->has_monitor) {
      return fail(out, "%s", "-t needs -m MONITOR");
    }
    if (format_given || out->output != nullptr) {
      return fail(out, "%s", "-t cannot be combined with -f or -o");
    }
    if (argc != i) {
      return fail(out, "%s", "-t takes no numbers");
    }
    out->first_number = i;
    return true;
  }
  if (argc - i != number_count) {
    return fail(out, "%s", "five numbers are needed");
  }
  out->first_number = i;
  return true;
}
