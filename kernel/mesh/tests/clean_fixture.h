// Helpers of the compaction and repair tests: lists read back as vectors,
// tag bytes, and the mesh validator run on every result.
#pragma once

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/object.h"
#include "geokern/occur.h"
#include "shapes.h"
#include "testkit.h"

namespace cleantest {

inline REP3D* rep(GEN3D* obj) { return static_cast<REP3D*>(obj); }

inline std::vector<int> facetList(GEN3D* obj) {
  const REP3D* r = rep(obj);
  return r->facets ? std::vector<int>(r->facets, r->facets + r->facetLen) : std::vector<int>{};
}

inline std::set<std::pair<int, int>> edgeSet(GEN3D* obj) {
  std::set<std::pair<int, int>> s;
  for (int e = 0; e < rep(obj)->numEdges; ++e) {
    const EDGE& ed = rep(obj)->edges[e];
    s.emplace(std::min(ed.first, ed.second), std::max(ed.first, ed.second));
  }
  return s;
}

// Tag byte of element i of a set, 0 when the set is not in use.
inline uint8_t tagOf(const Occur& s, int i) { return s.tags && i < s.count ? s.tags[i] : 0; }

// Index of the edge joining a and b, -1 when none.
inline int edgeIndex(GEN3D* obj, int a, int b) {
  for (int e = 0; e < rep(obj)->numEdges; ++e) {
    const EDGE& ed = rep(obj)->edges[e];
    if ((ed.first == a && ed.second == b) || (ed.first == b && ed.second == a)) return e;
  }
  return -1;
}

inline POINT3D P(double x, double y, double z) { return POINT3D{float(x), float(y), float(z)}; }

// Every test runs with a window, as the operations project what they change.
class CleanTest : public ::testing::Test {
 protected:
  testkit::WindowScope window;
};

}  // namespace cleantest
