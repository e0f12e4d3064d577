// Boundary objects of the Coons tests: points along segments, polylines,
// strips (a boundary row and its offset row) and a holder that frees them.
#pragma once

#include <cmath>
#include <vector>

#include "geokern/memory.h"
#include "geokern/object.h"

namespace coonstest {

inline REP3D* rep(GEN3D* obj) { return static_cast<REP3D*>(obj); }

inline double dist(const POINT3D& a, const POINT3D& b) {
  return std::sqrt(double(a.x - b.x) * (a.x - b.x) + double(a.y - b.y) * (a.y - b.y) +
                   double(a.z - b.z) * (a.z - b.z));
}

inline POINT3D lerp(const POINT3D& a, const POINT3D& b, double t) {
  return {float(a.x + t * (b.x - a.x)), float(a.y + t * (b.y - a.y)), float(a.z + t * (b.z - a.z))};
}

// n points evenly from a to b.
inline std::vector<POINT3D> segment(const POINT3D& a, const POINT3D& b, int n) {
  std::vector<POINT3D> out;
  for (int k = 0; k < n; ++k) out.push_back(lerp(a, b, double(k) / (n - 1)));
  return out;
}

inline GEN3D* polyline(const std::vector<POINT3D>& p) { return Cree_forme_courbe(p.data(), int(p.size()), 1); }
inline GEN3D* closedPolyline(const std::vector<POINT3D>& p) { return Cree_forme_courbe(p.data(), int(p.size()), 2); }

// A strip: the boundary row, then each boundary point moved by its offset.
inline GEN3D* strip(const std::vector<POINT3D>& boundary, const std::vector<POINT3D>& offsets) {
  REP3D* s = rep(Init_GEN3D(kKindShape, nullptr));
  const int m = int(boundary.size());
  s->numPts = 2 * m;
  s->points = static_cast<POINT3D*>(Alloc(2 * m, sizeof(POINT3D)));
  s->proj = static_cast<PROJ_POINT*>(Alloc(2 * m, sizeof(PROJ_POINT)));
  for (int k = 0; k < m; ++k) {
    const POINT3D& p = boundary[size_t(k)];
    const POINT3D& o = offsets[size_t(k)];
    s->points[k] = p;
    s->points[m + k] = {p.x + o.x, p.y + o.y, p.z + o.z};
  }
  return s;
}

inline GEN3D* strip(const std::vector<POINT3D>& boundary, const POINT3D& offset) {
  return strip(boundary, std::vector<POINT3D>(boundary.size(), offset));
}

// Objects of one test, freed with it.
struct Objects {
  std::vector<GEN3D*> list;
  GEN3D* add(GEN3D* o) {
    list.push_back(o);
    return o;
  }
  GEN3D** data() { return list.data(); }
  ~Objects() {
    for (GEN3D* o : list) Free_GEN3D(o);
  }
};

}  // namespace coonstest
