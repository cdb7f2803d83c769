// Drives whole runs from arbitrary argument vectors: the input is split at
// NUL bytes into the arguments after the program name, so every count and
// every byte sequence reaches the parsing, the calculation, the formatting
// and the mode actions. Effects go to an in-memory stand-in.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "output/effects.h"
#include "scanfit/run.h"

namespace {

class memory_effects final : public effects {
 public:
  size_t written = 0;
  size_t started = 0;

  int write_standard_output(const char* data, size_t size) override { return take(data, size); }
  int append_to_file(const char* path, const char* data, size_t size) override {
    return path[0] != '\0' ? take(data, size) : 1;
  }
  int replace_file(const char* path, const char* data, size_t size) override {
    return path[0] != '\0' ? take(data, size) : 1;
  }
  int start_commands(const char* const* commands, size_t count) override {
    for (size_t i = 0; i < count; ++i) {
      take(commands[i], std::strlen(commands[i]));
    }
    ++started;
    return 0;
  }

 private:
  int take(const char* data, size_t size) {
    // Touch every byte so that the sanitizers see any read out of bounds.
    for (size_t i = 0; i < size; ++i) {
      written += static_cast<unsigned char>(data[i]) != 0 ? 1 : 0;
    }
    return 0;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t max_args = 9;
  char buffer[1024];
  if (size >= sizeof buffer) {
    return 0;
  }
  std::memcpy(buffer, data, size);
  buffer[size] = '\0';

  const char* argv[max_args + 2] = {"scanfit"};
  int argc = 1;
  char* p = buffer;
  char* const end = buffer + size;
  while (argc <= static_cast<int>(max_args)) {
    argv[argc++] = p;
    char* nul = static_cast<char*>(std::memchr(p, '\0', static_cast<size_t>(end - p)));
    if (nul == nullptr || nul == end) {
      break;
    }
    p = nul + 1;
  }
  argv[argc] = nullptr;

  memory_effects fx;
  run_outcome report;
  scanfit_run(argc, argv, output_target{&fx, "/fuzz-root", nullptr}, &report);
  char message[4096];
  const size_t n = format_diagnostics(report, message, sizeof message);
  const int status = exit_status(report);

  // What every run must come to: a defined status, a message exactly when
  // the run failed, and a timing that is whole whenever one was acted on.
  if (status < 0 || status > 2 || (status == 0) != (n == 0)) {
    __builtin_trap();
  }
  if (!report.usage && report.outcome.status == timing_status::ok) {
    const CrtTiming& t = report.outcome.timing;
    if (t.v_total == 0 || t.h_active + t.h_front_porch + t.h_sync + t.h_back_porch != t.h_total ||
        report.outcome.v_total != t.v_total) {
      __builtin_trap();
    }
  }
  if (status == 2 && fx.started != 0) {
    __builtin_trap();
  }
  return 0;
}
