#ifndef SCANFIT_OUTPUT_PATH_WALK_H
#define SCANFIT_OUTPUT_PATH_WALK_H

#include <climits>
#include <sys/stat.h>

/// The directory and name a path comes to once every symbolic link on the
/// way has been followed, with the directory held open so that what is
/// decided about it is what gets written.
struct final_place {
  int dir_fd = -1;  ///< O_PATH descriptor of the directory holding the file
  struct stat dir_st {};
  char name[NAME_MAX + 1] = {};
  bool exists = false;
  struct stat st {};  ///< the existing file, never a link
  /// The name is a descriptor link (/proc/self/fd/N and the like), which
  /// only the kernel can follow: the file behind it may be a pipe or have
  /// no name at all, so it is opened through the link and never renamed.
  bool descriptor = false;

  final_place() = default;
  final_place(const final_place&) = delete;
  final_place& operator=(const final_place&) = delete;
  ~final_place();
  /// Closes the directory and forgets it all, for another walk.
  void reset();
};

/// Symbolic links followed on one path before giving up, as the kernel does.
constexpr int max_link_hops = 40;

/// What the walk is for: the kernel's FIFO and regular-file protections
/// guard files opened to be written, not read, and the hard link rule
/// guards files written through. A replace renames a new file over a
/// regular file and writes anything else (a device, a FIFO) in place; an
/// append writes through whatever it finds.
enum class walk_purpose { replace, append, read };

/// Walks path one component at a time from the current directory (or the
/// root), following links as the kernel's protected_symlinks rule allows
/// and, for a write, refusing an existing FIFO or regular file as its
/// protected_fifos and protected_regular rules do, and a file to be
/// written through that someone else could have hard-linked there
/// (may_write_through), whatever the machine's settings. The texts of
/// nested links are kept as the kernel keeps them: up to max_link_hops
/// links of up to PATH_MAX - 1 bytes each. Links in /proc are followed by
/// the kernel itself. A missing last component is fine: it names the file
/// to create, also behind a dangling link.
/// Returns 0 or the errno value: EACCES for a refusal, EMLINK for a
/// refused hard link, ELOOP past max_link_hops links, EISDIR for a
/// directory.
int walk_to_final(const char* path, final_place* out, walk_purpose purpose = walk_purpose::replace);

/// True when both are the same file.
bool same_file(const struct stat& a, const struct stat& b);

/// Walks path and opens the existing file it comes to with open_flags
/// (O_RDONLY or O_WRONLY, and more), without waiting on a FIFO or a lease,
/// and never through a link put in its place: a file swapped for another
/// since the walk judged it is walked again, a few times. The kernel's own
/// permission check decides whether the process may open it. A descriptor
/// link is opened through, as the kernel opens it. For an append, a
/// regular file is opened for reading as well where the process may read
/// it (open_flags then name O_WRONLY), so that the end of a log can be
/// looked at. *fd stays as it was when the name is free (out->exists
/// false). Returns 0 or the errno value.
int walk_and_open(const char* path, walk_purpose purpose, int open_flags, final_place* out,
                  int* fd);

#endif
