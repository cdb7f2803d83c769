#include "timing/clock_model.h"

#include "timing/calculate.h"
#include "timing/find_by_name.h"

namespace {

// 19.2 MHz divided by 4, 3, 2 and 1: the only clocks below the PLL's
// range that the legacy firmware drives.
const int64_t legacy_fixed[] = {4800000, 6400000, 9600000, 19200000};

}  // namespace

const char* clock_model_name(clock_model model) {
  switch (model) {
    case clock_model::legacy: return "legacy";
    case clock_model::pi4_hdmi: return "pi4-hdmi";
    case clock_model::exact: return "exact";
  }
  return "";
}

bool parse_clock_model(const char* text, clock_model* out) {
  static const clock_model all[] = {clock_model::legacy, clock_model::pi4_hdmi,
                                    clock_model::exact};
  return find_by_name(text, all, clock_model_name, out);
}

int64_t free_clock_minimum(clock_model model) {
  switch (model) {
    case clock_model::legacy: return free_pixel_clock;
    case clock_model::pi4_hdmi: return hdmi_minimum_clock;
    case clock_model::exact: return 1;
  }
  return 1;
}

const int64_t* fixed_clocks(clock_model model, int* count) {
  *count = model == clock_model::legacy ? 4 : 0;
  return legacy_fixed;
}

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
