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
  bool board_auto;      ///< --board auto: the board found
  int32_t v_shift;      ///< --v-shift LINES, or the geometry's third figure
  double h_size;        ///< --geometry's size; 0 where none is given
  int32_t h_shift;      ///< --geometry's pixels right
  int32_t super_width;  ///< --super WIDTH; 0 for auto
  int number_count;     ///< how many numbers follow the options
  int first_number;     ///< index in argv of the first of the five numbers
  bool show_settings;   ///< --config alone: print the settings read
  bool show_row;        ///< --lookup alone: print the row found
  bool has_monitor;     ///< -m was given, or the monitor setting
  bool fit;             ///< --fit: a timing fitted to the monitor
  bool clock_given;     ///< --clock was given
  bool native;          ///< --native
  bool no_scale;        ///< --no-scale
  bool rotate;          ///< --rotate
  bool help;
  bool version;
  bool list_monitors;  ///< --list-monitors
  /// Not 0 when the --config file could not be read: its status, the
  /// reason already said.
  int settings_status;
  /// When the options are wrong: what to say, without the program name or
  /// newline.
  char error[400];
};

/// The commands an option goes with, as bits.
enum : unsigned {
  /// scanfit's own timing, checked or written: the five numbers, -t,
  /// --lookup and --timings without --fit.
  takes_check = 1,
  takes_fit = 2,      ///< --fit, for the numbers, -t or --lookup
  takes_listxml = 4,  ///< --listxml
  /// Ends the reading: the option is the whole run (--help, --version,
  /// --list-monitors).
  takes_alone = 8,
};

/// One option of scanfit-info.
struct info_option {
  const char* long_name;   ///< "--format"
  const char* short_name;  ///< "-f", or nullptr
  /// What its value must be, for "NAME needs ...": nullptr for an option
  /// without a value.
  const char* argument;
  unsigned commands;  ///< the takes_ bits
  /// What it sets: false when value is not one it takes, with error set
  /// where it has more to say than what the value must be. value is
  /// nullptr for an option without a value.
  bool (*set)(const char* value, info_options* out);
};

/// Every option, in the order --help shows them.
extern const info_option info_option_table[];
extern const size_t info_option_count;

/// Reads a settings file into settings: 0, or the status after saying why.
using settings_loader = int (*)(const char* path, info_settings* settings);

/// Reads the options in order up to the first argument that is not one
/// (an argument of "-", or "-" and a digit or ".", is a number; "--" ends
/// them), each as info_option_table has it: a value in the next argument
/// or, for the long name, after "=". --help, --version and --list-monitors
/// end the reading there. With --config, load reads its file into settings
/// before anything but the reading of each option is judged. Then the rules
/// that tie options together are checked, in one place. False with error
/// set for an unknown option, a missing or malformed value or a broken
/// rule; false with settings_status set when the settings file cannot be
/// read.
bool parse_info_options(int argc, const char* const* argv, settings_loader load,
                        info_settings* settings, info_options* out);

#endif
