// Readers of NURBS records and objects shared by the NURBS tests.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "geokern/nurbs.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_solve.h"
#include "geokern/object.h"
#include "nurbs_reference.h"

namespace nurbstest {

inline std::vector<double> knotsOf(const NURBS* c) { return {c->knots, c->knots + c->numKnots}; }
inline std::vector<double> weightsOf(const NURBS* c) { return {c->weights, c->weights + c->numPts}; }
// The ends of the curve's parameter range.
inline double first(const NURBS* c) { return c->knots[c->degree]; }
inline double last(const NURBS* c) { return c->knots[c->numPts]; }

// The body and the record of a NURBS object.
inline REP3D* repOf(GEN3D* obj) { return static_cast<REP3D*>(obj); }
inline NURBS* curveOf(GEN3D* obj) { return static_cast<NURBS*>(repOf(obj)->nurbs); }
inline PATCH_NURBS* patchOf(GEN3D* obj) { return static_cast<PATCH_NURBS*>(repOf(obj)->nurbs); }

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

// Distance from p to its nearest foot on the curve; a large value when
// none is found.
inline double offCurve(const NURBS* c, const POINT3D& p) {
  POINT3D foot{};
  double t = 0;
  if (!ProjPtOnCurveNURBS_2(&foot, c, &p, &t)) return 1e30;
  return nurbsref::distance(p, nurbsref::curvePoint(c, t));
}

// Distance from p to its foot on the patch, found by Newton from the
// nearest sample of a fine grid; a large value when none converges.
inline double offPatch(const PATCH_NURBS* s, const POINT3D& p) {
  MAT grid = Calcul_Whole_Patch_NURBS(s, 8, 8);
  double best = -1, u = 0, v = 0;
  for (int j = 0; j < grid.rowCount; ++j)
    for (int l = 0; l < grid.rowLength; ++l) {
      const POINT5D& e = grid.rows[j][l];
      const double d = (e.x - p.x) * (e.x - p.x) + (e.y - p.y) * (e.y - p.y) + (e.z - p.z) * (e.z - p.z);
      if (best < 0 || d < best) {
        best = d;
        u = e.u;
        v = e.v;
      }
    }
  Free_Matrice_MAT(&grid);
  POINT3D foot{};
  if (!ProjPtOnPatchNURBSFromParam(s, &p, &u, &v, &foot)) return 1e30;
  return nurbsref::distance(p, nurbsref::patchPoint(s, u, v));
}

}  // namespace nurbstest
