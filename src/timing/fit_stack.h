#ifndef SCANFIT_TIMING_FIT_STACK_H
#define SCANFIT_TIMING_FIT_STACK_H

#include "timing/clock_model.h"

/// The display stack a fitted timing is for: each brings the clocks its
/// output makes and the modes its driver takes.
enum class fit_stack {
  none,      ///< only the clock model asked for
  legacy,    ///< the legacy firmware stack
  kms_hdmi,  ///< the KMS driver's HDMI output
  kms_dpi,   ///< the KMS driver's DPI (GPIO) output
};

/// The board, where a stack's limits differ between them.
enum class pi_board {
  pi0_3,
  pi4,
  pi5,
};

/// What a stack allows.
struct stack_limits {
  clock_model clock;
  double max_clock_hz;  ///< 0 for no maximum
  bool interlace;       ///< interlaced modes are taken
};

/// HDMI's highest clock on a Pi 0-3 and on a Pi 4 or 5, in Hz.
constexpr double pi0_3_hdmi_max_clock = 162e6;
constexpr double pi4_hdmi_max_clock = 600e6;

/// The limits of a stack on a board: legacy makes the legacy clocks;
/// kms-hdmi any whole Hz from HDMI's 25 MHz with even horizontal values, up
/// to 162 MHz on a Pi 0-3 and 600 MHz on a Pi 4 or 5; kms-dpi the DPI
/// clocks of a Pi 0-3 or a Pi 4 (a parent divided), any kHz on a Pi 5,
/// without interlace on a Pi 0-4.
stack_limits limits_of(fit_stack stack, pi_board board);

/// Names as the command line takes them ("legacy", "kms-hdmi",
/// "kms-dpi"; "pi0-3", "pi4", "pi5"); false for any other text.
bool parse_fit_stack(const char* text, fit_stack* out);
bool parse_pi_board(const char* text, pi_board* out);
const char* fit_stack_name(fit_stack stack);
const char* pi_board_name(pi_board board);

#endif
