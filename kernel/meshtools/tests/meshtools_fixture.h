// Small helpers shared by the mesh tools' tests.
#pragma once

#include <vector>

#include "geokern/nurbs.h"
#include "geokern/object.h"
#include "testkit.h"

namespace meshtoolstest {

using testkit::rep;
inline POINT3D P(double x, double y, double z) { return POINT3D{float(x), float(y), float(z)}; }

// The object's control points in addressing order.
inline std::vector<POINT3D> ctrlPointsOf(GEN3D* obj) {
  std::vector<POINT3D> out;
  for (int k = 0; POINT3D* p = GetCtrlPtREP3D(obj, k); ++k) out.push_back(*p);
  return out;
}

}  // namespace meshtoolstest
