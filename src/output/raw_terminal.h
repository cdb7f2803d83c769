#ifndef SCANFIT_OUTPUT_RAW_TERMINAL_H
#define SCANFIT_OUTPUT_RAW_TERMINAL_H

#include <termios.h>

#include <cstddef>

/// The terminal the keys are read from: each key as it is pressed, not
/// echoed, until it is restored. Interrupt keys still send their signals.
struct raw_terminal {
  int fd;
  termios saved;
  bool raw;
};

/// Puts the terminal on fd into raw input. Returns 0 or the errno value
/// (ENOTTY when fd is no terminal).
int terminal_enter_raw(int fd, raw_terminal* out);

/// Puts the terminal back as it was; safe to call again.
void terminal_restore(raw_terminal* t);

/// SIGINT, SIGTERM and SIGHUP no longer end the process but are noted,
/// so that it can put the screen back first: they are held back but in
/// read_keys's wait, which returns when one comes. SIGPIPE is ignored.
void catch_stop_signals();

/// The stop signal that came, or 0.
int stop_signal_caught();

enum class key_read {
  bytes,        ///< some bytes were read
  timeout,      ///< none came in time
  closed,       ///< the terminal is gone: end of file, or an error
  interrupted,  ///< a stop signal came
};

/// Waits up to timeout_ms (-1: without end) for bytes on fd and reads
/// what is there, at most size bytes, into bytes.
key_read read_keys(int fd, char* bytes, size_t size, int timeout_ms, size_t* got);

#endif
