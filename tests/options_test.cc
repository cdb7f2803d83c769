// scanfit-info's options: how each is read, and the rules that tie them
// together, as the manual page gives them.
#include "scanfit_info/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "planted_settings.h"
#include "scanfit_info/usage.h"

namespace {

// scanfit-info's options: in order, up to the first argument that is not
// one; a leading "-" and a digit or "." is a number.
TEST(info_options, read_in_order_and_refuse_what_they_do_not_know) {
  struct row {
    std::vector<const char*> args;
    bool ok;
    const char* format;
    const char* output;
    int first_number;
    const char* error;
  };
  const row rows[] = {
      {{"320", "240", "60", "-10", "0"}, true, "report", nullptr, 1, ""},
      {{"-f", "edid", "-o", "x.bin", "320", "240", "60", "0", "0"}, true, "edid", "x.bin", 5, ""},
      {{"--format=modeline", "--output", "m", "1", "2", "3", "4", "5"}, true, "modeline", "m", 4, ""},
      {{"-f", "kms-dpi", "--", "-1", "2", "3", "4", "5"}, true, "kms-dpi", nullptr, 4, ""},
      {{"-.5", "2", "3", "4", "5"}, true, "report", nullptr, 1, ""},
      // Options end at the first number: a later -f is one of the numbers.
      {{"320", "-f", "edid", "60", "0"}, true, "report", nullptr, 1, ""},
      {{"-x", "1", "2", "3", "4", "5"}, false, "", nullptr, 0, "unknown option: -x"},
      {{"-f", "png", "1", "2", "3", "4", "5"}, false, "", nullptr, 0,
       "unknown format: png (report, config-hdmi, config-dpi, kms-dpi, retroarch, modeline, "
       "script, edid)"},
      {{"-f"}, false, "", nullptr, 0, "-f needs a format"},
      {{"-o", "f", "1", "2", "3", "4"}, false, "", nullptr, 0, "five numbers are needed"},
      {{"-m", "pal", "-t", "games.tsv"}, true, "report", nullptr, 5, ""},
      {{"--monitor=15.7:60", "1", "2", "3", "4", "5"}, true, "report", nullptr, 2, ""},
      {{"-m", "pal", "-t", "g", "1", "2", "3", "4", "5"}, false, "", nullptr, 0,
       "-t takes no numbers"},
      {{"-t", "g"}, false, "", nullptr, 0, "-t needs -m MONITOR"},
      {{"-m", "pal", "-f", "report", "-t", "g"}, false, "", nullptr, 0,
       "-t takes -f and -o only as --fit -f edid -o FILE"},
      {{"-t", "g", "-o", "x", "-m", "pal"}, false, "", nullptr, 0,
       "-t takes -f and -o only as --fit -f edid -o FILE"},
      {{"-m", "pal", "-f", "edid", "-o", "x", "-t", "g"}, false, "", nullptr, 0,
       "-t takes -f and -o only as --fit -f edid -o FILE"},
      {{"-m", "pal", "--fit", "-f", "edid", "-t", "g"}, false, "", nullptr, 0,
       "-t --fit -f edid needs -o FILE"},
      {{"-m", "pal", "--fit", "-f", "edid", "-o", "x", "-t", "g"}, true, "edid", "x", 10, ""},
      {{"--listxml", "-", "--rotate", "-o", "t"}, true, "report", "t", 6, ""},
      {{"--listxml", "-", "--clock", "exact"}, false, "", nullptr, 0,
       "--listxml takes only -o and --rotate"},
      {{"--listxml", "l.xml", "-m", "pal"}, false, "", nullptr, 0,
       "--listxml takes only -o and --rotate"},
      {{"--listxml", "l.xml", "1"}, false, "", nullptr, 0, "--listxml takes no numbers"},
      {{"--listxml"}, false, "", nullptr, 0, "--listxml needs a file name (- for standard input)"},
      {{"-m", "pal15", "1", "2", "3", "4", "5"}, false, "", nullptr, 0,
       "bad monitor: unknown monitor: \"pal15\" (a name --list-monitors shows, 16-value "
       "ranges separated by \";\", or HMIN-HMAX:VMIN-VMAX)"},
      {{"-m", "pal", "--fit", "--clock", "exact", "--native", "--rotate", "--tolerance", "1",
        "320", "240", "60"},
       true, "report", nullptr, 10, ""},
      {{"-m", "pal", "--fit", "-f", "edid", "-o", "e", "320", "240", "60", "-4"}, true, "edid",
       "e", 8, ""},
      {{"-m", "pal", "--fit", "-t", "g"}, true, "report", nullptr, 6, ""},
      {{"--fit", "320", "240", "60"}, false, "", nullptr, 0, "--fit needs -m MONITOR"},
      {{"-m", "pal", "--fit", "1", "2"}, false, "", nullptr, 0,
       "--fit needs three or four numbers: width height refresh [shift]"},
      {{"-m", "pal", "--fit", "1", "2", "3", "4", "5"}, false, "", nullptr, 0,
       "--fit needs three or four numbers: width height refresh [shift]"},
      {{"--native", "-m", "pal", "1", "2", "3", "4", "5"}, false, "", nullptr, 0,
       "--native needs --fit"},
      {{"-m", "pal", "--clock=pi4-hdmi", "1", "2", "3", "4", "5"}, false, "", nullptr, 0,
       "--clock needs --fit"},
      {{"-m", "pal", "--fit", "--clock", "fast", "1", "2", "3"}, false, "", nullptr, 0,
       "--clock needs a clock model: legacy, pi4-hdmi or exact"},
      {{"-m", "pal", "--tolerance", "x", "1", "2", "3", "4", "5"}, false, "", nullptr, 0,
       "--tolerance needs a percentage from 0 to 100"},
      {{"-m", "15625,2", "1", "2", "3", "4", "5"}, false, "", nullptr, 0,
       "bad monitor: 2 comma-separated fields, 14 are needed (a name --list-monitors shows, "
       "16-value ranges separated by \";\", or HMIN-HMAX:VMIN-VMAX)"},
      // A timing given whole takes no numbers and is neither fitted nor a table.
      {{"-m", "pal", "--timings", "320 1 20 37 55 240 1 2 3 16 0 0 0 60 0 6400000 1"}, true,
       "report", nullptr, 5, ""},
      {{"--timings=hdmi_timings=320 1 20 37 55 240 1 2 3 16 0 0 0 60 0 6400000 1", "-f",
        "modeline"},
       true, "modeline", nullptr, 4, ""},
      {{"--timings", "320 1 20 37 55 240 1 2 3 16 0 0 0 60 0 6400000 1", "1", "2", "3", "4", "5"},
       false, "", nullptr, 0, "--timings takes no numbers"},
      {{"-m", "pal", "--fit", "--timings", "320 1 20 37 55 240 1 2 3 16 0 0 0 60 0 6400000 1"},
       false, "", nullptr, 0, "--timings does not go with --fit"},
      {{"-m", "pal", "-t", "g", "--timings", "320 1 20 37 55 240 1 2 3 16 0 0 0 60 0 6400000 1"},
       false, "", nullptr, 0, "--timings does not go with -t"},
      // The values themselves are read by the report, which names a bad one.
      {{"--timings", "320 1 20"}, true, "report", nullptr, 3, ""},
      {{"--timings"}, false, "", nullptr, 0,
       "--timings needs the seventeen values of an hdmi_timings line"},
      {{"--listxml", "l", "--timings", "320 1 20 37 55 240 1 2 3 16 0 0 0 60 0 6400000 1"}, false,
       "", nullptr, 0, "--listxml takes only -o and --rotate"},
  };
  for (const row& r : rows) {
    std::vector<const char*> argv = r.args;
    argv.insert(argv.begin(), "scanfit-info");
    info_options o{};
    EXPECT_EQ(parse_planted(static_cast<int>(argv.size()), argv.data(), &o), r.ok) << r.args[0];
    EXPECT_STREQ(o.error, r.error);
    if (r.ok) {
      EXPECT_STREQ(o.format->name, r.format);
      EXPECT_STREQ(o.output == nullptr ? "(none)" : o.output, r.output == nullptr ? "(none)" : r.output);
      EXPECT_EQ(o.first_number, r.first_number);
    }
  }
  info_options o{};
  const char* help[] = {"scanfit-info", "--help"};
  EXPECT_TRUE(parse_planted(2, help, &o));
  EXPECT_TRUE(o.help);
  const char* version[] = {"scanfit-info", "--version"};
  EXPECT_TRUE(parse_planted(2, version, &o));
  EXPECT_TRUE(o.version);
  const char* list[] = {"scanfit-info", "--list-monitors"};
  EXPECT_TRUE(parse_planted(2, list, &o));
  EXPECT_TRUE(o.list_monitors);
}

}  // namespace

namespace {

const char v17[] = "320 1 20 37 55 240 1 2 3 16 0 0 0 60 0 6400000 1";

struct rule_case {
  std::vector<const char*> args;
  const char* error;  ///< "" where the options are taken
};

void expect_rules(const rule_case* cases, size_t count) {
  for (size_t c = 0; c < count; ++c) {
    std::vector<const char*> argv = cases[c].args;
    argv.insert(argv.begin(), "scanfit-info");
    info_options o{};
    const bool ok = parse_planted(static_cast<int>(argv.size()), argv.data(), &o);
    std::string shown;
    for (const char* arg : cases[c].args) {
      shown += std::string(" ") + arg;
    }
    EXPECT_EQ(ok, cases[c].error[0] == '\0') << shown;
    EXPECT_STREQ(o.error, cases[c].error) << shown;
  }
}

// Which command takes which option, and the options that exclude each
// other, each as the manual page has it; the first rule broken is said.
TEST(info_options, tie_together_as_the_manual_says) {
  const rule_case cases[] = {
      // --stack brings its clock model in place of --clock; --native and
      // --super WIDTH are one or the other.
      {{"-m", "pal", "--fit", "--stack", "kms-hdmi", "--clock", "exact", "1", "2", "3"},
       "--stack brings its own clock model: it takes no --clock"},
      {{"-m", "pal", "--fit", "--stack", "kms-dpi", "--board", "pi5", "1", "2", "3"}, ""},
      {{"-m", "pal", "--fit", "--super", "2560", "--native", "1", "2", "3"},
       "--native keeps the game's width: it takes no --super"},
      // Each of these is "with --fit"; the first given is named.
      {{"-m", "pal", "--board", "pi4", "1", "2", "3", "4", "5"}, "--board needs --fit"},
      {{"-m", "pal", "--stack", "legacy", "1", "2", "3", "4", "5"}, "--stack needs --fit"},
      {{"-m", "pal", "--rotate", "1", "2", "3", "4", "5"}, "--rotate needs --fit"},
      {{"-m", "pal", "--no-scale", "1", "2", "3", "4", "5"}, "--no-scale needs --fit"},
      {{"-m", "pal", "--super", "auto", "1", "2", "3", "4", "5"}, "--super needs --fit"},
      {{"-m", "pal", "--v-shift", "-2", "--native", "1", "2", "3", "4", "5"},
       "--v-shift needs --fit"},
      // --tolerance goes with a check as with a fit.
      {{"-m", "pal", "--tolerance", "2.5", "1", "2", "3", "4", "5"}, ""},
      // --system is --lookup's; --lookup reads the tables of -t, and the
      // row stands for the numbers.
      {{"--system", "snes", "-m", "pal", "1", "2", "3", "4", "5"}, "--system needs --lookup"},
      {{"--lookup", "tetris", "--system", "snes"}, "--lookup needs -t TABLE (or a table setting)"},
      {{"-t", "a", "--lookup", "tetris", "1", "2", "3", "4", "5"}, "--lookup takes no numbers"},
      {{"-t", "a", "-t", "b", "--lookup", "tetris", "-m", "pal", "--fit"}, ""},
      {{"-t", "a", "-t", "b", "-m", "pal"}, "-t takes one table, several only with --lookup"},
      // Up to eight tables.
      {{"-t", "1", "-t", "2", "-t", "3", "-t", "4", "-t", "5", "-t", "6", "-t", "7", "-t", "8",
        "--lookup", "x"},
       ""},
      {{"-t", "1", "-t", "2", "-t", "3", "-t", "4", "-t", "5", "-t", "6", "-t", "7", "-t", "8",
        "-t", "9", "--lookup", "x"},
       "-t: at most 8 tables"},
      // --timings goes with neither a table nor a lookup.
      {{"-t", "a", "--lookup", "x", "--timings", v17}, "--timings does not go with -t"},
      {{"--lookup", "x", "--timings", v17}, "--timings does not go with --lookup"},
      {{"-m", "pal", "-o", "out", "--timings", v17}, ""},
      // --listxml takes -o and --rotate; a --fit option it refuses before
      // saying what that option needs.
      {{"--listxml", "-", "--native"}, "--listxml takes only -o and --rotate"},
      {{"--listxml", "-", "--lookup", "x"}, "--listxml takes only -o and --rotate"},
      // A value after "=" is the long name's only; a short name is said
      // as it was typed.
      {{"--output=", "1", "2", "3", "4", "5"}, "--output= needs a file name"},
      {{"-t", ""}, "-t needs a file name"},
      {{"-m", "pal", "--fit", "--stack=kms", "1", "2", "3"},
       "--stack needs a stack: legacy, kms-hdmi, kms-dpi or auto"},
      {{"-m", "pal", "--fit", "--board", "1", "2", "3"}, "--board needs a board: pi0-3, pi4, pi5 or auto"},
      {{"-m", "pal", "--fit", "--super", "16385", "1", "2", "3"},
       "--super needs auto or a width of 1 to 16384 pixels"},
      {{"-m", "pal", "--fit", "--v-shift", "1.5", "1", "2", "3"},
       "--v-shift needs a whole number of lines"},
      {{"--fit=1", "-m", "pal", "1", "2", "3"}, "unknown option: --fit=1"},
      {{"-f=edid", "1", "2", "3", "4", "5"}, "unknown option: -f=edid"},
      {{"--lookup="}, "--lookup needs a game's name"},
      {{"--system"}, "--system needs a system's name"},
      {{"--config"}, "--config needs a file name"},
  };
  expect_rules(cases, sizeof cases / sizeof cases[0]);
}

// --config: the file is read once it is among the options read, before
// any rule is weighed, and its values stand for the options not given.
TEST(info_options, read_the_settings_file_before_the_rules) {
  info_settings settings{};
  settings.monitor = "arcade_15";
  settings.clock = "exact";
  settings.tables[0] = "/games.tsv";
  settings.table_count = 1;
  planted_settings = &settings;
  const rule_case cases[] = {
      // The monitor stands for -m, the tables for -t with --lookup.
      {{"--config", "s", "-t", "g"}, ""},
      {{"--config", "s", "--lookup", "x"}, ""},
      {{"--config", "s", "--fit", "1", "2", "3"}, ""},
      {{"--config", "s", "--listxml", "-"}, "--listxml takes only -o and --rotate"},
  };
  expect_rules(cases, sizeof cases / sizeof cases[0]);

  struct load_case {
    std::vector<const char*> args;
    int loads;  ///< how often the file is read
    bool show_settings;
    const char* table;
  };
  const load_case loads[] = {
      // Alone, --config shows the settings read.
      {{"--config", "s"}, 1, true, nullptr},
      {{"--config", "s", "--lookup", "x"}, 1, false, "/games.tsv"},
      {{"--config", "s", "-t", "mine", "--lookup", "x"}, 1, false, "mine"},
      // --help and --version are the whole run: nothing is read.
      {{"--config", "s", "--help"}, 0, false, nullptr},
      {{"--version", "--config", "s"}, 0, false, nullptr},
      // An option refused before --config is reached leaves it unread.
      {{"-x", "--config", "s"}, 0, false, nullptr},
      {{"--config", "s", "-x"}, 1, false, nullptr},
  };
  for (const load_case& c : loads) {
    std::vector<const char*> argv = c.args;
    argv.insert(argv.begin(), "scanfit-info");
    planted_loads = 0;
    info_options o{};
    parse_planted(static_cast<int>(argv.size()), argv.data(), &o);
    EXPECT_EQ(planted_loads, c.loads) << c.args.back();
    EXPECT_EQ(o.show_settings, c.show_settings) << c.args.back();
    EXPECT_STREQ(o.table == nullptr ? "(none)" : o.table, c.table == nullptr ? "(none)" : c.table)
        << c.args.back();
  }

  // --stack takes the place of the file's clock.
  const char* stack[] = {"scanfit-info", "--config", "s", "--fit", "--stack", "kms-hdmi",
                         "1", "2", "3"};
  info_options o{};
  EXPECT_TRUE(parse_planted(9, stack, &o)) << o.error;
  EXPECT_EQ(o.clock, clock_model::legacy);

  // A file that cannot be read is said first, even before a wrong option
  // after it: its status is the run's.
  planted_status = 1;
  const char* broken[] = {"scanfit-info", "--config", "s", "--no-such-option"};
  EXPECT_FALSE(parse_planted(4, broken, &o));
  EXPECT_EQ(o.settings_status, 1);
  planted_status = 0;
  planted_settings = nullptr;
}

// The words of a text that name options: "-x" or "--name" after a blank,
// "[" or a quote (MAME's "-listxml" is none).
std::vector<std::string> option_words(const char* text) {
  std::vector<std::string> words;
  for (const char* p = text; *p != '\0'; ++p) {
    const bool starts = p == text || p[-1] == ' ' || p[-1] == '[' || p[-1] == '\'' ||
                        p[-1] == '\n';
    if (!starts || p[0] != '-' || !((p[1] >= 'a' && p[1] <= 'z') || p[1] == '-')) {
      continue;
    }
    const char* end = p + 1;
    while ((*end >= 'a' && *end <= 'z') || *end == '-') {
      ++end;
    }
    if (p[1] != '-' && end - p > 2) {
      continue;
    }
    words.emplace_back(p, end);
    p = end - 1;
  }
  return words;
}

bool is_option(const std::string& word) {
  for (size_t r = 0; r < info_option_count; ++r) {
    const info_option& option = info_option_table[r];
    if (word == option.long_name ||
        (option.short_name != nullptr && word == option.short_name)) {
      return true;
    }
  }
  return false;
}

// --help and the bash completion name every option the program takes, and
// none it does not.
TEST(info_options, are_the_ones_help_and_completion_name) {
  const std::string usage(info_usage, info_usage_size);
  std::FILE* file = std::fopen(SCANFIT_TEST_DATA "/../../completion/scanfit-info", "r");
  ASSERT_NE(file, nullptr);
  std::string completion;
  char line[4096];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    // The option words are the list offered for a word starting with "-".
    if (std::strstr(line, "compgen -W '-") != nullptr) {
      completion = line;
    }
  }
  std::fclose(file);
  ASSERT_FALSE(completion.empty());
  const size_t open = completion.find('\'');
  const std::string offered = completion.substr(open + 1, completion.find('\'', open + 1) - open - 1);
  const std::vector<std::string> in_usage = option_words(usage.c_str());
  const std::vector<std::string> in_completion = option_words(offered.c_str());
  for (size_t r = 0; r < info_option_count; ++r) {
    const info_option& option = info_option_table[r];
    for (const char* name : {option.long_name, option.short_name}) {
      if (name == nullptr) {
        continue;
      }
      EXPECT_NE(std::find(in_usage.begin(), in_usage.end(), name), in_usage.end())
          << name << " not in --help";
      EXPECT_NE(std::find(in_completion.begin(), in_completion.end(), name), in_completion.end())
          << name << " not offered by the completion";
    }
  }
  for (const std::string& word : in_usage) {
    EXPECT_TRUE(is_option(word)) << word << " in --help";
  }
  for (const std::string& word : in_completion) {
    EXPECT_TRUE(is_option(word)) << word << " in the completion";
  }
}

}  // namespace
