#ifndef SCANFIT_SCANFIT_INFO_OPTIONS_H
#define SCANFIT_SCANFIT_INFO_OPTIONS_H

#include <cstddef>

#include "timing/display_format.h"

/// One output format of scanfit-info.
struct info_format {
  const char* name;
  format_function make;  ///< nullptr for the report
  bool binary;
  bool hdmi;  ///< read by HDMI converters: warn about clocks and odd values
};

/// The formats, the report first.
extern const info_format info_formats[];
extern const size_t info_format_count;

/// What the options asked for.
struct info_options {
  const info_format* format;
  const char* output;  ///< -o FILE, or nullptr for standard output
  bool help;
  int first_number;    ///< index in argv of the first of the five numbers
  /// When the options are wrong: what to say, without the program name or
  /// newline.
  char error[160];
};

/// Reads the options in order up to the first argument that is not one:
/// -f/--format FORMAT, -o/--output FILE, -h/--help, and -- to end them.
/// An argument of "-" and a digit or "." is a number. False with error set
/// for an unknown option or format, a missing value, or a count of numbers
/// other than five.
bool parse_info_options(int argc, const char* const* argv, info_options* out);

#endif
