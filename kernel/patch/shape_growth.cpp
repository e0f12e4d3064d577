/*
 * Appends uninitialised slots to a shape's point, facet or edge arrays and raises the matching
 * counts, leaving the caller to fill what the returned pointer addresses. Each grower checks its
 * limit before touching the shape, reallocates, updates the count and then frees the topology
 * built for the old arrays. Reallocation may move a block, so pointers taken into an array earlier
 * must be fetched again after it grows.
 */
#include "shape_growth.h"

#include <climits>
#include <cstring>

#include "geokern/memory.h"
#include "geokern/occur.h"
#include "geokern/topology.h"
#include "layer_foundation.h"

namespace geokern::patchgrow {

namespace {

// Element counts whose arrays stay within the byte sizes Realloc takes.
constexpr long long kMaxElements = INT_MAX / 64;

// Adds in 64 bits, so a sum beyond the int range is still compared correctly before anyone narrows
// it.
bool fits(long long now, long long added, const char* caller) {
  if (added >= 0 && now + added <= kMaxElements) return true;
  setLastError(caller, "the shape would grow too large");
  return false;
}

template <class T>
T* grown(T* block, long long count) {
  // The int cast holds for counts passed by fits while T is at most 64 bytes.
  return static_cast<T*>(Realloc(block, int(count * static_cast<long long>(sizeof(T)))));
}

}  // namespace

bool room(const REP3D* shape, long long points, long long edges, long long facets, long long ints,
          const char* caller) {
  // Stops at the first count refused, so the error is set only once.
  return fits(shape->numPts, points, caller) && fits(shape->numEdges, edges, caller) &&
         fits(shape->numFacets, facets, caller) && fits(shape->facetLen, ints, caller);
}

POINT3D* points(REP3D* shape, long long added, const char* caller) {
  if (!fits(shape->numPts, added, caller)) return nullptr;
  if (added == 0) return shape->points + shape->numPts;
  const int before = shape->numPts;
  const long long after = before + added;
  shape->points = grown(shape->points, after);
  shape->proj = grown(shape->proj, after);
  // Realloc leaves the tail undefined; growing 10 points by 4 clears records 10 to 13.
  std::memset(static_cast<void*>(shape->proj + before), 0, size_t(added) * sizeof(PROJ_POINT));
  shape->numPts = int(after);
  if (HasOccur(&shape->ptOccur)) ReallocOccur(&shape->ptOccur, shape->numPts);
  FreeTopoGEN3D(shape);
  return shape->points + before;
}

int* facets(REP3D* shape, long long facets, long long ints, const char* caller) {
  if (!fits(shape->numFacets, facets, caller) || !fits(shape->facetLen, ints, caller)) return nullptr;
  if (ints == 0) return shape->facets + shape->facetLen;
  const int before = shape->facetLen;
  shape->facets = grown(shape->facets, before + ints);
  shape->facetLen = int(before + ints);
  // The facets count at once, so their ints must be written before the list is walked.
  shape->numFacets += int(facets);
  FreeTopoGEN3D(shape);
  return shape->facets + before;
}

EDGE* edges(REP3D* shape, long long added, const char* caller) {
  if (!fits(shape->numEdges, added, caller)) return nullptr;
  if (added == 0) return shape->edges + shape->numEdges;
  const int before = shape->numEdges;
  shape->edges = grown(shape->edges, before + added);
  shape->numEdges = int(before + added);
  if (shape->edgeOccur.tags) ReallocOccur(&shape->edgeOccur, shape->numEdges);
  FreeTopoGEN3D(shape);
  return shape->edges + before;
}

}  // namespace geokern::patchgrow
