#ifndef SCANFIT_COMMON_BOUNDED_TEXT_H
#define SCANFIT_COMMON_BOUNDED_TEXT_H

#include <cstddef>
#include <cstdio>

/// A text built piece by piece in a caller's fixed buffer, each piece by
/// snprintf(end(), room(), ...). A piece that does not fit is dropped
/// whole and remembered; the text stays terminated.
class bounded_text {
 public:
  bounded_text(char* out, size_t size) : out_(out), size_(size) {
    if (size_ > 0) {
      out_[0] = '\0';
    }
  }

  [[nodiscard]] char* end() const { return out_ + used_; }
  [[nodiscard]] size_t room() const { return size_ - used_; }
  [[nodiscard]] size_t size() const { return used_; }
  [[nodiscard]] bool fits() const { return fits_; }

  /// Takes the result of the snprintf that wrote the latest piece.
  void advance(int n) {
    if (n < 0 || static_cast<size_t>(n) >= room()) {
      fits_ = false;
      if (room() > 0) {
        out_[used_] = '\0';
      }
      return;
    }
    used_ += static_cast<size_t>(n);
  }

  /// Formats one piece with snprintf rules.
  template <typename... Args>
  void add(const char* format, Args... args) {
    advance(std::snprintf(end(), room(), format, args...));
  }

 private:
  char* out_;
  size_t size_;
  size_t used_ = 0;
  bool fits_ = true;
};

#endif
