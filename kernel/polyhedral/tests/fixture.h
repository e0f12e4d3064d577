// The module state of the polygon-solid kernel around each test case.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "boolsolid.h"
#include "solids.h"

class BoolTest : public testing::Test {
 protected:
  void SetUp() override {
    OpenBoolPools();
    gBoolSweepCounter = 0;
  }
  void TearDown() override {
    CloseBoolPools();
    EPS = kBoolTolerance;
    gBoolGuardDepth = 0;
    gBoolFullScan = 0;
  }
};

// A polygon through the points, with its plane unless told otherwise.
inline BOOL_POLYGON* polygonOf(const std::vector<solids::Point>& pts, bool withPlane = true) {
  return BoolPolygonFromPoints(reinterpret_cast<const double(*)[3]>(pts.data()), int(pts.size()), nullptr,
                               withPlane);
}
