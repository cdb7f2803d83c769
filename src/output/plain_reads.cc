#include "output/plain_reads.h"

#include <fcntl.h>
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

const char* plain_read_error(int err) {
  return err == not_a_plain_file ? "not a regular file (a FIFO or a device): not read"
                                 : std::strerror(err);
}
