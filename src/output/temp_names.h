#ifndef SCANFIT_OUTPUT_TEMP_NAMES_H
#define SCANFIT_OUTPUT_TEMP_NAMES_H

#include <cstddef>
#include <cstdint>

// Names of the temporary files that replace a file as a whole. A name is
// short whatever the target's name (a 255-byte target still leaves room)
// and tells which target it belongs to by a hash of that name. A target
// has a few fixed slot names, so that a later run finds what a killed run
// left behind by looking at those names alone, never by listing the
// directory; when every slot is taken, a random name is used instead.

/// Room for any temporary name, terminator included.
constexpr size_t temp_name_size = 48;

/// Fixed slot names per target.
constexpr int temp_slots = 4;

/// Formats slot number slot (0 to temp_slots - 1) for target.
void format_slot_name(const char* target, int slot, char (&out)[temp_name_size]);

/// Formats a name for target that no one can foresee, from random bits.
void format_random_name(const char* target, uint64_t random, char (&out)[temp_name_size]);

#endif
