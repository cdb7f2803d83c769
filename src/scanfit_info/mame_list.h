#ifndef SCANFIT_SCANFIT_INFO_MAME_LIST_H
#define SCANFIT_SCANFIT_INFO_MAME_LIST_H

#include <cstddef>

#include "scanfit_info/name_set.h"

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

/// The longest row format_list_row makes: a 255-byte name, two sizes of
/// up to 19 digits, a refresh of up to 309 digits and six decimals, the
/// mark, the tabs and the newline, rounded up.
constexpr size_t max_list_row = 640;

/// What a list may hold, far above anything MAME writes (its tags are a
/// few hundred bytes, its names a few dozen, its elements four deep, its
/// declarations about 12 KiB). Past any of them the list is refused where
/// it goes past, so that reading it needs little memory and little time.
constexpr size_t list_max_markup = size_t{256} << 10;  ///< one tag, comment or reference
constexpr size_t list_max_prolog = size_t{256} << 10;  ///< what comes before <mame>
constexpr size_t list_max_value = size_t{64} << 10;    ///< one attribute's value
constexpr unsigned list_max_depth = 1024;               ///< elements open at once
constexpr unsigned list_max_attributes = 256;           ///< on one element
constexpr size_t list_max_name = name_set::max_length;  ///< an element's or attribute's name
constexpr size_t list_max_names = name_set::max_names;  ///< distinct names in a list

/// What game_found returns when it cannot make the game's row: the list
/// is then refused at the game's line.
constexpr int list_row_failed = -2;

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
  /// list is malformed, truncated or past a limit (then fault() says where
  /// and why), or when the parser could not be made.
  int feed(const char* data, size_t size, bool last);

  [[nodiscard]] const list_fault& fault() const { return fault_; }
  /// Games found so far, and machines skipped.
  [[nodiscard]] size_t games() const { return games_; }
  [[nodiscard]] size_t skipped() const { return skipped_; }

  // The parser's callbacks. element_starts is false when the list was
  // refused there; root_seen is false when the first element is not
  // MAME's <mame>.
  bool element_starts(const char* element, const char** attributes);
  void element_ends() { --depth_; }
  bool root_seen(const char* element);
  void machine_starts(const char** attributes);
  void machine_ends();
  void display_found(const char** attributes);
  void prolog_event();
  void entity_declared();
  void default_declared(const char* value);

 private:
  void* xml_;  ///< the expat parser
  int (*game_found_)(const mame_game&, void*);
  void* context_;
  list_fault fault_{};
  size_t games_ = 0;
  size_t skipped_ = 0;
  int stopped_ = 0;  ///< game_found's result that stopped the reading
  // Checks XML_Parse's status.
  int parsed(int status);
  // Parses data in parts that let no token grow past list_max_markup.
  int parse_from(const char* data, size_t size, bool last);
  // The bytes given to the parser from the start of the token it is in.
  long long held();
  // Refuses the list when the parser holds a token past list_max_markup.
  bool holds_too_much();
  // Refuse the list here, inside a callback: for the reason, or for one
  // made of a limit and the text around it.
  void refuse(const char* reason);
  void refuse(const char* before, size_t limit, const char* after);
  bool new_name(const char* name, size_t length, const char* too_long);

  long long fed_ = 0;  ///< bytes given to the parser
  long long token_start_ = 0;  ///< where the token it is in starts, last it said
  bool refused_ = false;
  bool declares_entities_ = false;
  unsigned depth_ = 0;
  name_set names_;
  // Attribute names as the parser handed them out lately, with the set's
  // copy: the parser keeps one string for each name, so most are found
  // here without a search.
  struct seen_name {
    const char* given;
    const char* held;
  };
  seen_name seen_[64] = {};

  bool root_ = false;
  bool not_a_list_ = false;
  bool in_machine_ = false;
  bool is_game_ = false;    ///< not a device, BIOS set or mechanical machine
  bool name_fits_ = false;  ///< its name can be a table's
  bool has_screen_ = false;  ///< its first raster display was seen
  bool written_ = false;
  char name_[256] = {};
};

#endif
