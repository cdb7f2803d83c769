#include "scanfit_info/mame_list.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <string>
#include <vector>

#include "mame_fixture.h"

// MAME's machine list to a game table, from a small list in MAME's own
// format (tests/data/mame_list.xml) and from broken ones.

namespace {

struct collected {
  std::string table;
  bool rotate = false;
};

int collect(const mame_game& game, void* context) {
  auto* c = static_cast<collected*>(context);
  char row[512];
  const size_t n = format_list_row(game, c->rotate, row, sizeof row);
  c->table.append(row, n);
  return 0;
}

// Feeds the text in pieces of piece bytes; returns feed's last result.
int read_list(const std::string& text, size_t piece, mame_list_reader* reader) {
  for (size_t at = 0; at < text.size(); at += piece) {
    const int r = reader->feed(text.data() + at, std::min(piece, text.size() - at), false);
    if (r != 0) return r;
  }
  return reader->feed(nullptr, 0, true);
}

TEST(mame_list, keeps_games_with_a_raster_screen_as_listed) {
  const std::string expected = mame_fixture_rows;
  for (const size_t piece : {size_t{1}, size_t{7}, size_t{1} << 20}) {
    collected c;
    mame_list_reader reader(collect, &c);
    EXPECT_EQ(read_list(mame_fixture(), piece, &reader), 0) << piece;
    EXPECT_EQ(c.table, expected) << piece;
    EXPECT_EQ(reader.games(), 3U);
    EXPECT_EQ(reader.skipped(), 6U);
  }
}

TEST(mame_list, rotate_turns_vertical_games_upright_for_a_horizontal_tube) {
  collected c;
  c.rotate = true;
  mame_list_reader reader(collect, &c);
  ASSERT_EQ(read_list(mame_fixture(), 4096, &reader), 0);
  EXPECT_EQ(c.table,
            "mslug\t320\t224\t59.185606\n"
            "pacman\t224\t288\t60.606061\n"
            "twin\t240\t256\t57.500000\n");
}

// A game whose row -t and the hooks would refuse (a refresh outside
// 1-1000 Hz, a name over 255 bytes or with a blank) is never left out in
// silence: the list is refused at its line. Devices are no rows at all.
TEST(mame_list, refuses_a_game_no_table_can_hold) {
  const std::string screen = "<display type=\"raster\" width=\"320\" height=\"224\" refresh=\"";
  std::string good = "<mame>\n";
  for (const char* refresh : {"1", "59.185606", "1000"}) {
    good += std::string("<machine name=\"r") + refresh + "\">" + screen + refresh +
            "\"/></machine>\n";
  }
  good += "<machine name=\"dev ice\" isdevice=\"yes\">" + screen + "60\"/></machine>\n";
  good += "<machine name=\"" + std::string(255, 'n') + "\">" + screen + "60\"/></machine>\n";
  collected c;
  mame_list_reader reader(collect, &c);
  ASSERT_EQ(read_list(good + "</mame>\n", 4096, &reader), 0);
  EXPECT_EQ(c.table, "r1\t320\t224\t1.000000\n"
                     "r59.185606\t320\t224\t59.185606\n"
                     "r1000\t320\t224\t1000.000000\n" +
                         std::string(255, 'n') + "\t320\t224\t60.000000\n");

  const struct {
    std::string machine;
    const char* reason;
  } bad[] = {
      {"<machine name=\"slow\">" + screen + "0.999999\"/></machine>",
       "machine slow: refresh 0.999999 Hz is outside 1-1000 Hz, which no table holds"},
      {"<machine name=\"fast\">" + screen + "1000.001\"/></machine>",
       "machine fast: refresh 1000.001 Hz is outside 1-1000 Hz, which no table holds"},
      {"<machine name=\"huge\">" + screen + "1e308\"/></machine>",
       "machine huge: refresh 1e308 Hz is outside 1-1000 Hz, which no table holds"},
      {"<machine name=\"" + std::string(256, 'n') + "\">" + screen + "60\"/></machine>",
       "a machine name no table holds (over 255 bytes, or a blank or \"#\"): "
       "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"},
      {"<machine name=\"two words\">" + screen + "60\"/></machine>",
       "a machine name no table holds (over 255 bytes, or a blank or \"#\"): two words"},
  };
  for (const auto& b : bad) {
    collected d;
    mame_list_reader r(collect, &d);
    // The bad game on line 7, after the five good ones.
    EXPECT_EQ(read_list(good + b.machine + "\n</mame>\n", 4096, &r), -1) << b.machine;
    EXPECT_EQ(r.fault().line, 7U);
    EXPECT_STREQ(r.fault().reason, b.reason);
  }
}

TEST(mame_list, broken_lists_name_their_line) {
  const std::string good = mame_fixture();
  const size_t cut = good.find("<machine name=\"neogeo\"");
  ASSERT_NE(cut, std::string::npos);
  struct broken {
    std::string text;
    unsigned long line;
    const char* reason;
  };
  // The fixture's neogeo machine starts on line 28.
  const broken cases[] = {
      {good.substr(0, cut), 28, "no element found"},
      {good.substr(0, cut + 10), 28, "unclosed token"},
      {good.substr(0, cut) + "</machine>", 28, "mismatched tag"},
      {"<?xml version=\"1.0\"?>\n<softwarelists>\n</softwarelists>\n", 2,
       "not a MAME machine list (<softwarelists>, not <mame>)"},
  };
  for (const broken& b : cases) {
    collected c;
    mame_list_reader reader(collect, &c);
    EXPECT_EQ(read_list(b.text, 4096, &reader), -1) << b.reason;
    EXPECT_EQ(reader.fault().line, b.line) << b.reason;
    EXPECT_STREQ(reader.fault().reason, b.reason);
  }
}

int stop_at_second(const mame_game& game, void* context) {
  auto* seen = static_cast<int*>(context);
  (void)game;
  return ++*seen == 2 ? 28 : 0;  // ENOSPC, say
}

TEST(mame_list, a_failing_receiver_stops_the_reading_with_its_error) {
  int seen = 0;
  mame_list_reader reader(stop_at_second, &seen);
  EXPECT_EQ(reader.feed(mame_fixture().data(), mame_fixture().size(), true), 28);
  EXPECT_EQ(seen, 2);
}

}  // namespace

namespace {

// The longest row there can be: a 255-byte name, both sizes at LONG_MAX
// (19 digits), the largest double with six decimals (309 digits, the
// point, six zeros) and the vertical mark. By hand: 255 + 19 + 19 + 316,
// three tabs, "\t# vertical" (11) and the newline: 624 bytes.
TEST(mame_list, the_longest_row_fits_in_max_list_row) {
  const std::string name(255, 'n');
  const mame_game game{name.c_str(), LONG_MAX, LONG_MAX, DBL_MAX, true};
  char row[max_list_row];
  // The name, two sizes of as many digits as LONG_MAX has (19 for a 64-bit
  // long, 10 for a 32-bit one), DBL_MAX with six decimals (316 bytes),
  // "\t# vertical", three tabs and the newline: 624 bytes where long is
  // 64 bits.
  const size_t digits = std::to_string(LONG_MAX).size();
  const size_t longest = 255 + 2 * digits + 316 + 11 + 3 + 1;
  EXPECT_EQ(longest, sizeof(long) == 8 ? 624U : 606U);
  EXPECT_EQ(format_list_row(game, false, row, sizeof row), longest);
  EXPECT_EQ(format_list_row(game, false, row, longest), 0U) << "no room for the newline's end";
}

struct limit_case {
  const char* what;
  std::string text;
  int result;             // 0: read, -1: refused
  unsigned long line;     // where, when refused
  const char* reason;
};

std::string repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// A comment of exactly n bytes: "<!--", the filler, "-->".
std::string comment_of(size_t n) { return "<!--" + std::string(n - 7, 'c') + "-->"; }

// Element names e1, e2, ... eN, one to a line, from line 2 on (the
// <mame> tag is line 1).
std::string elements(size_t n) {
  std::string out;
  for (size_t i = 1; i <= n; ++i) out += "<e" + std::to_string(i) + "/>\n";
  return out;
}

std::string attributes(size_t n) {
  std::string out;
  for (size_t i = 1; i <= n; ++i) out += " a" + std::to_string(i) + "=\"1\"";
  return out;
}

std::vector<limit_case> limit_cases() {
  const std::string tag_limit = "a tag, comment or reference longer than 262144 bytes";
  const std::string entity = "<!DOCTYPE mame [<!ENTITY k \"" + std::string(1000, 'k') + "\">]>\n";
  return {
      // A comment of 256 KiB is one token the parser must hold whole; a
      // byte more is refused where it starts, line 2.
      {"a comment at the limit", "<mame>\n" + comment_of(262144) + "\n</mame>\n", 0, 0, ""},
      {"a comment past the limit", "<mame>\n" + comment_of(262145) + "\n</mame>\n", -1, 2,
       "a tag, comment or reference longer than 262144 bytes"},
      {"an attribute past the limit",
       "<mame>\n\n<machine name=\"" + std::string(300000, 'a') + "\"/>\n</mame>\n", -1, 3,
       "a tag, comment or reference longer than 262144 bytes"},
      {"a tag never closed", "<mame>\n<machine name=\"" + std::string(400000, 'a'), -1, 2,
       "a tag, comment or reference longer than 262144 bytes"},
      // <mame> is the first level: 1023 more fit, the next is refused on
      // its own line, 1 + 1024.
      {"elements 1024 deep", "<mame>\n" + repeat("<a>\n", 1023) + repeat("</a>", 1023) + "</mame>",
       0, 0, ""},
      {"elements 1025 deep", "<mame>\n" + repeat("<a>\n", 1024) + repeat("</a>", 1024) + "</mame>",
       -1, 1025, "elements nested more than 1024 deep"},
      {"256 attributes", "<mame>\n<machine" + attributes(256) + "/>\n</mame>\n", 0, 0, ""},
      {"257 attributes", "<mame>\n<machine" + attributes(257) + "/>\n</mame>\n", -1, 2,
       "more than 256 attributes on one element"},
      // mame and 1022 more names fit; e1023 is the 1024th, e1024 the
      // 1025th, on line 1 + 1024.
      {"1024 names", "<mame>\n" + elements(1023) + "</mame>\n", 0, 0, ""},
      {"1025 names", "<mame>\n" + elements(1024) + "</mame>\n", -1, 1025,
       "more than 1024 distinct element and attribute names"},
      {"a name of 256 bytes", "<mame>\n<" + std::string(256, 'n') + "/>\n</mame>\n", 0, 0, ""},
      {"a name of 257 bytes", "<mame>\n<" + std::string(257, 'n') + "/>\n</mame>\n", -1, 2,
       "an element name longer than 256 bytes"},
      {"an attribute name of 257 bytes",
       "<mame>\n<machine " + std::string(257, 'n') + "=\"1\"/>\n</mame>\n", -1, 2,
       "an attribute name longer than 256 bytes"},
      // 65 references to a 1000-byte entity make 65000 bytes, 66 make
      // 66000, past 65536; the DOCTYPE is line 1.
      {"an entity-made value at the limit",
       entity + "<mame>\n<machine name=\"" + repeat("&k;", 65) + "\"/>\n</mame>\n", 0, 0, ""},
      {"an entity-made value past the limit",
       entity + "<mame>\n<machine name=\"" + repeat("&k;", 66) + "\"/>\n</mame>\n", -1, 3,
       "an attribute value longer than 65536 bytes"},
      {"a declared default past the limit",
       "<!DOCTYPE mame [\n<!ATTLIST machine d CDATA \"" + std::string(70000, 'd') +
           "\">\n]>\n<mame/>\n",
       -1, 2, "a default attribute value longer than 65536 bytes"},
      // Three comments of 100005 bytes on line 1: <mame> starts at byte
      // 300015, past 262144.
      {"a prolog past the limit", repeat(comment_of(100005), 3) + "<mame/>\n", -1, 1,
       "more than 262144 bytes before <mame>"},
      {"a prolog within the limit", repeat(comment_of(100005), 2) + "<mame/>\n", 0, 0, ""},
  };
}

// Each limit refuses the list where it is passed, the same whatever the
// pieces the list comes in: a piece that ends anywhere near the token.
TEST(mame_list, limits_refuse_a_list_where_it_passes_them_whatever_its_pieces) {
  for (const limit_case& c : limit_cases()) {
    for (const size_t piece : {size_t{4093}, size_t{65536}, size_t{262145}, size_t{1} << 22}) {
      collected got;
      mame_list_reader reader(collect, &got);
      EXPECT_EQ(read_list(c.text, piece, &reader), c.result) << c.what << ", " << piece;
      if (c.result != 0) {
        EXPECT_EQ(reader.fault().line, c.line) << c.what << ", " << piece;
        EXPECT_STREQ(reader.fault().reason, c.reason) << c.what << ", " << piece;
      }
    }
  }
}

int cannot_make_a_row(const mame_game& game, void* context) {
  (void)game;
  (void)context;
  return list_row_failed;
}

TEST(mame_list, a_row_that_cannot_be_made_refuses_the_list_at_its_game) {
  mame_list_reader reader(cannot_make_a_row, nullptr);
  EXPECT_EQ(reader.feed(mame_fixture().data(), mame_fixture().size(), true), -1);
  // mslug's raster display is on line 22 of the fixture.
  EXPECT_EQ(reader.fault().line, 22U);
  EXPECT_STREQ(reader.fault().reason, "no room for the row of mslug");
}

}  // namespace
