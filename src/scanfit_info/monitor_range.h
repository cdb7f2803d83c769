#ifndef SCANFIT_SCANFIT_INFO_MONITOR_RANGE_H
#define SCANFIT_SCANFIT_INFO_MONITOR_RANGE_H

#include <cstddef>

#include "timing/crt_timing.h"
#include "timing/timing_effect.h"

/// What a monitor can show: line rate in kHz and refresh in Hz, both
/// bounds inclusive, and, where known, the active line counts it takes.
struct monitor_range {
  const char* name;  ///< the preset's name, or the text of a custom range
  double h_min_khz;
  double h_max_khz;
  double v_min_hz;
  double v_max_hz;
  int progressive_min;  ///< 0 when the monitor gives no line counts
  int progressive_max;
  int interlaced_min;
  int interlaced_max;
};

/// A single figure instead of a range allows this much either side.
constexpr double single_value_tolerance = 0.005;

/// The preset names, as a usage text lists them ("generic_15, ...").
extern const char monitor_preset_names[];

/// Reads a preset name or a custom range "HMIN-HMAX:VMIN-VMAX" (kHz, Hz),
/// where either side may be a single figure that allows the tolerance
/// above. False for an unknown name or a malformed range.
bool parse_monitor(const char* text, monitor_range* out);

/// Each value of the timing that is out of the monitor's range, with the
/// bound it breaks ("line rate 14.815 kHz is below 15.625 kHz"), joined by
/// "; ". The values compared are the unrounded ones, printed with enough
/// digits that value and bound never read the same. Returns the number of
/// values out; the text is cut short if it does not fit.
int format_monitor_faults(const monitor_range& monitor, const CrtTiming& timing,
                          const timing_effect& effect, char* out, size_t size);

/// Says whether the timing fits the monitor: "in range for NAME (L kHz,
/// R Hz)" or "out of range for NAME: " and the faults above. Returns the length (0 if the
/// text does not fit) and sets *in_range.
size_t format_monitor_verdict(const monitor_range& monitor, const CrtTiming& timing,
                              const timing_effect& effect, bool* in_range, char* out,
                              size_t size);

#endif
