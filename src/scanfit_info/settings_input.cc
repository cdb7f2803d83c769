// --config FILE: the settings file, or the stream standard input or a
// process substitution gives, read by the reader the hooks use (a FIFO in a
// directory refused at once, never waited on), and its failure said.
#include "scanfit_info/settings_input.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/shown_path.h"
#include "launch/settings_file.h"
#include "output/plain_reads.h"
#include "scanfit_info/info_output.h"

int load_settings(const char* path, info_settings* settings) {
  // Values point into it for the rest of the run.
  static settings_text text;
  const shown_path shown(path);
  settings_fault fault{};
  const int err =
      load_settings_file(path, open_file_or_stream_to_read, std::getenv("HOME"), &text, settings, &fault);
  if (err != 0) {
    say("scanfit-info: %s: %s\n", shown.c_str(),
        err == EFBIG ? "larger than 64 KiB: not a settings file" : plain_read_error(err));
    return status_io_failed;
  }
  if (fault.line != 0) {
    say("scanfit-info: %s:%d: %s\n", shown.c_str(), fault.line, fault.reason);
    return status_usage;
  }
  return 0;
}
