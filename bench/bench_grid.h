// Large quad grids written straight into a shape's arrays, for the kernel
// benchmarks: no edge search and no welding, so only the operation under
// test is timed.
#pragma once

#include <cmath>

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

// A gently waved grid of nx by nz quads, each split into two triangles,
// built straight into the shape's arrays, x from x0; edges built.
inline GEN3D* triangleGrid(int nx, int nz, float x0) {
  const int row = nx + 1;
  auto* s = static_cast<REP3D*>(Init_GEN3D(kKindShape, nullptr));
  s->numPts = row * (nz + 1);
  s->points = static_cast<POINT3D*>(Alloc(s->numPts, sizeof(POINT3D)));
  for (int j = 0; j <= nz; ++j)
    for (int i = 0; i < row; ++i)
      s->points[j * row + i] = POINT3D{x0 + float(i), float(std::sin(i * 0.05) * std::cos(j * 0.05)), float(j)};
  s->numFacets = 2 * nx * nz;
  s->facetLen = 4 * s->numFacets;
  s->facets = static_cast<int*>(Alloc(s->facetLen, sizeof(int)));
  int* f = s->facets;
  for (int j = 0; j < nz; ++j)
    for (int i = 0; i < nx; ++i) {
      const int p = j * row + i;
      for (const int item : {3, p, p + row, p + row + 1, 3, p, p + row + 1, p + 1}) *f++ = item;
    }
  s->proj = static_cast<PROJ_POINT*>(Alloc(s->numPts, sizeof(PROJ_POINT)));
  Cree_aretes_forme(s);
  return s;
}

}  // namespace benchgrid
