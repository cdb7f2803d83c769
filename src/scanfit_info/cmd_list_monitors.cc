// --list-monitors: the preset monitors and their ranges.
#include <unistd.h>

#include "scanfit_info/commands.h"
#include "scanfit_info/info_output.h"
#include "scanfit_info/monitor_list.h"

int run_list_monitors() {
  static char text[16384];
  const size_t n = format_monitor_list(text, sizeof text);
  return write_text(STDOUT_FILENO, text, n) == 0 ? 0 : status_io_failed;
}
