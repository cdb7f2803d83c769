/*
 * Opens files to read by letting walk_and_open follow the links, then judging the type found in
 * final_place. A descriptor that passes goes to the caller to close; one that fails is closed here
 * and *fd is left untouched.
 */
#include "output/plain_reads.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "output/path_walk.h"

int open_plain_to_read(const char* path, int* fd) {
  final_place f;
  int opened = -1;
  const int err = walk_and_open(path, walk_purpose::read, O_RDONLY, &f, &opened);
  if (err != 0) {
    return err;
  }
  // A free name counts as success for walk_and_open, which then opens nothing, so there is no
  // descriptor to close.
  if (!f.exists) {
    return ENOENT;
  }
  if (!S_ISREG(f.st.st_mode)) {
    close(opened);
    return S_ISDIR(f.st.st_mode) ? EISDIR : not_a_plain_file;
  }
  *fd = opened;
  return 0;
}

int open_file_or_stream_to_read(const char* path, int* fd) {
  final_place f;
  int opened = -1;
  int err = walk_and_open(path, walk_purpose::read, O_RDONLY, &f, &opened);
  if (err != 0) {
    return err;
  }
  if (!f.exists) {
    return ENOENT;
  }
  if (S_ISDIR(f.st.st_mode)) {
    close(opened);
    return EISDIR;
  }
  if (!S_ISREG(f.st.st_mode) && !f.descriptor) {
    close(opened);
    return not_a_plain_file;
  }
  // A pipe behind a descriptor link is waited on until its writer has
  // written or gone, then read blocking, as cat reads it.
  if (S_ISFIFO(f.st.st_mode)) {
    pollfd p{opened, POLLIN, 0};
    while (poll(&p, 1, -1) < 0) {
      if (errno != EINTR) {
        err = errno;
        break;
      }
    }
  }
  // F_SETFL replaces the whole set of status flags, so the current ones are read first and only
  // O_NONBLOCK is taken out.
  if (err == 0 && fcntl(opened, F_SETFL, fcntl(opened, F_GETFL) & ~O_NONBLOCK) != 0) {
    err = errno;
  }
  if (err != 0) {
    close(opened);
    return err;
  }
  *fd = opened;
  return 0;
}

const char* plain_read_error(int err) {
  return err == not_a_plain_file ? "not a regular file (a FIFO or a device): not read"
                                 : std::strerror(err);
}
