#ifndef SCANFIT_SCANFIT_INFO_OPTIONS_H
#define SCANFIT_SCANFIT_INFO_OPTIONS_H

#include <cstddef>
#include <cstdint>

#include "launch/settings.h"
#include "timing/clock_model.h"
#include "timing/fit_stack.h"
#include "timing/display_format.h"
#include "timing/monitor_range.h"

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
  const char* output;   ///< -o FILE, or nullptr for standard output
  const char* table;    ///< -t TABLE, or nullptr: the first of tables
  const char* lookup;   ///< --lookup NAME, or nullptr
  const char* system;   ///< --system SYSTEM, or nullptr
  const char* config;   ///< --config FILE, or nullptr
  const char* listxml;  ///< --listxml FILE ("-" for standard input), or nullptr
  const char* timings;  ///< --timings VALUES, or nullptr; read by the report
  const char* tables[max_tables];  ///< every -t, or the table setting for --lookup
  double tolerance;     ///< --tolerance, as a fraction (0.005 for 0.5%)
  monitor_spec monitor;
  int table_count;
  clock_model clock;    ///< --clock
  fit_stack stack;      ///< --stack, or none
  pi_board board;       ///< --board
  int32_t v_shift;      ///< --v-shift LINES
  int32_t super_width;  ///< --super WIDTH; 0 for auto
  int number_count;     ///< how many numbers follow the options
  int first_number;     ///< index in argv of the first of the five numbers
  bool show_settings;   ///< --config alone: print the settings read
  bool show_row;        ///< --lookup alone: print the row found
  bool has_monitor;     ///< -m was given
  bool fit;             ///< --fit: a timing fitted to the monitor
  bool clock_given;     ///< --clock was given
  bool native;          ///< --native
  bool no_scale;        ///< --no-scale
  bool rotate;          ///< --rotate
  bool help;
  bool version;
  bool list_monitors;  ///< --list-monitors
  /// When the options are wrong: what to say, without the program name or
  /// newline.
  char error[400];
};

/// Reads the options in order up to the first argument that is not one:
/// -f/--format FORMAT, -o/--output FILE, -m/--monitor MONITOR,
/// -t/--table TABLE, --listxml FILE, --fit, --clock MODEL, --native, --rotate,
/// --no-scale, --v-shift LINES, --super auto|WIDTH, --stack STACK,
/// --board BOARD, --tolerance PCT,
/// --timings VALUES, --list-monitors, --lookup NAME, --system SYSTEM,
/// --config FILE, -h/--help, --version, and -- to end them. An argument of
/// "-" and a digit or "." is a number. False with error set for an unknown
/// option, format, monitor or clock model, a missing or malformed value, a
/// count of numbers other than five (three or four with --fit, none with
/// -t, --timings or --lookup), -t or --fit without -m, -t with -f or -o,
/// --clock, --native, --no-scale, --v-shift, --super, --stack, --board or --rotate
/// without --fit (--rotate may go with --listxml), --clock with --stack,
/// --native with --super, --listxml
/// with anything but -o and --rotate, and --timings with --fit, -t, --lookup
/// or --listxml. --lookup takes one or more -t; with -m, -f, -o or --fit the
/// row found stands for the numbers, alone it is printed. settings, when not
/// nullptr, are the defaults of a --config file: the monitor where -m is not
/// given, and with --fit the clock, super and v_shift where their options
/// are not; the tables of --lookup where no -t is.
bool parse_info_options(int argc, const char* const* argv, const info_settings* settings,
                        info_options* out);
inline bool parse_info_options(int argc, const char* const* argv, info_options* out) {
  return parse_info_options(argc, argv, nullptr, out);
}

#endif
