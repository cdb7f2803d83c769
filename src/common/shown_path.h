#ifndef SCANFIT_COMMON_SHOWN_PATH_H
#define SCANFIT_COMMON_SHOWN_PATH_H

#include <cstddef>

/// A path as an error line shows it: whole when it is short enough, else
/// its start and its end with "..." between, so that the line keeps room
/// for the reason that follows. A cut never splits a UTF-8 character.
class shown_path {
 public:
  /// Longest path shown whole, in bytes.
  static constexpr size_t max_shown = 400;

  explicit shown_path(const char* path);
  [[nodiscard]] const char* c_str() const { return text_; }

 private:
  char text_[max_shown + 1];
};

#endif
