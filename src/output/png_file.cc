// The PNG is made in memory by libpng's simplified interface, which keeps
// its error handling to itself (no long jump crosses this code), and then
// written through the file layer like every other file.
#include "output/png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "output/file_writes.h"

int write_png_file(const char* path, int32_t width, int32_t height, const uint8_t* grey,
                   char* reason, size_t reason_size) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_GRAY;
  // A first call with no memory says how much the PNG needs.
  png_alloc_size_t size = 0;
  if (png_image_write_to_memory(&image, nullptr, &size, 0, grey, width, nullptr) == 0) {
    if (reason != nullptr && reason_size > 0) {
      snprintf(reason, reason_size, "%s", image.message);
    }
    return EINVAL;
  }
  void* memory = malloc(size);
  if (memory == nullptr) {
    return ENOMEM;
  }
  int err = 0;
  if (png_image_write_to_memory(&image, memory, &size, 0, grey, width, nullptr) == 0) {
    if (reason != nullptr && reason_size > 0) {
      snprintf(reason, reason_size, "%s", image.message);
    }
    err = EINVAL;
  } else {
    err = replace_file(path, static_cast<const char*>(memory), size);
  }
  free(memory);
  return err;
}
