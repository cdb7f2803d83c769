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

// A step's answer that the walk goes on; every other answer ends it (0
// or an errno value).
constexpr int walk_on = -1;

// One component of the path, as a name of its own.
struct component {
  char name[NAME_MAX + 1];
  size_t len;
  bool last;      ///< nothing but slashes follows it
  bool want_dir;  ///< a slash follows it: it must be a directory
  /// Nothing at all follows: it names the file the walk is for.
  [[nodiscard]] bool names_file() const { return last && !want_dir; }
};

// What a component names, opened without following it.
struct node {
  int fd = -1;
  struct stat st {};
  bool descriptor = false;  ///< a link in /proc, opened through by the kernel

  node() = default;
  node(const node&) = delete;
  node& operator=(const node&) = delete;
  ~node() { close_fd(); }
  void close_fd() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
};

// One walk in progress: the directory reached so far, held open, and what
// is left of the path. Each step takes one component.
class walker {
 public:
  walker(const char* path, walk_purpose purpose) : rest_(path), purpose_(purpose) {}
  ~walker() { close_dir(); }
  walker(const walker&) = delete;
  walker& operator=(const walker&) = delete;

  /// Opens the directory the walk starts from: walk_on or the errno value.
  int start(bool absolute) {
    const int err = open_start(absolute, &dir_, &dir_st_);
    return err != 0 ? err : walk_on;
  }

  /// Walks one component: walk_on, or 0 with out filled in, or the errno
  /// value.
  int step(final_place* out) {
    component c{};
    int err = take_component(&c);
    if (err != 0) {
      return err;
    }
    node n;
    n.fd = openat(dir_, c.name, path_flags);
    if (n.fd < 0) {
      return end_at_missing(c, errno, out);
    }
    if (fstat(n.fd, &n.st) != 0) {
      return errno;
    }
    if (S_ISLNK(n.st.st_mode)) {
      err = follow_link(c, &n);
      if (err != 0) {
        return err;
      }
    }
    if (c.names_file()) {
      return end_at_existing(c, n, out);
    }
    return descend(&n);
  }

 private:
  void close_dir() {
    if (dir_ >= 0) close(dir_);
    dir_ = -1;
  }

  // Hands the directory over to the place the walk ends at.
  void end_in_dir(const component& c, final_place* out) {
    out->dir_fd = dir_;
    out->dir_st = dir_st_;
    std::memcpy(out->name, c.name, c.len + 1);
    dir_ = -1;
  }

  // Copies the next component out of what is left; 0 or the errno value.
  int take_component(component* c) {
    if (!rest_.next()) {
      return EISDIR;  // the path names a directory, not a file
    }
    const char* p = rest_.here();
    const char* slash = std::strchr(p, '/');
    c->len = slash != nullptr ? static_cast<size_t>(slash - p) : std::strlen(p);
    if (c->len > NAME_MAX) {
      return ENAMETOOLONG;
    }
    std::memcpy(c->name, p, c->len);
    c->name[c->len] = '\0';
    rest_.skip(c->len);
    c->last = rest_.at_end();
    c->want_dir = rest_.slash_left();
    return 0;
  }

  // A component that could not be opened: the name of a file to create
  // when it is the last one, else the walk's failure (a missing directory
  // at the end, named with a trailing slash, is one it cannot create).
  int end_at_missing(const component& c, int err, final_place* out) {
    if (err == ENOENT && c.names_file()) {
      end_in_dir(c, out);
      out->exists = false;
      return 0;
    }
    return err == ENOENT && c.last ? EISDIR : err;
  }

  // Follows the link n as the kernel would, if its rules allow: its text
  // goes on top of what is left (walk_on), or, for a link in /proc, the
  // kernel follows it and n becomes what it names (0).
  int follow_link(const component& c, node* n) {
    if (++links_ > max_link_hops) {
      return ELOOP;
    }
    if (!may_follow_link(facts_of(dir_st_), n->st.st_uid, euid_)) {
      return EACCES;
    }
    if (in_proc(dir_)) {
      // The kernel follows it; a missing target is never created here.
      n->close_fd();
      n->fd = openat(dir_, c.name, O_PATH | O_CLOEXEC);
      if (n->fd < 0 || fstat(n->fd, &n->st) != 0) {
        return errno;
      }
      n->descriptor = true;
      return 0;
    }
    const int err = rest_.push_link(n->fd, links_);
    if (err != 0) {
      return err;
    }
    if (*rest_.here() == '/') {
      // An absolute link starts over from the root.
      close_dir();
      return start(true);
    }
    return walk_on;
  }

  // Ends the walk at the existing file n, once a write's protections
  // allow it.
  int end_at_existing(const component& c, const node& n, final_place* out) {
    if (S_ISDIR(n.st.st_mode)) {
      return EISDIR;
    }
    if (purpose_ != walk_purpose::read && !n.descriptor) {
      const int err = judge_for_write(dir_st_, n.st, purpose_, euid_);
      if (err != 0) {
        return err;
      }
    }
    end_in_dir(c, out);
    out->exists = true;
    out->st = n.st;
    out->descriptor = n.descriptor;
    return 0;
  }

  // Moves down into the directory n.
  int descend(node* n) {
    if (!S_ISDIR(n->st.st_mode)) {
      return ENOTDIR;
    }
    close_dir();
    dir_ = n->fd;
    dir_st_ = n->st;
    n->fd = -1;
    return walk_on;
  }

  walk_stack rest_;
  const walk_purpose purpose_;
  const uid_t euid_ = geteuid();
  int dir_ = -1;
  struct stat dir_st_ {};
  int links_ = 0;  ///< links followed so far
};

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
  walker walk(path, purpose);
  int result = walk.start(path[0] == '/');
  while (result == walk_on) {
    result = walk.step(out);
  }
  return result;
}
