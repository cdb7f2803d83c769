#include "output/new_files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <cstdio>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "output/file_ops.h"
#include "output/file_writes.h"
#include "output/temp_names.h"

namespace {

// A name no one else can foresee, for this target.
void unforeseeable_name(const char* target, char (&out)[temp_name_size]) {
  uint64_t random = 0;
  if (getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    random = (static_cast<uint64_t>(now.tv_nsec) << 32) ^ static_cast<uint64_t>(now.tv_sec) ^
             (static_cast<uint64_t>(getpid()) << 16);
  }
  format_random_name(target, random, out);
}

int written_and_flushed(int fd, const char* data, size_t size) {
  const int err = write_all(fd, data, size);
  if (err != 0) {
    return err;
  }
  return fsync(fd) == 0 ? 0 : errno;
}

// The data in an unnamed file, then the name given to it.
int create_unnamed(int dir_fd, const char* name, const char* data, size_t size,
                   struct stat* st) {
  const int fd = openat(dir_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    return errno;
  }
  int err = written_and_flushed(fd, data, size);
  if (err == 0 && fstat(fd, st) != 0) {
    err = errno;
  }
  if (err == 0 && real_file_ops.link_unnamed(fd, dir_fd, name) != 0) {
    err = errno;
  }
  close(fd);
  return err;
}

// The data in a new temporary of an unforeseeable name, then a second name
// given to it (link(2) never replaces one), then the temporary's removed.
int create_named(int dir_fd, const char* name, const char* data, size_t size, struct stat* st) {
  char temp[temp_name_size];
  unforeseeable_name(name, temp);
  const int fd = openat(dir_fd, temp, O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    return errno;
  }
  int err = written_and_flushed(fd, data, size);
  if (err == 0 && fstat(fd, st) != 0) {
    err = errno;
  }
  if (err == 0 && linkat(dir_fd, temp, dir_fd, name, 0) != 0) {
    err = errno;
  }
  unlinkat(dir_fd, temp, 0);
  close(fd);
  return err;
}

// True when fd holds exactly data.
bool holds_exactly(int fd, const char* data, size_t size) {
  char block[4096];
  size_t seen = 0;
  for (;;) {
    const ssize_t n = read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return false;
    }
    if (n == 0) {
      return seen == size;
    }
    const auto got = static_cast<size_t>(n);
    if (got > size - seen || std::memcmp(block, data + seen, got) != 0) {
      return false;
    }
    seen += got;
  }
}

// The directory that holds path's last component, opened as open(2)
// follows links on the way, and that last component, which is never
// followed. 0 or the errno value.
int open_parent(const char* path, int* dir_fd, char (&name)[NAME_MAX + 1]) {
  const char* slash = std::strrchr(path, '/');
  const char* base = slash != nullptr ? slash + 1 : path;
  const size_t base_length = std::strlen(base);
  if (base_length == 0 || base_length > NAME_MAX || std::strcmp(base, ".") == 0 ||
      std::strcmp(base, "..") == 0) {
    return EINVAL;
  }
  std::memcpy(name, base, base_length + 1);
  char dir[PATH_MAX];
  const size_t dir_length = slash == nullptr ? 0 : static_cast<size_t>(slash - path);
  if (dir_length >= sizeof dir) {
    return ENAMETOOLONG;
  }
  if (slash == nullptr) {
    std::memcpy(dir, ".", 2);
  } else if (dir_length == 0) {
    std::memcpy(dir, "/", 2);
  } else {
    std::memcpy(dir, path, dir_length);
    dir[dir_length] = '\0';
  }
  *dir_fd = open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
  return *dir_fd >= 0 ? 0 : errno;
}

// 0 when the name is free; EEXIST when anything at all is there (a file,
// a link, a FIFO, a device); or the errno value of the look.
int name_taken(int dir_fd, const char* name) {
  struct stat st {};
  if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    return EEXIST;
  }
  return errno == ENOENT ? 0 : errno;
}

}  // namespace

int create_new_file(const char* path, const char* data, size_t size, file_identity* made) {
  int dir_fd = -1;
  char name[NAME_MAX + 1];
  int err = open_parent(path, &dir_fd, name);
  if (err != 0) {
    return err;
  }
  struct stat dir_st {};
  struct stat st {};
  err = fstat(dir_fd, &dir_st) == 0 ? name_taken(dir_fd, name) : errno;
  if (err == 0) {
    err = create_unnamed(dir_fd, name, data, size, &st);
    // No unnamed files in this kernel or on this file system.
    if (err == EISDIR || err == EOPNOTSUPP || err == EINVAL) {
      err = create_named(dir_fd, name, data, size, &st);
    }
  }
  close(dir_fd);
  if (err == 0) {
    *made = file_identity{st.st_dev, st.st_ino, dir_st.st_dev, dir_st.st_ino};
  }
  return err;
}

namespace {

// remove_made_file in the directory held open.
int remove_in(int dir_fd, const char* name, const file_identity& made, const char* data,
              size_t size) {
  struct stat dir_st {};
  struct stat st {};
  if (fstat(dir_fd, &dir_st) != 0) {
    return errno;
  }
  if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno;
  }
  const bool ours = dir_st.st_dev == made.dir_dev && dir_st.st_ino == made.dir_ino &&
                    S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_dev == made.dev &&
                    st.st_ino == made.ino;
  if (!ours) {
    return ESTALE;
  }
  const int fd = openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return errno == ELOOP ? ESTALE : errno;
  }
  struct stat opened {};
  if (fstat(fd, &opened) != 0 || opened.st_dev != made.dev || opened.st_ino != made.ino ||
      !holds_exactly(fd, data, size)) {
    close(fd);
    return ESTALE;
  }
  char aside[temp_name_size];
  unforeseeable_name(name, aside);
  int err = 0;
  if (renameat2(dir_fd, name, dir_fd, aside, RENAME_NOREPLACE) != 0) {
    err = errno;
  } else {
    // Whatever the name held when it was moved is now under the new name.
    struct stat moved {};
    const bool same = fstatat(dir_fd, aside, &moved, AT_SYMLINK_NOFOLLOW) == 0 &&
                      moved.st_dev == opened.st_dev && moved.st_ino == opened.st_ino &&
                      moved.st_nlink == 1;
    if (same) {
      err = unlinkat(dir_fd, aside, 0) == 0 ? 0 : errno;
    } else {
      err = renameat2(dir_fd, aside, dir_fd, name, RENAME_NOREPLACE) == 0 ? ESTALE : errno;
    }
  }
  close(fd);
  return err;
}

}  // namespace

int remove_made_file(const char* path, const file_identity& made, const char* data, size_t size) {
  int dir_fd = -1;
  char name[NAME_MAX + 1];
  const int err = open_parent(path, &dir_fd, name);
  if (err != 0) {
    return err;
  }
  const int removed = remove_in(dir_fd, name, made, data, size);
  close(dir_fd);
  return removed;
}

int remove_entry(const char* path) {
  int dir_fd = -1;
  char name[NAME_MAX + 1];
  int err = open_parent(path, &dir_fd, name);
  if (err != 0) {
    return err;
  }
  err = unlinkat(dir_fd, name, 0) == 0 ? 0 : errno;
  close(dir_fd);
  return err;
}

int make_directories(const char* path, mode_t last_mode) {
  char prefix[PATH_MAX];
  const size_t length = std::strlen(path);
  if (length == 0 || length >= sizeof prefix) {
    return length == 0 ? ENOENT : ENAMETOOLONG;
  }
  std::memcpy(prefix, path, length + 1);
  // Each missing directory on the way, as mkdir -p makes them; the last
  // with its own mode.
  for (size_t end = 1; end <= length; ++end) {
    if (end < length && prefix[end] != '/') {
      continue;
    }
    prefix[end] = '\0';
    const mode_t mode = end == length ? last_mode : 0755;
    if (mkdir(prefix, mode) != 0 && errno != EEXIST) {
      return errno;
    }
    if (end < length) {
      prefix[end] = '/';
    }
  }
  return 0;
}
