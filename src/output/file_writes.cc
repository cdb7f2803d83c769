#include "output/file_writes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// Symbolic links followed before giving up, as the kernel does.
constexpr int max_link_hops = 40;

// Attempts at a free temporary name before giving up.
constexpr int max_temp_names = 100;

int close_checked(int fd) {
  if (close(fd) != 0 && errno != EINTR) {
    return errno;
  }
  return 0;
}

// Length of the directory part of path, trailing slash included; 0 when
// the path has none.
size_t directory_length(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash == nullptr ? 0 : static_cast<size_t>(slash - path) + 1;
}

// Follows symbolic links from path to the file they finally name, which
// need not exist yet: a dangling link names the file to create. The link
// itself is kept, and the file it points to is what gets replaced.
int resolve_links(const char* path, char (&target)[PATH_MAX]) {
  if (std::snprintf(target, sizeof target, "%s", path) >= static_cast<int>(sizeof target)) {
    return ENAMETOOLONG;
  }
  for (int hop = 0; hop < max_link_hops; ++hop) {
    struct stat st{};
    if (lstat(target, &st) != 0) {
      return errno == ENOENT ? 0 : errno;
    }
    if (!S_ISLNK(st.st_mode)) {
      return 0;
    }
    char link[PATH_MAX];
    const ssize_t n = readlink(target, link, sizeof link - 1);
    if (n < 0) {
      return errno;
    }
    link[n] = '\0';
    if (link[0] == '/') {
      std::memcpy(target, link, static_cast<size_t>(n) + 1);
      continue;
    }
    // A relative link is read from the directory that holds it.
    const size_t dir = directory_length(target);
    if (dir + static_cast<size_t>(n) + 1 > sizeof target) {
      return ENAMETOOLONG;
    }
    std::memcpy(target + dir, link, static_cast<size_t>(n) + 1);
  }
  return ELOOP;
}

// Creates a new, empty file beside target, named after it and this
// process, with the process default permissions (0666 less the umask).
int create_temporary(const char* target, char (&temp)[PATH_MAX], int* fd) {
  const size_t dir = directory_length(target);
  for (int attempt = 0; attempt < max_temp_names; ++attempt) {
    const int n = std::snprintf(temp, sizeof temp, "%.*s.%s.%ld.%d.tmp", static_cast<int>(dir),
                                target, target + dir, static_cast<long>(getpid()), attempt);
    if (n < 0 || n >= static_cast<int>(sizeof temp)) {
      return ENAMETOOLONG;
    }
    *fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (*fd >= 0) {
      return 0;
    }
    if (errno != EEXIST) {
      return errno;
    }
  }
  return EEXIST;
}

// A file that is not a regular file (a device, a pipe) cannot be replaced
// by renaming; it is written in place, as opening it would.
int write_in_place(const char* path, const char* data, size_t size) {
  const int fd = open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    return errno;
  }
  const int err = write_all(fd, data, size);
  const int close_err = close_checked(fd);
  return err != 0 ? err : close_err;
}

// Gives the new file the owner and permission bits of the one it replaces.
// The owner is kept where the process may set it; ownership is set first
// because changing it may clear the set-id bits.
int copy_attributes(int fd, const struct stat& old) {
  struct stat now{};
  if (fstat(fd, &now) != 0) {
    return errno;
  }
  if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
    // Only root may give a file away; anyone may keep the group if they
    // belong to it.
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
      if (errno != EPERM) {
        return errno;
      }
      if (fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0 && errno != EPERM) {
        return errno;
      }
    }
  }
  if (fchmod(fd, old.st_mode & 07777) != 0) {
    return errno;
  }
  return 0;
}

}  // namespace

int write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    if (n == 0) {
      return EIO;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

int append_to_file(const char* path, const char* data, size_t size) {
  // One write on a descriptor opened for appending puts the whole line at
  // the end of the file, even with other runs appending at the same time.
  const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    return errno;
  }
  const int err = write_all(fd, data, size);
  const int close_err = close_checked(fd);
  return err != 0 ? err : close_err;
}

int replace_file(const char* path, const char* data, size_t size) {
  char target[PATH_MAX];
  int err = resolve_links(path, target);
  if (err != 0) {
    return err;
  }
  struct stat old{};
  const bool exists = stat(target, &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) {
    return write_in_place(target, data, size);
  }

  char temp[PATH_MAX];
  int fd = -1;
  err = create_temporary(target, temp, &fd);
  if (err != 0) {
    return err;
  }
  // Written and flushed to the disk before the rename, so that neither a
  // reader nor a crash can see a part of the new contents.
  err = exists ? copy_attributes(fd, old) : 0;
  if (err == 0) {
    err = write_all(fd, data, size);
  }
  if (err == 0 && fsync(fd) != 0) {
    err = errno;
  }
  const int close_err = close_checked(fd);
  if (err == 0) {
    err = close_err;
  }
  if (err == 0 && rename(temp, target) != 0) {
    err = errno;
  }
  if (err != 0) {
    unlink(temp);
  }
  return err;
}
