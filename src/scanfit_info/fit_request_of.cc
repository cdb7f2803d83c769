/*
 * Copies the command-line options into a fit_choice and lets fit_request_for turn that into the
 * request, which the table commands then reuse for each row.
 */
#include "launch/fit_choice.h"
#include "scanfit_info/commands.h"

fit_request fit_request_of(const info_options& options) {
  fit_choice choice{};
  // Null when the report is asked for, as it has no make function.
  choice.format = options.format->make;
  choice.clock = options.clock;
  choice.clock_given = options.clock_given;
  choice.stack = options.stack;
  choice.board = options.board;
  choice.v_shift = options.v_shift;
  choice.h_size = options.h_size;
  choice.h_shift = options.h_shift;
  choice.super_width = options.super_width;
  choice.native = options.native;
  choice.no_scale = options.no_scale;
  choice.rotate = options.rotate;
  choice.tolerance = options.tolerance;
  return fit_request_for(choice);
}
