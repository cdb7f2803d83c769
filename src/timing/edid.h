#ifndef SCANFIT_TIMING_EDID_H
#define SCANFIT_TIMING_EDID_H

#include <cstddef>

#include "timing/display_format.h"

/// One mode as an EDID carries it: its detailed timing descriptor and the
/// rates a reader computes from it (the clock rounded to 10 kHz).
struct edid_mode {
  unsigned char dtd[18];
  double clock_hz;
  double line_khz;
  double refresh_hz;
};

constexpr size_t edid_block_size = 128;
/// The base block and at most 255 extensions, as the extension count
/// byte allows.
constexpr size_t max_edid_blocks = 256;
/// Detailed timings in the base block, beside the range and name.
constexpr size_t base_block_modes = 2;
/// Detailed timings in a CTA-861 extension, after its video capability
/// block.
constexpr size_t cta_block_modes = 6;
constexpr size_t max_edid_modes = base_block_modes + (max_edid_blocks - 1) * cta_block_modes;

/// The timing as one EDID mode, or why an EDID cannot carry it.
format_refusal edid_mode_of(const display_timing& timing, edid_mode* out);

/// Blocks an EDID with count modes needs.
size_t edid_blocks_for(size_t count);

/// An EDID whose detailed timings are the modes, in order, the first
/// preferred: up to two in the base block, the rest in CTA-861 extension
/// blocks of six. The range descriptor covers every mode. One or two
/// blocks are EDID 1.3, more are EDID 1.4 (which needs no block map).
/// out must hold edid_blocks_for(count) blocks; returns the size written,
/// or 0 for no modes or more than max_edid_modes.
size_t build_edid(const edid_mode* modes, size_t count, unsigned char* out, size_t room);

#endif
