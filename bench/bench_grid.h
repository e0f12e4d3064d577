// Large quad grids written straight into a shape's arrays, for the kernel
// benchmarks: no edge search and no welding, so only the operation under
// test is timed.
#pragma once

#include "geokern/memory.h"
#include "geokern/object.h"

namespace benchgrid {

// A facet corner as written: the grid point itself.
inline int gridCorner(int point, bool /*firstCorner*/) { return point; }

// side x side quads on points (i, height(i, j), j), counter-clockwise seen
// from +y; extraPoints further zeroed points follow the grid's.  corner(p,
// first) names the point a facet uses for grid point p (first: the facet's
// own corner at p).  No edges, no screen records.
template <class Height, class Corner = int (*)(int, bool)>
REP3D* quadGrid(int side, Height height, int extraPoints = 0, Corner corner = gridCorner) {
  const int row = side + 1;
  auto* s = static_cast<REP3D*>(Init_GEN3D(kKindShape, nullptr));
  s->numPts = row * row + extraPoints;
  s->points = static_cast<POINT3D*>(Alloc(s->numPts, sizeof(POINT3D)));
  for (int j = 0; j < row; ++j)
    for (int i = 0; i < row; ++i) s->points[j * row + i] = POINT3D{float(i), float(height(i, j)), float(j)};
  s->numFacets = side * side;
  s->facetLen = 5 * s->numFacets;
  s->facets = static_cast<int*>(Alloc(s->facetLen, sizeof(int)));
  int* f = s->facets;
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      const int p = j * row + i;
      *f++ = 4;
      *f++ = corner(p, true);
      *f++ = corner(p + row, false);
      *f++ = corner(p + row + 1, false);
      *f++ = corner(p + 1, false);
    }
  return s;
}

}  // namespace benchgrid
