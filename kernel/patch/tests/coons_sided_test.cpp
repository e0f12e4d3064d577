// Triangular and N-sided Coons shapes: the documented counts, a flat
// triangle filled in its plane without folds, sectors that meet at one
// centre, and the networks only a mended builder accepts (strips of five
// sides, two NURBS curves running against each other, odd steps).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/array.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/nurbs.h"
#include "geokern/patch.h"
#include "coons_fixtures.h"
#include "shapes.h"
#include "testkit.h"

namespace {

using namespace coonstest;

// ---- Triangles ---------------------------------------------------------------------------

const POINT3D kA{0, 0, 0}, kB{4, 0, 1}, kC{1, 3, 2};

// Unsigned and signed areas of a triangle facet, the sign from the normal's
// side of the plane normal n.
double area(const POINT3D& a, const POINT3D& b, const POINT3D& c, const POINT3D& n, double* signedArea) {
  const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
  const double len = std::sqrt(cx * cx + cy * cy + cz * cz);
  if (signedArea) *signedArea = 0.5 * (cx * n.x + cy * n.y + cz * n.z) / std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
  return 0.5 * len;
}

struct TriCase {
  const char* name;
  int a, b, c;  // points on the three sides
  int points, triangles;
};

class TriCoons : public ::testing::TestWithParam<TriCase> {};

// A flat triangle with linear blending: the fill stays in the triangle's
// plane and inside it, and tiles it without folds (the unsigned facet areas
// add up to the triangle's, every facet facing one way).
TEST_P(TriCoons, FlatTriangleIsTiledInItsPlane) {
  testkit::WindowScope window;
  const TriCase& k = GetParam();
  Objects o;
  GEN3D* sides[3] = {o.add(polyline(segment(kA, kB, k.a))), o.add(polyline(segment(kB, kC, k.b))),
                     o.add(polyline(segment(kC, kA, k.c)))};
  testkit::ObjectPtr fill(Forme_Coons(sides, 3, 1, 99, false));
  ASSERT_NE(fill, nullptr);
  REP3D* s = rep(fill.get());
  EXPECT_EQ(s->numPts, k.points);
  EXPECT_EQ(s->numFacets, k.triangles);
  EXPECT_TRUE(testkit::isValidMesh(fill.get()));
  EXPECT_TRUE(testkit::isConsistentlyOriented(fill.get()));
  double unused;
  POINT3D normal{};
  const double whole = area(kA, kB, kC, {0, 0, 1}, &unused);
  {
    const double ux = kB.x - kA.x, uy = kB.y - kA.y, uz = kB.z - kA.z, vx = kC.x - kA.x, vy = kC.y - kA.y, vz = kC.z - kA.z;
    normal = {float(uy * vz - uz * vy), float(uz * vx - ux * vz), float(ux * vy - uy * vx)};
  }
  for (int i = 0; i < s->numPts; ++i) {
    const POINT3D& p = s->points[i];
    // Barycentric coordinates of p: all in [0, 1] and the point in the plane.
    double wa, wb, wc;
    const double full = area(kA, kB, kC, normal, &unused);
    area(p, kB, kC, normal, &wa);
    area(kA, p, kC, normal, &wb);
    area(kA, kB, p, normal, &wc);
    EXPECT_GE(wa / full, -1e-6);
    EXPECT_GE(wb / full, -1e-6);
    EXPECT_GE(wc / full, -1e-6);
    EXPECT_NEAR((wa + wb + wc) / full, 1.0, 1e-5);
    const double offPlane = ((p.x - kA.x) * normal.x + (p.y - kA.y) * normal.y + (p.z - kA.z) * normal.z) /
                            std::sqrt(double(normal.x) * normal.x + double(normal.y) * normal.y + double(normal.z) * normal.z);
    EXPECT_NEAR(offPlane, 0.0, 1e-5);
  }
  double sum = 0, sumSigned = 0;
  int positive = 0;
  for (int f = 0; f < s->numFacets; ++f) {
    const int* t = s->facets + 4 * f + 1;
    double sa;
    sum += area(s->points[t[0]], s->points[t[1]], s->points[t[2]], normal, &sa);
    sumSigned += sa;
    positive += sa > 0;
  }
  EXPECT_NEAR(sum, whole, 1e-4 * whole);
  EXPECT_NEAR(std::fabs(sumSigned), whole, 1e-4 * whole);
  EXPECT_TRUE(positive == 0 || positive == s->numFacets);
  // The three corners are points of the fill.
  for (const POINT3D& corner : {kA, kB, kC}) {
    double nearest = 1e9;
    for (int i = 0; i < s->numPts; ++i) nearest = std::min(nearest, dist(corner, s->points[i]));
    EXPECT_EQ(nearest, 0.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TriCoons,
                         ::testing::Values(TriCase{"TwoPointSides", 2, 2, 2, 3, 1},
                                           TriCase{"FourFiveThreeResampledToFive", 4, 5, 3, 15, 16},
                                           TriCase{"SixPointSides", 6, 6, 6, 21, 25}),
                         [](const auto& info) { return info.param.name; });

// Three strips give the Hermite fill through their tangents: the same
// boundary, an interior lifted towards the second rows; strips of other
// counts are resampled with their tangents.
TEST(TriCoonsStrips, LeaveTheBoundaryAlongTheTangents) {
  testkit::WindowScope window;
  Objects o;
  const POINT3D flatA{0, 0, 0}, flatB{4, 0, 0}, flatC{2, 3, 0};
  const POINT3D up{0, 0, 1};
  GEN3D* strips[3] = {o.add(strip(segment(flatA, flatB, 5), up)), o.add(strip(segment(flatB, flatC, 3), up)),
                      o.add(strip(segment(flatC, flatA, 4), up))};
  testkit::ObjectPtr fill(Forme_Coons(strips, 3, 1, 1, false));
  ASSERT_NE(fill, nullptr);
  REP3D* s = rep(fill.get());
  ASSERT_EQ(s->numPts, 15);
  EXPECT_TRUE(testkit::isValidMesh(fill.get()));
  float top = 0;
  for (int i = 0; i < s->numPts; ++i) top = std::max(top, s->points[i].z);
  EXPECT_GT(top, 0.05f);
  for (const POINT3D& corner : {flatA, flatB, flatC}) {
    double nearest = 1e9;
    for (int i = 0; i < s->numPts; ++i) nearest = std::min(nearest, dist(corner, s->points[i]));
    EXPECT_LT(nearest, 1e-6);
  }
}

TEST(TriCoonsPoints, CountsBelowTwoAreRefused) {
  const POINT3D one[1] = {{1, 1, 1}};
  POINT3D t[1] = {};
  errSetStrError("");
  EXPECT_EQ(TriCoonsPts(one, one, one, 1, [](double x) { return 1 - x; }, [](double x) { return x; }), nullptr);
  EXPECT_STRNE(errGetLongError(), "");
  EXPECT_EQ(TriCoonsTanPts(one, one, one, t, t, t, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
}

// ---- N sides -----------------------------------------------------------------------------

// The corners of a pentagon, a little warped out of its plane.
std::vector<POINT3D> pentagon() {
  std::vector<POINT3D> corners;
  for (int k = 0; k < 5; ++k) {
    const double a = 2 * 3.14159265 * k / 5;
    corners.push_back({float(3 * std::cos(a)), float(3 * std::sin(a)), float(k % 2 ? 0.5 : 0)});
  }
  return corners;
}

// Five polylines: five 4 x 4 sectors welded into one shape sharing the
// centre and the spokes; polylines of 6 points are resampled to 7 first.
TEST(NCoons, FivePolylinesAreWeldedSectors) {
  testkit::WindowScope window;
  const std::vector<POINT3D> c = pentagon();
  for (int points : {7, 6}) {
    Objects o;
    for (int k = 0; k < 5; ++k) o.add(polyline(segment(c[size_t(k)], c[size_t((k + 1) % 5)], points)));
    testkit::ObjectPtr surface(Forme_Coons(o.data(), 5, 1, 1, false));
    ASSERT_NE(surface, nullptr) << points;
    ASSERT_TRUE(surface->status & kKindShape);
    // Per sector 9 points of its own, then 5 spokes of 3 points and the
    // centre.
    EXPECT_EQ(rep(surface.get())->numPts, 5 * 9 + 5 * 3 + 1) << points;
    EXPECT_EQ(rep(surface.get())->numFacets, 5 * 9) << points;
    EXPECT_TRUE(testkit::isValidMesh(surface.get()));
    EXPECT_TRUE(testkit::isConsistentlyOriented(surface.get()));
    EXPECT_EQ(testkit::eulerCharacteristic(surface.get()), 1);
  }
}

// Five strips are taken as their boundary rows: the same surface as the
// rows given as curves.
TEST(NCoons, FiveStripsCountAsTheirRows) {
  testkit::WindowScope window;
  const std::vector<POINT3D> c = pentagon();
  Objects curves, strips;
  for (int k = 0; k < 5; ++k) {
    const std::vector<POINT3D> side = segment(c[size_t(k)], c[size_t((k + 1) % 5)], 5);
    curves.add(polyline(side));
    strips.add(strip(side, {0, 0, 1}));
  }
  testkit::ObjectPtr fromCurves(Forme_Coons(curves.data(), 5, 1, 1, false));
  testkit::ObjectPtr fromStrips(Forme_Coons(strips.data(), 5, 1, 1, false));
  ASSERT_NE(fromCurves, nullptr);
  ASSERT_NE(fromStrips, nullptr);
  ASSERT_EQ(rep(fromStrips.get())->numPts, rep(fromCurves.get())->numPts);
  EXPECT_EQ(std::memcmp(rep(fromStrips.get())->points, rep(fromCurves.get())->points,
                        sizeof(POINT3D) * size_t(rep(fromCurves.get())->numPts)),
            0);
}

// Two NURBS curves between the same ends: one patch whose degenerate sides
// sit at those ends on every control row.
TEST(NCoons, TwoNurbsCurvesGiveOneUntwistedPatch) {
  testkit::WindowScope window;
  const POINT3D X{0, 0, 0}, Y{6, 0, 0};
  const std::vector<POINT3D> upper = {X, {1, 2, 0}, {3, 3, 1}, {5, 2, 0}, Y};
  const std::vector<POINT3D> lower = {Y, {4, -2, 0}, {2, -2, 0}, X};
  Objects o;
  o.add(NURBS_2_REP3D(Creer_NURBS(3, upper.data(), 5), 5, nullptr));
  o.add(NURBS_2_REP3D(Creer_NURBS(2, lower.data(), 4), 5, nullptr));
  testkit::ObjectPtr lens(Forme_Coons(o.data(), 2, 3, 3, false));
  ASSERT_NE(lens, nullptr);
  ASSERT_TRUE(lens->status & kStatusNurbs);
  const auto* patch = static_cast<const PATCH_NURBS*>(rep(lens.get())->nurbs);
  ASSERT_EQ(patch->numPtsU, 3);
  const int last = patch->numPtsV - 1;
  for (int i = 0; i < 3; ++i) {
    EXPECT_LT(dist(patch->ctrlPts[i][0], X), 1e-5) << i;
    EXPECT_LT(dist(patch->ctrlPts[i][last], Y), 1e-5) << i;
  }
  // The inputs are left as they were.
  EXPECT_EQ(static_cast<const NURBS*>(rep(o.list[1])->nurbs)->ctrlPts[0].x, Y.x);
}

TEST(NCoons, FiveNurbsCurvesGiveSectorPatchesWeldedWhereTheyJoin) {
  testkit::WindowScope window;
  const std::vector<POINT3D> c = pentagon();
  Objects o;
  for (int k = 0; k < 5; ++k) {
    std::vector<POINT3D> poles = segment(c[size_t(k)], c[size_t((k + 1) % 5)], 4);
    poles[1].z += 0.5f;
    o.add(NURBS_2_REP3D(Creer_NURBS(k % 2 ? 2 : 3, poles.data(), 4), 5, nullptr));
  }
  testkit::ObjectPtr surface(Forme_Coons(o.data(), 5, 3, 3, false));
  ASSERT_NE(surface, nullptr) << errGetLongError();
  // The five sectors, joined in order where neighbours share a side.
  ARRAY members = Ungroup_GEN3D(surface.get(), false);
  ASSERT_GE(arraySize(members), 2);
  ASSERT_LT(arraySize(members), 5);
  for (int m = 0; m < arraySize(members); ++m) {
    GEN3D* part = static_cast<GEN3D*>(members[m]);
    ASSERT_TRUE(part->status & kStatusNurbs);
    EXPECT_TRUE(Check_PATCH_NURBS(static_cast<const PATCH_NURBS*>(rep(part)->nurbs)));
  }
  // Every corner of the pentagon is a control point of one of them.
  for (int k = 0; k < 5; ++k) {
    double nearest = 1e9;
    for (int m = 0; m < arraySize(members); ++m) {
      const auto* p = static_cast<const PATCH_NURBS*>(rep(static_cast<GEN3D*>(members[m]))->nurbs);
      for (int i = 0; i < p->numPtsU; ++i)
        for (int j = 0; j < p->numPtsV; ++j) nearest = std::min(nearest, dist(p->ctrlPts[i][j], c[size_t(k)]));
    }
    EXPECT_LT(nearest, 1e-4) << k;
  }
  Free(members);
}

// ---- Sector grids of a polygon -------------------------------------------------------------

TEST(NSidedCoons, SectorsShareTheCentre) {
  // A triangle of three sides of four steps, its first point repeated.
  std::vector<POINT3D> polygon;
  const POINT3D corners[3] = {{0, 0, 0}, {4, 0, 1}, {2, 4, 0}};
  for (int k = 0; k < 3; ++k) {
    const std::vector<POINT3D> side = segment(corners[k], corners[(k + 1) % 3], 5);
    polygon.insert(polygon.end(), side.begin(), side.end() - 1);
  }
  polygon.push_back(corners[0]);
  POINT3D** grids = NSidedCoons(polygon.data(), 3, 4, 1, 1);
  ASSERT_NE(grids, nullptr);
  const POINT3D centre{float((polygon[2].x + polygon[6].x + polygon[10].x) / 3),
                       float((polygon[2].y + polygon[6].y + polygon[10].y) / 3),
                       float((polygon[2].z + polygon[6].z + polygon[10].z) / 3)};
  for (int k = 0; k < 3; ++k) {
    // Row 0 runs from the middle of side k to the centre; the last row
    // from the corner to the middle of side k + 1.
    EXPECT_LT(dist(grids[k][2], centre), 1e-6) << k;
    EXPECT_EQ(std::memcmp(&grids[k][0], &polygon[size_t(2 + 4 * k)], sizeof(POINT3D)), 0) << k;
    EXPECT_EQ(std::memcmp(&grids[k][8], &polygon[size_t(2 + 4 * ((k + 1) % 3))], sizeof(POINT3D)), 0) << k;
    EXPECT_EQ(std::memcmp(&grids[k][2], &grids[0][2], sizeof(POINT3D)), 0) << k;
  }
  for (int k = 0; k < 3; ++k) Free(grids[k]);
  Free(grids);
  for (int step : {1, 3, 0}) {
    errSetStrError("");
    EXPECT_EQ(NSidedCoons(polygon.data(), 3, step, 1, 1), nullptr) << step;
    EXPECT_STRNE(errGetLongError(), "");
  }
  EXPECT_EQ(NSidedCoons(polygon.data(), 0, 4, 1, 1), nullptr);
}

}  // namespace
