/*
 * Reads from a file descriptor, repeating a read that a signal interrupted and returning other
 * failures as errno values.
 */
#include "output/byte_input.h"

#include <unistd.h>

#include <cerrno>

int read_descriptor(void* context, char* data, size_t size, size_t* got) {
  const int fd = *static_cast<const int*>(context);
  for (;;) {
    const ssize_t n = read(fd, data, size);
    if (n >= 0) {
      *got = static_cast<size_t>(n);
      return 0;
    }
    if (errno != EINTR) {
      return errno;
    }
  }
}
