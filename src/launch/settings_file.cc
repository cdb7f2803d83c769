// A settings file read whole, then checked line by line.
#include "launch/settings_file.h"

int load_settings_file(const char* path, file_opener open, const char* home, settings_text* text,
                       info_settings* settings, settings_fault* fault) {
  *fault = settings_fault{};
  size_t size = 0;
  const int err = read_file_into(path, open, text->data, max_settings_size, &size);
  if (err != 0) {
    return err;
  }
  *fault = parse_settings(text->data, size, home, settings);
  return 0;
}
