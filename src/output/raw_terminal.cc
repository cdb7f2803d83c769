/*
 * Reads keys from a terminal as they are pressed and turns stop signals into a flag the reading
 * loop can check. catch_stop_signals has to come before read_keys, since it fills the mask that
 * ppoll uses for the wait. Nothing here clears caught, so after one stop signal each later
 * read_keys returns interrupted at once.
 */
#include "output/raw_terminal.h"

#include <poll.h>
#include <ctime>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

volatile sig_atomic_t caught = 0;

// The signal mask with the stop signals let through: they are held back
// everywhere but in the wait for a key, so that one that comes just before
// the wait still ends it.
sigset_t waiting_mask;

void note_signal(int signal) { caught = signal; }

}  // namespace

int terminal_enter_raw(int fd, raw_terminal* out) {
  out->fd = fd;
  // Stays false until the settings are changed, so terminal_restore does nothing after a failed
  // start.
  out->raw = false;
  if (tcgetattr(fd, &out->saved) != 0) {
    return errno;
  }
  termios raw = out->saved;
  // Without ICRNL, Enter arrives as byte 13, not 10. ISIG is left alone, so Ctrl-C still raises
  // SIGINT.
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &raw) != 0) {
    return errno;
  }
  out->raw = true;
  return 0;
}

void terminal_restore(raw_terminal* t) {
  if (t->raw) {
    tcsetattr(t->fd, TCSANOW, &t->saved);
    t->raw = false;
  }
}

void catch_stop_signals() {
  struct sigaction a {};
  a.sa_handler = note_signal;
  sigemptyset(&a.sa_mask);
  // No SA_RESTART: a read in progress returns, and the loop sees the flag.
  a.sa_flags = 0;
  sigaction(SIGINT, &a, nullptr);
  sigaction(SIGTERM, &a, nullptr);
  sigaction(SIGHUP, &a, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGHUP);
  // waiting_mask receives the mask from before the block; the stops are then removed in case they
  // were already blocked, and other blocked signals stay so.
  sigprocmask(SIG_BLOCK, &stops, &waiting_mask);
  sigdelset(&waiting_mask, SIGINT);
  sigdelset(&waiting_mask, SIGTERM);
  sigdelset(&waiting_mask, SIGHUP);
}

int stop_signal_caught() { return caught; }

key_read read_keys(int fd, char* bytes, size_t size, int timeout_ms, size_t* got) {
  *got = 0;
  if (caught != 0) {
    return key_read::interrupted;
  }
  pollfd p{};
  p.fd = fd;
  p.events = POLLIN;
  timespec limit{};
  limit.tv_sec = timeout_ms / 1000;
  // 1500 ms becomes 1 s and 500000000 ns.
  limit.tv_nsec = static_cast<long>(timeout_ms % 1000) * 1000000L;
  const int ready = ppoll(&p, 1, timeout_ms < 0 ? nullptr : &limit, &waiting_mask);
  if (ready < 0) {
    // Another handled signal ends the wait early as a timeout, even when timeout_ms is negative.
    return errno == EINTR && caught != 0 ? key_read::interrupted
           : errno == EINTR             ? key_read::timeout
                                        : key_read::closed;
  }
  if (caught != 0) {
    return key_read::interrupted;
  }
  if (ready == 0) {
    return key_read::timeout;
  }
  const ssize_t n = read(fd, bytes, size);
  if (n > 0) {
    *got = static_cast<size_t>(n);
    return key_read::bytes;
  }
  if (n < 0 && errno == EINTR) {
    return caught != 0 ? key_read::interrupted : key_read::timeout;
  }
  if (n < 0 && errno == EAGAIN) {
    return key_read::timeout;
  }
  // A read of 0 bytes means end of file, so size must not be 0.
  return key_read::closed;
}
