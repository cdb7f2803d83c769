#ifndef SCANFIT_LAUNCH_SETTINGS_H
#define SCANFIT_LAUNCH_SETTINGS_H

#include <cstddef>

/// How many game tables a setting or -t may name, and that figure as a
/// message says it.
constexpr int max_tables = 8;
constexpr const char max_tables_text[] = "8";

/// The settings of a settings file; nullptr where the file leaves a
/// setting out. Values point into the text read, tables into paths.
struct info_settings {
  const char* monitor;  ///< a preset or ranges, as -m takes
  const char* clock;    ///< as --clock takes
  const char* super;    ///< "auto" or a width
  const char* v_shift;  ///< lines
  const char* geometry;  ///< H_SIZE:H_SHIFT:V_SHIFT
  const char* fit;      ///< "yes" or "no"
  const char* mode;     ///< "1" or "2"
  const char* tables[max_tables];
  int table_count;
  int mode_line;  ///< the line that set mode, 0 for none
  char paths[4 * 4096];  ///< the table paths, "~/" made the home directory
};

/// Why a settings file cannot be read: the line and the reason.
struct settings_fault {
  int line;  ///< 0 when the file is good
  char reason[200];
};

/// Reads a settings file in place: "key = value" lines, blanks around
/// either side, "#" starting a comment at a line's start or after a blank,
/// blank lines skipped, a CRLF line end a line end, a UTF-8 byte-order
/// mark at the start skipped, and a value in double quotes taken without
/// them. The keys are monitor,
/// clock, super, v_shift, geometry, table (paths separated by ":", a leading "~/"
/// being the home directory), fit and mode; a later line overrides an
/// earlier one. Every value is checked as its option checks it. Nothing
/// in a value is ever run or expanded but that "~/". text[size] must be
/// writable; the values point into text. home may be nullptr.
settings_fault parse_settings(char* text, size_t size, const char* home, info_settings* out);

/// The settings as a settings file of their own, one "key = value" line
/// each, in the order above (geometry after v_shift), tables joined by
/// ":". Returns the length, or
/// 0 if it does not fit.
size_t format_settings(const info_settings& settings, char* out, size_t size);

#endif
