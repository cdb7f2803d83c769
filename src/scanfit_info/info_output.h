#ifndef SCANFIT_SCANFIT_INFO_INFO_OUTPUT_H
#define SCANFIT_SCANFIT_INFO_INFO_OUTPUT_H

#include <unistd.h>

#include <cstddef>
#include <cstdio>

#include "output/file_writes.h"
#include "scanfit_info/options.h"

// The statuses, from the least to the most important: a failed write
// outweighs a verdict, a usage error outweighs both.
constexpr int status_out_of_range = 3;
constexpr int status_io_failed = 1;
constexpr int status_usage = 2;
/// --lookup found no row for the game.
constexpr int status_no_row = 4;

/// One "scanfit-info: ..." line on standard error; paths in it go through
/// shown_path, so that the reason at its end always fits. Whatever is cut
/// off, the line still ends, so the next output starts on a line of its own.
template <typename... Args>
void say(const char* format, Args... args) {
  char message[768];
  const int n = std::snprintf(message, sizeof message, format, args...);
  if (n <= 0) {
    return;
  }
  auto size = static_cast<size_t>(n);
  if (size >= sizeof message) {
    size = sizeof message - 1;
    message[size - 1] = '\n';
  }
  write_all(STDERR_FILENO, message, size);
}

/// Writes the text; a failure on standard output is said. 0 or errno.
int write_text(int fd, const char* text, size_t size);

/// Writes the bytes to the -o file or standard output; 0 or the status.
int deliver(const info_options& options, const unsigned char* data, size_t size);

/// Lines for standard output, gathered so that a long table costs a few
/// writes rather than one a row.
struct line_output {
  char data[1 << 16];
  size_t used;
  int err;

  /// Room for one more line: flushes when the rest is smaller than a line.
  char* room(size_t line_size) {
    if (sizeof data - used < line_size) {
      flush();
    }
    return data + used;
  }
  void flush() {
    if (err == 0 && used > 0) {
      err = write_text(STDOUT_FILENO, data, used);
    }
    used = 0;
  }
};

/// Names are at most 255 bytes, so a row's line always fits.
constexpr size_t row_line_size = 2048;

#endif
