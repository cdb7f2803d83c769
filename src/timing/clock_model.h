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
  /// The KMS driver's DPI clock on a Pi 0-3 and on a Pi 4: the kernel
  /// divides a parent clock by D / 256 for the kHz the mode asks (see
  /// dpi_clock_made).
  pi0_3_dpi,
  pi4_dpi,
};

/// How the kernel makes a DPI clock: the parent it divides and the
/// divider D, in 256ths (a multiple of 256 is a whole divider).
struct dpi_divider {
  int64_t parent_hz;
  int64_t d;
};

/// True for the models whose clock is a parent divided by D / 256.
inline bool is_dpi_model(clock_model model) {
  return model == clock_model::pi0_3_dpi || model == clock_model::pi4_dpi;
}

/// The clock the kernel makes for a DPI mode that asks `asked_hz` (a
/// whole number of kHz, times 1000): for each parent P (the oscillator,
/// 19.2 MHz on a Pi 0-3 and 54 MHz on a Pi 4, and PLLD_PER, 500 and 750
/// MHz) D = floor(P x 256 / asked), kept to 256-4095, makes
/// floor(P x 256 / D), and the parent whose rate is nearest the asked one
/// wins (the first on a tie). Sets how, when not nullptr. For any other
/// model, the asked clock itself.
int64_t dpi_clock_made(clock_model model, int64_t asked_hz, dpi_divider* how);

/// The parents of a DPI model, count set.
const int64_t* dpi_parents(clock_model model, int* count);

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
