/*
 * Reads the hook's command line and takes names out of paths and commands. parse_hook_call copies
 * no argument: the fields point into argv, which must outlive the hook_call. game_name_of and
 * program_of write into the caller's buffer, and runs_retroarch builds on the latter.
 */
#include "scanfit_hook/hook_call.h"

#include <cstdio>
#include <cstring>

namespace {

bool fail(hook_call* out, const char* reason) {
  std::snprintf(out->error, sizeof out->error, "%s", reason);
  return false;
}

}  // namespace

bool parse_hook_call(int argc, const char* const* argv, hook_call* out) {
  *out = hook_call{};
  // Launch arguments left out stay empty strings, so they can be read without a null test; name
  // stays null until switch sets it.
  out->system = out->emulator = out->rom = out->command = "";
  if (argc < 2) {
    return fail(out, "start, end or switch is needed");
  }
  const char* verb = argv[1];
  if (std::strcmp(verb, "-h") == 0 || std::strcmp(verb, "--help") == 0) {
    out->kind = hook_kind::help;
    return true;
  }
  if (std::strcmp(verb, "start") == 0 || std::strcmp(verb, "end") == 0) {
    out->kind = verb[0] == 's' ? hook_kind::start : hook_kind::end;
    // Program, verb and four arguments make six.
    if (argc > 6) {
      return fail(out, "a launch takes at most four arguments: SYSTEM EMULATOR ROM COMMAND");
    }
    const char** fields[] = {&out->system, &out->emulator, &out->rom, &out->command};
    for (int i = 2; i < argc; ++i) {
      *fields[i - 2] = argv[i];
    }
    return true;
  }
  if (std::strcmp(verb, "switch") != 0) {
    return fail(out, "the first argument is start, end or switch");
  }
  out->kind = hook_kind::manual;
  int i = 2;
  if (i < argc && std::strcmp(argv[i], "--system") == 0) {
    if (i + 1 >= argc) {
      return fail(out, "--system needs a system");
    }
    out->system = argv[i + 1];
    i += 2;
  }
  // Exactly one argument must remain: in "switch --system arcade mslug" argc is 5 and i is 4.
  if (argc - i != 1 || argv[i][0] == '\0') {
    return fail(out, "switch takes one game's name");
  }
  out->name = argv[i];
  return true;
}

void game_name_of(const char* rom, char* out, size_t size) {
  const char* slash = std::strrchr(rom, '/');
  const char* base = slash != nullptr ? slash + 1 : rom;
  const char* dot = std::strrchr(base, '.');
  // A leading dot is no extension's.
  const size_t length = dot != nullptr && dot != base ? static_cast<size_t>(dot - base)
                                                      : std::strlen(base);
  if (length >= size) {
    out[0] = '\0';
    return;
  }
  std::memcpy(out, base, length);
  out[length] = '\0';
}

void program_of(const char* command, char* out, size_t size) {
  const char* end = command;
  while (*end != '\0' && *end != ' ' && *end != '\t') {
    ++end;
  }
  const char* start = end;
  // Walks back to the last slash of the first word: "/usr/bin/retroarch -f" gives "retroarch".
  while (start > command && start[-1] != '/') {
    --start;
  }
  const auto length = static_cast<size_t>(end - start);
  // A long name is cut here, not dropped; size must be at least 1, or size - 1 wraps around.
  const size_t kept = length < size ? length : size - 1;
  std::memcpy(out, start, kept);
  out[kept] = '\0';
}

bool runs_retroarch(const char* command) {
  // A name cut to 31 characters cannot equal the nine of "retroarch", so the cut never causes a
  // false match.
  char program[32];
  program_of(command, program, sizeof program);
  return std::strcmp(program, "retroarch") == 0;
}
