// The sweep of cones and cylinders, the box checks of the solids made for
// them and for spheres, and the test that spares the cleaned copy of a
// sweep whose cleaning cannot change it: the common case, where a copy of
// every sweep would cost a good part of the sweep itself.
#include "generate/swept_solid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "geokern/extrude.h"
#include "geokern/memory.h"
#include "geokern/meshedit.h"
#include "geokern/object.h"
#include "geokern/primitives.h"
#include "geokern/vecmath.h"

namespace sgbridge::solids {

namespace {

// How far clear of the cleaning's two measures a sweep must stand for its
// cleaning to be known to change nothing.  The measures differ from the
// bounds below by factors under 2 (a gap by its largest coordinate
// difference against its length, a Newell sum by its largest component
// against its length); the rest covers the sweep's own rounding, a few
// float steps of its largest coordinate.
constexpr double kClearance = 16;
constexpr double kFloatStep = std::numeric_limits<float>::epsilon();

// The box of a solid's points, of every one or only of the corners its
// facets use (what is drawn of it rather than every point it holds); empty
// (lo above hi) without any.
void solidBox(const REP3D* solid, bool cornersOnly, double lo[3], double hi[3]) {
  for (int k = 0; k < 3; ++k) lo[k] = INFINITY, hi[k] = -INFINITY;
  if (!solid->points) return;
  const auto take = [&](int i) {
    const double p[3] = {solid->points[i].x, solid->points[i].y, solid->points[i].z};
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
  };
  if (!cornersOnly) {
    for (int i = 0; i < solid->numPts; ++i) take(i);
    return;
  }
  if (!solid->facets) return;
  for (int at = 0; at < solid->facetLen && solid->facets[at] >= 0; at += solid->facets[at] + 1)
    for (int c = 1; c <= solid->facets[at] && at + c < solid->facetLen; ++c) {
      const int i = solid->facets[at + c];
      if (i >= 0 && i < solid->numPts) take(i);
    }
}

bool fillsBox(const REP3D* solid, bool cornersOnly, const Sweep& s) {
  const double radius = std::max(s.r1, s.r2);
  const double within = 1e-3 * std::max(radius, s.height);
  const double reach = radius * std::cos(std::numbers::pi / s.corners);  // the least a polygon reaches
  double lo[3], hi[3];
  solidBox(solid, cornersOnly, lo, hi);
  const double from[3] = {s.base.x, s.base.y, s.base.z}, along[3] = {s.axis.x, s.axis.y, s.axis.z};
  for (int k = 0; k < 3; ++k) {
    const bool axial = along[k] != 0;
    const double loFar = axial ? from[k] : from[k] - radius, loNear = axial ? from[k] : from[k] - reach;
    const double hiNear = axial ? from[k] + s.height : from[k] + reach;
    const double hiFar = axial ? from[k] + s.height : from[k] + radius;
    if (!(lo[k] >= loFar - within && lo[k] <= loNear + within && hi[k] >= hiNear - within &&
          hi[k] <= hiFar + within))
      return false;
  }
  return true;
}

}  // namespace

GEN3D* sweptSolid(const Sweep& s) {
  auto* profile = static_cast<REP3D*>(Init_GEN3D(kKindCurve, nullptr));
  POINT3D* ring = Creer_cercle(&s.base, &s.axis, s.r1, s.corners);
  profile->proj = static_cast<PROJ_POINT*>(Alloc(s.corners, sizeof(PROJ_POINT)));
  profile->points = ring;
  profile->numPts = s.corners;
  Cree_aretes_courbe(profile);

  // The path runs from the profile's first point to the same point scaled
  // to r2 at the top.
  const POINT3D p0 = ring[0];
  const double scale = s.r2 / s.r1;
  const double end[3] = {s.base.x + (p0.x - s.base.x) * scale + s.axis.x * s.height,
                         s.base.y + (p0.y - s.base.y) * scale + s.axis.y * s.height,
                         s.base.z + (p0.z - s.base.z) * scale + s.axis.z * s.height};
  const int n = s.rings;
  auto* path = static_cast<REP3D*>(Init_GEN3D(kKindCurve | kStatusOpen, nullptr));
  auto* line = static_cast<POINT3D*>(Alloc(n, sizeof(POINT3D)));
  for (int i = 0; i < n; ++i) {
    const double t = double(i) / (n - 1);
    line[i] = POINT3D{float(p0.x + (end[0] - p0.x) * t), float(p0.y + (end[1] - p0.y) * t),
                      float(p0.z + (end[2] - p0.z) * t)};
  }
  path->proj = static_cast<PROJ_POINT*>(Alloc(n, sizeof(PROJ_POINT)));
  path->points = line;
  path->numPts = n;
  path->gridRow = n;
  Cree_aretes_courbe(path);

  constexpr int kCapBothEnds = 6;
  GEN3D* solid = Extrude_GEN3D(profile, path, nullptr, kCapBothEnds, false);
  Free_GEN3D(profile);
  Free_GEN3D(path);
  if (solid && s.r2 == 0) {
    // The extrusion collapses the last ring onto the apex: side quads with
    // two equal corners and a cap of coincident points.  The cleaned copy is
    // the cone itself.
    constexpr int kRebuildEdges = 2;
    GEN3D* cone = CleanUp_forme(solid, kRebuildEdges);
    Free_GEN3D(solid);
    solid = cone;
  }
  return solid;
}

// The cleaning merges points whose coordinates all differ by less than
// kEpsilon, or by less than kEpsilon of the points' own size below a unit,
// and drops a facet whose Newell sum (twice its area along its normal) has
// no component of kEpsilon, measured, for a facet whose longest side is
// below a unit, against that side squared.  The sweep's nearest points are
// neighbours on its smallest ring or on neighbouring rings (a ring step
// apart along the axis); its thinnest facet is the triangle a side of the
// smallest ring makes with the next ring (a band's quad is larger), and no
// facet's side is longer than the widest ring's side or the slant between
// rings.  A cap, a regular polygon, has an area of its side squared.  The
// points meant to coincide, a cone's apex, must lie well within the
// tolerance.
bool cleaningMayChange(const Sweep& s) {
  const int steps = s.rings - 1;
  const double widest = std::max(s.r1, s.r2);
  const double smallest = s.r2 == 0 ? s.r1 / steps : std::min(s.r1, s.r2);  // of the rings that are not an apex
  const double sidePerDiameter = std::sin(std::numbers::pi / s.corners);
  const double step = s.height / steps;
  const double largest = std::max({std::fabs(s.base.x), std::fabs(s.base.y), std::fabs(s.base.z)}) + widest + s.height;
  const double rounding = kFloatStep * largest;
  const double size = std::sqrt(8 * widest * widest + s.height * s.height);  // the box's diagonal or more
  const double tolerance = kEpsilon * std::min(1.0, size);
  // A cone's last ring, which the sweep collapses onto the apex and the
  // first cleaning merges, lies spread by the sweep's rounding: spread
  // across the tolerance, what the first cleaning leaves apart a second
  // may merge.
  if (s.r2 == 0 && !(kClearance * rounding <= tolerance)) return true;
  const double nearest = std::min(2 * smallest * sidePerDiameter, step);
  if (!(nearest >= kClearance * (tolerance + rounding))) return true;
  const double thinnest = smallest * sidePerDiameter * step;  // the triangle's area
  const double longest = std::max(2 * widest * sidePerDiameter, std::hypot(step, (s.r1 - s.r2) / steps));
  const double newell = 2 * thinnest / std::numbers::sqrt3;  // its largest component, at least
  return !(newell >= kClearance * (kEpsilon * std::min(1.0, longest * longest) + rounding * longest));
}

// Every point of a sweep is a corner of its facets (a cone's apex cap
// merged into its tip before): where the cleaning changes nothing, the box
// of its points is the box drawn.
bool fillsSweptBox(GEN3D* solid, const Sweep& sweep) {
  if (!cleaningMayChange(sweep)) return fillsBox(static_cast<const REP3D*>(solid), false, sweep);
  GEN3D* kept = CleanUp_forme(solid, 0);
  const bool fills = kept && fillsBox(static_cast<const REP3D*>(kept), true, sweep);
  if (kept) Free_GEN3D(kept);
  return fills;
}

bool fillsSphereBox(const REP3D* sphere, const POINT3D& centre, double radius) {
  const double within = 1e-3 * radius;
  double lo[3], hi[3];
  solidBox(sphere, true, lo, hi);
  const double from[3] = {centre.x, centre.y, centre.z};
  for (int k = 0; k < 3; ++k)
    if (!(lo[k] >= from[k] - radius - within && lo[k] <= from[k] - radius / 2 + within &&
          hi[k] >= from[k] + radius / 2 - within && hi[k] <= from[k] + radius + within))
      return false;
  return true;
}

}  // namespace sgbridge::solids
