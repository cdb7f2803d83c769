#ifndef SCANFIT_OUTPUT_FAILURES_H
#define SCANFIT_OUTPUT_FAILURES_H

#include <cstddef>

/// One output that could not be made: what it was (a path, "standard
/// output", or an action) and the errno value that says why.
struct failure {
  char object[320];
  int errnum;
};

/// The failures of one run, in the order they happened. A run has at most
/// five outputs, so a few slots are plenty; later ones are dropped but
/// still counted.
struct failure_list {
  static constexpr size_t capacity = 8;
  failure items[capacity];
  size_t count;

  void add(const char* object, int errnum);
  [[nodiscard]] size_t stored() const { return count < capacity ? count : capacity; }
};

#endif
