// Point expectations shared by the geometry math tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "geokern/types.h"

namespace mathtest {

inline ::testing::AssertionResult near3(const POINT3D& got, const POINT3D& want, double tol = 1e-5) {
  if (std::fabs(double(got.x) - want.x) <= tol && std::fabs(double(got.y) - want.y) <= tol &&
      std::fabs(double(got.z) - want.z) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.z << "), want ("
                                       << want.x << ", " << want.y << ", " << want.z << ")";
}

inline bool sameBytes(const POINT3D& a, const POINT3D& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Names the rows of a TEST_P table by their name field.
struct RowName {
  template <class Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
    return info.param.name;
  }
};

}  // namespace mathtest

#define EXPECT_POINT_NEAR(got, ...) EXPECT_TRUE(mathtest::near3((got), __VA_ARGS__))
