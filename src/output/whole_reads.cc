#include "output/whole_reads.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// read(2) going on after interrupts.
ssize_t read_some(int fd, char* into, size_t size) {
  for (;;) {
    const ssize_t n = read(fd, into, size);
    if (n >= 0 || errno != EINTR) {
      return n;
    }
  }
}

int open_named(const char* path, file_opener open, int* fd) {
  if (std::strcmp(path, "-") == 0) {
    *fd = STDIN_FILENO;
    return 0;
  }
  return open(path, fd);
}

void close_named(int fd) {
  if (fd != STDIN_FILENO) {
    close(fd);
  }
}

int read_growing(int fd, size_t limit, char** data, size_t* size) {
  size_t used = 0;
  size_t room = 4096;
  char* buffer = static_cast<char*>(std::malloc(room + 1));
  int err = buffer == nullptr ? ENOMEM : 0;
  while (err == 0) {
    if (used == room) {
      // Room for one byte past the limit, so that a file of exactly the
      // limit is seen to end and a longer one is seen to go on.
      if (used > limit) {
        err = EFBIG;
        break;
      }
      room = room * 2 > limit ? limit + 1 : room * 2;
      char* bigger = static_cast<char*>(std::realloc(buffer, room + 1));
      if (bigger == nullptr) {
        err = ENOMEM;
        break;
      }
      buffer = bigger;
    }
    const ssize_t n = read_some(fd, buffer + used, room - used);
    if (n <= 0) {
      err = n < 0 ? errno : 0;
      break;
    }
    used += static_cast<size_t>(n);
  }
  if (err != 0) {
    std::free(buffer);
    return err;
  }
  *data = buffer;
  *size = used;
  return 0;
}

int read_fixed(int fd, char* buffer, size_t room, size_t* size) {
  size_t used = 0;
  for (;;) {
    if (used == room) {
      // One byte more than the room tells a full file from a larger one.
      char extra = 0;
      const ssize_t n = read_some(fd, &extra, 1);
      *size = used;
      return n < 0 ? errno : (n > 0 ? EFBIG : 0);
    }
    const ssize_t n = read_some(fd, buffer + used, room - used);
    if (n <= 0) {
      *size = used;
      return n < 0 ? errno : 0;
    }
    used += static_cast<size_t>(n);
  }
}

}  // namespace

int read_whole_file(const char* path, file_opener open, size_t limit, char** data, size_t* size) {
  int fd = -1;
  int err = open_named(path, open, &fd);
  if (err == 0) {
    err = read_growing(fd, limit, data, size);
    close_named(fd);
  }
  return err;
}

int read_file_into(const char* path, file_opener open, char* buffer, size_t room, size_t* size) {
  int fd = -1;
  int err = open_named(path, open, &fd);
  if (err == 0) {
    err = read_fixed(fd, buffer, room, size);
    close_named(fd);
  }
  return err;
}
