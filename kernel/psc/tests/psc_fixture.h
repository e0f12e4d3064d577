// The section of the body tests.
#pragma once

#include <cmath>
#include <numbers>
#include <vector>

#include "geokern/types.h"

namespace psctest {

// A hexagon in y-z about the origin with a vertex at the bottom (index 0,
// y = 0) and none on z = 0: it crosses z = 0 at y = +-0.866 on its sides.
inline std::vector<POINT3D> hexagon() {
  std::vector<POINT3D> p;
  for (int i = 0; i < 6; ++i) {
    const double a = -std::numbers::pi / 2 + i * std::numbers::pi / 3;
    p.push_back(POINT3D{0, float(std::cos(a)), float(std::sin(a))});
  }
  return p;
}

}  // namespace psctest
