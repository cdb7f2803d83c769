#ifndef SCANFIT_SCANFIT_CALIBRATE_CALIBRATE_SETUP_H
#define SCANFIT_SCANFIT_CALIBRATE_CALIBRATE_SETUP_H

#include <cstddef>

#include "scanfit_calibrate/calibrate_options.h"
#include "timing/fit.h"
#include "timing/monitor_range.h"
#include "timing/picture_geometry.h"

/// Everything a calibration needs, from the options, the settings, the
/// game tables and the running system.
struct calibrate_setup {
  monitor_spec monitor;
  fit_request request;  ///< the game's figures set, the geometry not
  picture_geometry geometry;  ///< where the calibration starts
  bool kms;
  /// The front end's own mode, the "default" row's, which the legacy
  /// stack is put back to (as the end hook does); has_front_end false
  /// where the tables have none.
  fit_request front_end;
  bool has_front_end;
  char settings_path[4096];  ///< where Enter saves the geometry
};

/// Reads the settings (--config FILE, else /etc/scanfit/scanfit.conf and
/// then the user's ~/.config/scanfit/scanfit.conf, each where it exists),
/// the mode (the numbers, or the row --lookup names, or the "default" row
/// of the settings' tables, else ~/.config/scanfit/games.tsv, then
/// /usr/share/scanfit/systems.tsv) and the running system's display stack
/// as the hooks find it. Returns false with the reason in why.
bool set_up_calibration(const calibrate_options& options, calibrate_setup* out, char* why,
                        size_t why_size);

#endif
