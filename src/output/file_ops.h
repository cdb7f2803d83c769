#ifndef SCANFIT_OUTPUT_FILE_OPS_H
#define SCANFIT_OUTPUT_FILE_OPS_H

#include <sys/types.h>

#include <cstddef>

/// The calls that decide whether a saved file is durable and whole, behind
/// a seam so that tests can see their order and plant failures. Each
/// returns 0 or the errno value, except write, which returns the count
/// written or -1 with errno set, as write(2) does.
struct file_ops {
  ssize_t (*write)(int fd, const void* data, size_t size);
  int (*fsync)(int fd);
  /// Opens an unnamed file in the directory (O_TMPFILE), for reading and
  /// writing.
  int (*open_unnamed)(int dir_fd, int* fd);
  /// Gives an unnamed file a name in the directory.
  int (*link_unnamed)(int fd, int dir_fd, const char* name);
  int (*rename)(int dir_fd, const char* from, const char* to);
};

/// The real system calls.
extern const file_ops real_file_ops;

#endif
