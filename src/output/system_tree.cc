#include "output/system_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool full_path(const system_tree& tree, const char* path, char* out) {
  const int n = std::snprintf(out, PATH_MAX, "%s%s", tree.root, path);
  return n >= 0 && n < PATH_MAX;
}

}  // namespace

system_tree system_tree_from_environment() {
  const char* root = std::getenv(system_root_variable);
  return system_tree{root != nullptr ? root : ""};
}

bool tree_has_directory(const system_tree& tree, const char* path) {
  char full[PATH_MAX];
  struct stat st {};
  return full_path(tree, path, full) && stat(full, &st) == 0 && S_ISDIR(st.st_mode);
}

int tree_read(const system_tree& tree, const char* path, char* text, size_t size,
              size_t* length) {
  char full[PATH_MAX];
  *length = 0;
  text[0] = '\0';
  if (!full_path(tree, path, full)) {
    return ENAMETOOLONG;
  }
  const int fd = open(full, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return errno;
  }
  struct stat st {};
  int err = fstat(fd, &st) != 0 ? errno : (S_ISREG(st.st_mode) ? 0 : ENXIO);
  size_t used = 0;
  // sysfs and procfs files give their text in one or more reads and say
  // nothing of their size beforehand: read until the end or the buffer is
  // full, and one byte more tells a larger file.
  while (err == 0) {
    char extra = 0;
    char* into = used + 1 < size ? text + used : &extra;
    const size_t room = used + 1 < size ? size - 1 - used : 1;
    const ssize_t n = read(fd, into, room);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      err = errno;
    } else if (n == 0) {
      break;
    } else if (into == &extra) {
      err = EFBIG;
    } else {
      used += static_cast<size_t>(n);
    }
  }
  close(fd);
  text[used] = '\0';
  *length = used;
  return err;
}

int tree_list(const system_tree& tree, const char* path, void (*found)(const char* name, void*),
              void* context) {
  char full[PATH_MAX];
  if (!full_path(tree, path, full)) {
    return ENAMETOOLONG;
  }
  DIR* dir = opendir(full);
  if (dir == nullptr) {
    return errno;
  }
  int err = 0;
  for (;;) {
    // readdir tells its end from a failure only by errno.
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      err = errno;
      break;
    }
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      found(entry->d_name, context);
    }
  }
  closedir(dir);
  return err;
}
