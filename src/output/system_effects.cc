#include "output/system_effects.h"

#include <unistd.h>

#include "output/file_writes.h"
#include "output/saved_files.h"

// A log line cut by a kill is found only when every line is shorter than
// the end of the log that is looked at.
static_assert(sizeof(file_bytes{}.data) <= log_tail_block, "log lines outgrow the mended end");

int system_effects::write_standard_output(const char* data, size_t size) {
  return write_all(STDOUT_FILENO, data, size);
}

int system_effects::append_to_file(const char* path, const char* data, size_t size) {
  return ::append_to_file(path, data, size);
}

int system_effects::replace_file(const char* path, const char* data, size_t size) {
  return ::replace_file(path, data, size);
}

int system_effects::start_commands(const char* const* commands, size_t count) {
  // Nothing is buffered on our side of standard output: every write above
  // went straight to the descriptor, so the child has nothing to repeat.
  return ::start_commands(ops_, commands, count);
}
