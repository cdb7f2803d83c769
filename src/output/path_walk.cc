#include "output/path_walk.h"

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "output/sticky_rules.h"

namespace {

constexpr int path_flags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

// statfs(2)'s f_type of /proc.
constexpr long proc_super_magic = 0x9fa0;

node_facts facts_of(const struct stat& st) {
  return node_facts{st.st_uid, st.st_mode, st.st_nlink};
}

// The kernel's write-side protections for the file the walk came to in
// dir: 0, or the errno value of a refusal.
int judge_for_write(const struct stat& dir, const struct stat& file, walk_purpose purpose,
                    uid_t euid) {
  if (!may_open_existing(facts_of(dir), facts_of(file), euid)) {
    return EACCES;
  }
  const bool written_through = purpose == walk_purpose::append || !S_ISREG(file.st_mode);
  if (written_through && !may_write_through(facts_of(dir), facts_of(file), euid)) {
    return EMLINK;
  }
  return 0;
}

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

// A link in /proc (a process's descriptors, its cwd, /proc/self) names a
// file by what the kernel holds, not by its text.
bool in_proc(int dir_fd) {
  struct statfs fs {};
  return fstatfs(dir_fd, &fs) == 0 && static_cast<long>(fs.f_type) == proc_super_magic;
}

// What is left to walk, as the kernel keeps it: the path at the bottom,
// above it the rest of each link's text being followed, the innermost on
// top. A text is dropped once walked; the texts are read into buffers
// made at the first link, so that a path without links costs nothing.
class walk_stack {
 public:
  explicit walk_stack(const char* path) { at_[0] = path; }
  ~walk_stack() {
    for (char* t : texts_) std::free(t);
  }
  walk_stack(const walk_stack&) = delete;
  walk_stack& operator=(const walk_stack&) = delete;

  /// Moves to the start of the next component; false when none is left.
  bool next() {
    for (;;) {
      while (*at_[depth_] == '/') ++at_[depth_];
      if (*at_[depth_] != '\0' || depth_ == 0) {
        return *at_[depth_] != '\0';
      }
      --depth_;
    }
  }

  /// The current component's text; its length ends at the next slash.
  [[nodiscard]] const char* here() const { return at_[depth_]; }

  /// Steps over the current component of length len.
  void skip(size_t len) { at_[depth_] += len; }

  /// True when nothing but slashes is left in every text.
  [[nodiscard]] bool at_end() const {
    for (int i = 0; i <= depth_; ++i) {
      if (!only_slashes(at_[i])) return false;
    }
    return true;
  }

  /// True when a slash is left anywhere: the last component must then be
  /// a directory.
  [[nodiscard]] bool slash_left() const {
    for (int i = 0; i <= depth_; ++i) {
      if (*at_[i] != '\0') return true;
    }
    return false;
  }

  /// Reads the text of link fd (the nth followed, from 1) on top of the
  /// rest; 0 or the errno value.
  int push_link(int fd, int n) {
    char*& text = texts_[n - 1];
    if (text == nullptr) {
      text = static_cast<char*>(std::malloc(PATH_MAX));
      if (text == nullptr) return ENOMEM;
    }
    const ssize_t len = readlinkat(fd, "", text, PATH_MAX);
    if (len < 0) return errno;
    if (len == 0) return ENOENT;
    if (len >= PATH_MAX) return ENAMETOOLONG;
    text[len] = '\0';
    at_[++depth_] = text;
    return 0;
  }

 private:
  // Each followed link adds at most one text, and the walk stops past
  // max_link_hops of them.
  const char* at_[max_link_hops + 1] = {};
  char* texts_[max_link_hops] = {};
  int depth_ = 0;
};

// Ends the walk at an existing file: the found directory and name.
int found(final_place* out, int dir, const struct stat& dir_st, const char* name, size_t len,
          const struct stat& st, bool descriptor) {
  out->dir_fd = dir;
  out->dir_st = dir_st;
  std::memcpy(out->name, name, len + 1);
  out->exists = true;
  out->st = st;
  out->descriptor = descriptor;
  return 0;
}

}  // namespace

final_place::~final_place() { reset(); }

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int walk_and_open(const char* path, walk_purpose purpose, int open_flags, final_place* out,
                  int* fd) {
  // Times a walk is tried again when the file it found was swapped for
  // another before it could be opened.
  constexpr int max_walks = 4;
  for (int walk = 0; walk < max_walks; ++walk) {
    out->reset();
    int err = walk_to_final(path, out, purpose);
    if (err != 0 || !out->exists) {
      return err;
    }
    const int common = (out->descriptor ? 0 : O_NOFOLLOW) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const bool log = purpose == walk_purpose::append && S_ISREG(out->st.st_mode);
    int opened = -1;
    if (log) {
      // Read as well where the process may, to look at the log's end.
      opened = openat(out->dir_fd, out->name, common | (open_flags & ~O_ACCMODE) | O_RDWR);
    }
    if (!log || (opened < 0 && errno == EACCES)) {
      opened = openat(out->dir_fd, out->name, common | open_flags);
    }
    if (opened < 0) {
      if (errno == ELOOP) {
        continue;  // a link put in the file's place since the walk
      }
      return errno;
    }
    struct stat now {};
    if (fstat(opened, &now) != 0) {
      err = errno;
      close(opened);
      return err;
    }
    if (same_file(now, out->st)) {
      *fd = opened;
      return 0;
    }
    close(opened);  // swapped for another file since the walk
  }
  return EAGAIN;
}

void final_place::reset() {
  if (dir_fd >= 0) {
    close(dir_fd);
  }
  dir_fd = -1;
  exists = false;
  descriptor = false;
  name[0] = '\0';
}

int walk_to_final(const char* path, final_place* out, walk_purpose purpose) {
  if (path[0] == '\0') {
    return ENOENT;
  }
  if (std::strlen(path) >= PATH_MAX) {
    return ENAMETOOLONG;
  }
  walk_stack rest(path);

  int cur = -1;
  struct stat cur_st {};
  int err = open_start(path[0] == '/', &cur, &cur_st);
  if (err != 0) {
    return err;
  }
  const uid_t euid = geteuid();
  int links = 0;
  for (;;) {
    if (!rest.next()) {
      close(cur);
      return EISDIR;  // the path names a directory, not a file
    }
    const char* p = rest.here();
    const char* slash = std::strchr(p, '/');
    const size_t len = slash != nullptr ? static_cast<size_t>(slash - p) : std::strlen(p);
    if (len > NAME_MAX) {
      close(cur);
      return ENAMETOOLONG;
    }
    char comp[NAME_MAX + 1];
    std::memcpy(comp, p, len);
    comp[len] = '\0';
    rest.skip(len);
    const bool last = rest.at_end();
    const bool want_dir = rest.slash_left();

    int fd = openat(cur, comp, path_flags);
    if (fd < 0) {
      err = errno;
      if (err == ENOENT && last && !want_dir) {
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

    bool descriptor = false;
    if (S_ISLNK(st.st_mode)) {
      if (++links > max_link_hops) {
        err = ELOOP;
      } else if (!may_follow_link(facts_of(cur_st), st.st_uid, euid)) {
        err = EACCES;
      } else if (in_proc(cur)) {
        // The kernel follows it; a missing target is never created here.
        close(fd);
        fd = openat(cur, comp, O_PATH | O_CLOEXEC);
        err = fd < 0 || fstat(fd, &st) != 0 ? errno : 0;
        descriptor = true;
      } else {
        err = rest.push_link(fd, links);
        if (err == 0) {
          close(fd);
          if (*rest.here() == '/') {
            // An absolute link starts over from the root.
            close(cur);
            err = open_start(true, &cur, &cur_st);
            if (err != 0) {
              return err;
            }
          }
          continue;
        }
      }
      if (err != 0) {
        if (fd >= 0) close(fd);
        close(cur);
        return err;
      }
    }

    if (last && !want_dir) {
      close(fd);
      if (S_ISDIR(st.st_mode)) {
        close(cur);
        return EISDIR;
      }
      if (purpose != walk_purpose::read && !descriptor) {
        err = judge_for_write(cur_st, st, purpose, euid);
        if (err != 0) {
          close(cur);
          return err;
        }
      }
      return found(out, cur, cur_st, comp, len, st, descriptor);
    }
    if (!S_ISDIR(st.st_mode)) {
      close(fd);
      close(cur);
      return ENOTDIR;
    }
    close(cur);
    cur = fd;
    cur_st = st;
  }
}
