// Reading back the patches of a quartic smoothing, and the crack check.
#pragma once

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "../../mesh/tests/mesh_fixture.h"
#include "geokern/group.h"
#include "geokern/nurbs.h"
#include "geokern/quartic.h"
#include "geokern/solids.h"
#include "shapes.h"
#include "testkit.h"

namespace quartictest {

using meshtest::rep;

// The octahedron and dodecahedron of size 2 about the origin, the meshes
// of triangles and pentagons the smoothing tests share.
inline GEN3D* octahedron() {
  const POINT3D c{0, 0, 0};
  return Octaedre_REP3D(2, 2, 2, &c);
}
inline GEN3D* dodecahedron() {
  const POINT3D c{0, 0, 0};
  return Dodecaedre_REP3D(2, 2, 2, &c);
}

// The shapes of a result: the group's children, or the shape itself.
inline std::vector<GEN3D*> shapesOf(GEN3D* result) {
  std::vector<GEN3D*> out;
  if (result->status & kKindGroup)
    for (GEN3D* c = static_cast<GROUP3D*>(result)->child; c; c = c->next) out.push_back(c);
  else
    out.push_back(result);
  return out;
}

inline PATCH_NURBS* patchOf(GEN3D* shape) { return static_cast<PATCH_NURBS*>(rep(shape)->nurbs); }

// Welds the display points of all the shapes (within tol) and checks that
// every side of the welded facets lies on exactly two facets: patches that
// share a side evaluate to the same points along it.
inline ::testing::AssertionResult meetWithoutCracks(const std::vector<GEN3D*>& shapes, double tol) {
  std::vector<POINT3D> welded;
  std::map<std::pair<int, int>, int> sides;
  for (GEN3D* s : shapes) {
    std::vector<int> id(size_t(rep(s)->numPts));
    for (int i = 0; i < rep(s)->numPts; ++i) {
      const POINT3D& p = rep(s)->points[i];
      int found = -1;
      for (size_t k = 0; k < welded.size() && found < 0; ++k)
        if (std::fabs(welded[k].x - p.x) <= tol && std::fabs(welded[k].y - p.y) <= tol &&
            std::fabs(welded[k].z - p.z) <= tol)
          found = int(k);
      if (found < 0) {
        found = int(welded.size());
        welded.push_back(p);
      }
      id[size_t(i)] = found;
    }
    for (const auto& f : testkit::countedLists(rep(s)->facets, rep(s)->numFacets))
      for (size_t j = 0; j < f.size(); ++j) {
        const int a = id[size_t(f[j])], b = id[size_t(f[(j + 1) % f.size()])];
        if (a != b) ++sides[{std::min(a, b), std::max(a, b)}];
      }
  }
  for (const auto& [side, n] : sides)
    if (n != 2)
      return ::testing::AssertionFailure() << "side " << side.first << "-" << side.second << " on " << n << " facets";
  return ::testing::AssertionSuccess();
}

}  // namespace quartictest
