// scanfit-hook's decisions: the launch it belongs to, its mark, the
// fragment it gives RetroArch, the per-ROM file made and removed on a real
// disk, and whole runs against a fake system tree and a fake runner for
// the display tools.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "output/new_files.h"
#include "output/safe_paths.h"
#include "scanfit_hook/fragment.h"
#include "scanfit_hook/hook_call.h"
#include "scanfit_hook/hook_run.h"
#include "scanfit_hook/launch_identity.h"
#include "scanfit_hook/launch_mark.h"
#include "scanfit_hook/messages.h"
#include "tmp_dir.h"

namespace {

// Ends every word with a NUL, the last one included, which is how Linux lays out
// /proc/<pid>/cmdline. "sh" and "x" become five bytes.
std::string words(std::initializer_list<const char*> list) {
  std::string out;
  for (const char* w : list) {
    out += w;
    out += '\0';
  }
  return out;
}

// Makes the missing parent directories first, then writes or replaces the file. The search for
// slashes starts at 1 so that the leading one does not yield an empty path; "/a/b/c" makes "/a"
// and "/a/b". The result of mkdir is ignored because a parent may already exist. A failed ASSERT
// returns from this helper only, and the calling test runs on.
void put(const std::string& path, const std::string& text) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0755);
  }
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
}

// Gives "(none)" for a file that cannot be opened, so that a test can tell a missing file from an
// empty one, which reads as "".
std::string read(const std::string& path) {
  std::string out;
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return "(none)";
  char block[4096];
  // The leading :: is needed: inside this namespace the helper's own name hides the POSIX call.
  // The loop ends at end of file and on a read error alike.
  for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;) out.append(block, static_cast<size_t>(n));
  close(fd);
  return out;
}

}  // namespace

// The name here is "a) b (c)", so only the last closing parenthesis ends it. Stopping at the first
// one would take "b" for the state and "(c))" for the parent.
TEST(launch_identity, reads_the_stat_line_past_a_name_with_blanks) {
  // Fields after the name: state, then the parent (4), ..., the start (22).
  const process_facts p = parse_process_stat(
      "4242 (a) b (c)) S 17 4242 4242 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 987654 1 2 3");
  ASSERT_TRUE(p.read);
  EXPECT_EQ(p.parent, 17);
  EXPECT_EQ(p.start, 987654u);
  // Without a closing parenthesis there is no telling where the name ends. The line after it has
  // one but stops at the sixth field, short of the start time in the 22nd.
  EXPECT_FALSE(parse_process_stat("4242 (cut S 17").read);
  EXPECT_FALSE(parse_process_stat("4242 (short) S 17 1 2").read);
}

TEST(launch_identity, knows_a_hook_script_where_its_name_can_be) {
  struct line {
    std::string words;
    bool hook;
  };
  // The script counts as the first word, when run directly, or as the second, behind its shell. In
  // the qemu-aarch64-static row it is the fourth word after the emulator, one too far. The .bak
  // row shows that the whole file name has to match, not just its beginning.
  const line lines[] = {
      {words({"/bin/sh", "/opt/retropie/configs/all/runcommand-onstart.sh", "arcade"}), true},
      {words({"/opt/retropie/configs/all/runcommand-onend.sh", "arcade"}), true},
      // A shell running a command that names a hook is not the hook.
      {words({"bash", "-c", "x", "runcommand-onstart.sh"}), false},
      {words({"/bin/bash", "/opt/retropie/supplementary/runcommand/runcommand.sh", "0"}), false},
      // Behind qemu-user the program's name may be repeated: three words
      // after the emulator's.
      {words({"/usr/libexec/qemu-binfmt/aarch64-binfmt-P", "/bin/sh", "/bin/sh",
              "/x/runcommand-onstart.sh"}),
       true},
      {words({"/usr/bin/qemu-aarch64-static", "/bin/sh", "sh", "a", "/x/runcommand-onstart.sh"}),
       false},
      {words({"/x/runcommand-onstart.sh.bak"}), false},
  };
  for (const line& l : lines) {
    // The size goes along with the pointer because the words hold NUL bytes; a plain C string
    // would end after the first word.
    EXPECT_EQ(is_hook_script(l.words.data(), l.words.size()), l.hook) << l.words;
  }
}

// A round trip: format_mark writes the token on one line and the made file on the next, and
// parse_mark has to give the same values back.
TEST(launch_mark, keeps_the_launch_and_the_file_it_made) {
  launch_mark mark{};
  std::snprintf(mark.token, sizeof mark.token, "%s", "b00t 4242 987654");
  mark.placed = true;
  // The checks below show the order: the second number comes back as ino and the fourth as
  // dir_ino.
  mark.cfg = file_identity{2049, 77, 2049, 12};
  std::snprintf(mark.cfg_path, sizeof mark.cfg_path, "%s", "/roms/snes/a b.sfc.cfg");
  char text[5000];
  const size_t n = format_mark(mark, text, sizeof text);
  // The path comes last on its line, so the blank in "a b.sfc.cfg" can be kept without quoting.
  EXPECT_EQ(std::string(text, n), "b00t 4242 987654\n2049 77 2049 12 /roms/snes/a b.sfc.cfg\n");
  const launch_mark back = parse_mark(text);
  EXPECT_STREQ(back.token, "b00t 4242 987654");
  ASSERT_TRUE(back.placed);
  EXPECT_EQ(back.cfg.ino, 77u);
  EXPECT_EQ(back.cfg.dir_ino, 12u);
  EXPECT_STREQ(back.cfg_path, "/roms/snes/a b.sfc.cfg");
  // Whatever else the file holds is no mark of a file made.
  for (const char* bad : {"t\n1 2 3 x /a\n", "t\n1 2 3 4 a\n", "t\n1 2 3 4 /a", "t"}) {
    // In turn: a word where a number belongs, a path that is not absolute, a second line cut
    // before its newline, and no second line at all. The copy gives the parser a buffer of its own
    // instead of a string literal.
    std::string copy = bad;
    EXPECT_FALSE(parse_mark(copy.data()).placed) << bad;
  }
}

TEST(fragment, for_the_legacy_firmware_keeps_the_real_refresh_and_no_timing) {
  format_bytes own{};
  append_text(&own, "# c\ncrt_switch_timings = \"1 2\"\nvideo_refresh_rate = \"59.185600\"\n"
                    "custom_viewport_width = \"1920\"\n");
  format_bytes out{};
  // The crt_switch_timings line is dropped and the refresh rate replaced by the one passed in; the
  // comment and the viewport line pass through in their old order.
  ASSERT_TRUE(legacy_fragment(own, "59.185606", &out));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data), out.size),
            "# c\nvideo_refresh_rate = \"59.185606\"\ncustom_viewport_width = \"1920\"\n");
  command_text line{};
  std::snprintf(line.text, sizeof line.text, "%s",
                "vcgencmd hdmi_timings 1920 1 78 183 311 224 1 11 3 26 0 0 0 59.185606 0 "
                "38937500.000000 1");
  char refresh[32];
  // The refresh is the fourth value from the end. It fits the clock beside it: 1920+78+183+311 =
  // 2492 by 224+11+3+26 = 264, times 59.185606, is about 38937500.
  refresh_of_command(line, refresh, sizeof refresh);
  EXPECT_STREQ(refresh, "59.185606");
  // The lines end in CR LF, so the match has to cope with a CR after the closing quote. The path
  // must match in full: "/s/retroarch" is only a beginning of the included one. Below, "# " before
  // the directive makes the line a comment.
  const std::string users = "video_smooth = \"true\"\r\n#include \"/s/retroarch.cfg\"\r\n";
  EXPECT_TRUE(includes_fragment(users.data(), users.size(), "/s/retroarch.cfg"));
  EXPECT_FALSE(includes_fragment(users.data(), users.size(), "/s/retroarch"));
  const std::string quoted = "# #include \"/s/retroarch.cfg\"\n";
  EXPECT_FALSE(includes_fragment(quoted.data(), quoted.size(), "/s/retroarch.cfg"));
}

TEST(hook_call, reads_a_launch_and_a_switch_by_hand) {
  const char* const start[] = {"scanfit-hook", "start", "snes", "lr-snes9x", "/r/a.b.sfc",
                               "/x/retroarch -L c %ROM%"};
  hook_call call{};
  ASSERT_TRUE(parse_hook_call(6, start, &call)) << call.error;
  EXPECT_EQ(call.kind, hook_kind::start);
  // The program's whole file name decides, whatever its directory and arguments;
  // retroarch-launcher further down merely begins the same way.
  EXPECT_TRUE(runs_retroarch(call.command));
  char name[64];
  // Drops the directory and only the last extension, so "a.b.sfc" gives "a.b"; a name without a
  // dot stays whole.
  game_name_of(call.rom, name, sizeof name);
  EXPECT_STREQ(name, "a.b");
  game_name_of("/r/noext", name, sizeof name);
  EXPECT_STREQ(name, "noext");
  EXPECT_FALSE(runs_retroarch("/usr/bin/retroarch-launcher x"));
  const char* const by_hand[] = {"scanfit-hook", "switch", "--system", "snes", "mario"};
  // The same call object is used again, so the parse must replace the kind left by the launch
  // before it.
  ASSERT_TRUE(parse_hook_call(5, by_hand, &call)) << call.error;
  EXPECT_EQ(call.kind, hook_kind::manual);
  EXPECT_STREQ(call.name, "mario");
  EXPECT_STREQ(call.system, "snes");
  // An unknown verb, and a switch whose game name is empty.
  const char* const wrong[][3] = {{"scanfit-hook", "begin", "x"}, {"scanfit-hook", "switch", ""}};
  for (const auto& w : wrong) {
    EXPECT_FALSE(parse_hook_call(3, w, &call)) << w[1];
  }
}

TEST(messages, escape_every_control_byte) {
  char out[64];
  // The backslash is escaped as well, as \x5c; otherwise a literal "\x1b" in the text could not be
  // told from an escaped control byte.
  escape_controls("a\x1b[2J\nb\\c\x7f", out, sizeof out);
  EXPECT_STREQ(out, "a\\x1b[2J\\x0ab\\x5cc\\x7f");
  // Cut whole: never half an escape.
  escape_controls("ab\n", out, 5);
  // Five bytes hold four characters and the NUL. "ab" takes two, and the four characters of \x0a
  // no longer fit, so the whole escape is left out.
  EXPECT_STREQ(out, "ab");
}

class new_file_test : public tmp_dir {};

TEST_F(new_file_test, is_made_only_where_the_name_is_free) {
  const std::string cfg = dir + "/rom.cfg";
  file_identity made{};
  ASSERT_EQ(create_new_file(cfg.c_str(), "mode\n", 5, &made), 0);
  EXPECT_EQ(read(cfg), "mode\n");
  // The functions return the errno value itself, with 0 for success. The read that follows shows
  // that the refused call left the first file's bytes alone.
  EXPECT_EQ(create_new_file(cfg.c_str(), "other\n", 6, &made), EEXIST);
  EXPECT_EQ(read(cfg), "mode\n");
  // A dangling link, a FIFO: taken names, never written through.
  const std::string link = dir + "/link.cfg";
  // The link's target does not exist. An open that followed the link would create it, which the
  // check for "(none)" would catch.
  ASSERT_EQ(symlink((dir + "/target").c_str(), link.c_str()), 0);
  EXPECT_EQ(create_new_file(link.c_str(), "x", 1, &made), EEXIST);
  EXPECT_EQ(read(dir + "/target"), "(none)");
  const std::string fifo = dir + "/fifo.cfg";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_EQ(create_new_file(fifo.c_str(), "x", 1, &made), EEXIST);
  // The full listing also shows that no temporary file is left behind by the refused calls.
  EXPECT_EQ(entries(), "fifo.cfg link.cfg rom.cfg");
}

TEST_F(new_file_test, is_removed_only_while_it_is_the_same_file_and_bytes) {
  const std::string cfg = dir + "/rom.cfg";
  file_identity made{};
  ASSERT_EQ(create_new_file(cfg.c_str(), "mode\n", 5, &made), 0);
  // Other bytes: the user's now.
  EXPECT_EQ(remove_made_file(cfg.c_str(), made, "mode 2\n", 7), ESTALE);
  // Another file of the same bytes in its place (the first held open, so
  // that the new one cannot reuse its inode).
  const int held = open(cfg.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(unlink(cfg.c_str()), 0);
  put(cfg, "mode\n");
  // Closing comes after put: once the old inode is released, the new file could be given its
  // number and pass for the made one.
  close(held);
  // The bytes agree here, so the identity alone must cause the refusal.
  EXPECT_EQ(remove_made_file(cfg.c_str(), made, "mode\n", 5), ESTALE);
  EXPECT_EQ(read(cfg), "mode\n");
  // Clears the name, since create_new_file refuses one that is taken. The next call also refreshes
  // the identity in made.
  ASSERT_EQ(unlink(cfg.c_str()), 0);
  // A second link makes it someone else's too.
  ASSERT_EQ(create_new_file(cfg.c_str(), "mode\n", 5, &made), 0);
  ASSERT_EQ(link(cfg.c_str(), (dir + "/other").c_str()), 0);
  EXPECT_EQ(remove_made_file(cfg.c_str(), made, "mode\n", 5), ESTALE);
  // With the extra link gone the same identity and bytes are accepted again, so the refusal
  // changed nothing. A further removal reports ENOENT, distinct from the ESTALE of a file that is
  // no longer ours.
  ASSERT_EQ(unlink((dir + "/other").c_str()), 0);
  EXPECT_EQ(remove_made_file(cfg.c_str(), made, "mode\n", 5), 0);
  EXPECT_EQ(remove_made_file(cfg.c_str(), made, "mode\n", 5), ENOENT);
  EXPECT_EQ(entries(), "");
}

namespace {

// Records each program run; fails the one named.
class fake_runner final : public program_runner {
 public:
  std::vector<std::string> calls;
  // "tool" makes run() fail for that program; "tool?" makes locate() report it as not found. Empty
  // means that everything succeeds.
  std::string failing;
  void run(const char* const* argv, program_outcome* out) override {
    *out = program_outcome{};
    std::string call;
    for (const char* const* a = argv; *a != nullptr; ++a) call += (call.empty() ? "" : " ") + std::string(*a);
    // Recorded before the failure is decided, so a failing program still counts as a call.
    calls.push_back(call);
    if (failing == argv[0]) {
      out->status = 3;
      std::snprintf(out->said, sizeof out->said, "%s", "vchi: could not open the device");
    }
  }
  void locate(const char* name, program_outcome* out) override {
    *out = program_outcome{};
    out->start_err = failing == std::string(name) + "?" ? ENOENT : 0;
  }
};

// Kept outside the fixture because variable() is a plain function without access to it. SetUp
// replaces the whole map, so nothing carries over between tests.
std::map<std::string, std::string> environment;
// Returns null for an unset name, as getenv does. The pointer stays valid only while the map entry
// is unchanged.
const char* variable(const char* name) {
  const auto found = environment.find(name);
  return found != environment.end() ? found->second.c_str() : nullptr;
}
unsigned paused = 0;
// Adds up the requested time instead of sleeping, which keeps the tests fast and lets them check
// the total.
void pause(unsigned ms) { paused += ms; }

class hook_run_test : public tmp_dir {
 protected:
  fake_runner runner;
  std::string root;
  void SetUp() override {
    tmp_dir::SetUp();
    root = dir + "/system";
    mkdir(root.c_str(), 0755);
    // The fake tree gets the real /proc, so that the process id handed to run_hook below can be
    // looked up there.
    ASSERT_EQ(symlink("/proc", (root + "/proc").c_str()), 0);
    mkdir((dir + "/home").c_str(), 0755);
    environment = {{"HOME", dir + "/home"},
                   {"SCANFIT_TABLE", dir + "/games.tsv"},
                   {"SCANFIT_DIR", dir + "/state"}};
    put(dir + "/games.tsv", "default\t320\t240\t60\nmslug\t320\t224\t59.185606\n");
    paused = 0;
  }
  // One whole run of the hook. The recorded calls are cleared first, so runner.calls holds the
  // latest run only, while the files under dir last from one run to the next, as an end after a
  // start needs.
  int hook(const char* kind, const char* rom, const char* command = "mame") {
    const char* const argv[] = {"scanfit-hook", kind, "arcade", "emu", rom, command};
    hook_call call{};
    EXPECT_TRUE(parse_hook_call(6, argv, &call));
    runner.calls.clear();
    const hook_context context{system_tree{root.c_str()}, &runner, pause, variable, geteuid(),
                               getpid()};
    return run_hook(call, context);
  }
};

}  // namespace

TEST_F(hook_run_test, switches_and_brings_the_default_row_back) {
  ASSERT_EQ(hook("start", "/roms/mslug.zip"), hook_done);
  ASSERT_EQ(runner.calls.size(), 4u);
  // rfind with position 0 tests for a prefix. The table's width of 320 goes out as 1920, six times
  // as wide.
  EXPECT_EQ(runner.calls[0].rfind("vcgencmd hdmi_timings 1920 1 ", 0), 0u) << runner.calls[0];
  // The order matters: vcgencmd only stores the timing, tvservice then switches to it, and the
  // change of depth and back makes the framebuffer be set up anew.
  EXPECT_EQ(runner.calls[1], "tvservice -e DMT 87");
  EXPECT_EQ(runner.calls[2], "fbset -depth 8");
  EXPECT_EQ(runner.calls[3], "fbset -depth 24");
  // The switch script's two pauses of 0.3 s.
  EXPECT_EQ(paused, 600u);
  ASSERT_EQ(hook("end", "/roms/mslug.zip"), hook_done);
  ASSERT_EQ(runner.calls.size(), 4u);
  // 240 lines: the default row's.
  EXPECT_NE(runner.calls[0].find(" 240 1 "), std::string::npos) << runner.calls[0];
  // Once only.
  ASSERT_EQ(hook("end", "/roms/mslug.zip"), hook_done);
  // The first end used up what the start had left, so this one succeeds without running a tool.
  EXPECT_TRUE(runner.calls.empty());
}

TEST_F(hook_run_test, without_a_way_back_does_not_switch_then_takes_the_boot_mode) {
  put(dir + "/games.tsv", "mslug\t320\t224\t59.185606\n");
  // The game has its row, but without a default row there is nothing to return to, so the start
  // refuses before any tool runs.
  EXPECT_EQ(hook("start", "/roms/mslug.zip"), hook_unchanged);
  EXPECT_TRUE(runner.calls.empty());
  // A boot line that holds no timing is no way back either, and is said.
  put(root + "/boot/firmware/config.txt", "hdmi_timings=320 1 20\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(hook("start", "/roms/mslug.zip"), hook_unchanged);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("after the game (/boot/firmware/config.txt: its boot timing: "), std::string::npos)
      << said;
  EXPECT_TRUE(runner.calls.empty());
  // /boot/config.txt, when the firmware directory has no timing.
  put(root + "/boot/firmware/config.txt", "# none here\n");
  put(root + "/boot/config.txt", "hdmi_timings=320 1 20 37 55 240 1 2 3 16 0 0 0 60 0 6400000 1\n");
  ASSERT_EQ(hook("start", "/roms/mslug.zip"), hook_done);
  ASSERT_EQ(hook("end", "/roms/mslug.zip"), hook_done);
  ASSERT_FALSE(runner.calls.empty());
  // The boot timing is passed on, not recalculated: 432 by 261 at 60 Hz would need 6765120, yet
  // the clock stays 6400000. Only the refresh and the clock gain six decimals.
  EXPECT_EQ(runner.calls[0],
            "vcgencmd hdmi_timings 320 1 20 37 55 240 1 2 3 16 0 0 0 60.000000 0 6400000.000000 1");
}

TEST_F(hook_run_test, stops_at_the_tool_that_fails) {
  runner.failing = "vcgencmd";
  EXPECT_EQ(hook("start", "/roms/mslug.zip"), hook_unchanged);
  // The one call is the failed vcgencmd itself; tvservice and fbset are not reached.
  EXPECT_EQ(runner.calls.size(), 1u);
  runner.failing = "tvservice?";
  EXPECT_EQ(hook("start", "/roms/mslug.zip"), hook_unchanged);
  // A missing tool is found before the first one runs, so not even vcgencmd is called.
  EXPECT_TRUE(runner.calls.empty());
  // Nothing was switched: the end hook has nothing to undo.
  runner.failing.clear();
  EXPECT_EQ(hook("end", "/roms/mslug.zip"), hook_done);
  EXPECT_TRUE(runner.calls.empty());
}

TEST_F(hook_run_test, gives_retroarch_a_fragment_only_for_its_launch) {
  // The file is there only so that put creates the vc4 directory in the fake tree.
  put(root + "/sys/module/vc4/.keep", "");
  const std::string rom = dir + "/mslug.zip";
  const std::string fragment = dir + "/state/retroarch.cfg";
  const char* retroarch = "/usr/bin/retroarch -L core.so %ROM%";
  ASSERT_EQ(hook("start", rom.c_str(), retroarch), hook_done);
  EXPECT_TRUE(runner.calls.empty());
  const std::string mode = read(fragment);
  EXPECT_NE(mode.find("crt_switch_timings = \"1920 "), std::string::npos) << mode;
  // ROM.cfg is a copy of the fragment, made because the user has none. The end hook removes it but
  // only resets the fragment, so an include of that path still finds a file.
  EXPECT_EQ(read(rom + ".cfg"), mode);
  ASSERT_EQ(hook("end", rom.c_str(), retroarch), hook_done);
  EXPECT_EQ(read(rom + ".cfg"), "(none)");
  EXPECT_EQ(read(fragment), idle_fragment);
  // A user's own ROM.cfg includes the fragment: a failed start leaves it
  // no mode of the last game's.
  put(rom + ".cfg", "#include \"" + fragment + "\"\n");
  // ROM.cfg is taken now, yet the start succeeds, because the user's file already pulls in the
  // fragment.
  ASSERT_EQ(hook("start", rom.c_str(), retroarch), hook_done);
  EXPECT_EQ(read(fragment), mode);
  const std::string nosuch = dir + "/nosuch.zip";
  // The table has no row for nosuch, and the default row does not stand in for it.
  EXPECT_EQ(hook("start", nosuch.c_str(), retroarch), hook_unchanged);
  EXPECT_EQ(read(fragment), idle_fragment);
  EXPECT_EQ(read(rom + ".cfg"), "#include \"" + fragment + "\"\n");
}

TEST(safe_paths, let_only_root_and_the_user_change_a_place) {
  // Owner, mode (type included), whether a place lies below it, and the
  // verdict for user 1000.
  struct place {
    uid_t owner;
    mode_t mode;
    bool above;
    bool safe;
  };
  // Group write (0775) and write by others (0757) each suffice for a refusal, even when the user
  // owns the place. The sticky bit excuses 01777 only for a directory above.
  const place places[] = {
      {1000, S_IFDIR | 0700, false, true},
      {0, S_IFDIR | 0755, true, true},
      // Another user's home, as root with that user's HOME sees it.
      {1001, S_IFDIR | 0755, false, false},
      {1000, S_IFDIR | 0775, false, false},
      {1000, S_IFDIR | 0757, false, false},
      // /tmp above a place: no one else can move what lies below it.
      {0, S_IFDIR | 01777, true, true},
      // ... but as the place itself anyone may put a link in it.
      {0, S_IFDIR | 01777, false, false},
      {1000, S_IFREG | 0644, false, true},
      {1000, S_IFREG | 0666, false, false},
  };
  for (const place& p : places) {
    EXPECT_EQ(only_owner_may_change(node_facts{p.owner, p.mode}, 1000, p.above), p.safe)
        << p.owner << " " << std::oct << p.mode << " " << p.above;
  }
}
