#include "output/path_walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "output/sticky_rules.h"

namespace {

constexpr int path_flags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

node_facts facts_of(const struct stat& st) { return node_facts{st.st_uid, st.st_mode}; }

// Opens the walk's starting directory and notes its owner and mode.
int open_start(bool absolute, int* fd, struct stat* st) {
  *fd = open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (*fd < 0) {
    return errno;
  }
  if (fstat(*fd, st) != 0) {
    const int err = errno;
    close(*fd);
    *fd = -1;
    return err;
  }
  return 0;
}

// True when nothing but slashes follows.
bool only_slashes(const char* p) {
  while (*p == '/') ++p;
  return *p == '\0';
}

}  // namespace

final_place::~final_place() {
  if (dir_fd >= 0) {
    close(dir_fd);
  }
}

int walk_to_final(const char* path, final_place* out) {
  if (path[0] == '\0') {
    return ENOENT;
  }
  // What is left to walk; a link's text is put in front of the rest.
  char rest[2 * PATH_MAX];
  const size_t path_len = std::strlen(path);
  if (path_len >= PATH_MAX) {
    return ENAMETOOLONG;
  }
  std::memcpy(rest, path, path_len + 1);

  int cur = -1;
  struct stat cur_st {};
  int err = open_start(path[0] == '/', &cur, &cur_st);
  if (err != 0) {
    return err;
  }
  const uid_t euid = geteuid();
  int links = 0;
  const char* p = rest;
  for (;;) {
    while (*p == '/') ++p;
    if (*p == '\0') {
      close(cur);
      return EISDIR;  // the path names a directory, not a file
    }
    const char* end = std::strchr(p, '/');
    const size_t len = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
    if (len > NAME_MAX) {
      close(cur);
      return ENAMETOOLONG;
    }
    char comp[NAME_MAX + 1];
    std::memcpy(comp, p, len);
    comp[len] = '\0';
    const char* after = p + len;
    const bool last = only_slashes(after);
    const bool trailing_slash = *after == '/';

    const int fd = openat(cur, comp, path_flags);
    if (fd < 0) {
      err = errno;
      if (err == ENOENT && last && !trailing_slash) {
        out->dir_fd = cur;
        out->dir_st = cur_st;
        std::memcpy(out->name, comp, len + 1);
        out->exists = false;
        return 0;
      }
      close(cur);
      return err == ENOENT && last ? EISDIR : err;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
      err = errno;
      close(fd);
      close(cur);
      return err;
    }

    if (S_ISLNK(st.st_mode)) {
      if (++links > max_link_hops) {
        err = ELOOP;
      } else if (!may_follow_link(facts_of(cur_st), st.st_uid, euid)) {
        err = EACCES;
      }
      char target[PATH_MAX];
      const ssize_t n = err == 0 ? readlinkat(fd, "", target, sizeof target) : 0;
      if (err == 0 && n < 0) {
        err = errno;
      } else if (err == 0 && (n == 0 || n >= static_cast<ssize_t>(sizeof target))) {
        err = n == 0 ? ENOENT : ENAMETOOLONG;
      }
      close(fd);
      // The link's text replaces its own name in what is left to walk.
      const size_t after_len = std::strlen(after);
      if (err == 0 && static_cast<size_t>(n) + after_len + 1 > sizeof rest) {
        err = ENAMETOOLONG;
      }
      if (err != 0) {
        close(cur);
        return err;
      }
      std::memmove(rest + n, after, after_len + 1);
      std::memcpy(rest, target, static_cast<size_t>(n));
      p = rest;
      if (target[0] == '/') {
        // An absolute link starts over from the root.
        close(cur);
        err = open_start(true, &cur, &cur_st);
        if (err != 0) {
          return err;
        }
      }
      continue;
    }

    if (last && !trailing_slash) {
      close(fd);
      if (S_ISDIR(st.st_mode)) {
        close(cur);
        return EISDIR;
      }
      if (!may_open_existing(facts_of(cur_st), facts_of(st), euid)) {
        close(cur);
        return EACCES;
      }
      out->dir_fd = cur;
      out->dir_st = cur_st;
      std::memcpy(out->name, comp, len + 1);
      out->exists = true;
      out->st = st;
      return 0;
    }
    if (!S_ISDIR(st.st_mode)) {
      close(fd);
      close(cur);
      return ENOTDIR;
    }
    close(cur);
    cur = fd;
    cur_st = st;
    p = after;
  }
}
