/*
 * Parses the command line into calibrate_options in two stages. The loop sorts each argument into
 * a number, a flag or an option with a value; the checks that concern several options come after
 * it, so the order of options does not matter to them. The first error ends the parse with its
 * message in out->error. Values are stored as pointers into argv, which must outlive the result.
 */
#include "scanfit_calibrate/calibrate_options.h"

#include <cstdio>
#include <cstring>

namespace {

// format must hold exactly one %s, filled by what. A message too long for the error field is cut.
// Returning false lets callers report and leave in one statement.
bool fail(calibrate_options* out, const char* format, const char* what) {
  std::snprintf(out->error, sizeof out->error, format, what);
  return false;
}

// An option that takes a value. field returns the address of the member to set, so one loop serves
// all table entries; short_name is null where there is no short form.
struct valued {
  const char* long_name;
  const char* short_name;
  const char** (*field)(calibrate_options*);
};

const valued valued_options[] = {
    {"--monitor", "-m", [](calibrate_options* o) { return &o->monitor; }},
    {"--config", nullptr, [](calibrate_options* o) { return &o->config; }},
    {"--lookup", nullptr, [](calibrate_options* o) { return &o->lookup; }},
    {"--system", nullptr, [](calibrate_options* o) { return &o->system; }},
    {"--pattern", nullptr, [](calibrate_options* o) { return &o->pattern; }},
    {"--device", nullptr, [](calibrate_options* o) { return &o->device; }},
    {"--fb", nullptr, [](calibrate_options* o) { return &o->fb; }},
};

// The value of option `name` in arg ("--name=VALUE") or in the next
// argument; nullptr when arg is not this option.
bool matches(const char* arg, const valued& v, const char** inline_value) {
  *inline_value = nullptr;
  // The short form must match exactly and takes its value from the next argument: "-m=x" is not
  // recognised.
  if (v.short_name != nullptr && std::strcmp(arg, v.short_name) == 0) return true;
  const size_t n = std::strlen(v.long_name);
  if (std::strncmp(arg, v.long_name, n) != 0) return false;
  // The character after the name decides: "--fb" and "--fb=x" match, "--fbx" does not. "--fb="
  // gives an empty value, which is not null, so the next argument is left alone.
  if (arg[n] == '\0') return true;
  if (arg[n] == '=') {
    *inline_value = arg + n + 1;
    return true;
  }
  return false;
}

}  // namespace

bool parse_calibrate_options(int argc, const char* const* argv, calibrate_options* out) {
  *out = calibrate_options{};
  out->geometry = unit_geometry;
  const char* geometry = nullptr;
  int count = 0;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // A dash followed by a digit or a point starts a number, so "-5" is not reported as an unknown
    // option.
    const bool number = arg[0] != '-' || (arg[1] >= '0' && arg[1] <= '9') || arg[1] == '.';
    if (options_done || number) {
      if (count == 3) return fail(out, "%s", "too many numbers: WIDTH HEIGHT REFRESH");
      out->numbers[count++] = arg;
      continue;
    }
    if (std::strcmp(arg, "--") == 0) {
      options_done = true;
      continue;
    }
    if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
      out->help = true;
      continue;
    }
    if (std::strcmp(arg, "--version") == 0) {
      out->version = true;
      continue;
    }
    const char* value = nullptr;
    const char** field = nullptr;
    const char* name = arg;
    // Kept out of the table because its text goes to a local and is parsed after the loop.
    valued geometry_option{"--geometry", nullptr, nullptr};
    if (matches(arg, geometry_option, &value)) {
      field = &geometry;
    } else {
      for (const valued& v : valued_options) {
        if (matches(arg, v, &value)) {
          field = v.field(out);
          name = v.long_name;
          break;
        }
      }
    }
    if (field == nullptr) return fail(out, "unknown option: %s", arg);
    if (value == nullptr) {
      if (i + 1 >= argc) return fail(out, "%s needs a value", name);
      // The next argument is taken whatever it looks like: "--config --help" names a file
      // "--help". A repeated option overwrites the earlier value.
      value = argv[++i];
    }
    *field = value;
  }
  // Help and version skip the checks below, but an error met in the loop has already been
  // returned.
  if (out->help || out->version) return true;
  if (geometry != nullptr) {
    if (!parse_geometry(geometry, &out->geometry)) {
      return fail(out, "--geometry needs H_SIZE:H_SHIFT:V_SHIFT, a size of 0.5 to 1.5 and two "
                       "whole numbers: %s", geometry);
    }
    out->geometry_given = true;
  }
  if (count != 0 && count != 3) return fail(out, "%s", "give WIDTH HEIGHT REFRESH, or none");
  if (out->lookup != nullptr && count != 0) {
    return fail(out, "%s", "--lookup takes the place of WIDTH HEIGHT REFRESH");
  }
  if (out->system != nullptr && out->lookup == nullptr) {
    return fail(out, "%s", "--system needs --lookup");
  }
  return true;
}
