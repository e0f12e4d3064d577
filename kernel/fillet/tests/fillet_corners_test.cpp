// Filleted shapes end to end: the corner patches, the strips, the rebuilt
// facets, the mesh they make together, and radius changes of a result.
#include <cmath>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "../fillet_internal.h"
#include "fillet_fixture.h"
#include "geokern/occur.h"
#include "shapes.h"
#include "testkit.h"

namespace {

using testkit::ObjectPtr;
using namespace fillettest;

struct OwnedInfo {
  FILLET_INFO* p = nullptr;
  ~OwnedInfo() { Free_FILLET_INFO(nullptr, p); }
};

struct Rounded : testing::Test {
  testkit::WindowScope window;
};

// Points the strip stage alone appends for the shape as it is marked now.
int stripPoints(GEN3D* obj, double r, int e) {
  FILLET_POINT* records = New_FILLET_POINTS(obj, r, r);
  ObjectPtr res(Init_GEN3D(kKindShape, obj));
  FilletEdgesREP3D(obj, res.get(), records, e);
  Free_FILLET_POINTS(records, shapeOf(obj)->numPts);
  return shapeOf(res.get())->numPts;
}

int facetsOfSize(const REP3D* s, int corners) {
  int n = 0;
  for (int pos = 0; pos < s->facetLen; pos += s->facets[pos] + 1) n += s->facets[pos] == corners;
  return n;
}

class RoundedShapes : public Rounded, public testing::WithParamInterface<std::tuple<ShapeRow, int>> {};

// Every result is a sound mesh of the source's Euler characteristic,
// closed and consistently oriented when its source is.
TEST_P(RoundedShapes, ResultIsASoundMeshOfTheSourceTopology) {
  const auto& [row, e] = GetParam();
  ObjectPtr src(row.make());
  markRow(src.get(), row);
  OwnedInfo info;
  ObjectPtr out(FilletGEN3D(src.get(), 0.2, 0.2, e, &info.p));
  ASSERT_TRUE(out) << eventerror;
  EXPECT_TRUE(testkit::isValidMesh(out.get()));
  EXPECT_EQ(testkit::eulerCharacteristic(out.get()), testkit::eulerCharacteristic(src.get()));
  if (testkit::isClosedMesh(src.get())) {
    EXPECT_TRUE(testkit::isClosedMesh(out.get()));
  }
  if (testkit::isConsistentlyOriented(src.get())) {
    EXPECT_TRUE(testkit::isConsistentlyOriented(out.get()));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, RoundedShapes,
                         testing::Combine(testing::ValuesIn(shapeTable()), testing::Values(0, 1, 2, 4)),
                         [](const auto& i) {
                           return std::string(std::get<0>(i.param).name) + "E" + std::to_string(std::get<1>(i.param));
                         });

struct PatchCase {
  const char* name;
  ShapeRow shape;
  int e;
  int patchPoints; // points the corner stage appends
  int facets;      // of the whole result
  int cornerCount; // a facet size to count, 0 for none
  int ofThatSize;
};

const PatchCase kPatches[] = {
    // 4 strip quads, no patch; the two end faces gain the whole arc (8
    // corners), the two faces along the edge keep 4.
    {"CubeOneEdge", {"", testkit::unitCube, {{{0, 0, 0}, {1, 0, 0}}}, -1, {}, {}}, 2, 0, 6 + 4, 8, 2},
    // A sphere triangle of 12 quads and 7 new points, three strips of 4.
    {"CubeCornerThreeEdges",
     {"", testkit::unitCube, {{{0, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, {0, 1, 0}}, {{0, 0, 0}, {0, 0, 1}}}, -1, {}, {}},
     2, 7, 12 + 12 + 6, 0, 0},
    // One quad per strip, one triangle per corner.
    {"CubeAllEdgesE0", {"", testkit::unitCube, {}, -1, {}, {}}, 0, 0, 8 + 12 + 6, 3, 8},
    // A 2 x 2 Coons grid with one interior point.
    {"SaddleE1", {"", saddle, {}, -1, {}, {}}, 1, 1, 4 + 4 * 2 + 4, 0, 0},
    // One pentagon through the five facet-link points.
    {"RoundedValenceFiveE0", {"", fiveFan, {}, 0, {}, {{0, 0, 0}}}, 0, 0, 1 + 5, 5, 1},
    // One three-sided Gregory patch: 3 n (n - 1) + 1 points, 3 n^2 quads.
    {"FourEdgesThreeMarkedE2", {"", flatGrid, {}, 4, {0, 1, 2}, {}}, 2, 7, 0, 0, 0},
};

class CornerPatches : public Rounded, public testing::WithParamInterface<PatchCase> {};

TEST_P(CornerPatches, PatchHasItsPointsAndFacets) {
  const PatchCase& c = GetParam();
  ObjectPtr src(c.shape.make());
  markRow(src.get(), c.shape);
  OwnedInfo info;
  ObjectPtr out(FilletGEN3D(src.get(), 0.25, 0.25, c.e, &info.p));
  ASSERT_TRUE(out) << eventerror;
  const REP3D* r = shapeOf(out.get());
  EXPECT_EQ(r->numPts - stripPoints(src.get(), 0.25, c.e), c.patchPoints);
  if (c.facets) {
    EXPECT_EQ(r->numFacets, c.facets);
  }
  if (c.cornerCount) {
    EXPECT_EQ(facetsOfSize(r, c.cornerCount), c.ofThatSize);
  }
  EXPECT_TRUE(testkit::isValidMesh(out.get()));
}

INSTANTIATE_TEST_SUITE_P(Cases, CornerPatches, testing::ValuesIn(kPatches),
                         [](const auto& i) { return std::string(i.param.name); });

// The rounded vertex's pentagon lists the facet links from the first to
// the last: each rebuilt facet runs its link from first to second (the
// previous link's first), the pentagon runs that side the other way.
TEST_F(Rounded, RoundedVertexPolygonRunsAgainstTheRebuiltFacets) {
  ObjectPtr src(fiveFan());
  MarkOccurREP3D(shapeOf(src.get()), kOccurPoint, 0, kTagFilletMark);
  OwnedInfo info;
  ObjectPtr out(FilletGEN3D(src.get(), 0.25, 0.25, 0, &info.p));
  ASSERT_TRUE(out) << eventerror;
  const FILLET_POINT& p = info.p->slots[0].points[0];
  const int* f = shapeOf(out.get())->facets;
  ASSERT_EQ(f[0], 5) << "the patch comes first";
  for (int k = 0; k < 5; ++k) EXPECT_EQ(f[k + 1], p.facetLinks[k].first) << k;
}

// A cube of side 1 with every edge marked, e = 8: the volume of the
// rounded cube, and the strip points across an edge on the quarter circle
// about the rolling-ball axis.
TEST_F(Rounded, RoundedCubeHasTheRoundedVolume) {
  constexpr double r = 0.2, s = 1;
  constexpr int e = 8;
  ObjectPtr cube(testkit::unitCube());
  REP3D* c = shapeOf(cube.get());
  for (int i = 0; i < c->numEdges; ++i) MarkOccurREP3D(c, kOccurEdge, i, kTagFilletMark);
  OwnedInfo info;
  ObjectPtr out(FilletGEN3D(cube.get(), r, r, e, &info.p));
  ASSERT_TRUE(out) << eventerror;
  testkit::expectClosedSolid(out.get());
  const double a = s - 2 * r;
  constexpr double pi = std::numbers::pi;
  const double expected = a * a * a + 6 * r * a * a + 3 * pi * r * r * a + 4 * pi * r * r * r / 3;
  EXPECT_NEAR(testkit::signedVolume(out.get()), expected, 1e-3 * expected);
  // The edge from (0, 0, 0) to (1, 0, 0): axis y = z = r.
  const int edge = edgeBetween(c, {0, 0, 0}, {1, 0, 0});
  for (const POINT3D end : {POINT3D{0, 0, 0}, POINT3D{1, 0, 0}}) {
    const FILLET_POINT& p = info.p->slots[0].points[pointAt(c, end)];
    const FILLET_LINK* l = nullptr;
    for (int k = 0; k < p.edgeCount; ++k)
      if (p.edgeLinks[k].element == edge) l = &p.edgeLinks[k];
    ASSERT_TRUE(l);
    for (int k = 0; k < 2 * e; ++k) {
      const POINT3D& q = shapeOf(out.get())->points[l->first + k];
      EXPECT_NEAR(std::hypot(q.y - r, q.z - r), r, 3e-4 * r + 1e-6) << k;
    }
  }
}

void expectSameShape(GEN3D* a, GEN3D* b) {
  const REP3D* x = shapeOf(a);
  const REP3D* y = shapeOf(b);
  ASSERT_EQ(x->numPts, y->numPts);
  for (int i = 0; i < x->numPts; ++i) ASSERT_TRUE(Egal_POINT3D(&x->points[i], &y->points[i])) << i;
  ASSERT_EQ(x->facetLen, y->facetLen);
  for (int i = 0; i < x->facetLen; ++i) ASSERT_EQ(x->facets[i], y->facets[i]) << i;
  EXPECT_EQ(x->numEdges, y->numEdges);
}

// A radius change rebuilds the result as a fresh fillet with the new radii
// would make it: same points, same facets, the record kept.
class RadiusChanges : public Rounded, public testing::WithParamInterface<ShapeRow> {};

TEST_P(RadiusChanges, ChangeEqualsAFreshFillet) {
  const ShapeRow& row = GetParam();
  constexpr int e = 2;
  ObjectPtr src(row.make());
  markRow(src.get(), row);
  OwnedInfo info;
  ObjectPtr out(FilletGEN3D(src.get(), 0.2, 0.2, e, &info.p));
  ASSERT_TRUE(out) << eventerror;
  GEN3D* record = out.get();
  ASSERT_EQ(SetFilletRadiusGEN3D(src.get(), info.p, 0.1, 0.15), 0);
  ASSERT_EQ(ChangeRadiusFilletREP3D(src.get(), out.get(), info.p, e), 0) << eventerror;
  EXPECT_EQ(out.get(), record);
  EXPECT_TRUE(testkit::isValidMesh(out.get()));
  OwnedInfo freshInfo;
  ObjectPtr fresh(FilletGEN3D(src.get(), 0.1, 0.15, e, &freshInfo.p));
  ASSERT_TRUE(fresh);
  expectSameShape(out.get(), fresh.get());
}

INSTANTIATE_TEST_SUITE_P(Table, RadiusChanges, testing::ValuesIn(shapeTable()),
                         [](const auto& i) { return std::string(i.param.name); });

// The re-entrant corner of the L prism is mixed at a usable radius; at a
// radius too small for its tangent points to lie inside the facet corners
// it becomes a whole-sphere corner, with other strip points: the change
// still gives what a fresh fillet gives.
TEST_F(Rounded, RadiusChangeThatChangesTheCornerCase) {
  constexpr int e = 1;
  constexpr double small = 2e-5;
  ObjectPtr src(lPrism());
  REP3D* s = shapeOf(src.get());
  for (int i = 0; i < s->numEdges; ++i) MarkOccurREP3D(s, kOccurEdge, i, kTagFilletMark);
  const int corner = pointAt(s, kLInnerTop);
  OwnedInfo info;
  ObjectPtr out(FilletGEN3D(src.get(), 0.2, 0.2, e, &info.p));
  ASSERT_TRUE(out) << eventerror;
  ASSERT_TRUE(info.p->slots[0].points[corner].flags & (kFilletMixedDirect | kFilletMixedReflected));
  const int before = shapeOf(out.get())->numPts;
  ASSERT_EQ(SetFilletRadiusGEN3D(src.get(), info.p, small, small), 0);
  ASSERT_EQ(ChangeRadiusFilletREP3D(src.get(), out.get(), info.p, e), 0) << eventerror;
  EXPECT_TRUE(info.p->slots[0].points[corner].flags & kFilletSphere);
  EXPECT_NE(shapeOf(out.get())->numPts, before);
  EXPECT_TRUE(testkit::isValidMesh(out.get()));
  OwnedInfo freshInfo;
  ObjectPtr fresh(FilletGEN3D(src.get(), small, small, e, &freshInfo.p));
  ASSERT_TRUE(fresh);
  expectSameShape(out.get(), fresh.get());
}

// Radii out of reason: zero, larger than the shape and the largest taken
// still give a valid mesh; a radius that is not a finite number of at most
// 1e12 is refused before anything is read or changed.
TEST_F(Rounded, ExtremeRadiiGiveValidMeshesOrAreRefused) {
  for (GEN3D* (*make)() : {octahedron, lPrism}) {
    for (const double r : {0.0, -0.3, 5.0, 1e12}) {
      ObjectPtr src(make());
      REP3D* s = shapeOf(src.get());
      for (int i = 0; i < s->numEdges; ++i) MarkOccurREP3D(s, kOccurEdge, i, kTagFilletMark);
      OwnedInfo info;
      ObjectPtr out(FilletGEN3D(src.get(), r, r, 1, &info.p));
      ASSERT_TRUE(out) << r;
      EXPECT_TRUE(testkit::isValidMesh(out.get())) << r;
    }
  }
  ObjectPtr cube(testkit::unitCube());
  for (const double bad : {std::nan(""), HUGE_VAL, 1e30}) {
    OwnedInfo info;
    eventerror[0] = 0;
    EXPECT_EQ(FilletGEN3D(cube.get(), bad, 0.1, 1, &info.p), nullptr);
    EXPECT_EQ(FilletGEN3D(cube.get(), 0.1, bad, 1, &info.p), nullptr);
    EXPECT_NE(eventerror[0], 0);
    EXPECT_EQ(info.p, nullptr);
  }
  OwnedInfo info;
  ObjectPtr out(FilletGEN3D(cube.get(), 0.1, 0.1, 1, &info.p));
  ASSERT_TRUE(out);
  EXPECT_EQ(SetFilletRadiusGEN3D(cube.get(), info.p, HUGE_VAL, 0.1), -1);
  EXPECT_EQ(info.p->slots[0].points[0].radius, 0.1);
}

}  // namespace
