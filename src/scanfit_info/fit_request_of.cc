#include "scanfit_info/commands.h"
#include "timing/edid.h"

fit_request fit_request_of(const info_options& options) {
  fit_request request{};
  request.rotate = options.rotate;
  request.native = options.native;
  request.no_scale = options.no_scale;
  request.v_shift = options.v_shift;
  request.super_width = options.super_width;
  request.clock = options.clock;
  // An EDID is read only by the KMS driver's HDMI output: its rules, unless
  // a stack or clock model is asked for.
  request.stack = options.stack;
  if (request.stack == fit_stack::none && !options.clock_given &&
      options.format->make == format_edid) {
    request.stack = fit_stack::kms_hdmi;
  }
  request.board = options.board;
  if (request.stack != fit_stack::none) {
    const stack_limits limits = limits_of(request.stack, request.board);
    request.clock = limits.clock;
    request.max_clock_hz = limits.max_clock_hz;
    request.no_interlace = !limits.interlace;
  }
  // An EDID holds the clock in 10 kHz steps, and RetroArch makes it in
  // whole kHz: fit for that rounding.
  request.clock_step = options.format->make == format_edid        ? 10000
                       : options.format->make == format_retroarch ? 1000
                                                                  : 1;
  request.whole_field_lines = options.format->make == format_retroarch;
  request.tolerance = options.tolerance;
  return request;
}
