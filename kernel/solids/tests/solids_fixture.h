// Checks shared by the solid tests: facets read back and the laws every
// solid obeys.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "../../mesh/tests/mesh_fixture.h"
#include "geokern/objnormals.h"
#include "shapes.h"
#include "testkit.h"

namespace solidtest {

using meshtest::rep;
using Facets = std::vector<std::vector<int>>;

inline Facets facetsOf(GEN3D* obj) { return testkit::countedLists(rep(obj)->facets, rep(obj)->numFacets); }

// Closed, consistently oriented, facing outwards: the checks of every solid.
inline void expectClosedOutward(GEN3D* obj) {
  testkit::expectClosedSolid(obj);
  if (obj) {
    EXPECT_EQ(testkit::eulerCharacteristic(obj), 2);
  }
}

// Every facet of a convex solid faces away from the centre.
inline void expectFacetsFaceAway(GEN3D* obj, const POINT3D& centre) {
  const auto facets = facetsOf(obj);
  int* f = rep(obj)->facets;
  for (size_t i = 0; i < facets.size(); f += f[0] + 1, ++i) {
    POINT3D n, g;
    Normal_facet_REP3D(&n, rep(obj), f);
    Centre_gravite_facette(&g, rep(obj), f);
    EXPECT_GT(n.x * (g.x - centre.x) + n.y * (g.y - centre.y) + n.z * (g.z - centre.z), 0) << "facet " << i;
  }
}

}  // namespace solidtest
