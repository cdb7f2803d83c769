#ifndef SCANFIT_TIMING_CLOCK_MODEL_H
#define SCANFIT_TIMING_CLOCK_MODEL_H

#include <cstdint>

/// HDMI's lowest TMDS clock, in Hz: many converters will not lock below it.
constexpr int64_t hdmi_minimum_clock = 25000000;

/// Which pixel clocks an output can make.
enum class clock_model {
  /// The legacy firmware stack: any whole Hz from 31.27 MHz up; below it
  /// only the whole divisors of 19.2 MHz that were found to work.
  legacy,
  /// A Pi 4's HDMI: any whole Hz from 25 MHz up, two pixels a clock.
  pi4_hdmi,
  /// Any whole Hz.
  exact,
};

/// The model's name as the command line takes it ("legacy", "pi4-hdmi",
/// "exact").
const char* clock_model_name(clock_model model);

/// Reads a model's name; false for any other text.
bool parse_clock_model(const char* text, clock_model* out);

/// The lowest clock of the model's free range, in Hz.
int64_t free_clock_minimum(clock_model model);

/// True when the model can make the clock: the whole-Hz clock is in the
/// free range or one of the fixed clocks below it.
bool clock_is_made(clock_model model, int64_t clock_hz);

/// The fixed clocks below the free range, lowest first; count set.
const int64_t* fixed_clocks(clock_model model, int* count);

/// True when every horizontal value must be even.
bool needs_even_horizontal(clock_model model);

#endif
