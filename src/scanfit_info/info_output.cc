/*
 * Sends finished output to its destination and reports a failure once, where the destination's
 * name is known.
 */
#include "scanfit_info/info_output.h"

#include <cstring>

#include "common/shown_path.h"

int write_text(int fd, const char* text, size_t size) {
  const int err = write_all(fd, text, size);
  // Other descriptors fail without a message here, so the caller has only the returned errno value
  // to go by.
  if (err != 0 && fd == STDOUT_FILENO) {
    say("scanfit-info: standard output: %s\n", std::strerror(err));
  }
  return err;
}

int deliver(const info_options& options, const unsigned char* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  if (options.output != nullptr) {
    const int err = replace_file(options.output, text, size);
    if (err != 0) {
      say("scanfit-info: %s: %s\n", shown_path(options.output).c_str(), std::strerror(err));
      return status_io_failed;
    }
    return 0;
  }
  return write_text(STDOUT_FILENO, text, size) == 0 ? 0 : status_io_failed;
}
