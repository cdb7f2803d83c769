/*
 * Drives scanfit_run with made-up command lines and checks the files, standard output, started
 * commands, diagnostics and exit status that result. The shared path is run_with, which puts a
 * program name before the arguments, hands the run a fake_effects as its output target, then turns
 * the report into text and a status. The fake logs the effects in call order and fails those a
 * test has planted in it, so a failure must be planted before run_with is called. Status 0 stands
 * for a completed run, 1 for an output that failed and 2 for a refused timing. The sysfs tests
 * also use a real directory.
 */
#include "scanfit/run.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "fake_effects.h"
#include "tmp_dir.h"

// Whole runs against the fake effect layer: what is written where, in which
// order, and what main is told to report.

namespace {

struct run_result {
  run_outcome report;
  std::string diagnostics;
  int status;
};

// The arguments are taken by value because the program name is inserted in front of them; a
// caller's own list keeps its positions, so a table row can still be read by index after the run.
// The target keeps plain pointers to fx and to the root texts, which must stay alive for the call.
run_result run_with(fake_effects& fx, std::vector<const char*> args, const char* root = "/r",
                    const char* sysfs_root = nullptr) {
  args.insert(args.begin(), "scanfit");
  run_result r{};
  scanfit_run(static_cast<int>(args.size()), args.data(), output_target{&fx, root, sysfs_root},
              &r.report);
  // The text is copied by the returned length rather than up to a NUL, so an empty report gives an
  // empty string.
  char text[4096];
  const size_t n = format_diagnostics(r.report, text, sizeof text);
  r.diagnostics.assign(text, n);
  r.status = exit_status(r.report);
  return r;
}

// Ends in mode 0, so it fits only a run whose sixth argument is 0.
const char echo_320_240[] =
    "width : 320\nheight : 240\nfreq : 60.000000\nshift : 0\nsuper res : 0\nmode : 0\n";
// The vertical figures add up to the total that the mode 0 test expects: 240 lines + 2 + 3 + 16 =
// 261. The closing newline belongs to the log and script form; mode 2 hands over its commands
// without one.
const char command_320_240[] =
    "vcgencmd hdmi_timings 320 1 20 37 55 240 1 2 3 16 0 0 0 60.000000 0 6400000.000000 1\n";
// Follows the timing command in the saved script, whatever the timing, so both script tests append
// it to their own command line.
const char script_tail[] =
    "tvservice -e  \"DMT 87\" > /dev/null\nsleep 0.3\nfbset -depth 8 && fbset -depth 24\nsleep 0.3\n";

TEST(parsing, follows_strtol_and_strtof_rules) {
  EXPECT_EQ(parse_int32("12px"), 12);
  EXPECT_EQ(parse_int32(" 7"), 7);
  EXPECT_EQ(parse_int32("abc"), 0);
  EXPECT_EQ(parse_int32("-"), 0);
  EXPECT_EQ(parse_int32("0x10"), 0);
  // Eleven digits fit a 64-bit long but not an int32, so strtol's own saturation is not enough
  // there and the result has to be clamped again. The 23-digit text below overflows the 64-bit
  // long as well.
  EXPECT_EQ(parse_int32("99999999999"), INT32_MAX);
  EXPECT_EQ(parse_int32("-99999999999"), INT32_MIN);
  EXPECT_EQ(parse_int32("99999999999999999999999"), INT32_MAX);
  EXPECT_EQ(parse_int32("-2147483648"), INT32_MIN);
  EXPECT_EQ(parse_freq("59.94"), 59.94f);
  EXPECT_EQ(parse_freq("5e1"), 50.0f);
  EXPECT_EQ(parse_freq("x"), 0.0f);
}

// The fifth value is the super-resolution level and the first the requested width. A level of 7
// gives the same 1920 as 1, while 0 and -1 both leave 320, so the sign decides and not the size.
TEST(active_width, is_1920_for_any_positive_level) {
  EXPECT_EQ(active_width({320, 0, 0, 0, 1, 0}), 1920);
  EXPECT_EQ(active_width({320, 0, 0, 0, 7, 0}), 1920);
  EXPECT_EQ(active_width({320, 0, 0, 0, 0, 0}), 320);
  EXPECT_EQ(active_width({320, 0, 0, 0, -1, 0}), 320);
}

TEST(mode_0, writes_log_stdout_fragment_script_in_order) {
  fake_effects fx;
  const run_result r = run_with(fx, {"320", "240", "60", "0", "0", "0"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.diagnostics, "");
  // The exact list fixes both order and count: echo, log, command line, fragment, script. The two
  // stdout entries are separate calls, which is why standard_output below is the echo and the
  // command joined.
  EXPECT_EQ(fx.calls, (std::vector<std::string>{"stdout", "append timings.txt", "stdout",
                                                "replace retroarch_game.cfg",
                                                "replace game_res.sh"}));
  EXPECT_EQ(fx.standard_output, std::string(echo_320_240) + command_320_240);
  EXPECT_EQ(fx.files["timings.txt"], command_320_240);
  EXPECT_EQ(fx.files["retroarch_game.cfg"],
            "custom_viewport_width = \"320\"\ncustom_viewport_height = \"240\"\n"
            "aspect_ratio_index = \"23\"\n");
  EXPECT_EQ(fx.files["game_res.sh"], std::string(command_320_240) + script_tail);
  EXPECT_EQ(r.report.outcome.v_total, 261);
}

TEST(mode_1, puts_fragment_and_script_under_the_root_and_log_here) {
  fake_effects fx;
  const run_result r = run_with(fx, {"320", "224", "60", "30", "1", "1"}, "/tmp/sys");
  EXPECT_EQ(r.status, 0);
  // Level 1 widens the line to 1920 pixels, so the line total is 1920 + 50 + 224 + 303 = 2497. The
  // frame total is 224 + 10 + 3 + 24 = 261, and 2497 x 261 x 60 Hz gives the 39103020 near the
  // end.
  const char command[] =
      "vcgencmd hdmi_timings 1920 1 50 224 303 224 1 10 3 24 0 0 0 60.000000 0 39103020.000000 1\n";
  EXPECT_EQ(fx.files["timings.txt"], command);
  EXPECT_EQ(fx.files["/tmp/sys/resolution/game.cfg"],
            "custom_viewport_width = \"1920\"\ncustom_viewport_height = \"224\"\n"
            "aspect_ratio_index = \"23\"\n");
  EXPECT_EQ(fx.files["/tmp/sys/scripts/game_res.sh"], std::string(command) + script_tail);
  // The three contents above are already compared, so the count is what catches an extra file,
  // such as a fragment also written to the working directory.
  EXPECT_EQ(fx.files.size(), 3u);
}

TEST(mode_2, starts_the_three_commands_and_writes_nothing) {
  fake_effects fx;
  const run_result r = run_with(fx, {"320", "224", "60", "30", "1", "2"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(fx.files.empty());
  // An ASSERT, because the next check indexes started[0] and must not be reached with an empty
  // list. The three commands have to arrive in one start, not three.
  ASSERT_EQ(fx.started.size(), 1u);
  EXPECT_EQ(fx.started[0],
            (std::vector<std::string>{"vcgencmd hdmi_timings 1920 1 50 224 303 224 1 10 3 24 0 "
                                      "0 0 60.000000 0 39103020.000000 1",
                                      "tvservice -e \"DMT 87\"", "fbset -g 1920 224 1920 224 32"}));
  EXPECT_EQ(fx.calls, (std::vector<std::string>{"stdout", "start"}));
}

TEST(mode_2, failure_to_start_is_reported) {
  fake_effects fx;
  // Failures are keyed by effect or by output name. For standard output the key is the name used
  // in the diagnostics, "standard output", not the "stdout" seen in calls.
  fx.fail["start"] = EAGAIN;
  const run_result r = run_with(fx, {"320", "240", "60", "0", "0", "2"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.diagnostics,
            "scanfit: cannot start the display commands: Resource temporarily unavailable\n");
}

TEST(other_modes, only_echo) {
  for (const char* mode : {"3", "-1", "2147483647"}) {
    fake_effects fx;
    const run_result r = run_with(fx, {"320", "240", "60", "0", "0", mode});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fx.calls, std::vector<std::string>{"stdout"}) << "mode " << mode;
  }
}

// The cases mix modes 0, 1 and 2, so a refusal has to come before any of them logs, writes or
// starts something. The last one also shows that the message reports values after parsing: shift
// 99999999999 appears as 2147483647, and level 1 turns width 320 into 1920.
TEST(refused_timings, echo_then_status_2_and_no_output) {
  struct refused {
    std::vector<const char*> args;
    const char* message;
  };
  const refused cases[] = {
      {{"320", "300", "60", "0", "0", "0"},
       "scanfit: no vertical total for 300 lines at 60.000000 Hz\n"},
      {{"640", "255", "54", "0", "0", "2"},
       "scanfit: no vertical total for 255 lines at 54.000000 Hz\n"},
      {{"320", "240", "inf", "0", "0", "1"}, "scanfit: frame rate is not a finite number: inf\n"},
      {{"320", "240", "60", "99999999999", "1", "0"},
       "scanfit: timing out of range for 1920 x 240 at 60.000000 Hz, shift 2147483647\n"},
  };
  for (const refused& c : cases) {
    fake_effects fx;
    const run_result r = run_with(fx, c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.diagnostics, c.message);
    EXPECT_EQ(fx.calls, std::vector<std::string>{"stdout"}) << c.message;
  }
}

TEST(failures, every_output_is_still_attempted_and_each_reported) {
  fake_effects fx;
  fx.fail["timings.txt"] = ENOSPC;
  fx.fail["standard output"] = EPIPE;
  fx.fail["retroarch_game.cfg"] = EACCES;
  const run_result r = run_with(fx, {"320", "240", "60", "0", "0", "0"});
  EXPECT_EQ(r.status, 1);
  // Standard output failed twice (echo and command line) but is named once.
  EXPECT_EQ(r.diagnostics,
            "scanfit: standard output: Broken pipe\n"
            "scanfit: timings.txt: No space left on device\n"
            "scanfit: retroarch_game.cfg: Permission denied\n");
  // The script is the last output of mode 0, so finding it shows that the run went on past all
  // three planted failures.
  EXPECT_EQ(fx.files.count("game_res.sh"), 1u);
}

TEST(usage, is_printed_for_a_wrong_count_with_status_0) {
  fake_effects fx;
  const run_result r = run_with(fx, {"320", "240", "60", "0", "0"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(fx.standard_output, std::string(usage_text));
  EXPECT_EQ(fx.calls, std::vector<std::string>{"stdout"});
}

TEST(usage, that_cannot_be_written_is_reported) {
  fake_effects fx;
  fx.fail["standard output"] = ENOSPC;
  // No arguments leaves argc at 1, which is a wrong count too. The usage text itself then fails to
  // go out, and that turns the usual status 0 into 1.
  const run_result r = run_with(fx, {});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.diagnostics, "scanfit: standard output: No space left on device\n");
}

TEST(mode_1, with_a_root_too_long_for_a_path_fails_cleanly) {
  fake_effects fx;
  // The fake holds files in memory, so the refusal must come from the run building its paths. Mode
  // 1 normally also logs to timings.txt, which needs no root; the empty file list shows that even
  // the log is held back.
  const std::string root(400, 'r');
  const run_result r = run_with(fx, {"320", "240", "60", "0", "0", "1"}, root.c_str());
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(fx.files.empty());
}

// Extreme texts in every position, against a base run of 320 x 240 at
// 60 Hz in mode 0. Each gives the value the parsing rules give (shown by
// the echo) and then the defined outcome: a timing, or status 2 and no
// output beyond the echo.
struct extreme_case {
  // Counted from 1 as on the command line, so the test subtracts 1 to index its texts and labels.
  int position;  // 1 to 6
  std::string text;
  const char* echoed;  // the echo line's value
  int status;
};

// A short, printable label for an argument text, for test names: the raw
// texts include 400 digits and bytes that are not UTF-8.
std::string short_label(const std::string& text) {
  if (text.empty()) {
    return "empty";
  }
  if (text.size() > 12) {
    return std::to_string(text.size()) + "_chars";
  }
  std::string label;
  for (const char ch : text) {
    // std::isalnum is undefined for negative values other than EOF, and a plain char may be
    // signed, so bytes from 0x80 up need this cast. The 0x80 test then keeps out bytes that some
    // locale counts as letters.
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) != 0 && c < 0x80) {
      label += ch;
    } else if (c == '-') {
      label += "minus";
    } else if (c == '+') {
      label += "plus";
    } else if (c == '.') {
      label += "dot";
    } else if (c == ' ') {
      label += "blank";
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "x%02X", c);
      label += hex;
    }
  }
  return label;
}

std::ostream& operator<<(std::ostream& os, const extreme_case& c) {
  return os << "position " << c.position << " " << short_label(c.text);
}

class extremes : public testing::TestWithParam<extreme_case> {};

TEST_P(extremes, parse_and_end_as_defined) {
  const extreme_case& c = GetParam();
  // These strings own the bytes that args points into, so the replacement is made before the
  // pointers are taken and the vector is left alone afterwards.
  std::vector<std::string> texts = {"320", "240", "60", "0", "0", "0"};
  texts[c.position - 1] = c.text;
  std::vector<const char*> args;
  for (const std::string& t : texts) args.push_back(t.c_str());
  fake_effects fx;
  const run_result r = run_with(fx, args);
  EXPECT_EQ(r.status, c.status) << r.diagnostics;
  static const char* const labels[] = {"width", "height", "freq", "shift", "super res", "mode"};
  // The newlines on both sides make this a whole-line match: an expected 1 cannot match 16, and a
  // label cannot match in the middle of a line. The output is searched with a newline put in
  // front, as its first line has none before it.
  const std::string line = std::string("\n") + labels[c.position - 1] + " : " + c.echoed + "\n";
  EXPECT_NE(("\n" + fx.standard_output).find(line), std::string::npos) << fx.standard_output;
  if (c.status == 2) {
    EXPECT_EQ(fx.calls, std::vector<std::string>{"stdout"});
    EXPECT_NE(r.diagnostics.find("scanfit: "), std::string::npos);
  } else {
    EXPECT_EQ(r.diagnostics, "");
  }
}

// Too large for both parsers: it saturates to 2147483647 as an integer and becomes infinity as a
// float.
const std::string long_digits(400, '9');

// Text that does not parse counts as 0 and is not refused, so an empty width, height or rate still
// ends with status 0. Rates are echoed as floats: 2147483647 needs more than a float's 24
// significant bits and comes out as 2147483648. 3e38 is still finite, yet it is refused like the
// infinities.
INSTANTIATE_TEST_SUITE_P(
    every_position, extremes,
    testing::Values(
        // Width: the horizontal total leaves int32 at the limits.
        extreme_case{1, "2147483647", "2147483647", 2},
        extreme_case{1, "-2147483648", "-2147483648", 2},
        extreme_case{1, "99999999999", "2147483647", 2},
        extreme_case{1, "-99999999999", "-2147483648", 2}, extreme_case{1, long_digits, "2147483647", 2},
        extreme_case{1, "0x10", "0", 0}, extreme_case{1, "0x1p4", "0", 0},
        extreme_case{1, "", "0", 0}, extreme_case{1, " ", "0", 0}, extreme_case{1, "+", "0", 0},
        extreme_case{1, "-", "0", 0}, extreme_case{1, "1e", "1", 0}, extreme_case{1, ".", "0", 0},
        extreme_case{1, "\xc3\xa9\xff", "0", 0}, extreme_case{1, "nan", "0", 0},
        // Height: the largest is a (negative-porch) timing; the smallest
        // overflows the blanking.
        extreme_case{2, "2147483647", "2147483647", 0},
        extreme_case{2, "-2147483648", "-2147483648", 2},
        extreme_case{2, "99999999999", "2147483647", 0}, extreme_case{2, "", "0", 0},
        extreme_case{2, "-", "0", 0}, extreme_case{2, "\xe2\x82\xac", "0", 0},
        // Frame rate: strtof reads hex floats and infinities.
        extreme_case{3, "nan", "nan", 2}, extreme_case{3, "inf", "inf", 2},
        extreme_case{3, "-inf", "-inf", 2}, extreme_case{3, "1e39", "inf", 2},
        extreme_case{3, long_digits, "inf", 2}, extreme_case{3, "3e38", "300000000549775575777803994281145270272.000000", 2},
        extreme_case{3, "0x10", "16.000000", 0}, extreme_case{3, "0x1p4", "16.000000", 0},
        extreme_case{3, "", "0.000000", 0}, extreme_case{3, " ", "0.000000", 0},
        extreme_case{3, "+", "0.000000", 0}, extreme_case{3, "-", "0.000000", 0},
        extreme_case{3, "1e", "1.000000", 0}, extreme_case{3, ".", "0.000000", 0},
        extreme_case{3, "2147483647", "2147483648.000000", 0},
        extreme_case{3, "-2147483648", "-2147483648.000000", 0},
        // Shift: the porches leave int32.
        extreme_case{4, "2147483647", "2147483647", 2},
        extreme_case{4, "-2147483648", "-2147483648", 2},
        extreme_case{4, "-99999999999", "-2147483648", 2}, extreme_case{4, "", "0", 0},
        // Super-resolution: any level above 0 means 1920 pixels.
        extreme_case{5, "2147483647", "2147483647", 0},
        extreme_case{5, "-2147483648", "-2147483648", 0}, extreme_case{5, long_digits, "2147483647", 0},
        extreme_case{5, "", "0", 0},
        // Mode: anything but 0, 1 and 2 only echoes.
        extreme_case{6, "2147483647", "2147483647", 0},
        extreme_case{6, "-2147483648", "-2147483648", 0}, extreme_case{6, "", "0", 0},
        extreme_case{6, "0x10", "0", 0}, extreme_case{6, "1e", "1", 0},
        extreme_case{6, "\xff", "0", 0}),
    [](const testing::TestParamInfo<extreme_case>& info) {
      // The running index keeps names unique where labels could collide. The first two cases
      // become p1_0_2147483647 and p1_1_minus2147483648.
      return "p" + std::to_string(info.param.position) + "_" + std::to_string(info.index) + "_" +
             short_label(info.param.text);
    });

class sysfs : public tmp_dir {};

TEST_F(sysfs, the_kms_warning_comes_only_where_the_commands_went_out_under_kms) {
  const std::string warning =
      "scanfit: warning: the KMS display driver is active; vcgencmd hdmi_timings, tvservice and "
      "fbset have no effect (see scanfit-info --format)\n";
  struct row {
    std::vector<const char*> args;
    bool vc4;
    bool warned;
  };
  const row rows[] = {
      {{"320", "240", "60", "0", "0", "0"}, true, true},
      {{"320", "240", "60", "0", "0", "1"}, true, true},
      {{"320", "240", "60", "0", "0", "2"}, true, true},
      {{"320", "240", "60", "0", "0", "3"}, true, false},
      {{"320", "300", "60", "0", "0", "0"}, true, false},  // nothing made, nothing said
      {{"320", "240", "60", "0", "0", "0"}, false, false},
      {{"320", "240", "60", "0", "0", "2"}, false, false},
  };
  // Checked, unlike the calls in the loop: without this directory, creating module/vc4 would fail
  // unnoticed and the rows that expect a warning would fail for the wrong reason.
  ASSERT_EQ(mkdir((dir + "/module").c_str(), 0755), 0);
  // The rows share one directory, so each sets the vc4 state it needs. Results are ignored because
  // creating a directory that exists, or removing one that does not, already leaves the wanted
  // state.
  for (const row& r : rows) {
    if (r.vc4) {
      mkdir((dir + "/module/vc4").c_str(), 0755);
    } else {
      rmdir((dir + "/module/vc4").c_str());
    }
    fake_effects fx;
    const run_result result = run_with(fx, r.args, "/r", dir.c_str());
    const bool warned = result.diagnostics.find(warning) != std::string::npos;
    EXPECT_EQ(warned, r.warned) << r.args[1] << " lines, mode " << r.args[5] << ", vc4 " << r.vc4;
    // Only warned rows have their whole diagnostics compared. An unwarned row may have other text:
    // the 300-line one is refused and says so.
    if (r.warned) {
      EXPECT_EQ(result.status, 0) << "a warning changes no status";
      EXPECT_EQ(result.diagnostics, warning);
    }
  }
}

}  // namespace
