#include "output/file_reads.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "output/path_walk.h"

namespace {

// Waits until a FIFO's writer has written or closed it. The open did not
// wait (that would hang on a FIFO no one ever writes), so without this a
// writer that comes a moment later would find its reader gone.
int wait_for_writer(int fd) {
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, -1) < 0) {
    if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

}  // namespace

int open_to_read(const char* path, int* fd) {
  final_place f;
  int err = walk_and_open(path, walk_purpose::read, O_RDONLY, &f, fd);
  if (err != 0) {
    return err;
  }
  if (!f.exists) {
    return ENOENT;
  }
  err = S_ISFIFO(f.st.st_mode) ? wait_for_writer(*fd) : 0;
  if (err == 0 && fcntl(*fd, F_SETFL, fcntl(*fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    err = errno;
  }
  if (err != 0) {
    close(*fd);
  }
  return err;
}
