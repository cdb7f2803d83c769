#ifndef SCANFIT_SCANFIT_CALIBRATE_GEOMETRY_SAVE_H
#define SCANFIT_SCANFIT_CALIBRATE_GEOMETRY_SAVE_H

#include "timing/picture_geometry.h"

/// Sets the geometry in the settings file at path (see
/// settings_with_geometry), made when missing, replaced whole through the
/// file layer. Returns 0 or the errno value.
int save_geometry(const char* path, const picture_geometry& g);

#endif
