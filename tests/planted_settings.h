#ifndef SCANFIT_TESTS_PLANTED_SETTINGS_H
#define SCANFIT_TESTS_PLANTED_SETTINGS_H

#include "scanfit_info/options.h"
#include "launch/settings.h"

// A settings loader for the option tests: it hands out the settings
// planted, or fails with planted_status, and counts its calls.
inline const info_settings* planted_settings = nullptr;
inline int planted_status = 0;
inline int planted_loads = 0;

inline int load_planted(const char* /*path*/, info_settings* out) {
  ++planted_loads;
  if (planted_status != 0) {
    return planted_status;
  }
  *out = planted_settings != nullptr ? *planted_settings : info_settings{};
  return 0;
}

// The options as the program reads them, with the settings planted.
inline bool parse_planted(int argc, const char* const* argv, info_options* out) {
  static info_settings settings;
  return parse_info_options(argc, argv, load_planted, &settings, out);
}

#endif
