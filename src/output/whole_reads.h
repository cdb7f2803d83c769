#ifndef SCANFIT_OUTPUT_WHOLE_READS_H
#define SCANFIT_OUTPUT_WHOLE_READS_H

#include <cstddef>

/// Opens a file to be read: 0 and the descriptor, or the errno value
/// (open_to_read and open_plain_to_read are two).
using file_opener = int (*)(const char* path, int* fd);

/// Opens path with open ("-" is standard input, left open) and reads it
/// whole into a new buffer (std::malloc) with one spare byte past the
/// data. A file of exactly limit bytes is read; a longer one gives EFBIG.
/// Returns 0 or the errno value, and then takes nothing.
int read_whole_file(const char* path, file_opener open, size_t limit, char** data, size_t* size);

/// The same into buffer, which holds room bytes and one spare.
int read_file_into(const char* path, file_opener open, char* buffer, size_t room, size_t* size);

#endif
