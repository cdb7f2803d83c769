#include "scanfit_info/list_convert.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr size_t piece_size = 65536;

// Rows gathered into pieces before they go out.
struct row_buffer {
  int (*put)(void*, const char*, size_t);
  void* sink;
  bool rotate;
  size_t used;
  char data[piece_size];

  int flush() {
    const int err = used > 0 ? put(sink, data, used) : 0;
    used = 0;
    return err;
  }
};

int add_row(const mame_game& game, void* context) {
  auto* out = static_cast<row_buffer*>(context);
  // A row is at most a 255-byte name and a few numbers.
  if (sizeof out->data - out->used < 512) {
    const int err = out->flush();
    if (err != 0) {
      return err;
    }
  }
  out->used += format_list_row(game, out->rotate, out->data + out->used,
                               sizeof out->data - out->used);
  return 0;
}

constexpr char header[] = "# name\twidth\theight\tfreq\n";

}  // namespace

int produce_table(void* conversion, int (*put)(void*, const char*, size_t), void* sink) {
  auto* job = static_cast<list_conversion*>(conversion);
  job->malformed = false;
  job->read_err = 0;
  job->games = 0;
  row_buffer rows{put, sink, job->rotate, 0, {}};
  row_buffer* out = &rows;
  std::memcpy(out->data, header, sizeof header - 1);
  out->used = sizeof header - 1;
  mame_list_reader reader(add_row, out);
  char in[piece_size];
  int result = 0;
  for (;;) {
    const ssize_t n = read(job->in_fd, in, sizeof in);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      job->read_err = errno;
      result = list_failed;
      break;
    }
    result = reader.feed(in, static_cast<size_t>(n), n == 0);
    if (result != 0 || n == 0) {
      break;
    }
  }
  if (result == -1 && job->read_err == 0) {
    job->malformed = true;
    job->fault = reader.fault();
    result = list_failed;
  }
  if (result == 0) {
    result = out->flush();
  }
  job->games = reader.games();
  return result;
}
