// The module state of the polygon-solid kernel around each test case.
#pragma once

#include <gtest/gtest.h>

#include "boolsolid.h"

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
