/*
 * Detects the vc4 driver by its module directory under the given sysfs root; an overlong path
 * counts as absent.
 */
#include "output/display_stack.h"

#include <sys/stat.h>

#include <cstdio>

bool kms_driver_active(const char* sysfs_root) {
  char path[256];
  const int n = std::snprintf(path, sizeof path, "%s/module/vc4", sysfs_root);
  if (n < 0 || static_cast<size_t>(n) >= sizeof path) {
    return false;
  }
  struct stat st {};
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}
