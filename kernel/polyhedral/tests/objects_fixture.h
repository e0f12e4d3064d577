// Shapes from the test solids and the laws a boolean's answer obeys.
#pragma once

#include <gtest/gtest.h>

#include "fixture.h"
#include "geokern/meshbool.h"
#include "geokern/messages.h"
#include "geokern/polybool.h"
#include "geokern/views.h"
#include "kyrelhost/host.h"
#include "shapes.h"
#include "solids.h"
#include "testkit.h"

namespace booltest {

inline REP3D* rep(GEN3D* obj) { return static_cast<REP3D*>(obj); }

inline GEN3D* shapeOf(const solids::Mesh& m) {
  std::vector<POINT3D> points;
  for (const auto& p : m.points) points.push_back(POINT3D{float(p[0]), float(p[1]), float(p[2])});
  std::vector<int> facets;
  for (const auto& f : m.faces) {
    facets.push_back(int(f.size()));
    facets.insert(facets.end(), f.begin(), f.end());
  }
  return kyrelhost::makeMeshShape(points, facets);
}

// No facet repeated (the same corners, in any order and either way).
inline ::testing::AssertionResult noRepeatedFacet(GEN3D* obj) {
  std::vector<std::vector<int>> seen;
  for (auto f : testkit::countedLists(rep(obj)->facets, rep(obj)->numFacets)) {
    std::sort(f.begin(), f.end());
    seen.push_back(f);
  }
  std::sort(seen.begin(), seen.end());
  for (size_t i = 1; i < seen.size(); ++i)
    if (seen[i] == seen[i - 1]) return ::testing::AssertionFailure() << "a facet is repeated";
  return ::testing::AssertionSuccess();
}

// A stand-in window, and no progress display: the intersection's progress
// text takes a run-time message that lives until it is evicted, which a
// leak guard would count.
struct Quiet {
  testkit::WindowScope window;
  KRUN_InitWait init = _KRUN_InitWait;
  Quiet() { _KRUN_InitWait = nullptr; }
  ~Quiet() {
    _KRUN_InitWait = init;
    boolREP3DdoIT(-1, -1, nullptr);
  }
};

// Volume of a result, 0 for none.
inline double volumeOf(GEN3D* obj) { return obj ? testkit::signedVolume(obj) : 0; }

}  // namespace booltest
