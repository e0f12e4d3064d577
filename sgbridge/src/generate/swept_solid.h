// The solids the kernel sweeps for a scene's cones and cylinders, and the
// checks that such a solid, or a sphere, stands where Coin draws the
// shape: the box its facets reach, the one every writer's cleaned copy
// keeps, against the box of the shape's sizes.
#pragma once

#include "geokern/types.h"

namespace sgbridge::solids {

// A circle of `corners` corners and radius r1 about the base, swept along
// the axis (a unit vector along x, y or z) through `rings` evenly spaced
// rings to radius r2 (0: an apex) at height.
struct Sweep {
  POINT3D base, axis;
  double r1, r2, height;
  int corners, rings;
};

// The kernel's capped solid of the sweep (a cone's apex merged into one
// point), the caller's; null where the kernel makes none, its note then the
// last error.  The sizes must be positive and finite (r2 may be 0), the
// corners 3 or more, the rings 2 or more.
GEN3D* sweptSolid(const Sweep& sweep);

// Whether the sweep's solid fills the box its circles and height give
// (radius about the axis, as far as a polygon of that many corners
// reaches, the height along it) with the facets of its cleaned copy, within
// a thousandth of its size: the sweep of a needle far taller than its
// radius, past what float coordinates resolve, comes out as another shape,
// and the cleaned copy of a cone whose radius is a few of the kernel's
// tolerances (a ten-thousandth) loses the facets that reach its apex.  The
// copy is made only where cleaning may change the solid.
bool fillsSweptBox(GEN3D* solid, const Sweep& sweep);

// Whether the kernel's cleaning (CleanUp_forme) may change the sweep's
// solid: merge points within its tolerance of each other, or drop a facet
// whose area its measure calls none.  False only where the nearest two
// points (neighbours on the smallest ring, or on neighbouring rings) and
// the thinnest facet stand well clear of both measures, the float rounding
// of the largest coordinate included.
bool cleaningMayChange(const Sweep& sweep);

// Whether a sphere's polyhedron stands inside the box of its radius about
// the centre and reaches at least half the radius on every side (a
// polygon of three corners or more reaches cos(pi / 3) of it), within a
// thousandth of the radius: one a few of float's denormal steps long,
// whose points the kernel's float arithmetic cannot place, does not.
bool fillsSphereBox(const REP3D* sphere, const POINT3D& centre, double radius);

}  // namespace sgbridge::solids
