/*
 * Carries out the output operations of effects on the real system, handing each call on to a free
 * function. The process_ops is kept by reference, not copied, so it must outlive this object.
 */
#ifndef SCANFIT_OUTPUT_SYSTEM_EFFECTS_H
#define SCANFIT_OUTPUT_SYSTEM_EFFECTS_H

#include "output/effects.h"
#include "output/process_start.h"

/// The effect layer that touches the real disk, descriptors and processes.
class system_effects final : public effects {
 public:
  explicit system_effects(const process_ops& ops = real_process_ops) : ops_(ops) {}

  int write_standard_output(const char* data, size_t size) override;
  int append_to_file(const char* path, const char* data, size_t size) override;
  int replace_file(const char* path, const char* data, size_t size) override;
  int start_commands(const char* const* commands, size_t count) override;

 private:
  const process_ops& ops_;
};

#endif
