// Composite curves (102), parametric spline curves (112), rational
// B-spline curves (126) and offset curves (130): curves built from other
// curves or from polynomial or B-spline data, each also handed to other
// entities as one NURBS curve in model space (makeCurve).
//
// A B-spline curve's parameter range V applies everywhere: a curve whose
// range lies inside its knots is written as the sampled part in range and
// handed to others split at the range's ends.
#pragma once

#include <cstdint>
#include <vector>

#include "iges/iges_entity.h"

namespace iges {

constexpr int kCompositeCurveType = 102;
constexpr int kSplineCurveType = 112;
constexpr int kBSplineCurveType = 126;
constexpr int kOffsetCurveType = 130;

// Samples per knot span of a B-spline curve written in part.
constexpr int kSamplesPerSpan = 10;

struct CompositeCurve : Entity {
  int32_t length;
  int32_t* pointer;  // member curves in order; 0 is no member
  int32_t joinReported;
};

// Segment i runs over [T[i], T[i+1]] as A + B s + C s^2 + D s^3, s = u - T[i].
struct SplineCurve : Entity {
  int32_t ctype, h, ndim;
  int32_t n;  // segments
  float* t;   // n + 1 break points
  float* coord;  // per segment A.x B.x C.x D.x A.y .. D.y A.z .. D.z
  float tp[12];  // terminal values, read, not used
};

struct BSplineCurve : Entity {
  int32_t k;  // upper index of the control points
  int32_t m;  // degree
  int32_t prop[4];
  float* t;     // k + m + 2 knots
  float* w;     // k + 1 weights
  float* ctrl;  // k + 1 points (x, y, z)
  float v[2];   // parameter range
  float norm[3];
};

// Offset kinds: 1 a uniform distance D1, 2 running linearly from D1 at
// parameter TD1 to D2 at TD2, 3 a coordinate of a distance curve.
struct OffsetCurve : Entity {
  int32_t curve;
  int32_t flag;
  int32_t distCurve;
  int32_t ndim;
  int32_t ptype;
  float d1, td1, d2, td2;
  float v[3];
  float tt1, tt2;
};

struct NURBSCurve;

// The member curves of a joining entity (composite curve, boundary) as one:
// every member set to the highest order among them, capped at the MAXORDER
// of the entity's class and name; the first cloned and the others appended
// in order, the result finished without a matrix.  A gap too wide to join
// is reported once per entity (message 1506, *joinReported set) and stays.
// Null for no members; the members' orders change.
NURBSCurve* joinCurves(Entity* self, const std::vector<OwnedObject<NURBSCurve>>& members, int32_t* joinReported);

// Registers CompositeCurve, SplineCurve, BSplineCurve and OffsetCurve.
void registerBuiltCurveClasses();

}  // namespace iges
