// A custom EDID: how a KMS system is told, at boot, the one mode an HDMI
// converter should get. Version 1.3, one detailed timing (preferred), a
// range descriptor built to contain it and nothing more, so that the
// kernel adds no modes of its own.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "timing/display_format.h"

namespace {

constexpr size_t edid_size = 128;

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

format_refusal format_edid(const display_timing& t, format_bytes* out) {
  out->size = 0;
  if (t.interlaced != 0) {
    // The standard counts an interlaced timing's vertical values per field
    // and the kernel doubles them only for a few TV sizes: untried, so
    // refused rather than guessed.
    return format_refusal{"interlaced vertical active", t.v_active};
  }
  const format_refusal refused = first_empty_interval(t);
  if (refused.what != nullptr) {
    return refused;
  }
  // The clock in units of 10 kHz, to the nearest unit; every clock is a
  // whole number of hertz (see the KMS overlay).
  const auto clock_10khz = static_cast<int64_t>(std::floor(t.pixel_clock / 1e4 + 0.5));
  const int64_t h_blank = int64_t{t.h_total} - t.h_active;
  const int64_t v_blank = int64_t{t.v_total} - t.v_active;
  if (clock_10khz > 65535) {
    return format_refusal{"pixel clock", static_cast<int64_t>(t.pixel_clock)};
  }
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
      return format_refusal{f.what, f.value};
    }
  }

  // The range descriptor holds the timing as the EDID states it: with the
  // rounded clock, which is what a reader computes the rates from.
  const double clock_hz = static_cast<double>(clock_10khz) * 1e4;
  const double line_khz = clock_hz / t.h_total / 1e3;
  const double refresh_hz = clock_hz / (static_cast<double>(t.h_total) * t.v_total);
  const auto v_min = static_cast<int64_t>(std::floor(refresh_hz));
  const auto v_max = static_cast<int64_t>(std::ceil(refresh_hz));
  const auto h_min = static_cast<int64_t>(std::floor(line_khz));
  const auto h_max = static_cast<int64_t>(std::ceil(line_khz));
  const int64_t clock_max_10mhz = (clock_10khz + 999) / 1000;
  const field_check ranges[] = {
      {"a refresh in Hz", v_max, 255},
      {"a line rate in kHz", h_max, 255},
  };
  for (const field_check& f : ranges) {
    if (f.value > f.max) {
      return format_refusal{f.what, f.value};
    }
  }
  if (v_min < 1 || h_min < 1) {
    return format_refusal{v_min < 1 ? "a refresh in Hz" : "a line rate in kHz",
                          v_min < 1 ? v_min : h_min};
  }

  unsigned char* e = out->data;
  std::memset(e, 0, edid_size);
  const unsigned char header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::memcpy(e, header, 8);
  e[8] = static_cast<unsigned char>(maker_id >> 8);
  e[9] = static_cast<unsigned char>(maker_id & 0xFF);
  e[10] = 0x01;  // product code 1, little-endian
  e[17] = static_cast<unsigned char>(year - 1990);
  e[18] = 1;     // version 1.3
  e[19] = 3;
  e[20] = 0x80;  // digital input
  e[21] = static_cast<unsigned char>((width_mm + 5) / 10);  // size in cm
  e[22] = static_cast<unsigned char>((height_mm + 5) / 10);
  e[23] = 120;   // gamma 2.2, stored as (gamma - 1) * 100
  // RGB colour display, sRGB colour space (the primaries below), first
  // detailed timing preferred; the continuous frequency bit stays clear.
  e[24] = 0x0E;
  std::memcpy(e + 25, chromaticity, sizeof chromaticity);
  // 35-37: no established timings. 38-53: eight unused standard timings.
  for (int i = 38; i < 54; ++i) {
    e[i] = 0x01;
  }

  unsigned char* d = e + 54;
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
  // Digital separate sync, both pulses negative (active low).
  d[17] = 0x18;

  d = e + 72;
  write_descriptor_header(d, 0xFD);
  d[5] = static_cast<unsigned char>(v_min);
  d[6] = static_cast<unsigned char>(v_max);
  d[7] = static_cast<unsigned char>(h_min);
  d[8] = static_cast<unsigned char>(h_max);
  d[9] = static_cast<unsigned char>(clock_max_10mhz);
  d[10] = 0x00;  // default GTF, the only choice besides secondary GTF in 1.3
  d[11] = 0x0A;
  std::memset(d + 12, 0x20, 6);

  d = e + 90;
  write_descriptor_header(d, 0xFC);
  std::memset(d + 5, 0x20, 13);
  std::memcpy(d + 5, monitor_name, sizeof monitor_name - 1);
  d[5 + sizeof monitor_name - 1] = 0x0A;

  write_descriptor_header(e + 108, 0x10);

  e[126] = 0;  // no extension blocks
  unsigned sum = 0;
  for (size_t i = 0; i < edid_size - 1; ++i) {
    sum += e[i];
  }
  e[127] = static_cast<unsigned char>((256 - sum % 256) % 256);
  out->size = edid_size;
  return format_refusal{nullptr, 0};
}
