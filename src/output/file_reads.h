#ifndef SCANFIT_OUTPUT_FILE_READS_H
#define SCANFIT_OUTPUT_FILE_READS_H

/// Opens path for reading as cat would, under the same link rule as the
/// writes (path_walk.h): a descriptor link (/dev/stdin, /dev/fd/N, a
/// process substitution) is opened through, a FIFO is waited on until its
/// writer has written or gone, and the descriptor is left blocking. Stores
/// the descriptor and returns 0, or returns the errno value (EISDIR for a
/// directory, EACCES for a refused link).
int open_to_read(const char* path, int* fd);

#endif
