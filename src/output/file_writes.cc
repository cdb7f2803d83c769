#include "output/file_writes.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "output/log_tail.h"
#include "output/path_walk.h"
#include "output/temp_names.h"

namespace {

// Times a new log is tried again when a file was planted at its name
// between the walk and the exclusive create.
constexpr int max_creates = 4;

// Attempts at a free temporary name before giving up.
constexpr int max_temp_names = 100;

// How long to wait for another holder of the log's lock.
constexpr long lock_wait_ns = 1000000000L;
constexpr long lock_poll_ns = 5000000L;

// The signals that ask a run to stop.
constexpr int stop_signals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// Holds back the signals that ask a run to stop while a file is being
// changed, so that a temporary file is never left behind by them; they
// are delivered as soon as the file is whole.
class stop_signals_held {
 public:
  stop_signals_held() {
    sigset_t held;
    sigemptyset(&held);
    for (const int s : stop_signals) {
      sigaddset(&held, s);
    }
    sigprocmask(SIG_BLOCK, &held, &old_);
  }
  ~stop_signals_held() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  stop_signals_held(const stop_signals_held&) = delete;
  stop_signals_held& operator=(const stop_signals_held&) = delete;

 private:
  sigset_t old_{};
};

// The reason a new file could not be made in the walk's directory. A
// create that finds "no such file" in a directory that is still there was
// refused by the file system itself: procfs answers so for every new name,
// as it makes no files of its own. That is said as it is, since the name
// the user gave may well exist (/proc/version).
int create_error(const final_place& f, int err) {
  struct stat dir {};
  if (err == ENOENT && fstat(f.dir_fd, &dir) == 0 && dir.st_nlink > 0) {
    return EOPNOTSUPP;
  }
  return err;
}

int close_checked(int fd) {
  if (close(fd) != 0 && errno != EINTR) {
    return errno;
  }
  return 0;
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

// Opens the directory itself for reading, to flush it; -1 when the
// process may only write and search it.
int open_listing(const final_place& f) {
  return openat(f.dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Takes the exclusive lock that marks a temporary as owned by a live run,
// without waiting.
bool lock_now(int fd) {
  int r = 0;
  do {
    r = flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

// Removes the temporary under slot name when a killed run left it: a
// regular file of this user that no one holds the lock of. The lock is
// held from the check to the removal, and the name is checked to still
// be that file, so a live temporary is never removed, however many runs
// look at once and in whatever PID namespace they are.
void reclaim_slot(int dir_fd, const char* name, uid_t euid) {
  struct stat st {};
  if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
      st.st_uid != euid) {
    return;
  }
  const int fd = openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return;
  }
  struct stat held {};
  struct stat now {};
  if (fstat(fd, &held) == 0 && same_file(held, st) && lock_now(fd) &&
      fstatat(dir_fd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && same_file(now, held)) {
    unlinkat(dir_fd, name, 0);
  }
  close(fd);
}

// Looks at this target's slot names, and only those, for leftovers.
void remove_leftovers(const final_place& f) {
  const uid_t euid = geteuid();
  char name[temp_name_size];
  for (int slot = 0; slot < temp_slots; ++slot) {
    format_slot_name(f.name, slot, name);
    reclaim_slot(f.dir_fd, name, euid);
  }
}

// The nth name to try for a new temporary: the slots first, then names no
// one can foresee, so that names planted by someone else cannot stop us.
void candidate_name(const char* target, int n, char (&out)[temp_name_size]) {
  if (n < temp_slots) {
    format_slot_name(target, n, out);
    return;
  }
  uint64_t random = 0;
  if (getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    random = (static_cast<uint64_t>(now.tv_nsec) << 32) ^ static_cast<uint64_t>(now.tv_sec) ^
             (static_cast<uint64_t>(getpid()) << 16) ^ static_cast<uint64_t>(n);
  }
  format_random_name(target, random, out);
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

// Where a source's pieces go: a descriptor, through the seam.
struct fd_sink {
  const file_ops* ops;
  int fd;
  size_t written;  ///< all that went out, pieces before a failure included
};

int put_to_fd(void* sink, const char* data, size_t size) {
  auto* s = static_cast<fd_sink*>(sink);
  size_t n = 0;
  const int err = write_through(*s->ops, s->fd, data, size, &n);
  s->written += n;
  return err;
}

// The bytes of one buffer, as a source.
struct byte_range {
  const char* data;
  size_t size;
};

int produce_bytes(void* context, int (*put)(void*, const char*, size_t), void* sink) {
  const auto* b = static_cast<const byte_range*>(context);
  return put(sink, b->data, b->size);
}

// The bytes already in a file, from its start, as a source.
struct file_copy {
  int fd;
  size_t size;
};

int produce_copy(void* context, int (*put)(void*, const char*, size_t), void* sink) {
  const auto* c = static_cast<const file_copy*>(context);
  char buffer[16384];
  for (size_t at = 0; at < c->size;) {
    const size_t want = c->size - at < sizeof buffer ? c->size - at : sizeof buffer;
    const ssize_t n = pread(c->fd, buffer, want, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return n < 0 ? errno : EIO;
    }
    const int err = put(sink, buffer, static_cast<size_t>(n));
    if (err != 0) {
      return err;
    }
    at += static_cast<size_t>(n);
  }
  return 0;
}

// Fills a new file with the source's bytes and flushes it to the disk, so
// that neither a reader nor a power cut can see a part of it once it has
// a name. *size is what went in.
int fill(const file_ops& ops, int fd, const final_place& f, const content_source& source,
         size_t* size) {
  int err = f.exists ? copy_attributes(fd, f.st) : 0;
  fd_sink sink{&ops, fd, 0};
  if (err == 0) {
    err = source.produce(source.context, put_to_fd, &sink);
  }
  if (err == 0) {
    err = ops.fsync(fd);
  }
  *size = sink.written;
  return err;
}

// A whole new file under a temporary name, locked by this run until it
// has been renamed into place.
struct temp_file {
  int fd = -1;
  char name[temp_name_size] = {};

  temp_file() = default;
  temp_file(const temp_file&) = delete;
  temp_file& operator=(const temp_file&) = delete;
  ~temp_file() {
    // Flushed already: whatever the close could report, the flush has.
    if (fd >= 0) close(fd);
  }
};

// The new file's bytes before it has a name: in an unnamed file in the
// target's directory where its file system makes them, else in memory.
struct unnamed_file {
  int fd = -1;
  bool in_dir = false;
  size_t size = 0;

  unnamed_file() = default;
  unnamed_file(const unnamed_file&) = delete;
  unnamed_file& operator=(const unnamed_file&) = delete;
  ~unnamed_file() {
    if (fd >= 0) close(fd);
  }
};

// The lock that marks a temporary as live, taken on a file no one else
// can have locked yet. A file system without locks still gets its file,
// but then a killed run's temporary stays.
bool own(int fd) { return lock_now(fd) || errno != EWOULDBLOCK; }

// Creates a named temporary for the target, exclusively, and locks it.
// Called with the stop signals held: from here to its rename or removal
// it is the one file a stop could leave behind.
int create_named(const final_place& f, temp_file* t) {
  for (int n = 0; n < max_temp_names; ++n) {
    candidate_name(f.name, n, t->name);
    const int fd =
        openat(f.dir_fd, t->name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno != EEXIST) {
        return create_error(f, errno);
      }
      continue;
    }
    // Between its creation and the lock another run may have taken it for
    // a leftover; it is ours only if the name still holds it.
    struct stat mine {};
    struct stat now {};
    if (own(fd) && fstat(fd, &mine) == 0 &&
        fstatat(f.dir_fd, t->name, &now, AT_SYMLINK_NOFOLLOW) == 0 && same_file(mine, now)) {
      t->fd = fd;
      return 0;
    }
    close(fd);
  }
  return EEXIST;
}

// Makes the new file's bytes, unnamed, so that a stop or a kill while the
// source runs (a list read from a pipe may take as long as its writer)
// leaves nothing behind and needs no signal held. Where the directory's
// file system makes no unnamed files (vfat, NFS), the bytes wait in
// memory; a named file is made and removed there first, so that a
// directory no file can be made in is reported before the source is read,
// as its own failure.
int fill_unnamed(const file_ops& ops, const final_place& f, const content_source& source,
                 unnamed_file* u) {
  if (ops.open_unnamed(f.dir_fd, &u->fd) == 0) {
    u->in_dir = true;
    // Locked before it has a name, so that no other run sees it unlocked.
    return own(u->fd) ? fill(ops, u->fd, f, source, &u->size) : EAGAIN;
  }
  u->fd = -1;
  {
    const stop_signals_held held;
    temp_file probe;
    const int err = create_named(f, &probe);
    if (err != 0) {
      return err;
    }
    unlinkat(f.dir_fd, probe.name, 0);
  }
  // Through syscall(2), as the C library's wrapper would need a newer
  // version of it at every start of the program.
  u->fd = static_cast<int>(syscall(SYS_memfd_create, "scanfit", MFD_CLOEXEC));
  if (u->fd < 0) {
    return errno;
  }
  fd_sink sink{&ops, u->fd, 0};
  const int err = source.produce(source.context, put_to_fd, &sink);
  u->size = sink.written;
  return err;
}

// Gives the whole new file a temporary name, so that a named temporary
// exists just between this and the rename: a link to the unnamed file
// where the directory takes one, else a named copy of it, since a source
// may not be read twice. Called with the stop signals held.
int name_new_file(const file_ops& ops, const final_place& f, unnamed_file* u, temp_file* t) {
  if (u->in_dir) {
    int err = EEXIST;
    for (int n = 0; n < max_temp_names && err == EEXIST; ++n) {
      candidate_name(f.name, n, t->name);
      err = ops.link_unnamed(u->fd, f.dir_fd, t->name);
    }
    if (err == 0) {
      t->fd = u->fd;
      u->fd = -1;
      return 0;
    }
    if (err != ENOENT && err != EPERM && err != EXDEV && err != EOPNOTSUPP) {
      return err;
    }
    // No way to link it here: copy it.
  }
  int err = create_named(f, t);
  if (err != 0) {
    return err;
  }
  file_copy copy{u->fd, u->size};
  size_t size = 0;
  err = fill(ops, t->fd, f, content_source{produce_copy, &copy}, &size);
  if (err != 0) {
    unlinkat(f.dir_fd, t->name, 0);
  }
  return err;
}

// Replaces the regular file (or the missing one) the walk found: a whole
// new file under a temporary name, renamed over it, then the directory
// flushed so that the new name survives a power cut. A directory that
// may be written and searched but not read cannot be opened to be
// flushed; the file itself still is. The stop signals are held from the
// naming of the new file to its rename, not while it is made.
int replace_in(const file_ops& ops, const final_place& f, const content_source& source) {
  remove_leftovers(f);
  int err = 0;
  {
    unnamed_file unnamed;
    err = fill_unnamed(ops, f, source, &unnamed);
    const stop_signals_held held;
    temp_file temp;
    if (err == 0) {
      err = name_new_file(ops, f, &unnamed, &temp);
    }
    if (err == 0) {
      err = ops.rename(f.dir_fd, temp.name, f.name);
      if (err != 0) {
        unlinkat(f.dir_fd, temp.name, 0);
      }
    }
  }
  const int listing = err == 0 ? open_listing(f) : -1;
  if (listing >= 0) {
    err = ops.fsync(listing);
    close(listing);
  }
  return err;
}

// Writes a file that cannot be replaced by renaming, in place: a device,
// a FIFO, or a file behind a descriptor link (a pipe, a deleted file).
// A regular file is cut to the data's length and flushed.
int write_in_place(const file_ops& ops, int fd, const final_place& f,
                   const content_source& source) {
  if (f.descriptor && S_ISFIFO(f.st.st_mode)) {
    // A pipe of our own (standard output, say) is waited on, as writing
    // to it directly would be.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  fd_sink sink{&ops, fd, 0};
  int err = source.produce(source.context, put_to_fd, &sink);
  if (err == 0 && S_ISREG(f.st.st_mode)) {
    err = ftruncate(fd, static_cast<off_t>(sink.written)) != 0 ? errno : ops.fsync(fd);
  }
  const int close_err = close_checked(fd);
  return err != 0 ? err : close_err;
}

// Takes the log's exclusive lock, waiting about a second at most for
// another holder: anyone who can open the log can hold its lock. *locked
// says whether it was taken.
int lock_log(int fd, bool* locked) {
  *locked = false;
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (lock_now(fd)) {
      *locked = true;
      return 0;
    }
    if (errno != EWOULDBLOCK) {
      // A file system without locks still gets the append.
      return errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP ? 0 : errno;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long waited = (now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec);
    if (waited >= lock_wait_ns) {
      return EAGAIN;
    }
    const timespec pause{0, lock_poll_ns};
    nanosleep(&pause, nullptr);
  }
}

// What mend_end found at the end of a log.
enum class log_end {
  whole,    ///< empty, or ending with a newline (or not readable)
  mended,   ///< a cut line was cut off
  unended,  ///< a last line without its newline that is not a cut one
};

// Cuts off the cut line a run killed during its append leaves at the end
// of the log (a write can be stopped by SIGKILL between two pages), so
// that the next line starts a line of its own. One read of the last block
// tells: a killed append leaves less than a whole line, every line is
// shorter than the block, and a cut line is the start of a line like data
// (log_tail.h); any other tail, and one without a newline that fills the
// block, is someone else's text, not a cut line: it is kept, and the
// caller starts a new line after it. A failed append after the cut leaves
// the log cut.
// Runs only under the log's lock: without it the tail may be a line
// another run is writing at this moment. *size is the log's size, and
// becomes its new size.
log_end mend_end(int fd, off_t* size, const char* data, size_t data_size) {
  if (*size == 0) {
    return log_end::whole;
  }
  char tail[log_tail_block];
  const size_t want = *size < static_cast<off_t>(sizeof tail) ? static_cast<size_t>(*size)
                                                              : sizeof tail;
  const off_t from = *size - static_cast<off_t>(want);
  ssize_t n = 0;
  do {
    n = pread(fd, tail, want, from);
  } while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(want) || tail[want - 1] == '\n') {
    return log_end::whole;  // a log open for writing only cannot be looked at
  }
  size_t line_start = want - 1;
  while (line_start > 0 && tail[line_start - 1] != '\n') {
    --line_start;
  }
  if ((line_start == 0 && from != 0) ||
      !is_cut_line_of(tail + line_start, want - line_start, data, data_size)) {
    return log_end::unended;
  }
  const off_t cut = from + static_cast<off_t>(line_start);
  if (ftruncate(fd, cut) != 0) {
    return log_end::unended;
  }
  *size = cut;
  return log_end::mended;
}

// Appends to a regular log under its lock, held until the line is flushed,
// once a cut line at its end is cut off. On a failed write or flush the
// part that went out is cut off again, but only when the file still ends
// with it.
int append_locked(const file_ops& ops, int fd, const char* data, size_t size) {
  bool locked = false;
  int err = lock_log(fd, &locked);
  if (err != 0) {
    return err;
  }
  struct stat before {};
  if (fstat(fd, &before) != 0) {
    err = errno;
    flock(fd, LOCK_UN);
    return err;
  }
  off_t start = before.st_size;
  const log_end end = locked ? mend_end(fd, &start, data, size) : log_end::whole;
  size_t written = 0;
  if (end == log_end::unended) {
    err = write_through(ops, fd, "\n", 1, &written);
  }
  size_t line_written = 0;
  if (err == 0) {
    err = write_through(ops, fd, data, size, &line_written);
  }
  written += line_written;
  if (err == 0) {
    err = ops.fsync(fd);
  }
  if (err != 0 && written > 0) {
    struct stat after {};
    if (fstat(fd, &after) == 0 && after.st_size == start + static_cast<off_t>(written)) {
      ftruncate(fd, start);
    }
  }
  flock(fd, LOCK_UN);
  return err;
}

}  // namespace

int write_all(int fd, const char* data, size_t size) {
  size_t written = 0;
  return write_through(real_file_ops, fd, data, size, &written);
}

int append_to_file(const char* path, const char* data, size_t size, const file_ops& ops) {
  const stop_signals_held held;
  for (int attempt = 0; attempt < max_creates; ++attempt) {
    final_place f;
    int fd = -1;
    int err = walk_and_open(path, walk_purpose::append, O_WRONLY | O_APPEND, &f, &fd);
    if (err != 0) {
      return err;
    }
    if (!f.exists) {
      // Exclusive, so that a file planted since the walk is walked again.
      fd = openat(
          f.dir_fd, f.name,
          O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
          0666);
      if (fd < 0 && errno == EEXIST) {
        continue;
      }
      if (fd < 0) {
        return create_error(f, errno);
      }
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
  byte_range bytes{data, size};
  return replace_file_from(path, content_source{produce_bytes, &bytes}, ops);
}

int replace_file_from(const char* path, const content_source& source, const file_ops& ops) {
  final_place f;
  int fd = -1;
  const int err = walk_and_open(path, walk_purpose::replace, O_WRONLY, &f, &fd);
  if (err != 0) {
    return err;
  }
  if (f.exists) {
    if (f.descriptor || !S_ISREG(f.st.st_mode)) {
      return write_in_place(ops, fd, f, source);
    }
    close(fd);  // it was opened only to ask the kernel whether we may
  }
  return replace_in(ops, f, source);
}
