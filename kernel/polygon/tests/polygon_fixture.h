// Small helpers shared by the facet triangulation and convexification tests.
#pragma once

#include <vector>

#include "geokern/object.h"
#include "shapes.h"
#include "testkit.h"

namespace polygontest {

// A facet as its point indices.
using Ring = std::vector<int>;

using testkit::rep;
inline std::vector<Ring> facetsOf(const REP3D* r) { return testkit::countedLists(r->facets, r->numFacets); }

}  // namespace polygontest
