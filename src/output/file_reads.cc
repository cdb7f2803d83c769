#include "output/file_reads.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "output/path_walk.h"

namespace {

// Times a walk is tried again when the file it found was swapped for
// another before it could be opened.
constexpr int max_walks = 4;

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
  for (int walk = 0; walk < max_walks; ++walk) {
    final_place f;
    int err = walk_to_final(path, &f, walk_purpose::read);
    if (err != 0) {
      return err;
    }
    if (!f.exists) {
      return ENOENT;
    }
    const int nofollow = f.descriptor ? 0 : O_NOFOLLOW;
    *fd = openat(f.dir_fd, f.name, O_RDONLY | nofollow | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (*fd < 0) {
      if (errno == ELOOP) {
        continue;  // a link put in the file's place since the walk
      }
      return errno;
    }
    struct stat st {};
    if (fstat(*fd, &st) != 0) {
      err = errno;
      close(*fd);
      return err;
    }
    if (st.st_dev != f.st.st_dev || st.st_ino != f.st.st_ino) {
      close(*fd);  // swapped for another file since the walk
      continue;
    }
    err = S_ISFIFO(st.st_mode) ? wait_for_writer(*fd) : 0;
    if (err == 0 && fcntl(*fd, F_SETFL, fcntl(*fd, F_GETFL) & ~O_NONBLOCK) != 0) {
      err = errno;
    }
    if (err != 0) {
      close(*fd);
      return err;
    }
    return 0;
  }
  return EAGAIN;
}
