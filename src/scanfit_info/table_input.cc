// -t TABLE: the whole table read as cat reads a file, then cut into rows.
#include "scanfit_info/table_input.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/shown_path.h"
#include "output/file_reads.h"
#include "scanfit_info/info_output.h"

namespace {

// Reads the whole table (standard input for "-") into a new buffer with
// one spare byte; 0 or errno.
int read_table(const char* path, char** data, size_t* size) {
  int fd = STDIN_FILENO;
  if (std::strcmp(path, "-") != 0) {
    const int err = open_to_read(path, &fd);
    if (err != 0) {
      return err;
    }
  }
  size_t used = 0;
  size_t room = 4096;
  char* buffer = static_cast<char*>(std::malloc(room + 1));
  int err = buffer == nullptr ? ENOMEM : 0;
  while (err == 0) {
    if (used == room) {
      // Room for one byte past the limit, so that a table of exactly the
      // limit is seen to end and a longer one is seen to go on.
      if (used > max_table_size) {
        err = EFBIG;
        break;
      }
      room = room * 2 > max_table_size ? max_table_size + 1 : room * 2;
      char* bigger = static_cast<char*>(std::realloc(buffer, room + 1));
      if (bigger == nullptr) {
        err = ENOMEM;
        break;
      }
      buffer = bigger;
    }
    const ssize_t n = read(fd, buffer + used, room - used);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      err = n < 0 ? errno : 0;
      break;
    }
    used += static_cast<size_t>(n);
  }
  if (fd != STDIN_FILENO) {
    close(fd);
  }
  if (err != 0) {
    std::free(buffer);
    return err;
  }
  *data = buffer;
  *size = used;
  return 0;
}

void keep_row(const game_row& row, void* context) {
  auto* list = static_cast<table_rows*>(context);
  if (list->count == list->room) {
    const size_t room = list->room == 0 ? 64 : list->room * 2;
    auto* bigger = static_cast<game_row*>(std::realloc(list->rows, room * sizeof(game_row)));
    if (bigger == nullptr) {
      list->out_of_memory = true;
      return;
    }
    list->rows = bigger;
    list->room = room;
  }
  list->rows[list->count++] = row;
}

}  // namespace

int load_table(const char* path, table_rows* table) {
  *table = table_rows{};
  size_t size = 0;
  const shown_path shown_table(path);
  const char* shown = std::strcmp(path, "-") == 0 ? "standard input" : shown_table.c_str();
  const int err = read_table(path, &table->text, &size);
  if (err != 0) {
    say("scanfit-info: %s: %s\n", shown, std::strerror(err));
    return status_io_failed;
  }
  const table_fault fault = read_game_table(table->text, size, keep_row, table);
  if (fault.line != 0) {
    say("scanfit-info: %s:%d: %s\n", shown, fault.line, fault.reason);
    return status_usage;
  }
  if (table->out_of_memory) {
    say("scanfit-info: %s: %s\n", shown, std::strerror(ENOMEM));
    return status_io_failed;
  }
  return 0;
}

void free_table(table_rows* table) {
  std::free(table->rows);
  std::free(table->text);
  *table = table_rows{};
}
