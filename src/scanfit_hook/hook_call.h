#ifndef SCANFIT_SCANFIT_HOOK_HOOK_CALL_H
#define SCANFIT_SCANFIT_HOOK_HOOK_CALL_H

#include <cstddef>

/// What the hook was called for.
enum class hook_kind {
  start,   ///< the launcher's start hook: switch for this launch
  end,     ///< its end hook: undo what this launch's start did
  manual,  ///< a switch by hand, no launch
  help,
};

/// The command line: "start|end SYSTEM EMULATOR ROM COMMAND", as the
/// launcher passes its four arguments, or "switch [--system SYSTEM] NAME".
struct hook_call {
  hook_kind kind;
  const char* system;    ///< "" when not given
  const char* emulator;  ///< ""
  const char* rom;       ///< "" when the launch has none
  const char* command;   ///< ""
  const char* name;      ///< switch's NAME; nullptr for a launch
  char error[200];       ///< why the command line is wrong
};

/// Reads the command line; false with error set when it is wrong. A launch
/// may leave out trailing arguments, as a launcher without a ROM does.
bool parse_hook_call(int argc, const char* const* argv, hook_call* out);

/// The game's name a ROM stands for: its file name without the extension
/// ("/roms/arcade/mslug.zip" is "mslug"; a name without a dot stays
/// whole). Empty when it does not fit.
void game_name_of(const char* rom, char* out, size_t size);

/// True when the launched command is RetroArch: its first word's file
/// name is "retroarch".
bool runs_retroarch(const char* command);

/// The file name of the command's first word, for messages (at most size
/// - 1 bytes).
void program_of(const char* command, char* out, size_t size);

#endif
