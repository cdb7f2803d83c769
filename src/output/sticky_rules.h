#ifndef SCANFIT_OUTPUT_STICKY_RULES_H
#define SCANFIT_OUTPUT_STICKY_RULES_H

#include <sys/types.h>

// The kernel's protections for shared directories, decided here as well so
// that the program is never weaker than a plain open(2), whatever the
// fs.protected_* settings of the machine are.

/// Owner and mode bits (type included) of a file or directory.
struct node_facts {
  uid_t owner;
  mode_t mode;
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

#endif
