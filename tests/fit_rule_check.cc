// fit_rule_check: checks a timing line a hook made against the rules of
// fit_checker.h, which are written apart from the fitter, so that the end
// to end tests of the hooks take no expected timing from the program they
// test.
//   fit_rule_check [--super WIDTH] [--v-shift LINES] [--h-shift PIXELS]
//                  [--retroarch] MONITOR
//                  CLOCK STEP WIDTH HEIGHT REFRESH VALUES...
// VALUES are the seventeen of an hdmi_timings line (with or without
// "vcgencmd hdmi_timings"), or RetroArch's crt_switch_timings, whose
// refresh is a whole number and is made again from the clock and totals.
// Prints the first broken rule and exits 1, or exits 0.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fit_checker.h"
#include "timing/clock_model.h"
#include "timing/monitor_range.h"
#include "timing/timing_values.h"

int main(int argc, char** argv) {
  int32_t super = 0;
  int32_t v_shift = 0;
  int32_t h_shift = 0;
  bool retroarch = false;
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
    if (std::strcmp(argv[i], "--super") == 0 && i + 1 < argc) {
      super = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--v-shift") == 0 && i + 1 < argc) {
      v_shift = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--h-shift") == 0 && i + 1 < argc) {
      h_shift = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--retroarch") == 0) {
      retroarch = true;
    }
  }
  if (argc - i < 7) {
    std::fprintf(stderr, "usage: fit_rule_check [OPTIONS] MONITOR CLOCK STEP W H REFRESH VALUES\n");
    return 2;
  }
  monitor_spec monitor{};
  char why[200];
  clock_model model{};
  if (!parse_monitor(argv[i], &monitor, why, sizeof why) || !parse_clock_model(argv[i + 1], &model)) {
    std::fprintf(stderr, "bad monitor or clock\n");
    return 2;
  }
  const long step = std::atol(argv[i + 2]);
  const int32_t w = std::atoi(argv[i + 3]);
  const int32_t h = std::atoi(argv[i + 4]);
  const double refresh = std::strtod(argv[i + 5], nullptr);
  std::string values;
  for (int k = i + 6; k < argc; ++k) {
    values += (values.empty() ? "" : " ") + std::string(argv[k]);
  }
  display_timing t{};
  if (!parse_timing_values(values.c_str(), &t, why, sizeof why)) {
    std::printf("not a timing line: %s\n", why);
    return 1;
  }
  t.h_total = t.h_active + t.h_front_porch + t.h_sync + t.h_back_porch;
  if (retroarch && t.interlaced != 0) {
    // RetroArch's porches and sync are a field's: the frame has twice them.
    t.v_front_porch *= 2;
    t.v_sync *= 2;
    t.v_back_porch *= 2;
  }
  // A shift down (positive) takes its lines a field from the front porch
  // below the picture and gives them to the back porch above it. Undone,
  // the picture is centred.
  const int32_t fields = t.interlaced != 0 ? 2 : 1;
  t.v_front_porch += v_shift * fields;
  t.v_back_porch -= v_shift * fields;
  t.v_total = t.v_active + t.v_front_porch + t.v_sync + t.v_back_porch;
  const double line_rate = t.pixel_clock / t.h_total;
  const double made = fields * line_rate / t.v_total;
  // The line carries the refresh to six decimals (RetroArch's, rounded to
  // a whole number): it must be the timing's own, so rounded.
  const double shown = retroarch ? std::round(made) : std::round(made * 1e6) / 1e6;
  if (std::fabs(t.frame_rate - shown) > 1e-9 * shown) {
    std::printf("the line's refresh %.6f is not the timing's %.6f\n", t.frame_rate, made);
    return 1;
  }
  t.frame_rate = made;
  // A fixed super-resolution width is checked as the game's own width.
  const int32_t width = super != 0 ? super : w;
  std::string first_broken = "no range";
  for (int r = 0; r < monitor.range_count; ++r) {
    std::string broken =
        fit_check::broken_rule(t, width, h, h_shift, super != 0, model, step, monitor.ranges[r]);
    const double target = fit_check::target_of(refresh, monitor.ranges[r]);
    if (broken.empty() && std::fabs(made - target) > 0.005 * target) {
      broken = "refresh more than 0.5% from the target";
    }
    if (broken.empty()) {
      return 0;
    }
    first_broken = broken;
  }
  std::printf("%s\n", first_broken.c_str());
  return 1;
}
