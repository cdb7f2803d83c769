#include "timing/clock_model.h"

#include <algorithm>
#include <cstring>

#include "timing/calculate.h"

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
  const clock_model models[] = {clock_model::legacy, clock_model::pi4_hdmi, clock_model::exact};
  const clock_model* end = models + sizeof models / sizeof models[0];
  const clock_model* found = std::find_if(
      models, end, [text](clock_model m) { return std::strcmp(text, clock_model_name(m)) == 0; });
  if (found == end) {
    return false;
  }
  *out = *found;
  return true;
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
