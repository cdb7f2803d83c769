#ifndef SCANFIT_LAUNCH_SETTINGS_FILE_H
#define SCANFIT_LAUNCH_SETTINGS_FILE_H

#include <cstddef>

#include "launch/settings.h"
#include "output/whole_reads.h"

/// Largest settings file read: a few lines are all it needs.
constexpr size_t max_settings_size = size_t{1} << 16;

/// The bytes of one settings file, which its settings point into.
struct settings_text {
  char data[max_settings_size + 1];
};

/// Reads the settings file at path, opened by open, into text, and checks
/// it into settings ("~/" in a table path being home, which may be
/// nullptr). Returns the errno value of the reading (EFBIG past the
/// limit), or 0 with fault->line 0 when the file is good, or 0 with the
/// fault.
int load_settings_file(const char* path, file_opener open, const char* home, settings_text* text,
                       info_settings* settings, settings_fault* fault);

#endif
