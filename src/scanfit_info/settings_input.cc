// --config FILE: the settings file read whole, then checked line by line.
#include "scanfit_info/settings_input.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/shown_path.h"
#include "output/file_reads.h"
#include "scanfit_info/info_output.h"

namespace {

// The file's bytes, with one spare byte; 0 or errno (EFBIG past the limit).
int read_settings_file(const char* path, char* buffer, size_t room, size_t* size) {
  int fd = -1;
  const int err = open_to_read(path, &fd);
  if (err != 0) {
    return err;
  }
  size_t used = 0;
  int result = 0;
  for (;;) {
    if (used == room) {
      // One byte more than the limit tells a full file from a larger one.
      char extra = 0;
      const ssize_t n = read(fd, &extra, 1);
      if (n < 0 && errno == EINTR) {
        continue;
      }
      result = n < 0 ? errno : (n > 0 ? EFBIG : 0);
      break;
    }
    const ssize_t n = read(fd, buffer + used, room - used);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      result = n < 0 ? errno : 0;
      break;
    }
    used += static_cast<size_t>(n);
  }
  close(fd);
  *size = used;
  return result;
}

}  // namespace

int load_settings(const char* path, info_settings* settings) {
  // Values point into it for the rest of the run.
  static char text[max_settings_size + 1];
  const shown_path shown(path);
  size_t size = 0;
  const int err = read_settings_file(path, text, max_settings_size, &size);
  if (err != 0) {
    say("scanfit-info: %s: %s\n", shown.c_str(),
        err == EFBIG ? "larger than 64 KiB: not a settings file" : std::strerror(err));
    return status_io_failed;
  }
  const settings_fault fault = parse_settings(text, size, std::getenv("HOME"), settings);
  if (fault.line != 0) {
    say("scanfit-info: %s:%d: %s\n", shown.c_str(), fault.line, fault.reason);
    return status_usage;
  }
  return 0;
}
