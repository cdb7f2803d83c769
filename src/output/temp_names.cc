#include "output/temp_names.h"

#include <cinttypes>
#include <cstdio>

namespace {

// 32-bit FNV-1a: enough to tell the few targets of one directory apart;
// a collision only means that two targets share their slots.
uint32_t name_hash(const char* s) {
  uint32_t h = 2166136261U;
  for (; *s != '\0'; ++s) {
    h ^= static_cast<unsigned char>(*s);
    h *= 16777619U;
  }
  return h;
}

}  // namespace

void format_slot_name(const char* target, int slot, char (&out)[temp_name_size]) {
  std::snprintf(out, sizeof out, ".scanfit-%08" PRIx32 "-%d.tmp", name_hash(target), slot);
}

void format_random_name(const char* target, uint64_t random, char (&out)[temp_name_size]) {
  std::snprintf(out, sizeof out, ".scanfit-%08" PRIx32 "-%016" PRIx64 ".tmp", name_hash(target),
                random);
}
