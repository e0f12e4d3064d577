// Small helpers shared by the facet triangulation and convexification tests.
#pragma once

#include <vector>

#include "geokern/object.h"
#include "shapes.h"

namespace polygontest {

// A facet as its point indices.
using Ring = std::vector<int>;

inline REP3D* rep(GEN3D* obj) { return static_cast<REP3D*>(obj); }
inline std::vector<Ring> facetsOf(const REP3D* r) { return testkit::countedLists(r->facets, r->numFacets); }

}  // namespace polygontest
