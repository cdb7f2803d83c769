#ifndef SCANFIT_OUTPUT_FILE_WRITES_H
#define SCANFIT_OUTPUT_FILE_WRITES_H

#include <cstddef>

#include "output/file_ops.h"

// The real file effects. Each returns 0 or the errno value of the failure.
// Paths are walked as path_walk.h describes: never weaker than a plain
// open(2) under the kernel's link, FIFO and regular-file protections, and
// no open or write ever waits on a FIFO. SIGTERM, SIGINT, SIGHUP and
// SIGQUIT are held back while a line is appended to a log and from the
// naming of a replaced file to its rename; while a replaced file is being
// written they end the run as they would anyway, and it leaves nothing.

/// Writes all of data to fd, going on after short writes and interrupts.
int write_all(int fd, const char* data, size_t size);

/// The end of a log looked at for a cut line: the longest line an append
/// writes is shorter (a cut line even more so).
constexpr size_t log_tail_block = 512;

/// Appends data to path (created with mode 0666 less the umask when
/// missing) in one write under an exclusive lock (after one newline where
/// the last line lacks its own; see below), then flushes it. A
/// failed append or flush leaves a regular file as it was; a lock held by
/// someone else for about a second gives EAGAIN. Under the lock, and
/// before the append, a cut line that a run killed in its append left at
/// the end (less than log_tail_block bytes after the last newline, the
/// start of a line like data: log_tail.h) is cut off, and stays cut if the
/// append then fails; any other last line without its newline is someone
/// else's text and is ended with a newline instead, so data always starts
/// a line of its own. A log the process may write but
/// not read cannot be looked at, and one on a file system without locks
/// is not cut; either is appended to as it is. A log with more than one
/// link that someone else could have linked (may_write_through) is
/// refused with EMLINK.
int append_to_file(const char* path, const char* data, size_t size,
                   const file_ops& ops = real_file_ops);

/// Replaces the file at path as a whole: the data goes to a new file in the
/// same directory, is flushed, renamed over the old one, and the directory
/// is flushed. The new file keeps the old one's permission bits and, where
/// allowed, its owner and group; a symbolic link at path stays and the file
/// it names is replaced. A file the process may not write is left alone
/// (EACCES). A device or FIFO is written in place, without waiting; so is
/// a file behind a descriptor link (/dev/stdout, /dev/fd/N), which may be
/// a pipe or have no name. No temporary file is left behind, and those of
/// killed runs are removed: a temporary is locked by its run until it is
/// renamed into place, so one whose lock is free is a leftover.
int replace_file(const char* path, const char* data, size_t size,
                 const file_ops& ops = real_file_ops);

/// Bytes made piece by piece: produce calls put(sink, ...) for each piece,
/// in order, and returns 0, or put's first failure, or an errno value of
/// its own for a failure of its own.
struct content_source {
  int (*produce)(void* context, int (*put)(void* sink, const char* data, size_t size),
                 void* sink);
  void* context;
};

/// replace_file with the bytes made by source as they are written, so that
/// a long output needs no buffer in the process: they go to an unnamed
/// file in the target's directory, or in memory where its file system
/// makes none, and are named only once they are whole. A directory where
/// no file can be made is reported before source is asked for anything.
/// When source fails, the old file stays as it was and nothing is left
/// behind.
int replace_file_from(const char* path, const content_source& source,
                      const file_ops& ops = real_file_ops);

#endif
