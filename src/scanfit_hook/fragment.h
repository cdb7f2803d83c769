#ifndef SCANFIT_SCANFIT_HOOK_FRAGMENT_H
#define SCANFIT_SCANFIT_HOOK_FRAGMENT_H

#include <cstddef>

#include "timing/command_line.h"
#include "timing/display_format.h"

/// What RetroArch's fragment holds outside a launch: no mode at all, so
/// that a ROM.cfg of the user's that includes it never gets the last
/// game's.
constexpr const char idle_fragment[] =
    "# scanfit: no game is being launched, so this file holds no mode\n";

/// The fragment for the legacy firmware, whose commands have set the mode
/// already: RetroArch's own one without the timing for RetroArch to set
/// again, and the refresh that of the timing line set (refresh, its own
/// text). False when it does not fit.
bool legacy_fragment(const format_bytes& retroarch, const char* refresh, format_bytes* out);

/// The refresh of a timing command line, as the line has it (its
/// fourteenth value); empty when the line has none.
void refresh_of_command(const command_text& command, char* out, size_t size);

/// True when text has the line #include "FRAGMENT" (a CRLF end too), as a
/// user's own ROM.cfg includes the fragment.
bool includes_fragment(const char* text, size_t size, const char* fragment);

#endif
