#ifndef SCANFIT_OUTPUT_NEW_FILES_H
#define SCANFIT_OUTPUT_NEW_FILES_H

#include <sys/types.h>

#include <cstddef>

/// Which file a name held when it was made: the file and its directory.
struct file_identity {
  dev_t dev;
  ino_t ino;
  dev_t dir_dev;
  ino_t dir_ino;
};

/// Makes a new file at path holding data, only where the name is free: no
/// file of any kind (a link, a FIFO, a device) is there. The data goes to
/// an unnamed file in the directory (or, where the file system has none, a
/// temporary of an unforeseeable name), is flushed, and only then gets the
/// name, which fails with EEXIST if anything has taken it meanwhile; so the
/// name never holds an empty or partial file, nothing is ever opened
/// through what was there, and a full disk leaves nothing. The directory is
/// opened as open(2) opens it, following links on the way; the last
/// component is never followed. The file has mode 0666 less the umask.
/// Returns 0 with the file's identity in *made, or the errno value.
int create_new_file(const char* path, const char* data, size_t size, file_identity* made);

/// Removes the file at path only while it is the one made (the same
/// directory, the same file with one link) and holds exactly data. As a
/// name can only be removed, never a descriptor, the name is first moved
/// aside within its directory, then the file under the new name is checked
/// against the one read; anything else is moved back. Returns 0 when it
/// was removed, ESTALE when the name holds something else (left as it
/// is), ENOENT when the name is free, or the errno value.
int remove_made_file(const char* path, const file_identity& made, const char* data, size_t size);

/// Removes the name itself, whatever it is (a link, not what it names):
/// for the files of a directory only its owner may write. 0 or the errno
/// value.
int remove_entry(const char* path);

/// Makes the directory at path and each missing one above it, as mkdir -p
/// does (mode 0755 less the umask), the last with last_mode; one that is
/// there already is fine. 0 or the errno value.
int make_directories(const char* path, mode_t last_mode);

#endif
