#include "output/temp_names.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// 32-bit FNV-1a: enough to tell the few targets of one directory apart;
// a collision only means that one target's leftovers are removed by a run
// that replaces another.
uint32_t name_hash(const char* s) {
  uint32_t h = 2166136261U;
  for (; *s != '\0'; ++s) {
    h ^= static_cast<unsigned char>(*s);
    h *= 16777619U;
  }
  return h;
}

constexpr char prefix[] = ".scanfit-";

}  // namespace

void format_temp_name(const char* target, pid_t pid, int n, char (&out)[temp_name_size]) {
  std::snprintf(out, sizeof out, "%s%08x.%ld.%d.tmp", prefix,
                static_cast<unsigned>(name_hash(target)), static_cast<long>(pid), n);
}

bool parse_temp_name(const char* name, const char* target, pid_t* pid) {
  char hash[9];
  std::snprintf(hash, sizeof hash, "%08x", static_cast<unsigned>(name_hash(target)));
  const size_t prefix_len = sizeof prefix - 1;
  if (std::strncmp(name, prefix, prefix_len) != 0 || std::strncmp(name + prefix_len, hash, 8) != 0 ||
      name[prefix_len + 8] != '.') {
    return false;
  }
  // PID "." N ".tmp", both in plain decimal digits.
  const char* p = name + prefix_len + 9;
  long value = 0;
  int digits = 0;
  for (; *p >= '0' && *p <= '9' && digits < 10; ++p, ++digits) {
    value = value * 10 + (*p - '0');
  }
  if (digits == 0 || *p != '.') {
    return false;
  }
  ++p;
  int n_digits = 0;
  for (; *p >= '0' && *p <= '9' && n_digits < 4; ++p, ++n_digits) {
  }
  if (n_digits == 0 || std::strcmp(p, ".tmp") != 0) {
    return false;
  }
  *pid = static_cast<pid_t>(value);
  return true;
}
