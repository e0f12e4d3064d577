// Tools and target of the ruled-solid tests.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "../../mesh/tests/mesh_fixture.h"
#include "geokern/bounds.h"
#include "geokern/objnormals.h"
#include "geokern/vecmath.h"
#include "geokern/punch.h"
#include "shapes.h"
#include "testkit.h"

namespace ruledtest {

using meshtest::rep;

// The target: the box [-1, 1]^3 about the origin.
constexpr BOX kTargetBox{-1, 1, -1, 1, -1, 1};
constexpr POINT3D kTargetCentre{0, 0, 0};

inline GEN3D* curve(const std::vector<POINT3D>& p, bool closed) {
  return Cree_forme_courbe(p.data(), int(p.size()), closed ? 2 : 1);
}

// A closed square of half side h about (cx, cy) in the plane z.
inline GEN3D* square(float cx, float cy, float z, float h) {
  return curve({{cx - h, cy - h, z}, {cx + h, cy - h, z}, {cx + h, cy + h, z}, {cx - h, cy + h, z}}, true);
}


}  // namespace ruledtest
