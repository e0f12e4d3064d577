// Rational B-spline surfaces (128): written as NURBS surfaces and handed to
// bounding entities as one NURBS surface in model space (makeSurface).
#pragma once

#include <cstdint>

#include "iges/iges_entity.h"

namespace iges {

constexpr int kBSplineSurfaceType = 128;

// Weights and control points are read row by row: K2 + 1 rows (v) of
// K1 + 1 entries (u), each row its own list.
struct BSplineSurface : Entity {
  int32_t k1, k2;  // upper indices of the control points in u and v
  int32_t m1, m2;  // degrees in u and v
  int32_t prop[5];
  float* s;       // K1 + M1 + 2 u knots
  float* t;       // K2 + M2 + 2 v knots
  float** w;      // rows of weights
  float** ctrl;   // rows of points (x, y, z)
  float u[2];     // parameter ranges, read, not used
  float v[2];
};

// Registers BSplineSurface.
void registerSurfaceClasses();

}  // namespace iges
