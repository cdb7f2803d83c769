#ifndef SCANFIT_OUTPUT_PLAIN_READS_H
#define SCANFIT_OUTPUT_PLAIN_READS_H

#include <cerrno>

/// What open_plain_to_read gives for a FIFO, a device or a socket.
constexpr int not_a_plain_file = ENXIO;

/// Opens path for reading only when it is a regular file, walked under the
/// same link rule as the writes (path_walk.h) and never waiting: a FIFO, a
/// device or a socket is refused at once (not_a_plain_file), as a hook
/// run by the launcher must never hang on a file someone put in a
/// table's or a setting's place. Stores the descriptor and returns 0, or
/// returns the errno value (ENOENT for a missing file, EISDIR for a
/// directory, EACCES for a refused link).
int open_plain_to_read(const char* path, int* fd);

/// Opens path for reading as open_to_read (file_reads.h) does, but a FIFO,
/// device or socket named in a directory is refused at once
/// (not_a_plain_file) rather than waited on; what a descriptor link names
/// (standard input, a process substitution's pipe) is read as it comes.
int open_file_or_stream_to_read(const char* path, int* fd);

/// The reason an error line gives for the errno value of such a read.
const char* plain_read_error(int err);

#endif
