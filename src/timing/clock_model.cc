/*
 * Answers which pixel clocks an output model can make. For most models that is a free range with
 * perhaps a few fixed clocks below it; for the DPI models, dpi_clock_made works out the rate a
 * divided parent clock gives. The functions share only constant tables, so they may be called in
 * any order.
 */
#include "timing/clock_model.h"

#include "timing/calculate.h"
#include "timing/find_by_name.h"

namespace {

// 19.2 MHz divided by 4, 3, 2 and 1: the only clocks below the PLL's
// range that the legacy firmware drives.
const int64_t legacy_fixed[] = {4800000, 6400000, 9600000, 19200000};

// The DPI clock's parents: the oscillator and PLLD_PER.
const int64_t pi0_3_dpi_parents[] = {19200000, 500000000};
const int64_t pi4_dpi_parents[] = {54000000, 750000000};

// The divider's 4 whole and 8 fractional bits, from 1 up.
constexpr int64_t min_dpi_divider = 256;
constexpr int64_t max_dpi_divider = 4095;

}  // namespace

const int64_t* dpi_parents(clock_model model, int* count) {
  *count = is_dpi_model(model) ? 2 : 0;
  // A model without parents also gets a valid pointer, so callers must go by the count of 0.
  return model == clock_model::pi4_dpi ? pi4_dpi_parents : pi0_3_dpi_parents;
}

int64_t dpi_clock_made(clock_model model, int64_t asked_hz, dpi_divider* how) {
  int count = 0;
  const int64_t* parents = dpi_parents(model, &count);
  // Returning early for an asked clock of 0 also keeps the division below from dividing by zero.
  if (count == 0 || asked_hz < 1) {
    if (how != nullptr) {
      *how = dpi_divider{asked_hz, min_dpi_divider};
    }
    return asked_hz;
  }
  int64_t best = 0;
  dpi_divider chosen{};
  for (int i = 0; i < count; ++i) {
    // Below 2^63: a parent of 750 MHz times 256 is under 2^38.
    const int64_t scaled = parents[i] * 256;
    int64_t d = scaled / asked_hz;
    // For 25,000,000 Hz on a Pi 4, the 54 MHz parent gives D = 552 and 25,043,478 Hz; the 750 MHz
    // parent wants 7680, is held to 4095 and gives 46,886,446 Hz, so the first wins.
    d = d < min_dpi_divider ? min_dpi_divider : (d > max_dpi_divider ? max_dpi_divider : d);
    const int64_t rate = scaled / d;
    const int64_t off = rate > asked_hz ? rate - asked_hz : asked_hz - rate;
    const int64_t best_off = best > asked_hz ? best - asked_hz : asked_hz - best;
    // The first parent is taken unconditionally, since the starting best of 0 could look nearer to
    // a very low asked clock than a real rate.
    if (i == 0 || off < best_off) {
      best = rate;
      chosen = dpi_divider{parents[i], d};
    }
  }
  if (how != nullptr) {
    *how = chosen;
  }
  return best;
}

const char* clock_model_name(clock_model model) {
  switch (model) {
    case clock_model::legacy: return "legacy";
    case clock_model::pi4_hdmi: return "pi4-hdmi";
    case clock_model::exact: return "exact";
    case clock_model::pi0_3_dpi: return "pi0-3-dpi";
    case clock_model::pi4_dpi: return "pi4-dpi";
  }
  return "";
}

bool parse_clock_model(const char* text, clock_model* out) {
  // The DPI models are not listed, so their names are not accepted here although clock_model_name
  // returns them.
  static const clock_model all[] = {clock_model::legacy, clock_model::pi4_hdmi,
                                    clock_model::exact};
  return find_by_name(text, all, clock_model_name, out);
}

int64_t free_clock_minimum(clock_model model) {
  switch (model) {
    case clock_model::legacy: return free_pixel_clock;
    case clock_model::pi4_hdmi: return hdmi_minimum_clock;
    case clock_model::exact:
    case clock_model::pi0_3_dpi:
    case clock_model::pi4_dpi: return 1;
  }
  return 1;
}

const int64_t* fixed_clocks(clock_model model, int* count) {
  *count = model == clock_model::legacy ? 4 : 0;
  return legacy_fixed;
}

// For the legacy model 19,200,000 passes as a fixed clock, while 20,000,000 is refused.
bool clock_is_made(clock_model model, int64_t clock_hz) {
  if (clock_hz >= free_clock_minimum(model)) {
    return true;
  }
  int count = 0;
  const int64_t* fixed = fixed_clocks(model, &count);
  for (int i = 0; i < count; ++i) {
    if (fixed[i] == clock_hz) {
      return true;
    }
  }
  return false;
}

bool needs_even_horizontal(clock_model model) { return model == clock_model::pi4_hdmi; }
