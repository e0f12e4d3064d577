// Invariant checkers of curves and shapes for the tests: the kernel's side
// of the test kit, with no host behind it.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "geokern/object.h"

namespace testkit {

// The first count entries of a count-prefixed list (a facet table, a
// triangulation's output) as index lists.
std::vector<std::vector<int>> countedLists(const int* list, int count);

// Indices in range, facet list consistent with its counts, edges unique;
// a shape's edges are exactly its facets' non-degenerate sides, a curve's
// follow its point count and open bit.
::testing::AssertionResult isValidMesh(const GEN3D* obj);
// Every edge lies on exactly two facets.
::testing::AssertionResult isClosedMesh(const GEN3D* obj);
// Points - edges + facets.
int eulerCharacteristic(const GEN3D* obj);
// Every directed facet side (a, b) appears once and, on an inner edge, the
// neighbour runs it as (b, a).  A side from a corner to itself (the apex a
// fan facet repeats) is no side.
::testing::AssertionResult isConsistentlyOriented(const GEN3D* obj);
// Sum over the facets of their fan triangles' signed volumes about the
// origin: positive when a closed shape's facets face outwards.
double signedVolume(const GEN3D* obj);
// A sound closed solid: valid mesh, closed, consistently oriented and
// facing outwards (positive volume by both measures).
void expectClosedSolid(GEN3D* obj);

}  // namespace testkit
