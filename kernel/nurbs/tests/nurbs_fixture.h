// Readers of NURBS records and objects shared by the NURBS tests.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "geokern/nurbs.h"
#include "geokern/object.h"
#include "nurbs_reference.h"

namespace nurbstest {

inline std::vector<double> knotsOf(const NURBS* c) { return {c->knots, c->knots + c->numKnots}; }
inline std::vector<double> weightsOf(const NURBS* c) { return {c->weights, c->weights + c->numPts}; }
// The ends of the curve's parameter range.
inline double first(const NURBS* c) { return c->knots[c->degree]; }
inline double last(const NURBS* c) { return c->knots[c->numPts]; }

// Display point k of a NURBS object is its record's point at the parameter
// the point was sampled at (evaluated independently).
inline void expectShowsRecord(GEN3D* obj) {
  auto* r = static_cast<REP3D*>(obj);
  ASSERT_TRUE(r && (r->status & kStatusNurbs));
  for (int k = 0; k < r->numPts; ++k) {
    if (r->status & kKindCurve) {
      const auto* c = static_cast<const NURBS*>(r->nurbs);
      EXPECT_LT(nurbsref::distance(r->points[k], nurbsref::curvePoint(c, ParamNURBSFromIndex(obj, k))), 1e-4) << k;
    } else {
      double u = 0, v = 0;
      ParamsPatchFromIndex(obj, k, &u, &v);
      const auto* s = static_cast<const PATCH_NURBS*>(r->nurbs);
      EXPECT_LT(nurbsref::distance(r->points[k], nurbsref::patchPoint(s, u, v)), 1e-4) << k;
    }
  }
}

}  // namespace nurbstest
