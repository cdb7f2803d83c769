#ifndef SCANFIT_SCANFIT_INFO_MAME_LIST_H
#define SCANFIT_SCANFIT_INFO_MAME_LIST_H

#include <cstddef>

/// One game of MAME's machine list: its name and its main screen, the
/// first raster display, as MAME gives it (before any rotation).
struct mame_game {
  const char* name;
  long width;
  long height;
  double refresh;  ///< Hz, as MAME writes it with six decimals
  bool vertical;   ///< rotated 90 or 270 degrees: a vertical game
};

/// Formats a game table row for the game, with its newline: "name width
/// height refresh" (six decimals), tab-separated. With rotate, a vertical
/// game's width and height are swapped (upright on a horizontal tube);
/// without it, a vertical game is marked by a trailing "# vertical"
/// field that tables ignore. Returns the length, or 0 when out is small.
size_t format_list_row(const mame_game& game, bool rotate, char* out, size_t size);

/// Why a list could not be read: the line and what was wrong there.
struct list_fault {
  unsigned long line;  ///< 0 when the list is good
  char reason[128];
};

/// Reads `mame -listxml` output as a stream, piece by piece, with memory
/// that does not grow with the list. Devices, BIOS sets, mechanical
/// machines, machines without a raster display and names a table cannot
/// hold (blanks, "#", control bytes) are skipped.
class mame_list_reader {
 public:
  /// game_found is called for each game, in order; a non-zero return
  /// stops the reading (feed then returns it).
  mame_list_reader(int (*game_found)(const mame_game&, void*), void* context);
  ~mame_list_reader();
  mame_list_reader(const mame_list_reader&) = delete;
  mame_list_reader& operator=(const mame_list_reader&) = delete;

  /// Parses the next piece; last is true for the final one (an empty piece
  /// will do). Returns 0, game_found's non-zero result, or -1 when the
  /// list is malformed or truncated (then fault() says where and why), or
  /// when the parser could not be made.
  int feed(const char* data, size_t size, bool last);

  /// Makes the reading pause at the machine whose start tag begins at this
  /// byte of the input (not counting it), so that another reader may take
  /// over from there: feed then returns 0 and at_boundary() is true.
  void pause_at(long long offset) {
    pause_at_ = offset;
    has_pause_ = true;
  }
  [[nodiscard]] bool at_boundary() const { return at_boundary_; }
  /// The line of that start tag.
  [[nodiscard]] unsigned long boundary_line() const { return boundary_line_; }
  /// Goes on after the pause, as if there had been none: 0 or as feed.
  int resume();

  [[nodiscard]] const list_fault& fault() const { return fault_; }
  /// Games found so far, and machines skipped.
  [[nodiscard]] size_t games() const { return games_; }
  [[nodiscard]] size_t skipped() const { return skipped_; }

  // The parser's callbacks. root_seen is false when the first element is
  // not MAME's <mame>.
  bool root_seen(const char* element);
  void machine_starts(const char** attributes);
  void machine_ends();
  void display_found(const char** attributes);

 private:
  void* xml_;  ///< the expat parser
  int (*game_found_)(const mame_game&, void*);
  void* context_;
  list_fault fault_{};
  size_t games_ = 0;
  size_t skipped_ = 0;
  int stopped_ = 0;  ///< game_found's result that stopped the reading
  // Checks XML_Parse's status for feed and resume.
  int parsed(int status);

  long long pause_at_ = 0;
  bool has_pause_ = false;
  bool at_boundary_ = false;
  unsigned long boundary_line_ = 0;
  bool root_ = false;
  bool not_a_list_ = false;
  bool in_machine_ = false;
  bool is_game_ = false;    ///< not a device, BIOS set or mechanical machine
  bool has_screen_ = false;  ///< its first raster display was seen
  bool written_ = false;
  char name_[256] = {};
};

#endif
