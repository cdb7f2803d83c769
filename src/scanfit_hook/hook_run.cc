#include "scanfit_hook/hook_run.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "common/shown_path.h"
#include "launch/boot_mode.h"
#include "launch/display_detect.h"
#include "launch/settings_file.h"
#include "output/file_writes.h"
#include "output/new_files.h"
#include "output/plain_reads.h"
#include "output/safe_paths.h"
#include "output/whole_reads.h"
#include "scanfit_hook/fragment.h"
#include "scanfit_hook/game_mode.h"
#include "scanfit_hook/hook_tables.h"
#include "scanfit_hook/launch_identity.h"
#include "scanfit_hook/launch_mark.h"
#include "scanfit_hook/messages.h"
#include "scanfit_hook/settings_sources.h"

namespace {

constexpr char usage[] =
    "usage: scanfit-hook start|end SYSTEM EMULATOR ROM COMMAND\n"
    "       scanfit-hook switch [--system SYSTEM] NAME\n"
    "Switches the screen to a game's mode from the game tables for one launch\n"
    "(start), and back to the front end's own mode after it (end), as a launcher's\n"
    "hooks call it; or to a game's mode by hand (switch). See scanfit-hook(1).\n";

// Every path a run uses.
struct hook_paths {
  char state[PATH_MAX];
  char mark[PATH_MAX];
  char fragment[PATH_MAX];
  char user_conf[PATH_MAX];
  char default_table[PATH_MAX];
  char system_conf[PATH_MAX];
  char systems_table[PATH_MAX];
  char saved_script[PATH_MAX];
  char cfg[PATH_MAX];  ///< RetroArch's ROM.cfg; empty when there is none
};

bool put(char (&out)[PATH_MAX], const char* a, const char* b) {
  const int n = std::snprintf(out, sizeof out, "%s%s", a, b);
  return n >= 0 && n < PATH_MAX;
}

bool make_paths(const hook_call& call, const hook_context& context, hook_paths* p) {
  const char* home = context.variable("HOME");
  const char* dir = context.variable("SCANFIT_DIR");
  const char* root = context.tree.root;
  bool ok = put(p->system_conf, root, "/etc/scanfit/scanfit.conf") &&
            put(p->systems_table, root, SCANFIT_DATA_DIR "/systems.tsv") &&
            put(p->saved_script, root, "/root/scripts/game_res.sh") &&
            put(p->user_conf, home, "/.config/scanfit/scanfit.conf") &&
            put(p->default_table, home, "/.config/scanfit/games.tsv") &&
            (dir != nullptr && dir[0] != '\0' ? put(p->state, dir, "")
                                              : put(p->state, home, "/.local/state/scanfit")) &&
            put(p->mark, p->state, "/launch") && put(p->fragment, p->state, "/retroarch.cfg");
  p->cfg[0] = '\0';
  // RetroArch's per-ROM file, which the launcher appends to its own
  // configuration; the mark keeps its path on one line.
  if (ok && runs_retroarch(call.command) && call.rom[0] != '\0' &&
      std::strchr(call.rom, '\n') == nullptr) {
    ok = put(p->cfg, call.rom, ".cfg");
  }
  return ok;
}

// The state directory, made where missing; false with why when it is not
// one that only this user and root may change.
bool ready_state(const hook_paths& paths, uid_t euid, char* why, size_t size) {
  char where[PATH_MAX];
  int err = check_owned_path(paths.state, euid, where, sizeof where);
  if (err == ENOENT) {
    // Nothing is made where others could change it: the nearest directory
    // there is must pass first.
    char above[PATH_MAX];
    std::snprintf(above, sizeof above, "%s", paths.state);
    int found = ENOENT;
    for (char* slash = std::strrchr(above, '/'); found == ENOENT && slash != nullptr;
         slash = std::strrchr(above, '/')) {
      *slash = '\0';
      found = check_owned_path(above[0] != '\0' ? above : "/", euid, where, sizeof where);
    }
    err = found != 0 ? found : make_directories(paths.state, 0700);
    if (err != 0 && err != EPERM) {
      std::snprintf(why, size, "%s: cannot make the directory: %s; set SCANFIT_DIR",
                    shown_path(paths.state).c_str(), std::strerror(err));
      return false;
    }
    if (err == 0) {
      err = check_owned_path(paths.state, euid, where, sizeof where);
    }
  }
  if (err == EPERM) {
    std::snprintf(why, size,
                  "%s: not used, as %s may be changed by others than root and this user; run the "
                  "hook as the launcher's user, or set SCANFIT_DIR",
                  shown_path(paths.state).c_str(), shown_path(where).c_str());
    return false;
  }
  if (err != 0) {
    std::snprintf(why, size, "%s: %s; set SCANFIT_DIR", shown_path(paths.state).c_str(),
                  std::strerror(err));
    return false;
  }
  return true;
}

// A small file of the state directory, or empty.
size_t read_state_file(const char* path, char* text, size_t room) {
  size_t size = 0;
  if (read_file_into(path, open_plain_to_read, text, room - 1, &size) != 0) {
    size = 0;
  }
  text[size] = '\0';
  return size;
}

// The fragment holds no mode outside a launch.
void idle_the_fragment(const hook_paths& paths) {
  replace_file(paths.fragment, idle_fragment, sizeof idle_fragment - 1);
}

// Forgets the last launch: the ROM.cfg its start made goes, if it is still
// that file with the fragment's bytes, and so does the mark.
launch_mark forget_last_launch(const hook_paths& paths) {
  static char text[PATH_MAX + 512];
  read_state_file(paths.mark, text, sizeof text);
  const launch_mark mark = parse_mark(text);
  if (mark.placed) {
    static char fragment[1 << 16];
    const size_t size = read_state_file(paths.fragment, fragment, sizeof fragment);
    remove_made_file(mark.cfg_path, mark.cfg, fragment, size);
  }
  remove_entry(paths.mark);
  return mark;
}

// What a switch needs to know beyond the call.
struct switch_plan {
  const hook_call* call;
  const hook_context* context;
  const hook_paths* paths;
  const hook_settings* settings;
  const display_system* display;
  const char* name;  ///< the game's, or "default"
};

// Gives RetroArch the fragment through ROM.cfg: a new one, or the user's
// own where it includes the fragment. False with why otherwise.
bool place_cfg(const switch_plan& plan, const format_bytes& bytes, launch_mark* mark, char* why,
               size_t size) {
  const char* cfg = plan.paths->cfg;
  const auto* data = reinterpret_cast<const char*>(bytes.data);
  file_identity made{};
  const int err = create_new_file(cfg, data, bytes.size, &made);
  if (err == 0) {
    mark->placed = true;
    mark->cfg = made;
    std::snprintf(mark->cfg_path, sizeof mark->cfg_path, "%s", cfg);
    return true;
  }
  if (err == EEXIST) {
    static char text[1 << 16];
    const size_t length = read_state_file(cfg, text, sizeof text);
    if (includes_fragment(text, length, plan.paths->fragment)) {
      return true;
    }
    std::snprintf(why, size,
                  "%s: %s is not scanfit's and is left as it is; for scanfit's mode, add the line "
                  "#include \"%s\" to it",
                  plan.name, shown_path(cfg).c_str(), shown_path(plan.paths->fragment).c_str());
    return false;
  }
  std::snprintf(why, size, "%s: %s: cannot be made: %s; the mode is not passed to RetroArch",
                plan.name, shown_path(cfg).c_str(), std::strerror(err));
  return false;
}

bool write_fragment(const switch_plan& plan, const format_bytes& bytes, char* why, size_t size) {
  const int err = replace_file(plan.paths->fragment, reinterpret_cast<const char*>(bytes.data),
                               bytes.size);
  if (err != 0) {
    std::snprintf(why, size, "%s: %s: cannot be written: %s", plan.name,
                  shown_path(plan.paths->fragment).c_str(), std::strerror(err));
    return false;
  }
  return true;
}

bool retroarch_bytes(const switch_plan& plan, const display_timing& timing, format_bytes* out,
                     char* why, size_t size) {
  const format_refusal refused = format_retroarch(timing, out);
  if (refused.what != nullptr) {
    char value[64];
    format_refused_value(refused.value, value, sizeof value);
    std::snprintf(why, size, "%s: RetroArch cannot take the mode: its %s is %s", plan.name,
                  refused.what, value);
    return false;
  }
  return true;
}

// Under KMS only RetroArch sets a mode; false with why for any other
// emulator.
bool retroarch_under_kms(const switch_plan& plan, char* why, size_t size) {
  if (plan.paths->cfg[0] == '\0') {
    char program[64];
    program_of(plan.call->command, program, sizeof program);
    const char* emulator = program[0] != '\0' ? program : "the emulator";
    if (plan.display->stack == fit_stack::kms_dpi) {
      std::snprintf(why, size,
                    "%s: under the KMS display driver only RetroArch can switch a DPI board's "
                    "mode, and %s is not RetroArch",
                    plan.name, emulator);
    } else {
      std::snprintf(why, size,
                    "%s: under the KMS display driver (/sys/module/vc4) only RetroArch sets a "
                    "game's mode, and %s is not RetroArch; for other emulators on HDMI one EDID "
                    "holds the table's modes (scanfit-info -m MONITOR --fit -f edid -o FILE -t "
                    "TABLE)",
                    plan.name, emulator);
    }
    return false;
  }
  return true;
}

// Under KMS: RetroArch sets the mode, from the fragment.
bool switch_under_kms(const switch_plan& plan, const game_mode& mode, launch_mark* mark,
                      char* why, size_t size) {
  format_bytes bytes{};
  return retroarch_bytes(plan, mode.timing, &bytes, why, size) &&
         write_fragment(plan, bytes, why, size) && place_cfg(plan, bytes, mark, why, size);
}

// On the legacy firmware: the display tools, then RetroArch told the real
// refresh of the mode they set.
bool switch_legacy(const switch_plan& plan, const game_mode& mode, launch_mark* mark, char* why,
                   size_t size) {
  char cause[600];
  if (!run_display_switch(*plan.context->runner, mode.command, plan.context->pause, cause,
                          sizeof cause)) {
    std::snprintf(why, size, "%s: %s", plan.name, cause);
    return false;
  }
  if (plan.paths->cfg[0] == '\0') {
    return true;
  }
  // The switch is made: a fragment that cannot reach RetroArch is said,
  // but the launch goes on in the mode set.
  format_bytes own{};
  format_bytes bytes{};
  char refresh[32];
  refresh_of_command(mode.command, refresh, sizeof refresh);
  char said[1200];
  if (retroarch_bytes(plan, mode.timing, &own, said, sizeof said) &&
      legacy_fragment(own, refresh, &bytes) && write_fragment(plan, bytes, said, sizeof said) &&
      place_cfg(plan, bytes, mark, said, sizeof said)) {
    return true;
  }
  say_line(said);
  return true;
}

bool tools_ready(const switch_plan& plan, char* why, size_t size) {
  char cause[600];
  if (!display_tools_ready(*plan.context->runner, cause, sizeof cause)) {
    std::snprintf(why, size, "%s: %s", plan.name, cause);
    return false;
  }
  return true;
}

// Mode 1: the switch script saved where scanfit's mode 1 saves it.
bool save_script(const switch_plan& plan, const game_mode& mode, char* why, size_t size) {
  format_bytes bytes{};
  if (format_switch_script(mode.timing, &bytes).what != nullptr) {
    std::snprintf(why, size, "%s: the switch script does not fit its buffer", plan.name);
    return false;
  }
  const int err = replace_file(plan.paths->saved_script, reinterpret_cast<const char*>(bytes.data),
                               bytes.size);
  if (err != 0) {
    std::snprintf(why, size, "%s: %s: not written: %s", plan.name,
                  shown_path(plan.paths->saved_script).c_str(), std::strerror(err));
    return false;
  }
  return true;
}

// The row's mode, made and set for the display stack in use.
bool switch_to(const switch_plan& plan, const game_row& row, const char* table,
               launch_mark* mark, char* why, size_t size) {
  const bool kms = plan.settings->mode == 2 && plan.display->kms;
  mode_target target{};
  target.stack = kms ? plan.display->stack : fit_stack::none;
  target.board = plan.display->board;
  target.format = kms ? format_retroarch : format_switch_script;
  // What cannot switch at all is said before the mode is made.
  if (kms && !retroarch_under_kms(plan, why, size)) {
    return false;
  }
  if (plan.settings->mode == 2 && !kms && !tools_ready(plan, why, size)) {
    return false;
  }
  game_mode mode{};
  if (!make_game_mode(row, table, plan.name, *plan.settings, target, &mode, why, size)) {
    return false;
  }
  if (plan.settings->mode == 1) {
    return save_script(plan, mode, why, size);
  }
  return kms ? switch_under_kms(plan, mode, mark, why, size)
             : switch_legacy(plan, mode, mark, why, size);
}

// The boot mode as a row of its own does not exist: it is switched to as
// it is, the timing line made from its values.
bool switch_to_boot_mode(const switch_plan& plan, const boot_mode& boot, char* why, size_t size) {
  game_mode mode{};
  mode.timing = boot.timing;
  if (!format_hdmi_timings(boot.timing, &mode.command)) {
    std::snprintf(why, size, "%s: its timing line does not fit its buffer", boot.from);
    return false;
  }
  if (plan.settings->mode == 1) {
    return save_script(plan, mode, why, size);
  }
  launch_mark none{};
  return tools_ready(plan, why, size) && switch_legacy(plan, mode, &none, why, size);
}

int run_switch(const hook_call& call, const hook_context& context, const hook_paths& paths,
               const char* name, launch_mark* mark, char* why, size_t size) {
  static settings_store store;
  hook_settings settings{};
  settings_places places{paths.system_conf,   paths.user_conf, paths.default_table,
                         context.variable("HOME"), context.variable, context.euid};
  if (!load_hook_settings(places, &store, &settings, why, size)) {
    return hook_unchanged;
  }
  if (settings.mode == 1 && context.euid != 0) {
    std::snprintf(why, size,
                  "mode = 1 (%s) saves the switch script in /root/scripts, which only root may "
                  "write; set mode = 2, or run the hook as root",
                  settings.mode_from.text);
    return hook_unchanged;
  }
  hook_tables tables;
  if (!load_hook_tables(settings, paths.systems_table, &tables, why, size)) {
    return hook_unchanged;
  }
  const display_system display = detect_display(context.tree);
  const switch_plan plan{&call, &context, &paths, &settings, &display, name};
  const bool legacy_switch = settings.mode == 2 && !display.kms;
  const row_match restore = look_up_game(tables.spans, tables.count, "default", "");
  if (call.kind == hook_kind::end) {
    if (restore.row != nullptr) {
      return switch_to(plan, *restore.row, tables.paths[restore.table], mark, why, size)
                 ? hook_done
                 : hook_unchanged;
    }
    const boot_mode boot = read_boot_mode(context.tree);
    if (boot.found) {
      return switch_to_boot_mode(plan, boot, why, size) ? hook_done : hook_unchanged;
    }
    std::snprintf(why, size, "no mode to come back to: add a \"default\" row to %s",
                  shown_path(tables.first).c_str());
    return hook_unchanged;
  }
  const row_match match = look_up_game(tables.spans, tables.count, name, call.system);
  if (match.row == nullptr) {
    describe_missing_row(tables, name, why, size);
    return hook_unchanged;
  }
  // A launch switched on the legacy firmware must be switched back after.
  if (call.kind == hook_kind::start && legacy_switch && restore.row == nullptr) {
    const boot_mode boot = read_boot_mode(context.tree);
    if (!boot.found) {
      // A boot timing that cannot be read is said, as it is no way back.
      char unread[sizeof boot.error + 4] = "";
      if (boot.error[0] != '\0') {
        std::snprintf(unread, sizeof unread, " (%s)", boot.error);
      }
      std::snprintf(why, size,
                    "%s: no mode to come back to after the game%s: add a \"default\" row (the "
                    "front end's own mode) to %s",
                    name, unread, shown_path(tables.first).c_str());
      return hook_unchanged;
    }
  }
  return switch_to(plan, *match.row, tables.paths[match.table], mark, why, size) ? hook_done
                                                                                  : hook_unchanged;
}

}  // namespace

int run_hook(const hook_call& call, const hook_context& context) {
  if (call.kind == hook_kind::help) {
    write_all(STDOUT_FILENO, usage, sizeof usage - 1);
    return hook_done;
  }
  const bool launch = call.kind != hook_kind::manual;
  char name[NAME_MAX + 1];
  if (launch) {
    // A launch without a ROM (a media centre, a port) has no game's mode.
    game_name_of(call.rom, name, sizeof name);
    if (name[0] == '\0') {
      return hook_done;
    }
  } else {
    std::snprintf(name, sizeof name, "%s", call.name);
  }
  const char* home = context.variable("HOME");
  if (home == nullptr || home[0] != '/') {
    if (call.kind != hook_kind::end) {
      say_unchanged("%s: HOME is not set to a full path, so no settings and no state can be found",
                    name);
    }
    return call.kind == hook_kind::end ? hook_done : hook_unchanged;
  }
  static hook_paths paths;
  char why[2048];
  if (!make_paths(call, context, &paths)) {
    say_unchanged("%s: the paths of its files are too long", name);
    return hook_unchanged;
  }
  // An end hook finds nothing to undo where no start hook could have
  // switched.
  if (call.kind == hook_kind::end) {
    char where[PATH_MAX];
    if (check_owned_path(paths.state, context.euid, where, sizeof where) != 0) {
      return hook_done;
    }
  } else if (!ready_state(paths, context.euid, why, sizeof why)) {
    say_unchanged("%s", why);
    return hook_unchanged;
  }
  launch_mark mark{};
  const launch_mark last = launch ? forget_last_launch(paths) : launch_mark{};
  if (call.kind == hook_kind::end) {
    idle_the_fragment(paths);
    const bool ours = find_this_launch(context.tree, context.parent, mark.token, sizeof mark.token) &&
                      std::strcmp(mark.token, last.token) == 0;
    // Under KMS, RetroArch has put the front end's mode back itself.
    if (!ours || tree_has_directory(context.tree, "/sys/module/vc4")) {
      return hook_done;
    }
    // RetroArch has gone: the front end's mode is for the screen alone.
    paths.cfg[0] = '\0';
    if (run_switch(call, context, paths, "default", &mark, why, sizeof why) != hook_done) {
      say_unchanged("%s", why);
      return hook_unchanged;
    }
    return hook_done;
  }
  const int status = run_switch(call, context, paths, name, &mark, why, sizeof why);
  if (status != hook_done) {
    // A start that fails leaves RetroArch no mode of the last game's.
    if (launch) {
      idle_the_fragment(paths);
    }
    say_unchanged("%s", why);
    return status;
  }
  if (launch) {
    find_this_launch(context.tree, context.parent, mark.token, sizeof mark.token);
    char text[sizeof mark.token + PATH_MAX + 128];
    const size_t size = format_mark(mark, text, sizeof text);
    if (size > 0) {
      replace_file(paths.mark, text, size);
    }
  }
  return hook_done;
}
