#include "output/safe_paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool only_owner_may_change(const node_facts& node, uid_t euid, bool above) {
  if (node.owner != euid && node.owner != 0) {
    return false;
  }
  if ((node.mode & (S_IWGRP | S_IWOTH)) == 0) {
    return true;
  }
  return above && S_ISDIR(node.mode) && (node.mode & S_ISVTX) != 0;
}

int check_owned_path(const char* path, uid_t euid, char* where, size_t size) {
  char real[PATH_MAX];
  if (realpath(path, real) == nullptr) {
    return errno;
  }
  // From the path itself up to the root, each prefix ended at a slash.
  bool above = false;
  for (size_t end = std::strlen(real);; above = true) {
    const char saved = real[end];
    real[end] = '\0';
    struct stat st {};
    const char* at = end == 0 ? "/" : real;
    if (stat(at, &st) != 0) {
      return errno;
    }
    if (!only_owner_may_change(node_facts{st.st_uid, st.st_mode, st.st_nlink}, euid, above)) {
      std::snprintf(where, size, "%s", at);
      return EPERM;
    }
    real[end] = saved;
    if (end == 0) {
      return 0;
    }
    while (end > 0 && real[end - 1] != '/') {
      --end;
    }
    // The slash itself ends the parent, except for the root.
    end = end > 1 ? end - 1 : 0;
  }
}
