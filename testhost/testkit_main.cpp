// Main of every kernel test binary: binds the stand-in host first.
#include <fenv.h>

#include <gtest/gtest.h>

#include "kyrelhost/host.h"

int main(int argc, char** argv) {
#ifndef NDEBUG
  // Debug test builds stop at the first invalid operation or division by zero.
  feenableexcept(FE_INVALID | FE_DIVBYZERO);
#endif
  kyrelhost::bind();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
