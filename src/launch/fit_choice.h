#ifndef SCANFIT_LAUNCH_FIT_CHOICE_H
#define SCANFIT_LAUNCH_FIT_CHOICE_H

#include <cstdint>

#include "timing/clock_model.h"
#include "timing/display_format.h"
#include "timing/fit.h"
#include "timing/fit_stack.h"

/// The refresh deviation a fit takes when none is asked for: 0.5%.
constexpr double default_fit_tolerance = 0.005;

/// What a fit is asked for, by options or by settings, before the game's
/// own figures are known.
struct fit_choice {
  format_function format;  ///< the format it is written in; nullptr for the report
  clock_model clock;
  bool clock_given;  ///< the clock model was asked for, not a default
  fit_stack stack;   ///< none: only the clock model
  pi_board board;
  int32_t v_shift;
  double h_size;    ///< the geometry's size; 1 for the fit as it is
  int32_t h_shift;  ///< the geometry's pixels right
  int32_t super_width;  ///< 0 for auto
  bool native;
  bool no_scale;
  bool rotate;
  double tolerance;
};

/// The fit request of a choice: a stack's limits and clocks in place of
/// the clock model (an EDID's being kms-hdmi's unless a stack or clock is
/// asked for), and the clock step and field lines of the format that
/// carries it. The game's figures are left for the caller.
fit_request fit_request_for(const fit_choice& choice);

#endif
