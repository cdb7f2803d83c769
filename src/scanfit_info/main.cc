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
#include "scanfit_info/usage.h"
#include "version.h"

namespace {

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

  // A settings file gives defaults; its values point into it for the run.
  static info_settings settings;
  info_options options{};
  if (!parse_info_options(argc, argv, load_settings, &settings, &options)) {
    if (options.settings_status != 0) {
      return options.settings_status;
    }
    // One reason and where to look, so that it stays on a small screen.
    say("scanfit-info: %s\nTry 'scanfit-info --help'.\n", options.error);
    return status_usage;
  }
  if (options.help) {
    return write_text(STDOUT_FILENO, info_usage, info_usage_size) == 0 ? 0 : 1;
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
