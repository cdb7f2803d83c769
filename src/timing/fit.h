#ifndef SCANFIT_TIMING_FIT_H
#define SCANFIT_TIMING_FIT_H

#include <cstddef>
#include <cstdint>

#include "timing/clock_model.h"
#include "timing/display_timing.h"
#include "timing/monitor_range.h"

/// A game's own mode, to be fitted to a monitor.
struct fit_request {
  int32_t width;
  int32_t height;
  double refresh;  ///< Hz, as the game runs
  int32_t shift;   ///< pixels moved from the front porch to the back porch
  bool rotate;     ///< swap width and height first: a vertical game upright
  bool native;     ///< never widen to 1920
  clock_model clock;
  /// The clock is a whole multiple of this many Hz: 1; 1,000 for
  /// RetroArch, which makes it in whole kHz; or 10,000 for an EDID, which
  /// carries it in 10 kHz steps.
  int64_t clock_step;
  double tolerance;  ///< largest refresh deviation that still fits, as a fraction
};

enum class fit_status {
  fitted,      ///< within the tolerance of the target
  off_target,  ///< the nearest refresh that can be met is farther than the tolerance
  no_timing,   ///< nothing meets the rules
  refused,     ///< the request itself cannot be fitted (a size, the refresh, the shift)
};

struct fit_result {
  fit_status status;
  display_timing timing;  ///< set for fitted and off_target
  double target_hz;       ///< the game's refresh, or the multiple of it in the range
  int multiple;           ///< 1, or how many times the game's refresh the target is
  int range;              ///< the monitor's range the timing was fitted to
  double line_rate_hz;
  double deviation;  ///< (refresh - target) / target
  bool exact;        ///< within 2 ppm of the target (20 ppm with 10 kHz steps)
  bool superres;     ///< the active width became 1920
  int32_t game_width;   ///< after the rotation
  int32_t game_height;
  /// Why the width became 1920, why there is no timing, or why the request
  /// is refused; empty otherwise.
  char reason[240];
};

/// The active width of a super-resolution timing.
constexpr int32_t superres_width = 1920;

/// Refresh deviations this small count as the target itself.
constexpr double exact_deviation = 2e-6;
constexpr double exact_deviation_10khz = 20e-6;

/// The deviation of a refresh from its target as text: in ppm when it is
/// small ("+0.1 ppm"), else in percent ("-4.213%").
void format_deviation(double deviation, char* out, size_t size);

/// Fits the game's mode to the monitor with the clocks the model makes:
/// the line rate and refresh in range, progressive up to the monitor's
/// progressive line maximum and interlaced above it, blanking from the
/// monitor's porch and sync times, and the refresh as close to the target
/// as those allow, exactly where it can be. Pure.
fit_result fit_range(const fit_request& request, const monitor_range& m);

/// Fits the game's mode to the best of the monitor's ranges. Pure.
fit_result fit_timing(const fit_request& request, const monitor_spec& monitor);

#endif
