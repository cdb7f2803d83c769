#include "output/sticky_rules.h"

#include <sys/stat.h>

bool is_sticky_world_writable(const node_facts& dir) {
  return (dir.mode & S_ISVTX) != 0 && (dir.mode & S_IWOTH) != 0;
}

bool may_follow_link(const node_facts& dir, uid_t link_owner, uid_t euid) {
  // Root is not exempt: the rule exists to stop root following a link
  // that someone else planted in /tmp.
  return !is_sticky_world_writable(dir) || link_owner == euid || link_owner == dir.owner;
}

bool may_open_existing(const node_facts& dir, const node_facts& file, uid_t euid) {
  if (!S_ISREG(file.mode) && !S_ISFIFO(file.mode)) {
    return true;
  }
  const bool shared = (dir.mode & S_ISVTX) != 0 && (dir.mode & (S_IWOTH | S_IWGRP)) != 0;
  return !shared || file.owner == euid || file.owner == dir.owner;
}

bool may_write_through(const node_facts& dir, const node_facts& file, uid_t euid) {
  if (S_ISDIR(file.mode) || file.links <= 1) {
    return true;
  }
  if ((dir.mode & (S_IWGRP | S_IWOTH)) != 0) {
    return false;
  }
  // Only the directory's owner may write it (root aside).
  return dir.owner == euid || dir.owner == 0 || dir.owner == file.owner;
}
