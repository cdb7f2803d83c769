// --config FILE alone: the settings read, each checked, as a settings
// file of their own, so that a launcher hook takes them without reading
// the file itself.
#include "scanfit_info/commands.h"
#include "scanfit_info/info_output.h"

int run_settings(const info_settings& settings) {
  char text[sizeof settings.paths + 4096];
  const size_t size = format_settings(settings, text, sizeof text);
  return write_text(STDOUT_FILENO, text, size) == 0 ? 0 : status_io_failed;
}
