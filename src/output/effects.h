#ifndef SCANFIT_OUTPUT_EFFECTS_H
#define SCANFIT_OUTPUT_EFFECTS_H

#include <cstddef>

/// Everything the program does to the world goes through here, so that all
/// decisions can be tested against a fake. Each call returns 0 or the errno
/// value of the failure.
class effects {
 public:
  /// Writes all of data to standard output.
  virtual int write_standard_output(const char* data, size_t size) = 0;

  /// Appends data to path in one write, creating the file when missing.
  virtual int append_to_file(const char* path, const char* data, size_t size) = 0;

  /// Replaces the contents of path as a whole: a reader sees the old file
  /// or the new one, never a part.
  virtual int replace_file(const char* path, const char* data, size_t size) = 0;

  /// Runs the commands one after the other through the shell in a child
  /// process and returns without waiting for it.
  virtual int start_commands(const char* const* commands, size_t count) = 0;

 protected:
  // Never destroyed through this interface.
  ~effects() = default;
  effects() = default;
  effects(const effects&) = default;
  effects& operator=(const effects&) = default;
};

#endif
