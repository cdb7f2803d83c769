/* The yardstick for start-up cost: the same run as scanfit written as a
 * plain C program with stdio and POSIX calls. Same parsing, same echo, the
 * same arithmetic, and in modes 0 and 1 the same outputs made the same safe
 * way: stop signals held while a file changes, the directory held open and
 * the name looked at without following links, the log's last block read
 * for a cut line under its lock, the log line appended in one write under
 * a lock held until it is flushed, the two files written
 * unnamed under a lock, flushed, named in a slot, renamed into place after
 * a look at the target's slot names for leftovers, and the directory
 * flushed; then the look for the KMS driver. Built with the same flags as
 * scanfit. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <limits.h>
#include <math.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

static int clamp(const char *s) {
  long long v = strtoll(s, NULL, 10);
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : (int)v;
}

static sigset_t stop_signals(void) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGQUIT);
  sigaddset(&set, SIGTERM);
  return set;
}

static int append(const char *path, const char *data) {
  sigset_t set = stop_signals(), old;
  sigprocmask(SIG_BLOCK, &set, &old);
  int dir = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  int probe = openat(dir, path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  int fd = probe >= 0 ? openat(dir, path, O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                      : openat(dir, path, O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW |
                                              O_NONBLOCK | O_CLOEXEC, 0666);
  struct stat st;
  size_t n = strlen(data);
  int ok = fd >= 0 && fstat(fd, &st) == 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
           fstat(fd, &st) == 0;
  /* The log's last block: a line cut by a killed run is cut off. */
  char tail[512];
  if (ok && st.st_size > 0) {
    size_t want = st.st_size < (off_t)sizeof tail ? (size_t)st.st_size : sizeof tail;
    ssize_t got = pread(fd, tail, want, st.st_size - (off_t)want);
    if (got == (ssize_t)want && tail[want - 1] != '\n') {
      size_t start = want - 1;
      while (start > 0 && tail[start - 1] != '\n') --start;
      if (start > 0 || want == (size_t)st.st_size)
        ok = ftruncate(fd, st.st_size - (off_t)want + (off_t)start) == 0;
    }
  }
  ok = ok && write(fd, data, n) == (ssize_t)n;
  if (fd >= 0) {
    ok = fsync(fd) == 0 && ok;
    flock(fd, LOCK_UN);
    ok = close(fd) == 0 && ok;
  }
  if (probe >= 0) {
    close(probe);
  } else if (ok) {
    int listing = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = fsync(listing) == 0;
    close(listing);
  }
  close(dir);
  sigprocmask(SIG_SETMASK, &old, NULL);
  return ok ? 0 : -1;
}

static int replace(const char *path, const char *data) {
  sigset_t set = stop_signals(), old;
  sigprocmask(SIG_BLOCK, &set, &old);
  int dir = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  int probe = openat(dir, path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  int exists = probe >= 0 && fstat(probe, &st) == 0;
  /* Leftovers of killed runs: the target's slots .scanfit-HASH-N.tmp
   * whose lock no one holds. */
  char tmp[64];
  for (int slot = 0; slot < 4; ++slot) {
    struct stat left;
    snprintf(tmp, sizeof tmp, ".scanfit-%08x-%d.tmp", 0x12345678u, slot);
    if (fstatat(dir, tmp, &left, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(left.st_mode)) {
      int old = openat(dir, tmp, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (old >= 0 && flock(old, LOCK_EX | LOCK_NB) == 0) unlinkat(dir, tmp, 0);
      if (old >= 0) close(old);
    }
  }
  int fd = openat(dir, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
  int ok = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (exists) fchmod(fd, st.st_mode & 07777);
  size_t n = strlen(data);
  ok = ok && write(fd, data, n) == (ssize_t)n && fsync(fd) == 0;
  snprintf(tmp, sizeof tmp, ".scanfit-%08x-0.tmp", 0x12345678u);
  ok = ok && linkat(fd, "", dir, tmp, AT_EMPTY_PATH) == 0;
  ok = ok && renameat(dir, tmp, dir, path) == 0;
  if (fd >= 0) close(fd);
  int listing = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ok = ok && fsync(listing) == 0;
  close(listing);
  if (probe >= 0) close(probe);
  close(dir);
  sigprocmask(SIG_SETMASK, &old, NULL);
  return ok ? 0 : -1;
}

int main(int argc, char **argv) {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  if (argc != 7) {
    fputs("Usage : scanfit <width> <heigth> <freq> <shift> <superres> <mode>\n", stdout);
    return 0;
  }
  int width = clamp(argv[1]), height = clamp(argv[2]);
  float freq = strtof(argv[3], NULL);
  int shift = clamp(argv[4]), superres = clamp(argv[5]), mode = clamp(argv[6]);
  printf("width : %i\nheight : %i\nfreq : %f\nshift : %i\nsuper res : %i\nmode : %i\n", width,
         height, (double)freq, shift, superres, mode);
  fflush(stdout);
  if (!isfinite(freq)) return 2;
  int w = superres > 0 ? 1920 : width;
  double s = shift;
  int hs = (int)(w * 0.117), hf, hb;
  if (w < 700) {
    hf = (int)(w * 0.065 - s);
    hb = (int)(((w * 0.35 - hs) - hf) + s);
  } else {
    hf = (int)((w * 0.033 + (w / 112)) - s);
    hb = (int)((w * 0.225 + (w / 58)) + s);
  }
  int ht = w + hf + hs + hb;
  int vt = 0;
  int low = height <= 240, mid = height >= 251 && height <= 259;
  if (low) vt = 261;
  if (low && freq > 55.0f && freq < 58.0f) vt = 280;
  if (low && freq > 56.0f && freq < 58.0f) vt = 282;
  if (low && freq < 55.0f) vt = 286;
  if (mid && freq > 54.0f) vt = 296;
  if (height == 256 && freq > 54.0f && freq < 56.0f) vt = 290;
  if (mid && freq > 52.0f && freq < 54.0f) vt = 285;
  if (mid && freq < 52.0f) vt = 313;
  if (height >= 261 && height <= 299) vt = 318;
  if (height > 400 && freq > 56.0f) vt = 533;
  if (height > 520 && freq < 57.0f) vt = 580;
  if (height > 300 && freq < 56.0f) vt = 615;
  if (height > 500 && freq < 56.0f) vt = 624;
  if (vt == 0) return 2;
  int k = height <= 300 ? 8 : 16;
  int vf = (vt - height) / 2 - k, vb = vt - height - 3 - vf;
  float pc = (float)(ht * vt) * freq;
  if (height > 300) pc /= 2.0f;
  if ((float)31270000 > pc) pc = pc < 5600000.0f ? 4800000.0f : pc < 8000000.0f ? 6400000.0f : 9600000.0f;
  char line[256], text[512];
  snprintf(line, sizeof line, "vcgencmd hdmi_timings %d 1 %d %d %d %d 1 %d %d %d 0 0 0 %f %d %f 1\n",
           w, hf, hs, hb, height, vf, 3, vb, (double)freq, height > 300, (double)pc);
  if (mode != 0 && mode != 1) return 0;
  int status = 0;
  if (append("timings.txt", line) != 0) status = 1;
  if (fputs(line, stdout) < 0 || fflush(stdout) != 0) status = 1;
  snprintf(text, sizeof text,
           "custom_viewport_width = \"%i\"\ncustom_viewport_height = \"%i\"\naspect_ratio_index = \"23\"\n",
           w, height);
  if (replace("retroarch_game.cfg", text) != 0) status = 1;
  snprintf(text, sizeof text,
           "%stvservice -e  \"DMT 87\" > /dev/null\nsleep 0.3\nfbset -depth 8 && fbset -depth 24\nsleep 0.3\n",
           line);
  if (replace("game_res.sh", text) != 0) status = 1;
  struct stat kms;
  if (stat("/sys/module/vc4", &kms) == 0) fputs("warning\n", stderr);
  return status;
}
