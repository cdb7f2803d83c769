#include "arguments/timing_arguments.h"

#include <cstdlib>

int32_t parse_int32(const char* text) {
  // strtoll clamps to its own range; clamping that to int32 gives what
  // strtol gives where long is 32 bits, so every host reads alike.
  const long long value = std::strtoll(text, nullptr, 10);
  if (value > INT32_MAX) {
    return INT32_MAX;
  }
  if (value < INT32_MIN) {
    return INT32_MIN;
  }
  return static_cast<int32_t>(value);
}

float parse_freq(const char* text) { return std::strtof(text, nullptr); }

arguments parse_timing_arguments(const char* const* argv) {
  arguments args{};
  args.width = parse_int32(argv[1]);
  args.height = parse_int32(argv[2]);
  args.freq = parse_freq(argv[3]);
  args.shift = parse_int32(argv[4]);
  args.superres = parse_int32(argv[5]);
  return args;
}

timing_request timing_request_for(const arguments& args) {
  return timing_request{active_width(args), args.height, args.freq, args.shift, args.superres};
}

int32_t active_width(const arguments& args) { return args.superres > 0 ? 1920 : args.width; }
