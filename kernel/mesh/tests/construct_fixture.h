// Builders shared by the tests of the constructions over sections and
// paths: rings and polylines placed anywhere, NURBS-backed curves, and the
// reset of the module-wide skin degree.
#pragma once

#include <cmath>
#include <numbers>
#include <vector>

#include "geokern/array.h"
#include "geokern/nurbs.h"
#include "geokern/object.h"
#include "geokern/skin.h"
#include "mesh_fixture.h"

namespace construct {

using meshtest::rep;

// The sweep tests' sections: regular octagons of radius 1 (area 2 sqrt 2),
// capped at both ends.
inline constexpr int kRing = 8;
inline constexpr double kOctagonArea = 2.8284271247461903;
inline constexpr int kCapBoth = kSkinCapFirst | kSkinCapLast;

// A skin is a valid mesh whose facets agree in orientation.
inline void expectSkin(GEN3D* skin) {
  EXPECT_TRUE(testkit::isValidMesh(skin));
  EXPECT_TRUE(testkit::isConsistentlyOriented(skin));
}

// A curve through the points; open or closed.
inline GEN3D* curve(const std::vector<POINT3D>& points, bool open) {
  return Cree_forme_courbe(points.data(), int(points.size()), open ? 1 : 2);
}

// A closed ring of n points of radius r about c, in the plane spanned by u
// and v (point i at c + r (cos a u + sin a v)).
inline GEN3D* ring(int n, double r, POINT3D c, POINT3D u, POINT3D v) {
  std::vector<POINT3D> p;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n, cs = r * std::cos(a), sn = r * std::sin(a);
    p.push_back(POINT3D{float(c.x + cs * u.x + sn * v.x), float(c.y + cs * u.y + sn * v.y),
                        float(c.z + cs * u.z + sn * v.z)});
  }
  return curve(p, false);
}

// A ring in a plane z = h about the z axis.
inline GEN3D* ringXY(int n, double r, double h) { return ring(n, r, {0, 0, float(h)}, {1, 0, 0}, {0, 1, 0}); }
// A ring in the x-z plane about the y axis, at height y = h.
inline GEN3D* ringXZ(int n, double r, double h) { return ring(n, r, {0, float(h), 0}, {1, 0, 0}, {0, 0, 1}); }

// A NURBS curve object showing the same polyline as c, which it replaces
// (c is freed): a degree-1 record over c's points sampled once per span.
inline GEN3D* nurbsBacked(GEN3D* c) {
  REP3D* r = rep(c);
  std::vector<POINT3D> ctrl(r->points, r->points + r->numPts);
  if (!(r->status & kStatusOpen)) ctrl.push_back(r->points[0]);
  Free_GEN3D(c);
  return NURBS_2_REP3D(Creer_NURBS(1, ctrl.data(), int(ctrl.size())), 1, nullptr);
}

inline ARRAY arrayOf(std::initializer_list<GEN3D*> objects) {
  ARRAY a = nullptr;
  for (GEN3D* o : objects) a = arrayAddEntry(a, o);
  return a;
}

inline void freeAll(ARRAY a) {
  Free_Array_GEN3D(a);
  Free(a);
}

// The degree across NURBS skins back to its value at load.
inline void resetSkinDegree() {
  for (int d = AugmenterDegreInter(); d > 1; --d) BaisserDegreInter();
  AugmenterDegreInter();
}

inline std::vector<POINT3D> pointsOf(GEN3D* obj) {
  return std::vector<POINT3D>(rep(obj)->points, rep(obj)->points + rep(obj)->numPts);
}

inline bool samePoints(GEN3D* a, GEN3D* b) {
  if (rep(a)->numPts != rep(b)->numPts || rep(a)->numFacets != rep(b)->numFacets ||
      rep(a)->facetLen != rep(b)->facetLen)
    return false;
  for (int i = 0; i < rep(a)->numPts; ++i) {
    const POINT3D& p = rep(a)->points[i];
    const POINT3D& q = rep(b)->points[i];
    if (p.x != q.x || p.y != q.y || p.z != q.z) return false;
  }
  return std::equal(rep(a)->facets, rep(a)->facets + rep(a)->facetLen, rep(b)->facets);
}

}  // namespace construct
