#ifndef SCANFIT_OUTPUT_FILE_WRITES_H
#define SCANFIT_OUTPUT_FILE_WRITES_H

#include <cstddef>

// The real file effects. Each returns 0 or the errno value of the failure.

/// Writes all of data to fd, going on after short writes and interrupts.
int write_all(int fd, const char* data, size_t size);

/// Appends data to path (created with mode 0666 less the umask when
/// missing) in a single write.
int append_to_file(const char* path, const char* data, size_t size);

/// Replaces the file at path as a whole: the data goes to a new file in the
/// same directory, is flushed to the disk and renamed over the old one.
/// The new file keeps the old one's permission bits and, where allowed, its
/// owner and group; a symbolic link at path stays and the file it names is replaced.
/// No temporary file is left behind on any path.
int replace_file(const char* path, const char* data, size_t size);

#endif
