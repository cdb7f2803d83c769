#ifndef SCANFIT_OUTPUT_PNG_FILE_H
#define SCANFIT_OUTPUT_PNG_FILE_H

#include <cstddef>
#include <cstdint>

/// Writes a picture of width x height grey bytes, a line after the other,
/// as an 8-bit greyscale PNG, replacing the file at path as replace_file
/// does. Returns 0 or the errno value: ENOMEM when the picture cannot be
/// held in memory, EINVAL when the PNG library refuses it (its reason in
/// reason, which may be nullptr), or what the write gave.
int write_png_file(const char* path, int32_t width, int32_t height, const uint8_t* grey,
                   char* reason = nullptr, size_t reason_size = 0);

#endif
