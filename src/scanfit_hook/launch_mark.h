#ifndef SCANFIT_SCANFIT_HOOK_LAUNCH_MARK_H
#define SCANFIT_SCANFIT_HOOK_LAUNCH_MARK_H

#include <climits>
#include <cstddef>

#include "output/new_files.h"

/// What a start hook that switched leaves for the end hook of its launch,
/// in the state directory: the launch, and the per-ROM file it made for
/// RetroArch, if it made one.
struct launch_mark {
  char token[160];  ///< as find_this_launch gives it; empty for none
  bool placed;      ///< a ROM.cfg was made
  file_identity cfg;
  char cfg_path[PATH_MAX];
};

/// The mark as its file holds it: the token on the first line, then "DEV
/// INO DIR_DEV DIR_INO PATH" of the file made, or an empty line. Returns
/// the length, or 0 when it does not fit.
size_t format_mark(const launch_mark& mark, char* out, size_t size);

/// Reads a mark's text (cut in place); a text it cannot read is no mark
/// (token empty, nothing placed).
launch_mark parse_mark(char* text);

#endif
