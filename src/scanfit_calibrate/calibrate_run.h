#ifndef SCANFIT_SCANFIT_CALIBRATE_CALIBRATE_RUN_H
#define SCANFIT_SCANFIT_CALIBRATE_CALIBRATE_RUN_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "output/raw_terminal.h"
#include "scanfit_calibrate/calibrate_setup.h"
#include "timing/display_timing.h"
#include "timing/picture_geometry.h"

/// The screen a calibration draws on: shows a mode with its picture, and
/// puts the screen back as it was.
struct calibrate_screen {
  int (*show)(void* context, const display_timing& t, const uint8_t* pixels, char* why,
              size_t why_size);
  void (*restore)(void* context);
  void* context;
};

/// Where the keys come from, as read_keys reads them.
struct key_source {
  key_read (*read)(void* context, char* bytes, size_t size, int timeout_ms, size_t* got);
  void* context;
};

/// Saves the geometry to the settings file: 0 or the errno value.
using geometry_saver = int (*)(const char* path, const picture_geometry& g);

/// The fit with the geometry applied.
fit_result fit_with_geometry(const calibrate_setup& setup, const picture_geometry& g);

/// Shows the pattern in the fitted mode and follows the keys until Enter
/// (the geometry saved), Escape or q, a stop signal, or the end of the
/// keys; the screen is put back on every way out. A key that would make a
/// geometry the fit refuses is refused with the reason, and the picture
/// stays. Messages go to messages. Returns the exit status: 0, 1 when the
/// screen or the save failed or the keys ended, 2 when the starting
/// geometry cannot be fitted, 128 + the signal after a stop signal.
int run_calibration(const calibrate_setup& setup, const calibrate_screen& screen,
                    const key_source& keys, geometry_saver save, FILE* messages);

#endif
