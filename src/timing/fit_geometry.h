#ifndef SCANFIT_TIMING_FIT_GEOMETRY_H
#define SCANFIT_TIMING_FIT_GEOMETRY_H

#include "timing/fit.h"
#include "timing/monitor_range.h"

/// The sizes a picture may be given, as fractions of its fitted width.
constexpr double min_h_size = 0.5;
constexpr double max_h_size = 1.5;

/// Whether a request's size is the fitted width itself: 1, or 0 as a
/// request made empty has it.
bool is_unit_size(double h_size);

/// The fitted timing with its picture request.h_size times as wide on the
/// screen: the active time that many times the fitted one, at the same
/// line rate and the same lines, so the refresh stays where the fit put
/// it. The clock becomes the fitted one over the size, the horizontal
/// total the same share of it; the total nearest that is taken whose
/// clock the output makes and, when the fit reached its target, still
/// reaches it. The blanking left is shared out among the front porch, the
/// sync and the back porch in proportion to the monitor's times for them,
/// as the fit shares its own. Refused, with the reason, for a size
/// outside min_h_size to max_h_size, when no total near it has a clock the
/// output makes, or when a porch or the sync falls below half the
/// monitor's time for it (the least the fit itself allows). A size of 1
/// returns the fitted timing as it is. Pure.
fit_result sized_timing(const fit_result& fitted, const fit_request& request,
                        const monitor_range& m);

/// The request with the geometry's shift added to its own, held inside
/// the int32 range.
fit_request with_geometry_shift(const fit_request& request);

#endif
