/*
 * Checks the display formats by comparing their text and EDID bytes with values worked out by
 * hand. Most timings come from calculate_timing through timing_for, and some are then altered to
 * reach a limit. A format function fills a format_bytes and returns a format_refusal, whose what
 * is null on success and otherwise names the field that could not be carried, with its value
 * beside it. Text is compared directly or parsed back into pairs, and EDID descriptors are decoded
 * from their bits. The HDMI warnings are tested last, from the same kind of timing.
 */
#include "timing/display_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "scanfit_info/hdmi_warnings.h"
#include "timing/calculate.h"
#include "timing/command_line.h"
#include "timing/edid.h"

// The display stack formats against hand-derived values: 320 x 240 at
// 60 Hz is 320/20/37/55 (432) by 240/2/3/16 (261) at 6.4 MHz; 640 x 480 at
// 60 Hz is 640/41/74/109 (864) by 480/10/3/40 (533), interlaced, 9.6 MHz;
// 1920 x 224 at 60 Hz, shift 30, level 1 is 1920/50/224/303 (2497) by
// 224/10/3/24 (261) at 39,103,020 Hz.

namespace {

// A superres level above 0 replaces the width with 1920, so timing_for(320, 224, 60.0f, 30, 1)
// asks for 1920 x 224 and its 320 goes unused.
CrtTiming timing_for(int32_t width, int32_t height, float freq, int32_t shift = 0,
                     int32_t superres = 0) {
  CrtTiming t{};
  calculate_timing(timing_request{superres > 0 ? 1920 : width, height, freq, shift, superres}, &t);
  return t;
}

std::string text_of(format_function make, const CrtTiming& t) {
  format_bytes out{};
  const format_refusal refused = make(t, &out);
  // EXPECT and not ASSERT, because gtest's fatal checks return without a value and so need a void
  // function. The message is built only on failure, when what is not null.
  EXPECT_EQ(refused.what, nullptr) << refused.what;
  return std::string(reinterpret_cast<const char*>(out.data), out.size);
}

// The key=value pairs of every dtparam= line.
std::map<std::string, std::string> dtparams(const std::string& text) {
  std::map<std::string, std::string> values;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // rfind with position 0 matches only at the start of the line, so comments and the dtoverlay
    // line are passed over.
    if (line.rfind("dtparam=", 0) != 0) continue;
    std::istringstream items(line.substr(8));
    std::string item;
    while (std::getline(items, item, ',')) {
      const size_t eq = item.find('=');
      // A flag such as hsync-invert has no '=': find gives npos, substr(0, npos) keeps the whole
      // item as the key, and the value is empty. A repeated key would keep its last value.
      values[item.substr(0, eq)] = eq == std::string::npos ? "" : item.substr(eq + 1);
    }
  }
  return values;
}

void expect_short_lines(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // getline has dropped the line end, so a line may hold 79 characters besides it.
    EXPECT_LT(line.size(), 80u) << line;
  }
}

TEST(config_formats, carry_the_seventeen_values_as_the_command_line_has_them) {
  const CrtTiming t = timing_for(320, 240, 60.0f);
  const std::string values = "320 1 20 37 55 240 1 2 3 16 0 0 0 60.000000 0 6400000.000000 1";
  EXPECT_EQ(text_of(format_config_hdmi, t),
            "hdmi_group=2\nhdmi_mode=87\nhdmi_timings=" + values + "\n");
  const std::string dpi = text_of(format_config_dpi, t);
  // The leading line end makes the settings start on a line of their own, after the opening
  // comment, and the single search string requires them to follow one another unbroken.
  EXPECT_NE(dpi.find("\nenable_dpi_lcd=1\ndisplay_default_lcd=1\ndpi_group=2\ndpi_mode=87\n"
                     "dpi_timings=" + values + "\n"),
            std::string::npos)
      << dpi;
  EXPECT_EQ(dpi[0], '#');
  expect_short_lines(dpi);
  // Negative porches too: the config formats carry any timing.
  EXPECT_NE(text_of(format_config_hdmi, timing_for(320, 300, 60.0f))
                .find("hdmi_timings=320 1 20 37 55 300 1 -158 3 -145 0 0 0 60.000000 0 "
                      "4800000.000000 1\n"),
            std::string::npos);
}

TEST(kms_dpi, parses_back_to_the_timing) {
  struct row {
    CrtTiming t;
    std::map<std::string, std::string> want;
  };
  const row rows[] = {
      {timing_for(320, 240, 60.0f),
       {{"hactive", "320"}, {"hfp", "20"}, {"hsync", "37"}, {"hbp", "55"}, {"vactive", "240"},
        {"vfp", "2"}, {"vsync", "3"}, {"vbp", "16"}, {"clock-frequency", "6400000"},
        {"hsync-invert", ""}, {"vsync-invert", ""}}},
      {timing_for(320, 224, 60.0f, 30, 1),
       {{"hactive", "1920"}, {"hfp", "50"}, {"hsync", "224"}, {"hbp", "303"}, {"vactive", "224"},
        {"vfp", "10"}, {"vsync", "3"}, {"vbp", "24"}, {"clock-frequency", "39103020"},
        {"hsync-invert", ""}, {"vsync-invert", ""}}},
      {timing_for(640, 480, 60.0f),
       {{"hactive", "640"}, {"hfp", "41"}, {"hsync", "74"}, {"hbp", "109"}, {"vactive", "480"},
        {"vfp", "10"}, {"vsync", "3"}, {"vbp", "40"}, {"clock-frequency", "9600000"},
        {"hsync-invert", ""}, {"vsync-invert", ""}, {"interlaced", ""}}},
  };
  for (const row& r : rows) {
    const std::string text = text_of(format_kms_dpi, r.t);
    // Whole maps are compared, so an extra parameter fails just as a missing one does: interlaced
    // may appear for 640 x 480 and nowhere else.
    EXPECT_EQ(dtparams(text), r.want) << text;
    EXPECT_NE(text.find("\ndtoverlay=vc4-kms-dpi-generic\n"), std::string::npos);
    expect_short_lines(text);
  }
}

TEST(modeline, gives_the_sync_positions_and_the_real_refresh) {
  // The positions are running sums: 320 + 20 = 340, + 37 = 377, + 55 = 432, and 240, 242, 245, 261
  // downwards. The name holds the rate the clock really gives, 6,400,000 / (432 x 261) = 56.76 Hz,
  // not the 60 Hz asked for.
  EXPECT_EQ(text_of(format_modeline, timing_for(320, 240, 60.0f)),
            "Modeline \"320x240_56.76\" 6.400000 320 340 377 432 240 242 245 261 -HSync -VSync\n"
            "# At run time in an X session; replace OUTPUT with a name from xrandr:\n"
            "xrandr --newmode \"320x240_56.76\" 6.400000 320 340 377 432 240 242 245 261 -HSync "
            "-VSync\n"
            "xrandr --addmode OUTPUT \"320x240_56.76\"\n"
            "xrandr --output OUTPUT --mode \"320x240_56.76\"\n");
  // Interlaced: frame lines, the field rate in the name (9.6 MHz over
  // 864 x 533, twice).
  const std::string interlaced = text_of(format_modeline, timing_for(640, 480, 60.0f));
  EXPECT_EQ(interlaced.substr(0, interlaced.find('\n')),
            "Modeline \"640x480i_41.69\" 9.600000 640 681 755 864 480 490 493 533 Interlace "
            "-HSync -VSync");
}

// Reads a detailed timing descriptor back, as a reader of EDIDs does.
struct decoded {
  // The blank counts hold both porches and the sync together, so 20 + 37 + 55 is an h_blank of
  // 112. The back porch is not stored; it is what remains of the blank.
  long clock_10khz, h_active, h_blank, v_active, v_blank, h_fp, h_sync, v_fp, v_sync;
  int flags;
};
// Puts split fields together again. Active and blank have a low byte each and share a byte for
// their upper four bits: 1920 is 0x780, so d[2] is 0x80 and the top half of d[4] is 7. Byte d[11]
// holds the two upper bits of each porch and sync, which gives the horizontal ones ten bits and
// the vertical ones six.
decoded decode_dtd(const unsigned char* d) {
  return decoded{d[0] | (d[1] << 8),
                 d[2] | ((d[4] >> 4) << 8),
                 d[3] | ((d[4] & 15) << 8),
                 d[5] | ((d[7] >> 4) << 8),
                 d[6] | ((d[7] & 15) << 8),
                 d[8] | ((d[11] >> 6) << 8),
                 d[9] | (((d[11] >> 4) & 3) << 8),
                 (d[10] >> 4) | (((d[11] >> 2) & 3) << 4),
                 (d[10] & 15) | ((d[11] & 3) << 4),
                 d[17]};
}

TEST(edid, many_modes_fill_the_base_block_then_cta_blocks_of_six) {
  // Modes told apart by their first byte; rates spread so that the range
  // must reach from the lowest to the highest.
  std::vector<edid_mode> modes(max_edid_modes + 1);
  // Numbering starts at 1 because the walk over the extensions below takes a slot whose first two
  // bytes are zero as the end. Mode 300 is stored as 44 and 1.
  for (size_t i = 0; i < modes.size(); ++i) {
    std::memset(modes[i].dtd, 0, 18);
    modes[i].dtd[0] = static_cast<unsigned char>(i + 1);
    modes[i].dtd[1] = static_cast<unsigned char>((i + 1) >> 8);
    modes[i].clock_hz = 39e6;
    modes[i].line_khz = 15.5 + static_cast<double>(i % 3) * 0.2;  // 15.5 to 15.9
    modes[i].refresh_hz = 49.7 + static_cast<double>(i % 5) * 3.0;  // 49.7 to 61.7
  }
  // The counts sit on the edges: 2 modes fill the base block and 3 need an extension; 8 fill that
  // extension and 9 need another. The revision expected goes from 3 to 4 between two blocks and
  // three.
  struct row {
    size_t count;
    size_t blocks;
    unsigned char revision;
  };
  // 2 in the base block, then 6 per extension: 1532 modes fill 256 blocks.
  const row rows[] = {{1, 1, 3}, {2, 1, 3}, {3, 2, 3}, {8, 2, 3}, {9, 3, 4}, {1532, 256, 4}};
  static unsigned char e[max_edid_blocks * edid_block_size];
  for (const row& r : rows) {
    ASSERT_EQ(edid_blocks_for(r.count), r.blocks) << r.count;
    ASSERT_EQ(build_edid(modes.data(), r.count, e, sizeof e), r.blocks * 128) << r.count;
    EXPECT_EQ(e[19], r.revision) << r.count;
    // The count of extensions is a single byte, so 255 of them, 256 blocks in all, is the most it
    // can state.
    EXPECT_EQ(e[126], r.blocks - 1);
    // Each block of 128 bytes must sum to a multiple of 256 by itself; a right total over the
    // whole EDID would not do.
    for (size_t b = 0; b < r.blocks; ++b) {
      unsigned sum = 0;
      for (size_t i = 0; i < 128; ++i) sum += e[b * 128 + i];
      EXPECT_EQ(sum % 256, 0u) << "block " << b;
    }
    // Every mode once, in order: the base block's slots, then each
    // extension's from its DTD offset (7 after the first one's video
    // capability block, 4 in the others).
    std::vector<size_t> seen;
    for (size_t slot = 0; slot < std::min<size_t>(r.count, 2); ++slot) {
      const unsigned char* d = e + 54 + 18 * slot;
      seen.push_back(d[0] | (d[1] << 8));
    }
    for (size_t b = 1; b < r.blocks; ++b) {
      const unsigned char* x = e + b * 128;
      EXPECT_EQ(x[0], 0x02);
      EXPECT_EQ(x[2], b == 1 ? 7 : 4);
      // The bound keeps the last byte, the checksum, out of the walk. From offset 4 six
      // descriptors end at 112 and from offset 7 at 115; a seventh would pass 127 in both cases.
      for (const unsigned char* d = x + x[2]; d + 18 <= x + 127 && (d[0] | d[1]) != 0; d += 18) {
        seen.push_back(d[0] | (d[1] << 8));
      }
    }
    // Fatal, because the loop after it indexes seen up to r.count.
    ASSERT_EQ(seen.size(), r.count);
    for (size_t i = 0; i < r.count; ++i) EXPECT_EQ(seen[i], i + 1);
    // The range descriptor follows the modes of the base block.
    const unsigned char* range = e + 54 + 18 * std::min<size_t>(r.count, 2);
    EXPECT_EQ(range[3], 0xFD);
    // The refresh rates repeat every five modes, so from five modes on the highest is 61.7,
    // rounded up to 62. Below that it is 49.7 + 3 x (count - 1): three modes reach 55.7, so 56.
    // The lowest is 49.7 throughout, rounded down to 49.
    const bool spread = r.count >= 5;
    EXPECT_EQ(range[5], 49);
    EXPECT_EQ(range[6], spread ? 62 : 50 + 3 * (r.count - 1));
    EXPECT_EQ(range[7], 15);
    EXPECT_EQ(range[8], 16);
  }
  // A size of 0 is the refusal, both for one mode over the limit and for no modes.
  EXPECT_EQ(build_edid(modes.data(), max_edid_modes + 1, e, sizeof e), 0u);
  EXPECT_EQ(build_edid(modes.data(), 0, e, sizeof e), 0u);
}

TEST(edid, holds_the_timing_a_range_around_it_and_a_right_checksum) {
  struct row {
    CrtTiming t;
    decoded want;
    unsigned char range[5];  // V min, V max, H min, H max kHz, clock / 10 MHz
  };
  // Each range is the rate rounded down and up, so 14.815 kHz gives 14 and 15, and the clock is
  // rounded up to tens of MHz: 6.4 gives 1 and 39.1 gives 4. The second row's rates follow from
  // the stored 39.10 MHz, not from the exact clock.
  const row rows[] = {
      // 6.4 MHz: 14.815 kHz, 56.762 Hz.
      {timing_for(320, 240, 60.0f), {640, 320, 112, 240, 21, 20, 37, 2, 3, 0x18}, {56, 57, 14, 15, 1}},
      // 39,103,020 Hz is 3910 units: 15.659 kHz and 59.996 Hz as stated.
      {timing_for(320, 224, 60.0f, 30, 1),
       {3910, 1920, 577, 224, 37, 50, 224, 10, 3, 0x18},
       {59, 60, 15, 16, 4}},
  };
  for (const row& r : rows) {
    format_bytes out{};
    ASSERT_EQ(format_edid(r.t, &out).what, nullptr);
    ASSERT_EQ(out.size, 128u);
    const unsigned char* e = out.data;
    EXPECT_EQ(std::memcmp(e, "\x00\xff\xff\xff\xff\xff\xff\x00", 8), 0);
    EXPECT_EQ(e[18], 1);
    EXPECT_EQ(e[19], 3);
    EXPECT_EQ(e[24] & 0x03, 0x02) << "preferred timing set, continuous frequency clear";
    unsigned sum = 0;
    for (size_t i = 0; i < 128; ++i) sum += e[i];
    EXPECT_EQ(sum % 256, 0u);
    const decoded d = decode_dtd(e + 54);
    // The struct has no equality operator, so its fields are turned into a vector, which compares
    // them all in one check.
    const auto fields = [](const decoded& x) {
      return std::vector<long>{x.clock_10khz, x.h_active, x.h_blank, x.v_active, x.v_blank,
                               x.h_fp,        x.h_sync,   x.v_fp,    x.v_sync,   x.flags};
    };
    EXPECT_EQ(fields(d), fields(r.want))
        << d.clock_10khz << " " << d.h_active << " " << d.h_blank << " " << d.v_active << " "
        << d.v_blank << " " << d.h_fp << " " << d.h_sync << " " << d.v_fp << " " << d.v_sync;
    // The second descriptor starts at byte 72, so its tag is at 75 and its limits start at 77. The
    // third starts at 90, with its tag at 93 and its text at 95.
    EXPECT_EQ(e[75], 0xFD);
    EXPECT_EQ(std::memcmp(e + 77, r.range, 5), 0);
    EXPECT_EQ(e[93], 0xFC);
    EXPECT_EQ(std::memcmp(e + 95, "scanfit\n", 8), 0);
  }
}

TEST(formats, refuse_what_they_cannot_carry) {
  struct row {
    format_function make;
    CrtTiming t;
    const char* what;
    int64_t value;
  };
  CrtTiming zero_porch = timing_for(320, 240, 60.0f);
  zero_porch.h_front_porch = 0;
  // The total drops by the porch's 20, from 432 to 412, so that it stays the sum of its parts; the
  // modeline check at the end relies on it.
  zero_porch.h_total -= 20;
  CrtTiming wide = timing_for(320, 224, 60.0f, 30, 1);
  wide.h_sync = 1024;  // one past ten bits
  // The two 800 x 600 rows share a timing but not a reason: format_edid names the interlaced
  // height where format_kms_dpi names the negative porch, so the order of the checks matters here.
  const row rows[] = {
      {format_kms_dpi, timing_for(800, 600, 56.0f), "vertical front porch", -26},
      {format_edid, timing_for(800, 600, 56.0f), "interlaced vertical active", 600},
      {format_edid, timing_for(320, 300, 60.0f), "vertical front porch", -158},
      {format_modeline, timing_for(320, 300, 60.0f), "vertical front porch", -158},
      {format_kms_dpi, zero_porch, "horizontal front porch", 0},
      {format_edid, zero_porch, "horizontal front porch", 0},
      {format_edid, wide, "horizontal sync", 1024},
  };
  for (const row& r : rows) {
    format_bytes out{};
    const format_refusal refused = r.make(r.t, &out);
    ASSERT_NE(refused.what, nullptr);
    EXPECT_STREQ(refused.what, r.what);
    EXPECT_EQ(refused.value, r.value);
  }
  // A porch of zero is fine for a modeline: 6.4 MHz over 412 x 261.
  const std::string line = "Modeline \"320x240_59.52\" 6.400000 320 320 357 412 ";
  EXPECT_EQ(text_of(format_modeline, zero_porch).substr(0, line.size()), line);
}

// A clock no format holds is refused with the clock itself, never a
// conversion of it: 2^70 Hz prints in full, as the command line would.
TEST(formats, refuse_a_wild_clock_with_its_own_value) {
  display_timing t = timing_for(320, 240, 60.0f);
  const double huge = 1180591620717411303424.0;  // 2^70
  // NaN is in the list because every ordered comparison with it is false, so a check for clocks
  // that are too low or too high can miss it.
  const double clocks[] = {huge, -6400000.0, std::nan(""), 0.0};
  for (const double clock : clocks) {
    t.pixel_clock = clock;
    for (const format_function make : {format_kms_dpi, format_edid}) {
      format_bytes out{};
      const format_refusal refused = make(t, &out);
      ASSERT_NE(refused.what, nullptr) << clock;
      EXPECT_STREQ(refused.what, "pixel clock");
      // NaN is not equal even to itself, so EXPECT_EQ would fail on a value passed through
      // correctly.
      if (std::isnan(clock)) {
        EXPECT_TRUE(std::isnan(refused.value));
      } else {
        EXPECT_EQ(refused.value, clock);
      }
    }
  }
  // The EDID's 16 bits of 10 kHz end at 655.35 MHz: 655,354,999 Hz rounds
  // to 65535 units, 655,355,000 Hz to 65536.
  t.pixel_clock = 655354999.0;
  format_bytes out{};
  const format_refusal last = format_edid(t, &out);
  // A null what passes as well, so this says only that the clock is not the field refused. The two
  // clocks differ by 1 Hz and need double precision: floats of this size are 64 apart, and both
  // would become 655,355,008.
  EXPECT_STRNE(last.what, "pixel clock");
  t.pixel_clock = 655355000.0;
  EXPECT_STREQ(format_edid(t, &out).what, "pixel clock");
  struct row {
    double value;
    const char* text;
  };
  const row rows[] = {{huge, "1180591620717411303424"}, {-3.0, "-3"}, {0.5, "0.5"},
                      {HUGE_VAL, "inf"}, {65535.0, "65535"}};
  for (const row& r : rows) {
    // Whole values print in full, and the largest double has 309 digits.
    char text[400];
    format_refused_value(r.value, text, sizeof text);
    EXPECT_STREQ(text, r.text);
  }
}

// Each sync keeps its polarity: "-" or "+" in the modeline, an -invert
// flag for each negative one in the overlay (its syncs are active high),
// bits 1 (horizontal) and 2 (vertical) of the EDID's sync byte over 0x18
// for separate digital sync, and 1 for negative in the command line and
// in RetroArch's timing setting.
TEST(formats, carry_each_sync_polarity) {
  struct row {
    int h_positive, v_positive;
    const char* modeline_end;
    const char* invert;  // the overlay's line, or "" for none
    unsigned char edid_sync;
    const char* polarities;  // values 2 and 7 of the command line
  };
  const row rows[] = {
      {0, 0, "-HSync -VSync", "dtparam=hsync-invert,vsync-invert\n", 0x18, "1 1"},
      {1, 0, "+HSync -VSync", "dtparam=vsync-invert\n", 0x1A, "0 1"},
      {0, 1, "-HSync +VSync", "dtparam=hsync-invert\n", 0x1C, "1 0"},
      {1, 1, "+HSync +VSync", "", 0x1E, "0 0"},
  };
  for (const row& r : rows) {
    display_timing t = timing_for(320, 240, 60.0f);
    t.h_sync_positive = r.h_positive;
    t.v_sync_positive = r.v_positive;
    format_bytes out{};
    ASSERT_EQ(format_modeline(t, &out).what, nullptr);
    // The text is copied into a string before the next format function writes over the same
    // buffer.
    const std::string modeline(reinterpret_cast<const char*>(out.data), out.size);
    const std::string first = modeline.substr(0, modeline.find('\n'));
    // Both sync words and the space between them are 13 characters, whatever the signs.
    EXPECT_EQ(first.substr(first.size() - 13), r.modeline_end);
    ASSERT_EQ(format_kms_dpi(t, &out).what, nullptr);
    const std::string dpi(reinterpret_cast<const char*>(out.data), out.size);
    const std::string clock_line = "dtparam=clock-frequency=6400000\n";
    const size_t after = dpi.find(clock_line) + clock_line.size();
    // Everything after the clock line is compared, so the invert line must come last, and with
    // both syncs positive the text must end at the clock line.
    EXPECT_EQ(dpi.substr(after), r.invert);
    ASSERT_EQ(format_edid(t, &out).what, nullptr);
    EXPECT_EQ(out.data[54 + 17], r.edid_sync);
    command_text line{};
    ASSERT_TRUE(format_hdmi_timings(t, &line));
    char want[64];
    // Indexes 0 and 2 pick the two digits around the space in polarities. The text stops after the
    // vertical polarity, so only the start of the command is compared.
    std::snprintf(want, sizeof want, "vcgencmd hdmi_timings 320 %c 20 37 55 240 %c ",
                  r.polarities[0], r.polarities[2]);
    EXPECT_EQ(std::string(line.text).substr(0, std::strlen(want)), want);
    ASSERT_EQ(format_retroarch(t, &out).what, nullptr);
    const std::string fragment(reinterpret_cast<const char*>(out.data), out.size);
    std::snprintf(want, sizeof want, "crt_switch_timings = \"320 %c 20 37 55 240 %c ",
                  r.polarities[0], r.polarities[2]);
    EXPECT_NE(fragment.find(want), std::string::npos) << fragment;
  }
}

TEST(hdmi_warnings, name_a_low_clock_and_the_odd_horizontal_values) {
  char text[512];
  // The call fills text and returns the length while the arguments are evaluated, so the bytes are
  // in place before the string copies them.
  std::string w(text, format_hdmi_warnings(timing_for(320, 240, 60.0f), text, sizeof text));
  EXPECT_EQ(w,
            "scanfit-info: warning: pixel clock 6.400000 MHz is below HDMI's 25 MHz minimum; many "
            "HDMI converters will not lock (super-resolution raises it)\n"
            "scanfit-info: warning: odd horizontal values (sync 37, back porch 55): a Pi 4's HDMI "
            "drops such modes\n");
  // 1920 x 224, level 2: 1920/50/224/351 at 39,854,700 Hz.
  w.assign(text, format_hdmi_warnings(timing_for(320, 224, 60.0f, 30, 2), text, sizeof text));
  // At 39.85 MHz the clock is above the 25 MHz minimum, so that warning is absent, and 50 and 224
  // are even, which leaves only the back porch to name.
  EXPECT_EQ(w, "scanfit-info: warning: odd horizontal values (back porch 351): a Pi 4's HDMI drops "
               "such modes\n");
}

}  // namespace
