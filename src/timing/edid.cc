// A custom EDID: how a KMS system is told, at boot, the modes an HDMI
// converter should get. For one game: version 1.3, one detailed timing
// (preferred), a range descriptor built to contain it and nothing more,
// so that the kernel adds no modes of its own. For a whole table: every
// mode, in the base block and then in CTA-861 extension blocks, with the
// range descriptor around all of them; no other mode is ever added (the
// 640x480 at 60 Hz that CTA-861 asks for is a 31 kHz mode, which can harm
// a 15 kHz tube).
#include <cmath>
#include <cstdint>
#include <cstring>

#include "timing/edid.h"

namespace {

// Maker "SCF": three letters of five bits each, 'A' = 1, big-endian.
constexpr unsigned maker_id = (('S' - '@') << 10) | (('C' - '@') << 5) | ('F' - '@');
constexpr int year = 2026;
constexpr char monitor_name[] = "scanfit";
// A 4:3 tube of about 15 inches, for the image size fields.
constexpr unsigned width_mm = 320;
constexpr unsigned height_mm = 240;

// The sRGB primaries and white point, as ten-bit fractions.
constexpr unsigned char chromaticity[10] = {0xEE, 0x91, 0xA3, 0x54, 0x4C,
                                            0x99, 0x26, 0x0F, 0x50, 0x54};

// Field widths of the detailed timing descriptor.
constexpr int64_t bits12 = 4095;
constexpr int64_t bits10 = 1023;
constexpr int64_t bits6 = 63;

struct field_check {
  const char* what;
  int64_t value;
  int64_t max;
};

void write_descriptor_header(unsigned char* d, unsigned char tag) {
  std::memset(d, 0, 18);
  d[3] = tag;
}

}  // namespace

format_refusal edid_mode_of(const display_timing& t, edid_mode* out) {
  if (t.interlaced != 0) {
    // The standard counts an interlaced timing's vertical values per field
    // and the kernel doubles them only for a few TV sizes: untried, so
    // refused rather than guessed.
    return format_refusal{"interlaced vertical active", static_cast<double>(t.v_active)};
  }
  const format_refusal refused = first_empty_interval(t);
  if (refused.what != nullptr) {
    return refused;
  }
  // The clock in units of 10 kHz, to the nearest unit; every clock is a
  // whole number of hertz (see the KMS overlay). Sixteen bits carry it,
  // and 0 would mark the descriptor as no timing at all.
  const double units = std::floor(t.pixel_clock / 1e4 + 0.5);
  if (!(units >= 1.0 && units <= 65535.0)) {
    return format_refusal{"pixel clock", t.pixel_clock};
  }
  const auto clock_10khz = static_cast<int64_t>(units);
  const int64_t h_blank = int64_t{t.h_total} - t.h_active;
  const int64_t v_blank = int64_t{t.v_total} - t.v_active;
  const field_check fields[] = {
      {"horizontal active", t.h_active, bits12},
      {"horizontal blanking", h_blank, bits12},
      {"vertical active", t.v_active, bits12},
      {"vertical blanking", v_blank, bits12},
      {"horizontal front porch", t.h_front_porch, bits10},
      {"horizontal sync", t.h_sync, bits10},
      {"vertical front porch", t.v_front_porch, bits6},
      {"vertical sync", t.v_sync, bits6},
  };
  for (const field_check& f : fields) {
    if (f.value > f.max) {
      return format_refusal{f.what, static_cast<double>(f.value)};
    }
  }

  // The rates as the EDID states them: with the rounded clock, which is
  // what a reader computes them from.
  out->clock_hz = static_cast<double>(clock_10khz) * 1e4;
  out->line_khz = out->clock_hz / t.h_total / 1e3;
  out->refresh_hz = out->clock_hz / (static_cast<double>(t.h_total) * t.v_total);
  // The range descriptor holds each in whole units from 1 to 255: the
  // refresh in Hz, the line rate in kHz.
  const format_refusal rates[] = {
      {"a refresh in Hz", out->refresh_hz},
      {"a line rate in kHz", out->line_khz},
  };
  for (const format_refusal& r : rates) {
    if (!(std::floor(r.value) >= 1.0 && std::ceil(r.value) <= 255.0)) {
      return r;
    }
  }

  unsigned char* d = out->dtd;
  std::memset(d, 0, sizeof out->dtd);
  const auto hi4 = [](int64_t v) { return static_cast<unsigned>((v >> 8) & 0x0F); };
  d[0] = static_cast<unsigned char>(clock_10khz & 0xFF);
  d[1] = static_cast<unsigned char>(clock_10khz >> 8);
  d[2] = static_cast<unsigned char>(t.h_active & 0xFF);
  d[3] = static_cast<unsigned char>(h_blank & 0xFF);
  d[4] = static_cast<unsigned char>((hi4(t.h_active) << 4) | hi4(h_blank));
  d[5] = static_cast<unsigned char>(t.v_active & 0xFF);
  d[6] = static_cast<unsigned char>(v_blank & 0xFF);
  d[7] = static_cast<unsigned char>((hi4(t.v_active) << 4) | hi4(v_blank));
  d[8] = static_cast<unsigned char>(t.h_front_porch & 0xFF);
  d[9] = static_cast<unsigned char>(t.h_sync & 0xFF);
  d[10] = static_cast<unsigned char>(((t.v_front_porch & 0x0F) << 4) | (t.v_sync & 0x0F));
  d[11] = static_cast<unsigned char>((((t.h_front_porch >> 8) & 3) << 6) |
                                     (((t.h_sync >> 8) & 3) << 4) |
                                     (((t.v_front_porch >> 4) & 3) << 2) | ((t.v_sync >> 4) & 3));
  d[12] = static_cast<unsigned char>(width_mm & 0xFF);
  d[13] = static_cast<unsigned char>(height_mm & 0xFF);
  d[14] = static_cast<unsigned char>(((width_mm >> 8) << 4) | (height_mm >> 8));
  // Digital separate sync; bit 2 a positive vertical pulse, bit 1 a
  // positive horizontal one.
  d[17] = static_cast<unsigned char>(0x18 | (t.v_sync_positive != 0 ? 0x04 : 0) |
                                     (t.h_sync_positive != 0 ? 0x02 : 0));
  return format_refusal{nullptr, 0};
}

size_t edid_blocks_for(size_t count) {
  if (count <= base_block_modes) {
    return 1;
  }
  return 1 + (count - base_block_modes + cta_block_modes - 1) / cta_block_modes;
}

namespace {

// The last byte makes the block's bytes sum to 0 modulo 256.
void seal(unsigned char* block) {
  unsigned sum = 0;
  for (size_t i = 0; i < edid_block_size - 1; ++i) {
    sum += block[i];
  }
  block[edid_block_size - 1] = static_cast<unsigned char>((256 - sum % 256) % 256);
}

// A CTA-861 extension holding up to six of the modes; the first one
// starts with a video capability block, the one data block a checker asks
// for that adds no mode, and which may appear once.
void write_cta_block(const edid_mode* modes, size_t count, bool first, unsigned char* b) {
  std::memset(b, 0, edid_block_size);
  b[0] = 0x02;  // CTA-861 extension
  b[1] = 0x03;  // revision 3
  // Video capability data block: extended tag 0; RGB quantization range
  // selectable; IT and CE formats taken over- or underscanned alike (a
  // tube shows what it is sent; the kernel reads none of this).
  constexpr unsigned char video_capability[] = {0xE2, 0x00, 0x4F};
  const size_t data_size = first ? sizeof video_capability : 0;
  std::memcpy(b + 4, video_capability, data_size);
  const size_t dtd_offset = 4 + data_size;
  b[2] = static_cast<unsigned char>(dtd_offset);
  b[3] = 0x80;  // underscanned by default; no audio or YCbCr; no native timing counted
  for (size_t i = 0; i < count; ++i) {
    std::memcpy(b + dtd_offset + 18 * i, modes[i].dtd, 18);
  }
  seal(b);
}

}  // namespace

size_t build_edid(const edid_mode* modes, size_t count, unsigned char* out, size_t room) {
  const size_t blocks = edid_blocks_for(count);
  if (count == 0 || count > max_edid_modes || room < blocks * edid_block_size) {
    return 0;
  }
  // The range holds every mode as the EDID states it.
  double v_lo = modes[0].refresh_hz;
  double v_hi = v_lo;
  double h_lo = modes[0].line_khz;
  double h_hi = h_lo;
  double clock_hi = modes[0].clock_hz;
  for (size_t i = 1; i < count; ++i) {
    v_lo = std::fmin(v_lo, modes[i].refresh_hz);
    v_hi = std::fmax(v_hi, modes[i].refresh_hz);
    h_lo = std::fmin(h_lo, modes[i].line_khz);
    h_hi = std::fmax(h_hi, modes[i].line_khz);
    clock_hi = std::fmax(clock_hi, modes[i].clock_hz);
  }
  const auto clock_max_10mhz =
      (static_cast<int64_t>(std::floor(clock_hi / 1e4 + 0.5)) + 999) / 1000;
  const bool version_1_4 = blocks > 2;

  unsigned char* e = out;
  std::memset(e, 0, edid_block_size);
  const unsigned char header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::memcpy(e, header, 8);
  e[8] = static_cast<unsigned char>(maker_id >> 8);
  e[9] = static_cast<unsigned char>(maker_id & 0xFF);
  e[10] = 0x01;  // product code 1, little-endian
  e[17] = static_cast<unsigned char>(year - 1990);
  e[18] = 1;  // version 1.3, or 1.4 past two blocks: 1.3 would need a block map
  e[19] = version_1_4 ? 4 : 3;
  e[20] = 0x80;  // digital input
  e[21] = static_cast<unsigned char>((width_mm + 5) / 10);  // size in cm
  e[22] = static_cast<unsigned char>((height_mm + 5) / 10);
  e[23] = 120;  // gamma 2.2, stored as (gamma - 1) * 100
  // RGB colour display, sRGB colour space (the primaries below), first
  // detailed timing preferred; the continuous frequency bit stays clear.
  e[24] = 0x0E;
  std::memcpy(e + 25, chromaticity, sizeof chromaticity);
  // 35-37: no established timings. 38-53: eight unused standard timings.
  for (int i = 38; i < 54; ++i) {
    e[i] = 0x01;
  }

  const size_t in_base = count < base_block_modes ? count : base_block_modes;
  unsigned char* d = e + 54;
  for (size_t i = 0; i < in_base; ++i, d += 18) {
    std::memcpy(d, modes[i].dtd, 18);
  }

  write_descriptor_header(d, 0xFD);
  d[5] = static_cast<unsigned char>(std::floor(v_lo));
  d[6] = static_cast<unsigned char>(std::ceil(v_hi));
  d[7] = static_cast<unsigned char>(std::floor(h_lo));
  d[8] = static_cast<unsigned char>(std::ceil(h_hi));
  d[9] = static_cast<unsigned char>(clock_max_10mhz);
  // 1.3: default GTF, the only choice besides secondary GTF; 1.4: range
  // limits only, no formula for other modes.
  d[10] = version_1_4 ? 0x01 : 0x00;
  d[11] = 0x0A;
  std::memset(d + 12, 0x20, 6);
  d += 18;

  write_descriptor_header(d, 0xFC);
  std::memset(d + 5, 0x20, 13);
  std::memcpy(d + 5, monitor_name, sizeof monitor_name - 1);
  d[5 + sizeof monitor_name - 1] = 0x0A;
  d += 18;

  if (d < e + 126) {
    write_descriptor_header(d, 0x10);
  }
  e[126] = static_cast<unsigned char>(blocks - 1);
  seal(e);

  for (size_t block = 1, at = in_base; block < blocks; ++block) {
    const size_t n = count - at < cta_block_modes ? count - at : cta_block_modes;
    write_cta_block(modes + at, n, block == 1, e + block * edid_block_size);
    at += n;
  }
  return blocks * edid_block_size;
}

format_refusal format_edid(const display_timing& t, format_bytes* out) {
  out->size = 0;
  edid_mode mode{};
  const format_refusal refused = edid_mode_of(t, &mode);
  if (refused.what != nullptr) {
    return refused;
  }
  out->size = build_edid(&mode, 1, out->data, sizeof out->data);
  return format_refusal{nullptr, 0};
}
