#ifndef SCANFIT_OUTPUT_TEMP_NAMES_H
#define SCANFIT_OUTPUT_TEMP_NAMES_H

#include <sys/types.h>

#include <cstddef>

// Names of the temporary files that replace a file as a whole. A name is
// short whatever the target's name (a 255-byte target still leaves room),
// tells which target it belongs to by a hash of that name, and carries
// the process that made it, so that a later run can remove what a killed
// run left behind.

/// Room for any temporary name, terminator included.
constexpr size_t temp_name_size = 48;

/// Formats the temporary name for target in this directory, made by pid,
/// attempt n. Always fits.
void format_temp_name(const char* target, pid_t pid, int n, char (&out)[temp_name_size]);

/// When name is a temporary for target, stores the process that made it
/// and returns true.
bool parse_temp_name(const char* name, const char* target, pid_t* pid);

#endif
