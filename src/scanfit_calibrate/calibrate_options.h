#ifndef SCANFIT_SCANFIT_CALIBRATE_CALIBRATE_OPTIONS_H
#define SCANFIT_SCANFIT_CALIBRATE_CALIBRATE_OPTIONS_H

#include <cstdint>

#include "timing/picture_geometry.h"

/// What scanfit-calibrate was asked for.
struct calibrate_options {
  const char* config;    ///< --config FILE: the settings read and saved to
  const char* monitor;   ///< -m MONITOR, over the settings'
  const char* lookup;    ///< --lookup NAME: the row of the settings' tables
  const char* system;    ///< --system SYSTEM, with --lookup
  const char* pattern;   ///< --pattern FILE.png: write the pattern, touch no screen
  const char* device;    ///< --device PATH: this DRM card, KMS or not
  const char* fb;        ///< --fb PATH: the framebuffer of the legacy stack
  const char* numbers[3];  ///< WIDTH HEIGHT REFRESH, or nullptr
  picture_geometry geometry;  ///< --geometry, or the settings'
  bool geometry_given;
  bool help;
  bool version;
  char error[200];
};

/// Reads the options: -m/--monitor, --config, --geometry, --lookup,
/// --system, --pattern, --device, --fb (each with its value as the next
/// argument or after "="), -h/--help, --version, then none or three
/// numbers. False with error set for an unknown option, a missing value,
/// a malformed geometry, --system without --lookup, --lookup with numbers,
/// or a count of numbers other than 0 or 3.
bool parse_calibrate_options(int argc, const char* const* argv, calibrate_options* out);

#endif
