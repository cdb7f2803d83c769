#ifndef SCANFIT_TIMING_FIT_H
#define SCANFIT_TIMING_FIT_H

#include <cstddef>
#include <cstdint>

#include "timing/clock_model.h"
#include "timing/fit_limits.h"
#include "timing/fit_stack.h"
#include "timing/fit_vertical.h"
#include "timing/display_timing.h"
#include "timing/monitor_range.h"

/// A game's own mode, to be fitted to a monitor.
struct fit_request {
  int32_t width;
  int32_t height;
  double refresh;  ///< Hz, as the game runs
  int32_t shift;   ///< pixels moved from the front porch to the back porch
  bool rotate;     ///< swap width and height first: a vertical game upright
  bool native;     ///< never widen (super-resolution)
  /// The super-resolution width; 0 for the smallest whole multiple of the
  /// game's width that is at least 1920.
  int32_t super_width;
  bool no_scale;    ///< keep the game's own lines, never a whole multiple
  /// The stack's limits (see fit_stack.h): the highest clock, 0 for none,
  /// and whether interlaced modes are left out.
  double max_clock_hz;
  bool no_interlace;
  fit_stack stack;  ///< where those limits came from, for the report
  pi_board board;
  int32_t v_shift;  ///< lines per field the picture moves down (up when negative)
  /// The picture's width on the screen, as a share of the fitted one (see
  /// fit_geometry.h); 0 stands for 1.
  double h_size;
  /// Pixels the picture moves right for the monitor's geometry, on top of
  /// shift (left when negative).
  int32_t h_shift;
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
  refused,     ///< the request itself cannot be fitted (a size, the refresh, a shift)
};

struct fit_result {
  fit_status status;
  display_timing timing;  ///< set for fitted and off_target
  double target_hz;       ///< the game's refresh, or the multiple of it in the range
  int multiple;           ///< 1, or how many times the game's refresh the target is
  int range;              ///< the monitor's range the timing was fitted to
  int scale;              ///< the active lines are this many times the game's
  double line_rate_hz;
  double deviation;  ///< (refresh - target) / target
  /// Within 2 ppm of the target (20 ppm with 10 kHz steps or a divided
  /// DPI clock), by the clock the output makes.
  bool exact;
  bool superres;     ///< the active width became the super-resolution width
  int64_t steps;       ///< timings looked at, at most max_fit_steps
  int32_t game_width;   ///< after the rotation
  int32_t game_height;
  /// Why the width was widened, why there is no timing, or why the request
  /// is refused; empty otherwise.
  char reason[240];
  /// Why no whole multiple of the game's lines inside the line limits
  /// reached the target, when the game's own lines were kept for that;
  /// empty otherwise.
  char scale_note[200];
  /// Why the widened width is no whole multiple of the game's width, when
  /// a fixed one is not; empty otherwise.
  char width_note[160];
  /// How a Pi 0-4's DPI makes the clock (the parent and the divider);
  /// the asked clock itself, divided by 256 / 256, for any other model.
  dpi_divider divider;
  /// Why the pixels are uneven, when a DPI clock's divider is not whole;
  /// empty otherwise.
  char clock_note[200];
};

/// The narrowest super-resolution width.
constexpr int32_t superres_width = 1920;

/// The widest active size a fit makes, and the widest --super takes.
constexpr int32_t max_fit_width = max_active;

/// Refresh deviations this small count as the target itself.
constexpr double exact_deviation = 2e-6;
constexpr double exact_deviation_10khz = 20e-6;

/// The deviation of a refresh from its target as text: in ppm when it is
/// small ("+0.1 ppm"), else in percent ("-4.213%").
void format_deviation(double deviation, char* out, size_t size);

/// The super-resolution width for a game this wide: the fixed width asked
/// for, or the smallest whole multiple of the game's width that is at
/// least 1920 (and even where the model needs it); the game's own width
/// when it is as wide already.
int32_t super_width_for(const fit_request& request, int32_t game_width);

/// The vertical porches the request's output takes: the Pi 5's DPI keeps
/// an interlaced mode's to its own limits, every other output to a line
/// and more.
porch_limits porch_limits_for(const fit_request& request, bool interlaced);

/// Fits the game's mode to the monitor with the clocks the model makes.
/// On each range the line rate and refresh are in range and the blanking
/// comes from the monitor's porch and sync times, centred vertically. The
/// active lines are the smallest whole multiple of the game's that lies
/// inside a range's progressive limits, or failing that, for a game taller
/// than the progressive maximum, its interlaced ones; or the game's own,
/// progressive up to the progressive maximum and interlaced above it. Of
/// all of them the first by: the target reached (else the nearest
/// refresh), progressive, inside the limits, the smallest multiple, the
/// lowest line rate. Only where none reaches the target (or with no_scale)
/// are the game's own lines searched for the refresh nearest it. Bounded
/// by max_fit_steps timings tried. Pure.
fit_result fit_timing(const fit_request& request, const monitor_spec& monitor);

#endif
