#include "output/file_writes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "output/path_walk.h"
#include "output/temp_names.h"

namespace {

// Times a walk is tried again when the file it found was swapped for
// another before it could be opened.
constexpr int max_walks = 4;

// Attempts at a free temporary name before giving up.
constexpr int max_temp_names = 100;

// How long to wait for another holder of the log's lock.
constexpr long lock_wait_ns = 1000000000L;
constexpr long lock_poll_ns = 5000000L;

// Holds back the signals that ask a run to stop while a file is being
// changed, so that a temporary file is never left behind by them; they
// are delivered as soon as the file is whole.
class stop_signals_held {
 public:
  stop_signals_held() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGHUP);
    sigaddset(&held, SIGQUIT);
    sigprocmask(SIG_BLOCK, &held, &old_);
  }
  ~stop_signals_held() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  stop_signals_held(const stop_signals_held&) = delete;
  stop_signals_held& operator=(const stop_signals_held&) = delete;

 private:
  sigset_t old_{};
};

int close_checked(int fd) {
  if (close(fd) != 0 && errno != EINTR) {
    return errno;
  }
  return 0;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Writes all of data through the seam; *written counts what went out
// before a failure.
int write_through(const file_ops& ops, int fd, const char* data, size_t size, size_t* written) {
  *written = 0;
  while (*written < size) {
    const ssize_t n = ops.write(fd, data + *written, size - *written);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    if (n == 0) {
      return EIO;
    }
    *written += static_cast<size_t>(n);
  }
  return 0;
}

// Opens the existing file the walk found, for writing and without waiting
// on a FIFO or a lease: the kernel's own permission check decides whether
// the process may write it (root passes, as for any open). Sets *swapped
// when the name now holds another file than the one the walk judged.
int open_found(const final_place& f, int extra_flags, int* fd, bool* swapped) {
  *swapped = false;
  *fd = openat(f.dir_fd, f.name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | extra_flags);
  if (*fd < 0) {
    // A link put in the file's place since the walk.
    *swapped = errno == ELOOP;
    return errno;
  }
  struct stat now {};
  if (fstat(*fd, &now) != 0) {
    const int err = errno;
    close(*fd);
    return err;
  }
  if (!same_file(now, f.st)) {
    close(*fd);
    *swapped = true;
    return EAGAIN;
  }
  return 0;
}

// Opens the directory itself for reading, to list or flush it; -1 when the
// process may only search it.
int open_listing(const final_place& f) {
  return openat(f.dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Removes the temporaries for this target that runs killed on the way
// left behind: regular files of this user whose process is gone.
void remove_leftovers(int listing_fd, const char* target) {
  const int fd = dup(listing_fd);
  if (fd < 0) {
    return;
  }
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    close(fd);
    return;
  }
  const pid_t self = getpid();
  const uid_t euid = geteuid();
  while (const dirent* e = readdir(d)) {
    pid_t pid = 0;
    if (!parse_temp_name(e->d_name, target, &pid)) {
      continue;
    }
    // Our own pid can only be a leftover here: this run has made none yet.
    if (pid != self && (pid <= 0 || kill(pid, 0) == 0 || errno != ESRCH)) {
      continue;
    }
    struct stat st {};
    if (fstatat(listing_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == euid) {
      unlinkat(listing_fd, e->d_name, 0);
    }
  }
  closedir(d);
}

// Gives the new file the owner and permission bits of the one it replaces.
// The owner is kept where the process may set it; ownership is set first
// because changing it may clear the set-id bits.
int copy_attributes(int fd, const struct stat& old) {
  struct stat now {};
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

// Fills a new file with the data and flushes it to the disk, so that
// neither a reader nor a power cut can see a part of it once it has a name.
int fill(const file_ops& ops, int fd, const final_place& f, const char* data, size_t size) {
  int err = f.exists ? copy_attributes(fd, f.st) : 0;
  size_t written = 0;
  if (err == 0) {
    err = write_through(ops, fd, data, size, &written);
  }
  if (err == 0) {
    err = ops.fsync(fd);
  }
  return err;
}

// Writes the data to an unnamed file in the directory and names it only
// once it is whole, so that a named temporary exists just between the link
// and the rename. Returns ENOTSUP (and has named nothing) when the file
// system cannot do this, so that the caller falls back to a named file.
int write_unnamed(const file_ops& ops, const final_place& f, const char* data, size_t size,
                  char (&temp)[temp_name_size]) {
  int fd = -1;
  if (ops.open_unnamed(f.dir_fd, &fd) != 0) {
    return ENOTSUP;
  }
  int err = fill(ops, fd, f, data, size);
  if (err == 0) {
    err = EEXIST;
    for (int n = 0; n < max_temp_names && err == EEXIST; ++n) {
      format_temp_name(f.name, getpid(), n, temp);
      err = ops.link_unnamed(fd, f.dir_fd, temp);
    }
    if (err == ENOENT || err == EPERM || err == EXDEV || err == EOPNOTSUPP) {
      err = ENOTSUP;  // no way to link it here: write a named file instead
    }
  }
  const int close_err = close_checked(fd);
  if (err == 0 && close_err != 0) {
    unlinkat(f.dir_fd, temp, 0);
    err = close_err;
  }
  return err;
}

// The fallback: a named temporary, created exclusively, written and
// flushed before the rename.
int write_named(const file_ops& ops, const final_place& f, const char* data, size_t size,
                char (&temp)[temp_name_size]) {
  int fd = -1;
  for (int n = 0; n < max_temp_names && fd < 0; ++n) {
    format_temp_name(f.name, getpid(), n, temp);
    fd = openat(f.dir_fd, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) {
      return errno;
    }
  }
  if (fd < 0) {
    return EEXIST;
  }
  int err = fill(ops, fd, f, data, size);
  const int close_err = close_checked(fd);
  if (err == 0) {
    err = close_err;
  }
  if (err != 0) {
    unlinkat(f.dir_fd, temp, 0);
  }
  return err;
}

// Replaces the regular file (or the missing one) the walk found: a whole
// new file under a temporary name, renamed over it, then the directory
// flushed so that the new name survives a power cut.
int replace_in(const file_ops& ops, const final_place& f, const char* data, size_t size) {
  const int listing = open_listing(f);
  if (listing >= 0) {
    remove_leftovers(listing, f.name);
  }
  char temp[temp_name_size];
  int err = write_unnamed(ops, f, data, size, temp);
  if (err == ENOTSUP) {
    err = write_named(ops, f, data, size, temp);
  }
  if (err == 0) {
    err = ops.rename(f.dir_fd, temp, f.name);
    if (err != 0) {
      unlinkat(f.dir_fd, temp, 0);
    }
  }
  if (err == 0 && listing >= 0) {
    err = ops.fsync(listing);
  }
  if (listing >= 0) {
    close(listing);
  }
  return err;
}

// Takes the log's exclusive lock, waiting about a second at most for
// another holder: anyone who can open the log can hold its lock.
int lock_log(int fd) {
  timespec start {};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      return 0;
    }
    if (errno == EINTR) {
      continue;
    }
    if (errno != EWOULDBLOCK) {
      // A file system without locks still gets the single write.
      return errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP ? 0 : errno;
    }
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long waited = (now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec);
    if (waited >= lock_wait_ns) {
      return EAGAIN;
    }
    const timespec pause{0, lock_poll_ns};
    nanosleep(&pause, nullptr);
  }
}

// Appends to a regular log under its lock. On a failed write the part that
// went out is cut off again, but only when the file still ends with it.
int append_locked(const file_ops& ops, int fd, const char* data, size_t size) {
  int err = lock_log(fd);
  if (err != 0) {
    return err;
  }
  struct stat before {};
  if (fstat(fd, &before) != 0) {
    return errno;
  }
  size_t written = 0;
  err = write_through(ops, fd, data, size, &written);
  if (err != 0 && written > 0) {
    struct stat after {};
    if (fstat(fd, &after) == 0 &&
        after.st_size == before.st_size + static_cast<off_t>(written)) {
      ftruncate(fd, before.st_size);
    }
  }
  flock(fd, LOCK_UN);
  if (err == 0) {
    err = ops.fsync(fd);
  }
  return err;
}

}  // namespace

int write_all(int fd, const char* data, size_t size) {
  size_t written = 0;
  return write_through(real_file_ops, fd, data, size, &written);
}

int append_to_file(const char* path, const char* data, size_t size, const file_ops& ops) {
  const stop_signals_held held;
  for (int walk = 0; walk < max_walks; ++walk) {
    final_place f;
    int err = walk_to_final(path, &f);
    if (err != 0) {
      return err;
    }
    int fd = -1;
    bool swapped = false;
    if (f.exists) {
      err = open_found(f, O_APPEND, &fd, &swapped);
    } else {
      // Exclusive, so that a file planted since the walk is walked again.
      fd = openat(f.dir_fd, f.name,
                  O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY |
                      O_CLOEXEC,
                  0666);
      err = fd < 0 ? errno : 0;
      swapped = err == EEXIST;
    }
    if (swapped) {
      continue;
    }
    if (err != 0) {
      return err;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
      err = errno;
    } else if (S_ISREG(st.st_mode)) {
      err = append_locked(ops, fd, data, size);
    } else {
      size_t written = 0;
      err = write_through(ops, fd, data, size, &written);
    }
    const int close_err = close_checked(fd);
    if (err == 0) {
      err = close_err;
    }
    if (err == 0 && !f.exists) {
      // A new log's name must survive a power cut too.
      const int listing = open_listing(f);
      if (listing >= 0) {
        err = ops.fsync(listing);
        close(listing);
      }
    }
    return err;
  }
  return EAGAIN;
}

int replace_file(const char* path, const char* data, size_t size, const file_ops& ops) {
  const stop_signals_held held;
  for (int walk = 0; walk < max_walks; ++walk) {
    final_place f;
    int err = walk_to_final(path, &f);
    if (err != 0) {
      return err;
    }
    if (f.exists) {
      int fd = -1;
      bool swapped = false;
      err = open_found(f, 0, &fd, &swapped);
      if (swapped) {
        continue;
      }
      if (err != 0) {
        return err;
      }
      if (!S_ISREG(f.st.st_mode)) {
        // A device or a FIFO cannot be replaced by renaming; it is written
        // in place, as opening it would, never waiting on it.
        size_t written = 0;
        err = write_through(ops, fd, data, size, &written);
        const int close_err = close_checked(fd);
        return err != 0 ? err : close_err;
      }
      close(fd);  // it was opened only to ask the kernel whether we may
    }
    return replace_in(ops, f, data, size);
  }
  return EAGAIN;
}
