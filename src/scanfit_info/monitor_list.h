#ifndef SCANFIT_SCANFIT_INFO_MONITOR_LIST_H
#define SCANFIT_SCANFIT_INFO_MONITOR_LIST_H

#include <cstddef>

/// Every preset monitor: a line "NAME: what it is", then each of its
/// ranges on a line of its own, indented by two blanks, in the full form -m
/// takes. Returns the length, or 0 if it does not fit.
size_t format_monitor_list(char* out, size_t size);

#endif
