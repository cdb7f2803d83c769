#ifndef SCANFIT_OUTPUT_STICKY_RULES_H
#define SCANFIT_OUTPUT_STICKY_RULES_H

#include <sys/types.h>

// The kernel's protections for shared directories, decided here as well so
// that the program is never weaker than a plain open(2), whatever the
// fs.protected_* settings of the machine are.

/// Owner, mode bits (type included) and link count of a file or directory.
struct node_facts {
  uid_t owner;
  mode_t mode;
  nlink_t links = 1;
};

/// True when the directory is sticky and writable by everyone.
bool is_sticky_world_writable(const node_facts& dir);

/// The symbolic link rule: a link in a sticky, world-writable directory is
/// followed only when the process's effective user or the directory's
/// owner owns it.
bool may_follow_link(const node_facts& dir, uid_t link_owner, uid_t euid);

/// The FIFO and regular-file rule: in a sticky directory that is world- or
/// group-writable, an existing FIFO or regular file is opened only when the
/// process's effective user or the directory's owner owns it. Any other
/// kind of file is not judged here.
bool may_open_existing(const node_facts& dir, const node_facts& file, uid_t euid);

/// The hard link rule. The kernel's protected_hardlinks stops a user
/// linking a file they could not read and write themselves; where it is
/// off, anyone who may write a directory can give any file they can see a
/// second name there (a victim's log, /etc/shadow). So a file to be written
/// through (not renamed over) that has more than one link is refused when
/// someone other than the process's effective user or root could have made
/// that link, that is, when the directory holding the name
/// - is group- or world-writable (sticky or not), or
/// - belongs to another user, unless that user also owns the file (then
///   only the file's own owner could have linked it, which gains them
///   nothing they do not have).
/// Whoever owns the file does not matter otherwise: the planted link names
/// the victim's file, owned by the victim. A file with one link was made
/// where it is, by whoever may write there, and is judged by the other
/// rules. Directories are not judged.
bool may_write_through(const node_facts& dir, const node_facts& file, uid_t euid);

#endif
