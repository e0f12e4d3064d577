// The surface entities: rational B-spline (128), parametric spline (114),
// ruled (118), revolved (120), tabulated (122) and offset (140) surfaces,
// each written as one NURBS surface and handed to bounding entities as one
// NURBS surface in model space (makeSurface); and bounded planes (108),
// written as a flat patch trimmed by their boundary curve.
//
// A reference that names nothing leaves the surface out (message 1015),
// except the base of an offset surface, whose absence ends the import;
// every reference followed counts against the conversion's depth bound, so
// an offset of itself ends the import with 1015 as well.  Geometry the
// construction cannot take (a zero axis or normal, an angle that is not a
// number) is message 1019 and no surface.
#pragma once

#include <cstdint>

#include "iges/iges_entity.h"

namespace iges {

constexpr int kPlaneType = 108;
constexpr int kSplineSurfaceType = 114;
constexpr int kRuledSurfaceType = 118;
constexpr int kSurfaceOfRevolutionType = 120;
constexpr int kTabulatedCylinderType = 122;
constexpr int kBSplineSurfaceType = 128;
constexpr int kOffsetSurfaceType = 140;

// Form of a Plane that is written: bounded by its closed curve.
constexpr int kBoundedPlaneForm = 1;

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

// A x + B y + C z = D, bounded (form 1) by a closed curve in its plane.
struct Plane : Entity {
  float perpend[3];  // A, B, C
  float dist;        // D
  int32_t pointer;   // the boundary curve, or 0
  float displayPos[3], displaySize;  // display symbol, read, not used
};

// Patch (i, j) over [TU[i], TU[i+1]] x [TV[j], TV[j+1]] is the bicubic
// sum of coefficient (a, b) times s^a t^b, s = u - TU[i], t = v - TV[j];
// coefficient (a, b) is point a + 4 b of the patch's sixteen.
struct SplineSurface : Entity {
  int32_t ctype, ptype;
  int32_t m, n;    // segments in u and v
  float* tu;       // m + 1 break points
  float* tv;       // n + 1
  float** coeff;   // m + 1 rows of n + 1 patches of 48 values: x of A..S, y, z
};

// The surface between two curves, straight lines joining points of equal
// (normalised) parameter.
struct RuledSurface : Entity {
  int32_t c1, c2;   // the two curves
  int32_t dirFlag;  // 1 joins the first end of one to the last end of the other
  int32_t devFlag;  // read, not used
};

// The generatrix turned about the axis line from Start to End (radians,
// counter-clockwise about the axis's direction).
struct SurfaceOfRevolution : Entity {
  int32_t l;  // the axis, a Line
  int32_t c;  // the generatrix
  float start, end;
};

// The directrix swept along the vector from its first point to L.
struct TabulatedCylinder : Entity {
  int32_t c;  // the directrix
  float l[3];
};

// The base surface moved by Dist along its normal, on the side of Norm.
struct OffsetSurface : Entity {
  float norm[3];
  float dist;
  int32_t surf;
};

// Through the entity's descriptor.  A Plane's: toLocal takes its own
// coordinates to the plane's frame (the plane at z = 0, its normal along
// z), toWorld back; 1, or 0 after message 1019 when the normal is zero
// (both then identity).  Every other class answers 0.
inline int planeFrame(Entity* e, float toLocal[16], float toWorld[16]) {
  return entityClass(e).planeFrame(e, toLocal, toWorld);
}

// The registrations of each file's classes.
void registerPlane();
void registerSweptSurfaceClasses();
void registerOffsetSurface();
// Registers every surface class.
void registerSurfaceClasses();

}  // namespace iges
