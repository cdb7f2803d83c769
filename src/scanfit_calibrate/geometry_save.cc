#include "scanfit_calibrate/geometry_save.h"

#include <cerrno>

#include "launch/settings_file.h"
#include "output/file_reads.h"
#include "output/file_writes.h"
#include "output/whole_reads.h"
#include "scanfit_calibrate/settings_update.h"

namespace {

// The file as it was and as it becomes: a line more at most.
char before[max_settings_size + 1];
char after[max_settings_size + 128];

}  // namespace

int save_geometry(const char* path, const picture_geometry& g) {
  size_t size = 0;
  const int err = read_file_into(path, open_to_read, before, max_settings_size, &size);
  if (err == ENOENT) {
    size = 0;
  } else if (err != 0) {
    return err;
  }
  const size_t n = settings_with_geometry(before, size, g, after, sizeof after);
  if (n == 0) {
    return EFBIG;
  }
  return replace_file(path, after, n);
}
