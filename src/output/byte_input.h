#ifndef SCANFIT_OUTPUT_BYTE_INPUT_H
#define SCANFIT_OUTPUT_BYTE_INPUT_H

#include <cstddef>

/// A stream of bytes read piece by piece (a list from a file or a pipe),
/// behind a seam so that the code that reads it stays pure and tests can
/// hand it pieces of their choosing and plant failures.
struct byte_input {
  /// Reads up to size bytes into data and stores how many in *got, 0 at
  /// the end; returns 0 or the errno value of the failure.
  int (*read)(void* context, char* data, size_t size, size_t* got);
  void* context;
};

/// Reads the descriptor *context (an int), trying again after interrupts.
int read_descriptor(void* context, char* data, size_t size, size_t* got);

#endif
