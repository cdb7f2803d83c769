#ifndef SCANFIT_SCANFIT_INFO_NAME_SET_H
#define SCANFIT_SCANFIT_INFO_NAME_SET_H

#include <cstddef>
#include <cstdint>

/// The distinct names a list has used so far, element and attribute names
/// alike, up to a fixed count of names of a fixed length: memory that a
/// list cannot make grow past about a quarter of a megabyte.
class name_set {
 public:
  static constexpr size_t max_names = 1024;
  static constexpr size_t max_length = 256;

  name_set() = default;
  ~name_set();
  name_set(const name_set&) = delete;
  name_set& operator=(const name_set&) = delete;

  /// 1 when the name was new and is now held, 0 when it was held already,
  /// -1 when it is new and the set is full (or could not be made). The
  /// set's copy, when there is one, is put in *held (see same_name).
  int add(const char* name, size_t length, const char** held = nullptr);
  /// Whether the set's copy is the name given, a C string.
  static bool same_name(const char* held, const char* name);
  [[nodiscard]] bool has(const char* name, size_t length) const;
  [[nodiscard]] size_t size() const { return count_; }

 private:
  static constexpr size_t slots = max_names * 2;
  // Where the name would be: its slot, or the empty one it would take.
  [[nodiscard]] size_t find(const char* name, size_t length, uint32_t hash) const;
  uint32_t* slot_ = nullptr;  ///< 1 + the name's offset in pool_, 0 when empty
  char* pool_ = nullptr;      ///< each name as its length byte then its bytes
  size_t pool_used_ = 0;
  size_t count_ = 0;
};

#endif
