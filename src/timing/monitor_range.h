#ifndef SCANFIT_TIMING_MONITOR_RANGE_H
#define SCANFIT_TIMING_MONITOR_RANGE_H

#include <cstddef>


/// What a monitor can show, as CRT mode tools write it: line rate and
/// refresh (both bounds inclusive), the porch and sync times it expects,
/// the sync polarities and the active line counts it takes.
struct monitor_range {
  const char* name;  ///< the monitor's name: a preset's, or the text given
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

/// The figures a range may have, as given (before the tolerance above):
/// line rates from 1 to 200 kHz, refreshes within refresh_limits.h, line
/// counts up to 4096; each axis's porches and sync, all above zero,
/// together shorter than a line at the highest line rate and a frame at
/// the highest refresh.
constexpr double min_line_rate_hz = 1000.0;
constexpr double max_line_rate_hz = 200000.0;
constexpr int max_monitor_lines = 4096;

/// A named monitor: what it is, and its ranges in the full form,
/// separated by ";".
struct monitor_preset {
  const char* name;
  const char* about;
  const char* ranges;
};
extern const monitor_preset monitor_presets[];
extern const int monitor_preset_count;

/// Reads a monitor: a preset name; one or more ranges separated by ";",
/// each either the full form of 16 values in 14 comma-separated fields
/// ("15625-15750, 49.50-65.00, 2.000, 4.700, 8.000, 0.064, 0.192, 1.024,
/// 0, 0, 192, 288, 448, 576": line rate in Hz, refresh in Hz, the
/// horizontal porch, sync and back porch in microseconds, the vertical
/// ones in milliseconds, the two sync polarities, progressive and
/// interlaced line counts) or the short "HMIN-HMAX:VMIN-VMAX", where a
/// line rate below 1000 is in kHz and one of 1000 or more in Hz, and the
/// rest is generic_15's. A rate given as one figure, or as MIN-MAX with
/// MIN equal to MAX, allows the tolerance above. False with the reason in
/// error (the range, when there are several, and the field named) when the
/// text is not a monitor or breaks the bounds above.
bool parse_monitor(const char* text, monitor_spec* out, char* error, size_t error_size);

#endif
