#include "scanfit_info/mame_list.h"

#include <gtest/gtest.h>

#include <string>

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
