/*
 * Converts a MAME list to table rows as a stream, so memory use does not grow with the list.
 * produce_table feeds input pieces to the reader, which hands each game to add_row; rows collect
 * in a row_buffer that is passed to put when nearly full and once more at the end.
 */
#include "scanfit_info/list_convert.h"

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
  // Flushes while a longest row might not fit, so a row is never split between pieces.
  if (sizeof out->data - out->used < max_list_row) {
    const int err = out->flush();
    if (err != 0) {
      return err;
    }
  }
  const size_t n =
      format_list_row(game, out->rotate, out->data + out->used, sizeof out->data - out->used);
  if (n == 0) {
    return list_row_failed;
  }
  out->used += n;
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
  std::memcpy(rows.data, header, sizeof header - 1);
  rows.used = sizeof header - 1;
  mame_list_reader reader(add_row, &rows);

  char in[piece_size];
  int result = 0;
  for (;;) {
    size_t n = 0;
    job->read_err = job->in.read(job->in.context, in, sizeof in, &n);
    if (job->read_err != 0) {
      result = list_failed;
      break;
    }
    // A read of zero bytes is the end of input and is still fed, with the last flag set.
    result = reader.feed(in, n, n == 0);
    if (result != 0 || n == 0) {
      break;
    }
  }
  // list_failed is -1 too, so read_err tells an unreadable list from a malformed one.
  if (result == -1 && job->read_err == 0) {
    job->malformed = true;
    job->fault = reader.fault();
    result = list_failed;
  }
  if (result == 0) {
    result = rows.flush();
  }
  job->games = reader.games();
  return result;
}
