#ifndef SCANFIT_TIMING_FIT_SEARCH_H
#define SCANFIT_TIMING_FIT_SEARCH_H

#include <cstdint>

#include "timing/clock_model.h"
#include "timing/display_timing.h"
#include "timing/fit.h"
#include "timing/fit_vertical.h"
#include "timing/monitor_range.h"

/// One search for a timing: a picture of `height` lines in one scan on one
/// range, aimed at one refresh.
struct fit_search {
  const monitor_range* m;
  clock_model clock;
  int64_t step;  ///< the clock is a whole multiple of this many Hz
  bool even;     ///< every horizontal value even
  double max_clock;  ///< the highest clock the output makes, in Hz
  int32_t height;
  int fields;  ///< 1 progressive, 2 interlaced
  porch_limits porches;  ///< the vertical porches the output takes
  double target;
  double exact_limit;
  double h_blank_s;  ///< the monitor's horizontal porches and sync, in seconds
  double v_blank_s;  ///< its vertical ones
  int64_t* steps_left;  ///< shared by the whole fit; the search stops at 0
  /// A divided DPI clock's whole dividers (each parent over 1 to 15): the
  /// kHz asked for each, the rate made and how, worked out once a search.
  int parent_count;
  double parents_256[2];  ///< each DPI parent in Hz, times 256
  int whole_count;
  int64_t whole_asked[30];
  int64_t whole_made[30];
  dpi_divider whole_how[30];
};

/// The best timing a search found.
struct fit_candidate {
  bool found;
  display_timing t;  ///< centred vertically, not shifted
  double line_rate;
  double deviation;  ///< |refresh - target| / target
  double porch_distance;
  /// The picture within a line and a half a field of where the monitor's
  /// own porches put it: not so where the blanking is too short for the
  /// front porch to give up its share.
  bool centred;
  /// How a DPI clock is made, and whether its divider is whole (every
  /// pixel the same width); whole for every other model.
  dpi_divider divider;
  bool whole;
};

/// The search for a picture of `height` lines, `fields` fields, aimed at
/// the range's target with the request's clocks: the monitor's blanking
/// times set up.
fit_search search_for(const monitor_range& m, const fit_request& request, int32_t height,
                      int fields, double target, int64_t* steps_left);

bool is_exact(const fit_search& s, const fit_candidate& c);

/// The best timing of this active width: first the vertical totals that
/// reach the target itself, fewest lines first; then, when `full`, every
/// total aimed at the nearest refresh its line rate allows. Each loop is
/// bounded by the counts in fit_limits.h, whatever the range's figures.
fit_candidate fit_width(const fit_search& s, int32_t width, bool full);

#endif
