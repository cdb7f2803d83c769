#include <gtest/gtest.h>

#include <cstdio>

// Runs the known-answer tests only where the fused multiply-add build can
// run at all.
int main(int argc, char** argv) {
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) {
    std::puts("skipped: this core has no AVX2 and FMA");
    return 77;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
