#ifndef SCANFIT_TIMING_MONITOR_RANGE_H
#define SCANFIT_TIMING_MONITOR_RANGE_H

#include <cstddef>

#include "timing/display_timing.h"
#include "timing/timing_effect.h"

/// What a monitor can show, as CRT mode tools write it: line rate and
/// refresh (both bounds inclusive), the porch and sync times it expects,
/// and the active line counts it takes.
struct monitor_range {
  const char* name;  ///< the preset's name, or the text of a custom range
  double h_min_hz;   ///< line rate
  double h_max_hz;
  double v_min_hz;  ///< refresh
  double v_max_hz;
  double h_front_us;  ///< horizontal front porch, sync, back porch
  double h_sync_us;
  double h_back_us;
  double v_front_ms;  ///< vertical front porch, sync, back porch
  double v_sync_ms;
  double v_back_ms;
  int h_sync_positive;  ///< 1 positive, 0 negative
  int v_sync_positive;
  int progressive_min;  ///< active lines shown progressive
  int progressive_max;
  int interlaced_min;  ///< active lines shown interlaced; 0, 0 for none
  int interlaced_max;
};

/// Most ranges one monitor has.
constexpr int max_monitor_ranges = 8;

/// A monitor: one or more ranges, of which a timing must lie inside one.
struct monitor_spec {
  const char* name;  ///< the preset's name, or the text given
  int range_count;
  monitor_range ranges[max_monitor_ranges];
};

/// A single figure instead of a range allows this much either side.
constexpr double single_value_tolerance = 0.005;

/// The preset names, as a usage text lists them ("generic_15, ...").
extern const char monitor_preset_names[];

/// Reads a monitor: a preset name; a full range of 16 comma-separated
/// fields ("15625-15750, 49.50-65.00, 2.000, 4.700, 8.000, 0.064, 0.192,
/// 1.024, 0, 0, 192, 288, 448, 576": line rate in Hz, refresh in Hz, the
/// horizontal porch, sync and back porch in microseconds, the vertical
/// ones in milliseconds, the two sync polarities, progressive and
/// interlaced line counts); or a short "HMIN-HMAX:VMIN-VMAX", where a line
/// rate below 1000 is in kHz and one of 1000 or more in Hz, and the rest
/// is generic_15's. A rate given as one figure, or as MIN-MAX with MIN
/// equal to MAX, allows the tolerance above. False with the reason in
/// error (the field named) when the text is not a monitor.
bool parse_monitor(const char* text, monitor_spec* out, char* error, size_t error_size);

/// Each value of the timing that is out of the monitor's range, with the
/// bound it breaks ("line rate 14.815 kHz is below 15.625 kHz"), joined by
/// "; ", and each porch or sync below one and a total below its active
/// size, which no monitor can show. The rates compared are the unrounded
/// ones, printed with enough digits that value and bound never read the
/// same. Returns the number of faults; the text is cut short if it does
/// not fit.
int format_monitor_faults(const monitor_range& monitor, const display_timing& timing,
                          const timing_effect& effect, char* out, size_t size);

/// Says whether the timing fits the monitor: "in range for NAME (L kHz,
/// R Hz)" or "out of range for NAME: " and the faults above. Returns the
/// length (0 if the text does not fit) and sets *in_range.
size_t format_monitor_verdict(const monitor_spec& monitor, const display_timing& timing,
                              const timing_effect& effect, bool* in_range, char* out,
                              size_t size);

#endif
