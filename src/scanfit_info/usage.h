#ifndef SCANFIT_SCANFIT_INFO_USAGE_H
#define SCANFIT_SCANFIT_INFO_USAGE_H

#include <cstddef>

/// The text of --help, and its length.
extern const char info_usage[];
extern const size_t info_usage_size;

#endif
