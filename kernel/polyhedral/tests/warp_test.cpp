/*
 * Checks what the boolean code does with polygons that may not be flat: telling warped from flat,
 * cutting them into triangles, and giving normals to vertices that have none yet. Rings are
 * written as point lists and turned into BOOL_POLYGONs by polygonOf. Flatness and normals run from
 * case tables, one named test per row; the remaining tests build their own rings.
 */
#include <cmath>
#include <string>
#include <vector>

#include "fixture.h"
#include "solids.h"

namespace {

using solids::Point;

// The cast needs Point to be three consecutive doubles. Callers pass temporary lists and read the
// polygon later, so its vertices must hold copies. The final 1 has the plane computed, so the
// points may not all be colinear.
BOOL_POLYGON* polygonOf(const std::vector<Point>& pts) {
  return BoolPolygonFromPoints(reinterpret_cast<const double(*)[3]>(pts.data()), int(pts.size()), nullptr, 1);
}

}  // namespace

// A warped strip 0.00015 wide: every ear of it is a sliver that the ear
// clipping drops, so nothing covers it.
extern const std::vector<solids::Point> kSliverStrip = {
    {0, 1.5e-4, 0}, {1, 1.5e-4, 0}, {2, 1.5e-4, 1.5e-4}, {3, 1.5e-4, 0}, {2.5, 0, 1.5e-4}, {1.5, 0, 1.5e-4}, {0.5, 0, 1.5e-4}};

namespace {

struct WarpCase {
  const char* name;
  std::vector<Point> ring;
  int warped;
};

// Only LiftedCorner leaves its plane, by 0.2 at one corner. The others guard against false alarms:
// a reflex corner at (1, 1), a corner at (1, 0) within a straight side, and a triangle, which is
// always flat.
const WarpCase kWarpCases[] = {
    {"FlatSquare", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 0},
    {"LiftedCorner", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.2}, {0, 1, 0}}, 1},
    {"FlatLHexagon", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}, 0},
    {"ColinearCorner", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, 0},
    {"Triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 3}}, 0},
};

class WarpTest : public BoolTest, public testing::WithParamInterface<WarpCase> {};

TEST_P(WarpTest, Flatness) { EXPECT_EQ(IsBoolPolygonWarped(polygonOf(GetParam().ring)), GetParam().warped); }

INSTANTIATE_TEST_SUITE_P(Rings, WarpTest, testing::ValuesIn(kWarpCases),
                         [](const auto& info) { return std::string(info.param.name); });

using TriangulateTest = BoolTest;

// Sums half the cross product of two edge vectors from each triangle's first vertex. It reads
// three vertices per ring, so it holds for triangles only; a null list gives 0.
double areaOf(const BOOL_POLYGON* list) {
  double sum = 0;
  for (const BOOL_POLYGON* t = list; t; t = t->next) {
    const BOOL_VERTEX* a = t->ring;
    double u[3], v[3], c[3];
    for (int k = 0; k < 3; ++k) {
      u[k] = a->next->point[k] - a->point[k];
      v[k] = a->next->next->point[k] - a->point[k];
    }
    BoolCross(c, u, v);
    sum += BoolLength(c) / 2;
  }
  return sum;
}

TEST_F(TriangulateTest, WarpedQuadGivesTwoTrianglesKeepingCornerNormals) {
  BOOL_POLYGON* quad = polygonOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0.3}, {0, 1, 0}});
  int i = 0;
  for (BOOL_VERTEX* v = quad->ring; i < 4; v = v->next, ++i) {
    v->normal[0] = i;  // tells the corners apart
    v->normal[1] = 1;
    v->tag = 7;
    v->flags = 3;
  }
  BOOL_POLYGON* tris = TriangulateBoolPolygon(quad);
  ASSERT_NE(tris, nullptr);
  ASSERT_NE(tris->next, nullptr);
  ASSERT_EQ(tris->next->next, nullptr);
  // Either diagonal gives a dot of about 0.92. Cut from (0, 0) to (1, 1), the normals before
  // scaling are (0, -0.3, 1) and (-0.3, 0, 1), which gives 1 / 1.09.
  double dot = BoolDot(tris->plane, tris->next->plane);
  EXPECT_LT(dot, 1 - 1e-3) << "the two triangles lie in one plane";
  for (BOOL_POLYGON* t = tris; t; t = t->next) {
    EXPECT_EQ(BoolRingCount(t->ring), 3);
    EXPECT_EQ(t->flags & kBoolPlaneSet, kBoolPlaneSet);
    // Corners have to match ring points exactly: the search below goes round the closed ring until
    // the distance is 0.
    const BOOL_VERTEX* c = t->ring;
    for (int k = 0; k < 3; ++k, c = c->next) {
      // The corner's normal is the normal of the ring vertex at its point.
      const BOOL_VERTEX* from = quad->ring;
      while (BoolDistance(from->point, c->point) > 0) from = from->next;
      EXPECT_EQ(c->normal[0], from->normal[0]);
      EXPECT_EQ(c->normal[1], 1);
      EXPECT_EQ(c->tag, 0);
      EXPECT_EQ(c->flags, 0);
    }
  }
  EXPECT_GT(areaOf(tris), 1.0);  // the warped quad is larger than its shadow
}

TEST_F(TriangulateTest, RingTheEarsCannotCoverFails) {
  BOOL_POLYGON* p = polygonOf(kSliverStrip);
  EXPECT_EQ(IsBoolPolygonWarped(p), 1);
  EXPECT_EQ(TriangulateBoolPolygon(p), nullptr);
}

// ---- normals of new vertices ----------------------------------------------------

struct NormalCase {
  const char* name;
  Point at;
  Point before;  // the vertex's normal on entry
  Point endA, endB;
  Point want;
};

const double kHalf = std::sqrt(0.5);
const double kQuarterNorm = std::sqrt(0.75 * 0.75 + 0.25 * 0.25);

// The source edge runs from x = 0 to 2, so x = 0.5 is a quarter along and weighs the ends 0.75 and
// 0.25 before scaling to length 1. A point off the edges takes the plane's normal, a normal
// already set is kept, and two zero ends leave zero.
const NormalCase kNormalCases[] = {
    {"MiddleOfEdge", {1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {kHalf, kHalf, 0}},
    {"QuarterFromA", {0.5, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.75 / kQuarterNorm, 0.25 / kQuarterNorm, 0}},
    {"AtEndA", {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}},
    {"Inside", {1, 1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {"AlreadySet", {1, 0, 0}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
    {"ZeroEnds", {1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
};

class NormalTest : public BoolTest, public testing::WithParamInterface<NormalCase> {};

TEST_P(NormalTest, NewVertexNormal) {
  const NormalCase& c = GetParam();
  // Source: the square (0,0)-(2,2) in z = 0; its first edge runs from (0,0)
  // to (2,0) with the end normals of the case.
  BOOL_POLYGON* source = polygonOf({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
  for (int k = 0; k < 3; ++k) {
    source->ring->normal[k] = c.endA[k];
    source->ring->next->normal[k] = c.endB[k];
  }
  source->ring->next->next->normal[2] = source->ring->next->next->next->normal[2] = 1;
  // No case's point has x = 3, so the three points always span a plane.
  BOOL_POLYGON* piece = polygonOf({c.at, {3, 3, 0}, {3, 4, 0}});
  for (int k = 0; k < 3; ++k) piece->ring->normal[k] = c.before[k];
  piece->ring->next->normal[0] = piece->ring->next->next->normal[0] = 5;  // set: left alone
  InterpolateBoolNormals(piece, source);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(piece->ring->normal[k], c.want[k], 1e-12) << k;
  EXPECT_EQ(piece->ring->next->normal[0], 5);
}

INSTANTIATE_TEST_SUITE_P(Vertices, NormalTest, testing::ValuesIn(kNormalCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NormalTest, BlendAtAFreePoint) {
  BOOL_POLYGON* edge = polygonOf({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}});
  edge->ring->normal[0] = 1;
  edge->ring->next->normal[2] = 1;
  // One quarter along the edge of length 4: (1, 0, 0) and (0, 0, 1) blend to (0.75, 0, 0.25),
  // which is then scaled to length 1.
  const double p[3] = {1, 0, 0};
  double out[3];
  BlendNormalAt(p, out, edge->ring, edge->ring->next);
  const double len = std::sqrt(0.75 * 0.75 + 0.25 * 0.25);
  EXPECT_NEAR(out[0], 0.75 / len, 1e-12);
  EXPECT_NEAR(out[2], 0.25 / len, 1e-12);
}

}  // namespace
