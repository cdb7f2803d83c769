#ifndef SCANFIT_SCANFIT_INFO_LIST_CONVERT_H
#define SCANFIT_SCANFIT_INFO_LIST_CONVERT_H

#include <cstddef>
#include <sys/types.h>

#include "scanfit_info/mame_list.h"

/// One conversion of a MAME list, read from a descriptor, into a game
/// table, as a content source for the file layer (see produce_table).
struct list_conversion {
  int in_fd;
  bool rotate;
  /// Regular files this large or larger are read by two threads, each a
  /// half (0: the built-in 16 MiB).
  long long split_min_size;
  // What happened, for the error line.
  bool malformed;  ///< the list is malformed or truncated: see fault
  list_fault fault;
  int read_err;    ///< reading the list failed with this errno value
  size_t games;
  bool split_tried;  ///< a second thread read from a guessed start tag on
  bool split_taken;  ///< and its rows were used
};

/// The failure produce_table returns when the list itself is at fault
/// (malformed, truncated, unreadable), as against the output.
constexpr int list_failed = -1;

/// Reads the whole list from conversion->in_fd in pieces and puts the
/// table's rows, a header comment first, in pieces of up to 64 KiB.
/// Returns 0, put's failure, or list_failed with the conversion saying why.
int produce_table(void* conversion, int (*put)(void* sink, const char* data, size_t size),
                  void* sink);

#endif
