#ifndef SCANFIT_SCANFIT_ARGUMENTS_H
#define SCANFIT_SCANFIT_ARGUMENTS_H

#include <cstddef>
#include <cstdint>

#include "arguments/timing_arguments.h"

/// Argument count, the program name included, that a run needs.
constexpr int argument_count = 7;

/// Parses argv[1] to argv[6].
arguments parse_arguments(const char* const* argv);

/// The usage text printed for a wrong argument count.
extern const char usage_text[];
extern const size_t usage_text_size;

/// Formats the six echo lines; returns the length, or 0 if they would not
/// fit (they always do).
size_t format_echo(const arguments& args, char* out, size_t size);

#endif
