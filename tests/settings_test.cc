// The launcher's game lookup and the settings file, as pure functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanfit_info/options.h"
#include "launch/settings.h"
#include "launch/table_lookup.h"
#include "planted_settings.h"

namespace {

game_row row_named(const char* name, int line) {
  game_row row{};
  row.name = name;
  row.line = line;
  return row;
}

// The name of the row found, or "-" for none.
std::string found(const std::vector<std::vector<game_row>>& tables, const char* name,
                  const char* system) {
  std::vector<row_span> spans;
  spans.reserve(tables.size());
  for (const auto& t : tables) {
    spans.push_back(row_span{t.data(), t.size()});
  }
  const row_match match = look_up_game(spans.data(), static_cast<int>(spans.size()), name, system);
  if (match.row == nullptr) {
    return "-";
  }
  return std::to_string(match.table) + ":" + match.row->name;
}

}  // namespace

TEST(table_lookup, takes_the_most_specific_row_first) {
  // The user's table, then the shipped systems' table.
  const std::vector<std::vector<game_row>> tables = {
      {row_named("default", 1), row_named("Tetris", 2), row_named("snes/tetris", 3),
       row_named("mslug", 4), row_named("SNES/MARIO", 5), row_named("mario", 6),
       row_named("100", 7), row_named("7", 8)},
      {row_named("snes/default", 1), row_named("gb/default", 2), row_named("GBA/Default", 3)}};
  struct lookup {
    const char* name;
    const char* system;
    const char* expected;
  };
  const lookup cases[] = {
      // SYSTEM/NAME before NAME, even when NAME comes first in the table.
      {"tetris", "snes", "0:snes/tetris"},
      // Without a system row, NAME; the caseless NAME when no exact one.
      {"tetris", "gb", "0:Tetris"},
      // A caseless SYSTEM/NAME still outweighs an exact NAME.
      {"mario", "snes", "0:SNES/MARIO"},
      // Neither: the system's default, from the second table.
      {"zelda", "snes", "1:snes/default"},
      {"zelda", "gba", "1:GBA/Default"},
      // No system's default for arcade, and the front end's own "default"
      // row is never a game's row.
      {"nosuch", "arcade", "-"},
      {"nosuch", "", "-"},
      // The front end's mode is looked up by its own name.
      {"default", "", "0:default"},
      // Names are text: none of these spell the row's name.
      {"1e2", "", "-"},
      {"007", "", "-"},
      {"+7", "", "-"},
      {"7.0", "", "-"},
      {"0x7", "", "-"},
      {" 7", "", "-"},
      {"7", "", "0:7"},
      // A prefix of a row's name is not that name, nor is a longer one.
      {"msl", "", "-"},
      {"mslugx", "", "-"},
      // A system that is a prefix of a row's system is not that system.
      {"zelda", "sne", "-"},
  };
  for (const lookup& c : cases) {
    EXPECT_EQ(found(tables, c.name, c.system), c.expected) << c.system << "/" << c.name;
  }
}

namespace {

struct parsed {
  info_settings settings;
  settings_fault fault;
};

parsed parse(std::string* text, const char* home = "/home/pi") {
  parsed p{};
  text->push_back('\0');
  p.fault = parse_settings(text->data(), text->size() - 1, home, &p.settings);
  return p;
}

}  // namespace

TEST(settings, reads_key_value_lines_and_comments) {
  std::string text =
      "# scanfit's settings\n"
      "\n"
      "monitor = arcade_15\r\n"
      "  clock=pi4-hdmi   # the Pi 4's HDMI\n"
      "fit = no\n"
      "mode\t=\t1\n"
      "super = auto\n"
      "v_shift = -3\n"
      "geometry = 0.95:-6:2\n"
      "table = ~/games.tsv:/usr/share/scanfit/systems.tsv\n"
      // Double quotes, as RetroArch's own files write values, are no part
      // of the value.
      "monitor = \"generic_15\"\n";
  const parsed p = parse(&text);
  ASSERT_EQ(p.fault.line, 0) << p.fault.reason;
  // A later line overrides an earlier one.
  EXPECT_STREQ(p.settings.monitor, "generic_15");
  EXPECT_STREQ(p.settings.clock, "pi4-hdmi");
  EXPECT_STREQ(p.settings.fit, "no");
  EXPECT_STREQ(p.settings.mode, "1");
  EXPECT_STREQ(p.settings.super, "auto");
  EXPECT_STREQ(p.settings.v_shift, "-3");
  EXPECT_STREQ(p.settings.geometry, "0.95:-6:2");
  ASSERT_EQ(p.settings.table_count, 2);
  EXPECT_STREQ(p.settings.tables[0], "/home/pi/games.tsv");
  EXPECT_STREQ(p.settings.tables[1], "/usr/share/scanfit/systems.tsv");
  char out[4096];
  const size_t n = format_settings(p.settings, out, sizeof out);
  EXPECT_EQ(std::string(out, n),
            "monitor = generic_15\nclock = pi4-hdmi\nsuper = auto\nv_shift = -3\n"
            "geometry = 0.95:-6:2\nfit = no\n"
            "mode = 1\ntable = /home/pi/games.tsv:/usr/share/scanfit/systems.tsv\n");
}

TEST(settings, skip_a_byte_order_mark_and_take_quotes_only_in_pairs) {
  // The mark starts the file; the first key is the one the user sees.
  std::string marked = "\xEF\xBB\xBF" "fit = no\n";
  const parsed p = parse(&marked);
  ASSERT_EQ(p.fault.line, 0) << p.fault.reason;
  EXPECT_STREQ(p.settings.fit, "no");
  struct bad {
    std::string text;
    const char* reason;
  };
  const bad cases[] = {
      // Elsewhere it is a byte of the key, which then names no setting.
      {"fit = no\n\xEF\xBB\xBF" "mode = 2\n",
       "unknown setting: \xEF\xBB\xBFmode (monitor, clock, super, v_shift, geometry, table, fit, mode)"},
      // One quote alone is a byte of the value; two quotes hold nothing.
      {"fit = \"no\n", "fit: \"no: yes or no"},
      {"fit = \"\"\n", "fit: no value"},
  };
  for (const bad& c : cases) {
    std::string text = c.text;
    const parsed q = parse(&text);
    EXPECT_NE(q.fault.line, 0) << c.text;
    EXPECT_STREQ(q.fault.reason, c.reason) << c.text;
  }
}

TEST(settings, names_the_line_and_the_reason) {
  struct bad {
    std::string text;
    int line;
    const char* reason;
  };
  const bad cases[] = {
      {"fit = yes\ncolour = red\n", 2,
       "unknown setting: colour (monitor, clock, super, v_shift, geometry, table, fit, mode)"},
      {"monitor generic_15\n", 1, "not a \"key = value\" line"},
      {"= 3\n", 1, "a value without a key"},
      {"fit =\n", 1, "fit: no value"},
      {"fit = maybe\n", 1, "fit: maybe: yes or no"},
      {"mode = 3\n", 1, "mode: 3: 1 (save the switch script) or 2 (switch now)"},
      {"clock = fast\n", 1, "clock: fast: legacy, pi4-hdmi or exact"},
      {"super = wide\n", 1, "super: wide: auto or a width of 1 to 16384 pixels"},
      // As --super and --v-shift take them, so that a file --config takes
      // never makes a fit refuse it.
      {"super = 0\n", 1, "super: 0: auto or a width of 1 to 16384 pixels"},
      {"super = 16385\n", 1, "super: 16385: auto or a width of 1 to 16384 pixels"},
      {"v_shift = 1.5\n", 1, "v_shift: 1.5: a whole number of lines, -16384 to 16384"},
      {"v_shift = -16385\n", 1, "v_shift: -16385: a whole number of lines, -16384 to 16384"},
      {"geometry = 1.6:0:0\n", 1,
       "geometry: 1.6:0:0: H_SIZE:H_SHIFT:V_SHIFT, a size of 0.5 to 1.5 and two whole numbers of "
       "pixels and lines"},
      {"table = a::b\n", 1, "table: an empty path"},
      {std::string("fit = yes\nmode = 2\0x\n", 20), 2, "a NUL byte"},
      // A value is text: nothing in it is run, and no shell word in it
      // makes it a valid one.
      {"fit = $(touch /tmp/x)\n", 1, "fit: $(touch /tmp/x): yes or no"},
      {"mode = `id`\n", 1, "mode: `id`: 1 (save the switch script) or 2 (switch now)"},
      {"fit = yes; touch /tmp/x\n", 1, "fit: yes; touch /tmp/x: yes or no"},
  };
  for (const bad& c : cases) {
    std::string text = c.text;
    const parsed p = parse(&text);
    EXPECT_EQ(p.fault.line, c.line) << c.text;
    EXPECT_STREQ(p.fault.reason, c.reason) << c.text;
  }
}

TEST(settings, keeps_hostile_table_paths_as_text) {
  // A path is kept byte for byte: no $, backtick or ; is anything but a
  // byte of the name; only a leading "~/" is the home directory.
  std::string text = "table = /t/$(id).tsv:`x`;y:~x/z\n";
  const parsed p = parse(&text);
  ASSERT_EQ(p.fault.line, 0) << p.fault.reason;
  ASSERT_EQ(p.settings.table_count, 3);
  EXPECT_STREQ(p.settings.tables[0], "/t/$(id).tsv");
  EXPECT_STREQ(p.settings.tables[1], "`x`;y");
  EXPECT_STREQ(p.settings.tables[2], "~x/z");
  std::string no_home = "table = ~/g.tsv\n";
  const parsed q = parse(&no_home, nullptr);
  EXPECT_EQ(q.fault.line, 1);
}

// The settings file's fit options are defaults: each is taken where its
// option is not given, and an option given on the command line wins.
TEST(settings, are_the_fit_defaults_the_options_outweigh) {
  std::string text = "monitor = arcade_31\nclock = exact\nsuper = 2560\nv_shift = -3\n";
  const parsed p = parse(&text);
  ASSERT_EQ(p.fault.line, 0) << p.fault.reason;
  planted_settings = &p.settings;
  const char* const bare[] = {"scanfit-info", "--config", "s.conf", "--fit", "320", "240", "60"};
  info_options o{};
  ASSERT_TRUE(parse_planted(7, bare, &o)) << o.error;
  EXPECT_STREQ(o.monitor.name, "arcade_31");
  EXPECT_EQ(o.clock, clock_model::exact);
  EXPECT_EQ(o.super_width, 2560);
  EXPECT_EQ(o.v_shift, -3);
  const char* const given[] = {"scanfit-info", "--config", "s.conf", "--fit", "-m", "generic_15",
                               "--clock", "legacy", "--super", "auto", "--v-shift", "0",
                               "320", "240", "60"};
  info_options g{};
  ASSERT_TRUE(parse_planted(15, given, &g)) << g.error;
  EXPECT_STREQ(g.monitor.name, "generic_15");
  EXPECT_EQ(g.clock, clock_model::legacy);
  EXPECT_EQ(g.super_width, 0);
  EXPECT_EQ(g.v_shift, 0);
  // --native keeps the game's width, so the file's super is not taken.
  const char* const native[] = {"scanfit-info", "--config", "s.conf", "--fit", "--native",
                                "320", "240", "60"};
  info_options n{};
  EXPECT_TRUE(parse_planted(8, native, &n)) << n.error;
  planted_settings = nullptr;
}
