#ifndef SCANFIT_TESTS_FIT_REQUESTS_H
#define SCANFIT_TESTS_FIT_REQUESTS_H

// Fit requests the fit's tests start from.

#include <cstdint>

#include "timing/fit.h"
#include "timing/fit_stack.h"

/// A game's screen: its size and refresh.
struct game_screen {
  int32_t w, h;
  double refresh;
};

/// Real screens, with the refreshes MAME gives them.
constexpr game_screen real_screens[] = {
    {320, 240, 60.0},      {256, 224, 60.0},      {384, 224, 59.637405}, {320, 224, 59.185606},
    {160, 144, 59.727500}, {496, 384, 57.524160}, {640, 480, 60.0},      {256, 240, 60.098800},
    {400, 254, 55.017606}, {512, 448, 60.0},      {288, 224, 60.606061}, {352, 240, 30.0},
    {336, 240, 53.204420}, {512, 240, 57.444853}, {800, 600, 60.0},      {304, 232, 54.706840},
};

/// A game's mode with the clock model's own steps (1 Hz) and the default
/// 0.5% tolerance, on no stack.
inline fit_request request_of(int32_t w, int32_t h, double refresh, clock_model model) {
  fit_request r{};
  r.width = w;
  r.height = h;
  r.refresh = refresh;
  r.clock = model;
  r.clock_step = 1;
  r.tolerance = 0.005;
  return r;
}

/// The request moved onto a stack and board: their clock model and limits.
inline fit_request on_stack(fit_request r, fit_stack stack, pi_board board) {
  const stack_limits limits = limits_of(stack, board);
  r.clock = limits.clock;
  r.max_clock_hz = limits.max_clock_hz;
  r.no_interlace = !limits.interlace;
  r.stack = stack;
  r.board = board;
  return r;
}

#endif
