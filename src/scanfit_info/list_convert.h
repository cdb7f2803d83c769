#ifndef SCANFIT_SCANFIT_INFO_LIST_CONVERT_H
#define SCANFIT_SCANFIT_INFO_LIST_CONVERT_H

#include <cstddef>

#include "output/byte_input.h"
#include "scanfit_info/mame_list.h"

/// One conversion of a MAME list, read from an input, into a game table,
/// as a content source for the file layer (see produce_table).
struct list_conversion {
  byte_input in;
  bool rotate;
  // What happened, for the error line.
  bool malformed;  ///< the list is malformed or truncated: see fault
  list_fault fault;
  int read_err;    ///< reading the list failed with this errno value
  size_t games;
};

/// The failure produce_table returns when the list itself is at fault
/// (malformed, truncated, unreadable), as against the output.
constexpr int list_failed = -1;

/// Reads the whole list from conversion->in in pieces and puts the table's
/// rows, a header comment first, in pieces of up to 64 KiB. Returns 0,
/// put's failure, or list_failed with the conversion saying why.
int produce_table(void* conversion, int (*put)(void* sink, const char* data, size_t size),
                  void* sink);

#endif
