#include "scanfit_info/list_convert.h"

#include <expat.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "scanfit_info/list_parser.h"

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

// The second half of a large list, read by a thread of its own from a
// machine's start tag on, its rows kept in memory until the first half is
// done. Its reader is given the list's prolog first, from the list's start
// to the end of the <mame> tag, so that it knows the list's encoding, its
// declarations and their default attributes as the first half's reader
// does. Its result is used only when the first half reaches that very tag
// right inside <mame> and this half reads cleanly to the end, and when the
// list declares no entities and the two halves between them stay within
// the names a list may use; in every other case the first half's reader
// goes on alone, so the table is the same either way.
struct second_half {
  int fd;
  off_t from;
  bool rotate;
  std::atomic<bool> cancel{false};
  // What it made.
  char* rows = nullptr;
  size_t used = 0;
  size_t room = 0;
  bool good = false;
  mame_list_reader* reader = nullptr;
};

// Rows of the second half beyond this go unread: the first half's reader
// then reads on, so memory stays bounded whatever the list. A half of
// MAME's whole list is about a quarter of a megabyte of rows.
constexpr size_t max_kept_rows = size_t{4} << 20;

int keep_row(const mame_game& game, void* context) {
  auto* half = static_cast<second_half*>(context);
  if (half->cancel.load(std::memory_order_relaxed)) {
    return ECANCELED;
  }
  if (half->room - half->used < max_list_row) {
    const size_t room = half->room == 0 ? piece_size : half->room * 2;
    char* bigger =
        room > max_kept_rows ? nullptr : static_cast<char*>(std::realloc(half->rows, room));
    if (bigger == nullptr) {
      return ENOMEM;
    }
    half->rows = bigger;
    half->room = room;
  }
  const size_t n =
      format_list_row(game, half->rotate, half->rows + half->used, half->room - half->used);
  if (n == 0) {
    return list_row_failed;
  }
  half->used += n;
  return 0;
}

// The byte just past the list's <mame ...> tag, found by a parser of its
// own that stops there; 0 when there is none within the prolog's limit.
struct root_search {
  XML_Parser parser;
  long long end;
};

void on_root(void* user, const XML_Char* element, const XML_Char** attributes) {
  (void)element;
  (void)attributes;
  auto* search = static_cast<root_search*>(user);
  search->end = XML_GetCurrentByteIndex(search->parser) + XML_GetCurrentByteCount(search->parser);
  XML_StopParser(search->parser, XML_FALSE);
}

off_t root_end(int fd) {
  root_search search{new_list_parser(), 0};
  if (search.parser == nullptr) {
    return 0;
  }
  XML_SetUserData(search.parser, &search);
  XML_SetStartElementHandler(search.parser, on_root);
  char in[piece_size];
  constexpr auto most = static_cast<off_t>(list_max_prolog + list_max_markup);
  for (off_t at = 0; search.end == 0 && at < most;) {
    const ssize_t n = pread(fd, in, sizeof in, at);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0 || XML_Parse(search.parser, in, static_cast<int>(n), 0) != XML_STATUS_OK) {
      break;
    }
    at += n;
  }
  XML_ParserFree(search.parser);
  return static_cast<off_t>(search.end);
}

// Feeds the bytes of the list from..to (to -1: its end) to the reader;
// true when they all went in cleanly.
bool feed_range(second_half* half, off_t from, off_t to) {
  char in[piece_size];
  for (off_t at = from; !half->cancel.load(std::memory_order_relaxed);) {
    size_t want = sizeof in;
    if (to >= 0 && to - at < static_cast<off_t>(want)) {
      want = static_cast<size_t>(to - at);
    }
    const ssize_t n = want == 0 ? 0 : pread(half->fd, in, want, at);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return false;
    }
    if (n == 0 && to >= 0) {
      return at == to;
    }
    if (half->reader->feed(in, static_cast<size_t>(n), n == 0) != 0) {
      return false;
    }
    if (n == 0) {
      return true;
    }
    at += n;
  }
  return false;
}

void* read_second_half(void* context) {
  auto* half = static_cast<second_half*>(context);
  const off_t prolog_end = root_end(half->fd);
  half->good = prolog_end > 0 && prolog_end <= half->from && feed_range(half, 0, prolog_end) &&
               feed_range(half, half->from, -1);
  return nullptr;
}

// Lists smaller than this are read by one thread: a second one would not
// pay for itself.
constexpr off_t min_split_size = off_t{16} << 20;

// A machine's start tag as MAME lays its list out, one tab in; taken only
// as a guess of where the second half may start, which the first half's
// reader then confirms or not.
constexpr char machine_tag[] = "\n\t<machine ";

// The offset of the first such tag from a little before the middle of the
// list on, or -1: the first half also reads the list's declarations and
// fills in their default attributes on every element, which makes it about
// an eighth slower than the second.
off_t split_point(int fd, off_t size) {
  char window[piece_size];
  const off_t from = size / 100 * 47;
  const ssize_t n = pread(fd, window, sizeof window, from);
  if (n <= 0) {
    return -1;
  }
  const void* hit = memmem(window, static_cast<size_t>(n), machine_tag, sizeof machine_tag - 1);
  if (hit == nullptr) {
    return -1;
  }
  // The tag itself starts after the newline and the tab.
  return from + (static_cast<const char*>(hit) - window) + 2;
}

}  // namespace

int produce_table(void* conversion, int (*put)(void*, const char*, size_t), void* sink) {
  auto* job = static_cast<list_conversion*>(conversion);
  job->malformed = false;
  job->read_err = 0;
  job->games = 0;
  job->split_tried = false;
  job->split_taken = false;
  row_buffer rows{put, sink, job->rotate, 0, {}};
  row_buffer* out = &rows;
  std::memcpy(out->data, header, sizeof header - 1);
  out->used = sizeof header - 1;
  mame_list_reader reader(add_row, out);

  // A large regular file is read in two halves at once, on two cores.
  struct stat st {};
  const off_t min_size = job->split_min_size > 0 ? job->split_min_size : min_split_size;
  second_half half{job->in_fd, -1, job->rotate};
  mame_list_reader half_reader(keep_row, &half);
  half.reader = &half_reader;
  pthread_t thread{};
  bool split = false;
  if (fstat(job->in_fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= min_size &&
      lseek(job->in_fd, 0, SEEK_CUR) == 0) {
    half.from = split_point(job->in_fd, st.st_size);
    split = half.from > 0 && pthread_create(&thread, nullptr, read_second_half, &half) == 0;
    if (split) {
      reader.pause_at(half.from);
      job->split_tried = true;
    }
  }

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
    if (result == 0 && reader.at_boundary()) {
      // The first half ends where the second began: take its rows if it
      // read cleanly to the end, else read on here.
      pthread_join(thread, nullptr);
      split = false;
      if (half.good && !reader.declares_entities() &&
          reader.names().union_size(half_reader.names()) <= list_max_names) {
        job->split_taken = true;
        result = out->flush();
        if (result == 0 && half.used > 0) {
          result = put(sink, half.rows, half.used);
        }
        job->games = reader.games() + half_reader.games();
        std::free(half.rows);
        return result;
      }
      result = reader.resume();
    }
    if (result != 0 || n == 0) {
      break;
    }
  }
  if (split) {
    half.cancel.store(true, std::memory_order_relaxed);
    pthread_join(thread, nullptr);
  }
  std::free(half.rows);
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
