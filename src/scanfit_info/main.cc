// scanfit-info: shows what the timing for one game really does, before it
// reaches the screen, writes it in the forms other display stacks read,
// and checks it, or a whole game table, against a monitor's range. Same
// parsing and calculation as scanfit; runs nothing, and writes no file but
// the one -o names.
#include <unistd.h>

#include <csignal>

#include "scanfit_info/commands.h"
#include "scanfit_info/info_output.h"
#include "scanfit_info/options.h"
#include "scanfit_info/settings_input.h"
#include "version.h"

namespace {

constexpr char info_usage[] =
    "usage: scanfit-info [-f FORMAT] [-o FILE] [-m MONITOR] <width> <height> <freq> <shift> "
    "<superres>\n"
    "       scanfit-info -m MONITOR --fit [--clock MODEL | --stack STACK [--board BOARD]]\n"
    "                    [--native | --super WIDTH]\n"
    "                    [--no-scale] [--v-shift LINES] [--rotate] [--tolerance PCT]\n"
    "                    [-f FORMAT] [-o FILE] <width> <height> <refresh> [<shift>]\n"
    "       scanfit-info -m MONITOR [--fit ...] -t TABLE\n"
    "       scanfit-info -m MONITOR --fit [...] -f edid -o FILE -t TABLE\n"
    "       scanfit-info [-f FORMAT] [-o FILE] [-m MONITOR] --timings \"V1 ... V17\"\n"
    "       scanfit-info --listxml LIST [--rotate] [-o FILE]\n"
    "       scanfit-info --list-monitors\n"
    "       scanfit-info -t TABLE... --lookup NAME [--system SYSTEM] [-m ... --fit ...]\n"
    "       scanfit-info --config FILE [OPTION...]\n"
    "Shows the timing scanfit computes for a game: the whole record, the pixel\n"
    "clock and its snapping, the line rate, the refresh and the command line;\n"
    "or, with --fit, a timing fitted to the monitor at the game's own refresh.\n"
    "  -f, --format FORMAT    report (default), config-hdmi, config-dpi, kms-dpi,\n"
    "                         retroarch, modeline, script or edid\n"
    "  -o, --output FILE      write it to FILE, replaced as a whole\n"
    "  -m, --monitor MONITOR  check it against a monitor: a preset (pal, ntsc,\n"
    "                         generic_15, arcade_15, arcade_15ex, arcade_25, arcade_31,\n"
    "                         arcade_15_25, arcade_15_31, arcade_15_25_31, m2929, d9800,\n"
    "                         d9400, d9200, k7000, k7131, m3129, h9110, polo, pstar,\n"
    "                         ms2930, ms929, r666b, pc_31_120, pc_70_120), ranges of 16\n"
    "                         values separated by \";\", or HMIN-HMAX:VMIN-VMAX (a line\n"
    "                         rate below 1000 in kHz, else Hz; one figure allows 0.5%)\n"
    "  -t, --table TABLE      check or fit every row of a game table instead (- for stdin);\n"
    "                         with --fit -f edid -o FILE, one EDID with every mode\n"
    "      --listxml LIST     write a game table from MAME's -listxml output (- for stdin)\n"
    "      --fit              fit a timing to the monitor instead of checking scanfit's\n"
    "      --clock MODEL      the clocks the output makes: legacy (default), pi4-hdmi,\n"
    "                         exact\n"
    "      --stack STACK      the stack that shows it, with its clocks and limits:\n"
    "                         legacy, kms-hdmi (the default for -f edid) or kms-dpi\n"
    "      --board BOARD      pi0-3 (default), pi4 or pi5: HDMI up to 162 MHz on a\n"
    "                         Pi 0-3, 600 MHz on a Pi 4 or 5; DPI interlace on a Pi 5\n"
    "      --native           keep the game's width, never widen it (super-resolution)\n"
    "      --super WIDTH      the widened width: auto (default: the smallest whole\n"
    "                         multiple of the game's width from 1920) or a width\n"
    "      --no-scale         keep the game's lines, never a whole multiple of them\n"
    "      --v-shift LINES    move the picture down LINES lines a field (up if negative)\n"
    "      --rotate           swap width and height first: a vertical game upright\n"
    "                         (with --listxml, of each vertical game)\n"
    "      --tolerance PCT    refresh deviation that still fits (default 0.5)\n"
    "      --timings VALUES   the timing itself: the 17 values of an hdmi_timings line,\n"
    "                         with or without \"vcgencmd hdmi_timings\" or \"hdmi_timings=\"\n"
    "      --list-monitors    show every preset monitor and its ranges\n"
    "      --lookup NAME      the game's row of the tables, as the hooks find it\n"
    "                         (SYSTEM/NAME, NAME, SYSTEM/default), printed, or\n"
    "                         in place of the numbers with -m, -f, -o or --fit\n"
    "      --system SYSTEM    the game's system for --lookup\n"
    "      --config FILE      defaults from a settings file (alone: show them)\n"
    "  -h, --help             show this text\n"
    "      --version          show the version\n";

// -t: one line per row (then the counts, when checking); a malformed row
// stops everything.
int run_table(const info_options& options) {
  table_rows table{};
  int status = load_table(options.table, &table);
  if (status == 0) {
    if (options.fit && options.format->make == format_edid) {
      status = run_table_edid(options, table);
    } else {
      status = options.fit ? run_table_fit(options, table) : run_table_check(options, table);
    }
  }
  free_table(&table);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that quits early gives EPIPE, reported with status 1, rather
  // than ending the run by a signal; so does a file past the size limit.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);

  info_options options{};
  bool parsed = parse_info_options(argc, argv, nullptr, &options);
  // A settings file gives defaults: read it, then the options again.
  static info_settings settings;
  if (!parsed && options.config != nullptr) {
    const int status = load_settings(options.config, &settings);
    if (status != 0) {
      return status;
    }
    parsed = parse_info_options(argc, argv, &settings, &options);
  }
  if (!parsed) {
    // One reason and where to look, so that it stays on a small screen.
    say("scanfit-info: %s\nTry 'scanfit-info --help'.\n", options.error);
    return status_usage;
  }
  if (options.help) {
    return write_text(STDOUT_FILENO, info_usage, sizeof info_usage - 1) == 0 ? 0 : 1;
  }
  if (options.list_monitors) {
    return run_list_monitors();
  }
  if (options.version) {
    constexpr char version[] = "scanfit-info " SCANFIT_VERSION "\n";
    return write_text(STDOUT_FILENO, version, sizeof version - 1) == 0 ? 0 : 1;
  }
  if (options.show_settings) {
    return run_settings(settings);
  }
  if (options.listxml != nullptr) {
    return run_listxml(options);
  }
  // A binary format never goes to a terminal, whatever gives the numbers.
  const info_format& format = *options.format;
  if (format.binary && options.output == nullptr && isatty(STDOUT_FILENO) != 0) {
    say("scanfit-info: %s is binary: give -o FILE or redirect standard output\n", format.name);
    return status_usage;
  }
  if (options.lookup != nullptr) {
    return run_lookup(options);
  }
  if (options.table != nullptr) {
    return run_table(options);
  }
  if (options.fit) {
    return run_fit(options, argv + options.first_number);
  }
  return run_report(options, argv + options.first_number);
}
