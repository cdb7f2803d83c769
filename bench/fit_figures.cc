// Figures of the fit over a game table's distinct modes (see
// fit_figures.sh): per monitor, how many modes get a good picture (inside
// a range, at the target within 2 ppm, the lines a whole multiple of the
// game's inside that range's limits, centred within 1.5 lines a field),
// how many could have one under the fit's own rules (found by brute force
// over the totals, apart from the fitter), the worst centring of any
// fitted timing, and the time of one fit.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fit_checker.h"
#include "timing/fit.h"

namespace {

struct mode {
  int32_t w, h;
  double refresh;
};

std::vector<mode> read_modes(const char* path) {
  std::vector<mode> modes;
  FILE* f = std::fopen(path, "r");
  if (f == nullptr) {
    std::perror(path);
    std::exit(1);
  }
  char line[1024];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (line[0] == '#') continue;
    char* tab = std::strchr(line, '\t');
    if (tab == nullptr) continue;
    mode m{};
    char* end = nullptr;
    m.w = static_cast<int32_t>(std::strtol(tab + 1, &end, 10));
    m.h = static_cast<int32_t>(std::strtol(end, &end, 10));
    m.refresh = std::strtod(end, &end);
    bool seen = false;
    for (const mode& o : modes) {
      seen = seen || (o.w == m.w && o.h == m.h && o.refresh == m.refresh);
    }
    if (!seen && m.w > 0 && m.h > 0) modes.push_back(m);
  }
  std::fclose(f);
  return modes;
}

bool inside_limits(const display_timing& t, const monitor_range& m) {
  const bool i = t.interlaced != 0;
  return t.v_active >= (i ? m.interlaced_min : m.progressive_min) &&
         t.v_active <= (i ? m.interlaced_max : m.progressive_max);
}

// Whether a good picture exists under the fit's rules, by brute force:
// some range, some whole k inside its limits (interlaced only for a game
// taller than the range's progressive maximum), the game's width or the
// widened one, reaching the target within 2 ppm.
bool good_exists(const mode& g, const monitor_spec& tube, clock_model model) {
  for (int r = 0; r < tube.range_count; ++r) {
    const monitor_range& m = tube.ranges[r];
    const double target = fit_check::target_of(g.refresh, m);
    if (target < m.v_min_hz || target > m.v_max_hz) continue;
    for (int interlaced = 0; interlaced < 2; ++interlaced) {
      if (interlaced != 0 && g.h <= m.progressive_max) continue;
      const int min = interlaced ? m.interlaced_min : m.progressive_min;
      const int max = interlaced ? m.interlaced_max : m.progressive_max;
      for (int k = 1; k * g.h <= max; ++k) {
        if (k * g.h < min) continue;
        for (const int32_t w : {g.w, fit_check::auto_width(g.w, model)}) {
          if (fit_check::exact_exists(w, k * g.h, interlaced != 0, target, model, m)) return true;
        }
        break;  // a larger k only has fewer blank lines to work with
      }
    }
  }
  return false;
}

monitor_spec spec_of(const char* name, std::initializer_list<const char*> ranges) {
  monitor_spec tube{};
  tube.name = name;
  for (const char* text : ranges) {
    monitor_spec one{};
    char error[200];
    if (!parse_monitor(text, &one, error, sizeof error)) {
      std::fprintf(stderr, "%s: %s\n", text, error);
      std::exit(1);
    }
    for (int i = 0; i < one.range_count; ++i) {
      tube.ranges[tube.range_count++] = one.ranges[i];
    }
  }
  return tube;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: fit_figures TABLE [--exists]\n");
    return 2;
  }
  const std::vector<mode> modes = read_modes(argv[1]);
  const bool exists = argc > 2 && std::strcmp(argv[2], "--exists") == 0;
  const monitor_spec monitors[] = {
      spec_of("generic_15", {"generic_15"}),
      spec_of("arcade_31", {"arcade_31"}),
      spec_of("arcade_15_25_31", {"arcade_15_25_31"}),
      spec_of("d9800 (15-38 kHz)", {"d9800"}),
  };
  std::printf("%zu distinct modes\n", modes.size());
  for (const monitor_spec& tube : monitors) {
    int good = 0;
    int possible = 0;
    int fitted = 0;
    int missed = 0;
    double worst_centre = 0.0;
    double slowest = 0.0;
    double total = 0.0;
    int64_t most_steps = 0;
    mode slowest_mode{};
    for (const mode& g : modes) {
      fit_request r{};
      r.width = g.w;
      r.height = g.h;
      r.refresh = g.refresh;
      r.clock = clock_model::legacy;
      r.clock_step = 1;
      r.tolerance = 0.005;
      const auto start = std::chrono::steady_clock::now();
      const fit_result f = fit_timing(r, tube);
      const double took =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      total += took;
      if (took > slowest) {
        slowest = took;
        slowest_mode = g;
      }
      most_steps = f.steps > most_steps ? f.steps : most_steps;
      const bool has = f.status == fit_status::fitted || f.status == fit_status::off_target;
      bool is_good = false;
      if (has) {
        const monitor_range& m = tube.ranges[f.range];
        const double offset = std::fabs(fit_check::centre_offset(f.timing, m));
        worst_centre = offset > worst_centre ? offset : worst_centre;
        fitted += f.status == fit_status::fitted ? 1 : 0;
        is_good = f.exact && inside_limits(f.timing, m) && f.timing.v_active % g.h == 0 &&
                  offset <= 1.5;
      }
      good += is_good ? 1 : 0;
      if (exists) {
        const bool can = good_exists(g, tube, r.clock);
        possible += can ? 1 : 0;
        if (can && !is_good) {
          ++missed;
          std::printf("  missed on %s: %dx%d@%.6f (range %d, %d lines%s, %s, centred %.2f)\n",
                      tube.name, g.w, g.h, g.refresh, f.range + 1, f.timing.v_active,
                      f.timing.interlaced != 0 ? "i" : "p", f.exact ? "exact" : "not exact",
                      has ? fit_check::centre_offset(f.timing, tube.ranges[f.range]) : 0.0);
        }
      }
    }
    std::printf("%s: %d good pictures", tube.name, good);
    if (exists) std::printf(" (%d possible, %d missed)", possible, missed);
    std::printf(", %d fitted with status 0; worst centring %.2f lines a field; a fit %.1f us "
                "on average, %.1f us at most (%dx%d@%.6f), %lld steps at most\n",
                fitted, worst_centre, total / modes.size() * 1e6, slowest * 1e6, slowest_mode.w,
                slowest_mode.h, slowest_mode.refresh, static_cast<long long>(most_steps));
  }
  return 0;
}
