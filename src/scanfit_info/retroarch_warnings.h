#ifndef SCANFIT_SCANFIT_INFO_RETROARCH_WARNINGS_H
#define SCANFIT_SCANFIT_INFO_RETROARCH_WARNINGS_H

#include <cstddef>

#include "timing/display_timing.h"

/// The warning for a timing RetroArch makes otherwise than it is: an
/// interlaced frame whose blanking does not halve into whole lines per
/// field comes out a line short, at another refresh. One
/// "scanfit-info: warning: ..." line or nothing; returns the length.
size_t format_retroarch_warnings(const display_timing& timing, char* out, size_t size);

#endif
