#include "scanfit_calibrate/geometry_save.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include "launch/settings_file.h"
#include "output/file_reads.h"
#include "output/file_writes.h"
#include "output/new_files.h"
#include "output/whole_reads.h"
#include "scanfit_calibrate/settings_update.h"

namespace {

// The file as it was and as it becomes: a line more at most.
char before[max_settings_size + 1];
char after[max_settings_size + 128];

// Makes the directories above path that are missing, as mkdir -p does.
int make_parent_directories(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr || slash == path) {
    return 0;
  }
  char parent[PATH_MAX];
  const auto length = static_cast<size_t>(slash - path);
  if (length >= sizeof parent) {
    return ENAMETOOLONG;
  }
  std::memcpy(parent, path, length);
  parent[length] = '\0';
  return make_directories(parent, 0755);
}

}  // namespace

int save_geometry(const char* path, const picture_geometry& g) {
  size_t size = 0;
  const int err = read_file_into(path, open_to_read, before, max_settings_size, &size);
  if (err == ENOENT) {
    // A first save: the user's settings directory may not be there yet.
    size = 0;
    const int made = make_parent_directories(path);
    if (made != 0) {
      return made;
    }
  } else if (err != 0) {
    return err;
  }
  const size_t n = settings_with_geometry(before, size, g, after, sizeof after);
  if (n == 0) {
    return EFBIG;
  }
  return replace_file(path, after, n);
}
