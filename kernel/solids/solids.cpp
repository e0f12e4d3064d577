// Regular solids fitted into a box and geodesic spheres.
//
// The tetrahedron and the icosahedron are built as unit solids about the
// origin, moved onto the centre and scaled to the box.  The box is the cube
// primitive; the octahedron and the dodecahedron are the duals of the box
// and of the icosahedron.  A geodesic sphere subdivides a base solid level
// by level and pushes the new points onto the sphere of the smallest size,
// then stretches the sphere to the box.
#include <climits>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "geokern/bounds.h"
#include "geokern/measures.h"
#include "geokern/meshtools.h"
#include "geokern/move.h"
#include "geokern/occur.h"
#include "geokern/primitives.h"
#include "geokern/scale.h"
#include "geokern/solids.h"
#include "geokern/vecmath.h"
#include "layer_foundation.h"
#include "layer_model.h"
#include "solids_internal.h"

using namespace geokern;

namespace {

constexpr double kGoldenRatio = 1.618033988749895;
constexpr float kHalf = 0.5f;
constexpr float kHalfPhi = float(kGoldenRatio / 2);

// Unit solids: corners and count-prefixed triangles, counter-clockwise seen
// from outside.
constexpr POINT3D kTetraPoints[] = {{kHalf, kHalf, kHalf}, {-kHalf, kHalf, -kHalf}, {kHalf, -kHalf, -kHalf},
                                    {-kHalf, -kHalf, kHalf}};
constexpr int kTetraFacets[] = {3, 0, 2, 1, 3, 1, 2, 3, 3, 0, 3, 2, 3, 0, 1, 3};

constexpr POINT3D kIcosaPoints[] = {
    {0, kHalfPhi, -kHalf},  {kHalfPhi, kHalf, 0},  {-kHalfPhi, kHalf, 0},  {0, kHalfPhi, kHalf},
    {0, -kHalfPhi, kHalf},  {-kHalf, 0, kHalfPhi}, {kHalf, 0, kHalfPhi},   {0, -kHalfPhi, -kHalf},
    {kHalf, 0, -kHalfPhi},  {-kHalf, 0, -kHalfPhi}, {kHalfPhi, -kHalf, 0}, {-kHalfPhi, -kHalf, 0}};
constexpr int kIcosaFacets[] = {3, 0, 3, 1,  3, 0, 2, 3,  3, 3, 5, 6,  3, 4, 6, 5,  3, 0, 8, 9,
                                3, 7, 9, 8,  3, 4, 7, 10, 3, 4, 11, 7, 3, 11, 5, 2, 3, 11, 2, 9,
                                3, 1, 10, 8, 3, 1, 6, 10, 3, 2, 5, 3,  3, 6, 1, 3,  3, 1, 8, 0,
                                3, 9, 2, 0,  3, 9, 7, 11, 3, 5, 11, 4, 3, 8, 10, 7, 3, 10, 6, 4};

// Facets a base solid starts with, and the ints each takes in the list
// after every subdivision (quads for the box, triangles otherwise).
constexpr int kBoxFacets = 6;
constexpr int kIcosaFacetCount = 20;
constexpr int kOctaFacets = 8;

template <size_t NP, size_t NF>
REP3D* unitSolid(const POINT3D (&points)[NP], const int (&facets)[NF], int facetCount) {
  REP3D* shape = asRep(Init_GEN3D(kKindShape, nullptr));
  shape->numPts = int(NP);
  shape->points = static_cast<POINT3D*>(Alloc(int(NP), sizeof(POINT3D)));
  for (size_t i = 0; i < NP; ++i) shape->points[i] = points[i];
  shape->facetLen = int(NF);
  shape->facets = static_cast<int*>(Alloc(int(NF), sizeof(int)));
  for (size_t i = 0; i < NF; ++i) shape->facets[i] = facets[i];
  shape->numFacets = facetCount;
  Cree_aretes_forme(shape);
  return shape;
}

// Moves a unit solid onto the centre and scales it about the centre.
GEN3D* placed(REP3D* shape, const POINT3D& centre, double fx, double fy, double fz) {
  POINT3D delta = centre;
  Move_GEN3D(shape, &delta);
  const POINT3D factors{float(fx), float(fy), float(fz)};
  Expand_GEN3D(shape, &centre, &factors, 0);
  return finishSolid(shape);
}

// The dual replaces its source, which is released.
GEN3D* dualOf(GEN3D* source) {
  GEN3D* dual = DualREP3D(asRep(source));
  Free_GEN3D(source);
  return dual;
}

GEN3D* boxAbout(double sx, double sy, double sz, const POINT3D& centre) {
  const POINT3D base{centre.x, float(centre.y - sy / 2), centre.z};
  return Creer_cube(sx, sy, sz, &base);
}

// ---- Geodesic spheres ---------------------------------------------------------------

struct GeodesicPlan {
  int mode;          // TesselateGEN3D pattern
  bool eachLevel;    // spherise after every level, not once at the end
  int64_t facets;    // facets of the base solid
  int cornerInts;    // ints per facet in the list
};

bool planFor(int type, GeodesicPlan* plan) {
  switch (type) {
    case kGeodesicBox: *plan = {kTessQuads, true, kBoxFacets, 5}; return true;
    case kGeodesicIcosahedron: *plan = {kTessCorners, false, kIcosaFacetCount, 4}; return true;
    case kGeodesicOctahedron: *plan = {kTessCorners, false, kOctaFacets, 4}; return true;
    default: return false;
  }
}

// Every level quadruples the facets; the list of the last level must stay
// within the int range (its byte size too, since blocks are sized in int).
bool levelsFit(const GeodesicPlan& plan, int levels) {
  int64_t facets = plan.facets;
  for (int l = 0; l < levels; ++l) {
    facets *= 4;
    if (facets * plan.cornerInts * int64_t(sizeof(int)) > INT_MAX) return false;
  }
  return true;
}

GEN3D* baseSolid(int type, double m, const POINT3D& centre) {
  if (type == kGeodesicBox) {
    const double side = m / std::sqrt(3.0);
    return boxAbout(side, side, side, centre);
  }
  if (type == kGeodesicOctahedron) return Octaedre_REP3D(m, m, m, &centre);
  GEN3D* ico = Icosaedre_REP3D(m, m, m, &centre);
  // Its first point onto the sphere of diameter m: every corner follows.
  const double d = Distance3D(&asRep(ico)->points[0], &centre);
  const float f = float(m / (2 * d));
  const POINT3D factors{f, f, f};
  Expand_GEN3D(ico, &centre, &factors, 0);
  return ico;
}

}  // namespace

namespace geokern {

bool refuseSolid(const char* function, const char* why) {
  setLastError(function, why);
  return false;
}

GEN3D* finishSolid(REP3D* shape) {
  sizeScreenRecords(shape, 0, shape->numPts);
  Update_Box_GEN3D(shape);
  return shape;
}

}  // namespace geokern

namespace {

bool sizesUsable(const char* function, double sx, double sy, double sz, bool positive) {
  for (double s : {sx, sy, sz})
    if (!std::isfinite(s) || (positive ? s < kEpsilon : std::fabs(s) < kEpsilon))
      return refuseSolid(function, positive ? "the sizes must be at least 0.0001" : "a size is too small");
  return true;
}

}  // namespace

GEN3D* Tetraedre_REP3D(double sx, double sy, double sz, const POINT3D* centre) {
  if (!centre) return refuseSolid("Tetraedre_REP3D", "no centre"), nullptr;
  if (!sizesUsable("Tetraedre_REP3D", sx, sy, sz, false)) return nullptr;
  return placed(unitSolid(kTetraPoints, kTetraFacets, 4), *centre, sx, sy, sz);
}

GEN3D* Icosaedre_REP3D(double sx, double sy, double sz, const POINT3D* centre) {
  if (!centre) return refuseSolid("Icosaedre_REP3D", "no centre"), nullptr;
  if (!sizesUsable("Icosaedre_REP3D", sx, sy, sz, false)) return nullptr;
  return placed(unitSolid(kIcosaPoints, kIcosaFacets, kIcosaFacetCount), *centre, sx / kGoldenRatio,
                sy / kGoldenRatio, sz / kGoldenRatio);
}

GEN3D* Octaedre_REP3D(double sx, double sy, double sz, const POINT3D* centre) {
  if (!centre) return refuseSolid("Octaedre_REP3D", "no centre"), nullptr;
  if (!sizesUsable("Octaedre_REP3D", sx, sy, sz, false)) return nullptr;
  return dualOf(boxAbout(sx, sy, sz, *centre));
}

GEN3D* Dodecaedre_REP3D(double sx, double sy, double sz, const POINT3D* centre) {
  GEN3D* ico = Icosaedre_REP3D(sx, sy, sz, centre);
  if (!ico) return nullptr;
  GEN3D* dual = dualOf(ico);
  if (!dual) return nullptr;
  POINT3D ext;
  Dimensions(&ext, dual);
  const POINT3D factors{float(sx / ext.x), float(sy / ext.y), float(sz / ext.z)};
  Expand_GEN3D(dual, centre, &factors, 0);
  return dual;
}

GEN3D* Platonic_REP3D(int type, const POINT3D* size, const POINT3D* centre) {
  if (!size || !centre) return refuseSolid("Platonic_REP3D", "no size or centre"), nullptr;
  const double sx = size->x, sy = size->y, sz = size->z;
  switch (type) {
    case kSolidTetrahedron: return Tetraedre_REP3D(sx, sy, sz, centre);
    case kSolidBox: {
      if (!sizesUsable("Platonic_REP3D", sx, sy, sz, false)) return nullptr;
      return finishSolid(asRep(boxAbout(sx, sy, sz, *centre)));
    }
    case kSolidOctahedron: return Octaedre_REP3D(sx, sy, sz, centre);
    case kSolidIcosahedron: return Icosaedre_REP3D(sx, sy, sz, centre);
    default: return Dodecaedre_REP3D(sx, sy, sz, centre);
  }
}

GEN3D* Geodesic_REP3D(double sx, double sy, double sz, const POINT3D* centre, int type, int levels) {
  const char* fn = "Geodesic_REP3D";
  GeodesicPlan plan;
  if (!centre) return refuseSolid(fn, "no centre"), nullptr;
  if (!planFor(type, &plan)) return refuseSolid(fn, "the type must be 1, 2 or 3"), nullptr;
  if (levels < 1) return refuseSolid(fn, "at least one level is needed"), nullptr;
  if (!sizesUsable(fn, sx, sy, sz, true)) return nullptr;
  if (!levelsFit(plan, levels)) return refuseSolid(fn, "too many levels"), nullptr;

  const double t = sz <= sy ? sz : sy;
  const double m = t <= sx ? t : sx;
  GEN3D* shape = baseSolid(type, m, *centre);
  if (!shape) return nullptr;
  const double radius = Distance3D(&asRep(shape)->points[0], centre);
  const int baseCount = asRep(shape)->numPts;
  for (int level = 0; level < levels; ++level) {
    const int before = asRep(shape)->numPts;
    MarkAllOccurREP3D(asRep(shape), kOccurFacet, kTagSelected);
    GEN3D* next = TesselateGEN3D(shape, plan.mode, 1, nullptr);
    Free_GEN3D(shape);
    if (!next) return nullptr;
    shape = next;
    REP3D* rep = asRep(shape);
    if (plan.eachLevel) Spherise_POINT3D(rep->points + before, rep->numPts - before, centre, radius, 1.0);
  }
  REP3D* rep = asRep(shape);
  if (!plan.eachLevel) Spherise_POINT3D(rep->points + baseCount, rep->numPts - baseCount, centre, radius, 1.0);
  const POINT3D factors{float(sx / m), float(sy / m), float(sz / m)};
  Expand_GEN3D(shape, centre, &factors, 0);
  return finishSolid(rep);
}
