#include "launch/fit_choice.h"

fit_request fit_request_for(const fit_choice& choice) {
  fit_request request{};
  request.rotate = choice.rotate;
  request.native = choice.native;
  request.no_scale = choice.no_scale;
  request.v_shift = choice.v_shift;
  request.h_size = choice.h_size;
  request.h_shift = choice.h_shift;
  request.super_width = choice.super_width;
  request.clock = choice.clock;
  // An EDID is read only by the KMS driver's HDMI output: its rules, unless
  // a stack or clock model is asked for.
  request.stack = choice.stack;
  if (request.stack == fit_stack::none && !choice.clock_given && choice.format == format_edid) {
    request.stack = fit_stack::kms_hdmi;
  }
  request.board = choice.board;
  if (request.stack != fit_stack::none) {
    const stack_limits limits = limits_of(request.stack, request.board);
    request.clock = limits.clock;
    request.max_clock_hz = limits.max_clock_hz;
    request.no_interlace = !limits.interlace;
  }
  // An EDID holds the clock in 10 kHz steps, and RetroArch makes it in
  // whole kHz, as every mode under KMS carries it: fit for that rounding.
  const bool kms = request.stack == fit_stack::kms_hdmi || request.stack == fit_stack::kms_dpi;
  request.clock_step = choice.format == format_edid                 ? 10000
                       : choice.format == format_retroarch || kms ? 1000
                                                                    : 1;
  request.tolerance = choice.tolerance;
  return request;
}
