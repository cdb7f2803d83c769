#include "output/failures.h"

#include <cstdio>
#include <cstring>

void failure_list::add(const char* object, int errnum) {
  // One broken output (standard output, say) is reported once, however
  // many writes to it failed.
  for (size_t i = 0; i < stored(); ++i) {
    if (items[i].errnum == errnum && std::strcmp(items[i].object, object) == 0) {
      return;
    }
  }
  if (count < capacity) {
    failure& f = items[count];
    std::snprintf(f.object, sizeof f.object, "%s", object);
    f.errnum = errnum;
  }
  ++count;
}
