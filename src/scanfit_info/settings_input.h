#ifndef SCANFIT_SCANFIT_INFO_SETTINGS_INPUT_H
#define SCANFIT_SCANFIT_INFO_SETTINGS_INPUT_H

#include "launch/settings.h"

/// Reads and checks the settings file at path into settings, whose values
/// point into a buffer kept for the run; 0, or the status with its reason
/// said as "scanfit-info: PATH:LINE: REASON".
int load_settings(const char* path, info_settings* settings);

#endif
