/*
 * Wraps the system calls of a file save so that failures come back as errno values, except in
 * write, and gathers them in one table.
 */
#include "output/file_ops.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

ssize_t write_fd(int fd, const void* data, size_t size) { return write(fd, data, size); }

// The call in the argument has just run, so errno is still its own.
int status(int result) { return result == 0 ? 0 : errno; }

int fsync_fd(int fd) { return status(fsync(fd)); }

// O_EXCL is left out because with O_TMPFILE it would forbid naming the file later.
int open_unnamed(int dir_fd, int* fd) {
  *fd = openat(dir_fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  return *fd >= 0 ? 0 : errno;
}

int link_unnamed(int fd, int dir_fd, const char* name) {
  if (linkat(fd, "", dir_fd, name, AT_EMPTY_PATH) == 0) {
    return 0;
  }
  // Older kernels let only privileged processes link a descriptor itself;
  // the same file is reachable through /proc.
  char proc_path[64];
  std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd);
  // Without AT_SYMLINK_FOLLOW this would try to link the /proc symlink itself, not the file.
  return status(linkat(AT_FDCWD, proc_path, dir_fd, name, AT_SYMLINK_FOLLOW));
}

// An existing file at the new name is replaced in one step.
int rename_in(int dir_fd, const char* from, const char* to) {
  return status(renameat(dir_fd, from, dir_fd, to));
}

}  // namespace

const file_ops real_file_ops = {write_fd, fsync_fd, open_unnamed, link_unnamed, rename_in};
