/*
 * Stores distinct byte strings in one pool and finds them by hashing into a table of pool offsets.
 * The first add with a valid length allocates both at full size; nothing is moved or removed until
 * the destructor, so pointers given out through held last as long as the set. Lookup and insertion
 * share one linear probe.
 */
#include "scanfit_info/name_set.h"

#include <cstdlib>
#include <cstring>

namespace {

uint32_t hash_of(const char* name, size_t length) {
  uint32_t h = 2166136261U;
  for (size_t i = 0; i < length; ++i) {
    h = (h ^ static_cast<unsigned char>(name[i])) * 16777619U;
  }
  return h;
}

}  // namespace

name_set::~name_set() {
  std::free(slot_);
  std::free(pool_);
}

// Needs the table allocated and a length of 1 to 256. An empty slot ends the probe, which holds
// because names are never removed.
size_t name_set::find(const char* name, size_t length, uint32_t hash) const {
  for (size_t i = hash % slots;; i = (i + 1) % slots) {
    if (slot_[i] == 0) {
      return i;
    }
    const char* held = pool_ + slot_[i] - 1;
    if (static_cast<unsigned char>(held[0]) == length - 1 && std::memcmp(held + 1, name, length) == 0) {
      return i;
    }
  }
}

bool name_set::has(const char* name, size_t length) const {
  if (slot_ == nullptr || length == 0 || length > max_length) {
    return false;
  }
  return slot_[find(name, length, hash_of(name, length))] != 0;
}

bool name_set::same_name(const char* held, const char* name) {
  const size_t length = static_cast<unsigned char>(held[0]) + size_t{1};
  return std::memcmp(held + 1, name, length) == 0 && name[length] == '\0';
}

int name_set::add(const char* name, size_t length, const char** held) {
  if (length == 0 || length > max_length) {
    return -1;
  }
  if (slot_ == nullptr) {
    slot_ = static_cast<uint32_t*>(std::calloc(slots, sizeof *slot_));
    pool_ = static_cast<char*>(std::malloc(max_names * (max_length + 1)));
    if (slot_ == nullptr || pool_ == nullptr) {
      std::free(slot_);
      std::free(pool_);
      slot_ = nullptr;
      pool_ = nullptr;
      return -1;
    }
  }
  // The table is never more than half full, so a search always ends.
  const size_t i = find(name, length, hash_of(name, length));
  if (slot_[i] != 0) {
    if (held != nullptr) *held = pool_ + slot_[i] - 1;
    return 0;
  }
  // Checked after the search, so a full set still returns 0 for a name it holds.
  if (count_ == max_names) {
    return -1;
  }
  // The length byte holds length - 1: names are 1 to 256 bytes long.
  pool_[pool_used_] = static_cast<char>(length - 1);
  std::memcpy(pool_ + pool_used_ + 1, name, length);
  // With "ab" added first, the slot gets 1, not the 0 that marks empty; pool_used_ becomes 3, so
  // the next name's slot gets 4.
  slot_[i] = static_cast<uint32_t>(pool_used_ + 1);
  if (held != nullptr) *held = pool_ + pool_used_;
  pool_used_ += length + 1;
  ++count_;
  return 1;
}
