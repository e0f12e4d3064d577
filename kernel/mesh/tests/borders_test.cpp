/*
 * Checks how border edges of a mesh are turned into curves, how loose edges are chained into
 * paths, and how a facet selection is outlined. Small shapes are built by hand so that each
 * expected point count can be worked out from the facet or edge list. Results are compared by
 * point number where index arrays are returned and by coordinates elsewhere. Tag bytes on the
 * source are also inspected, since the operations share them with the caller's own marks. Returned
 * curves, index arrays and offsets are released by the test, separately from the source.
 */
#include <initializer_list>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/array.h"
#include "geokern/borders.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/occur.h"
#include "mesh_fixture.h"

namespace {

using meshtest::rep;

// Two unit quads side by side in the plane z = 0: points 0-1-2 along the
// bottom, 3-4-5 along the top.
GEN3D* strip() {
  // The facet list is a run of records, each a corner count followed by that many point numbers: 4
  // then 0 1 4 3, and 4 then 1 2 5 4. Both records contain the side 1-4, which makes it the inner
  // edge.
  return testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}},
                            {4, 0, 1, 4, 3, 4, 1, 2, 5, 4});
}

// A wire (points and edges, no facets).
GEN3D* wire(int points, std::initializer_list<EDGE> edges) {
  REP3D* w = rep(Init_GEN3D(kKindShape, nullptr));
  w->numPts = points;
  w->points = static_cast<POINT3D*>(Alloc(points, sizeof(POINT3D)));
  // Points lie on a parabola, so all are distinct and no three are in line; a coordinate match
  // therefore identifies one point.
  for (int i = 0; i < points; ++i) w->points[i] = POINT3D{float(i), float(i * i), 0};
  for (const EDGE& e : edges) Cree_arete_forme(w, e.first, e.second);
  return w;
}

int count(ARRAY a) { return int(arraySize(a)); }
GEN3D* at(ARRAY a, int i) { return static_cast<GEN3D*>(a[i]); }

// The curves must go before the array, which holds the only pointers to them.
void freeCurves(ARRAY a) {
  for (int i = 0; i < count(a); ++i) Free_GEN3D(at(a, i));
  Free(a);
}

bool anyTagged(GEN3D* obj, uint8_t bits) {
  for (int i = 0; i < rep(obj)->numPts; ++i)
    if (HasTagOccurREP3D(rep(obj), kOccurPoint, i, bits)) return true;
  return false;
}

// The border's points as a set of mesh point numbers (through the index
// arrays), and the consecutive points of the curve joined by mesh edges.
TEST(Border, TwoQuadStripGivesOneClosedCurveOfSixPoints) {
  // The strip has seven edges; leaving out the shared 1-4 gives the six expected below.
  GEN3D* s = strip();
  ARRAY indices = nullptr;
  ARRAY curves = Cree_ligne3d_bord(s, &indices, 0);
  ASSERT_EQ(count(curves), 1);
  ASSERT_EQ(count(indices), 1);
  GEN3D* c = at(curves, 0);
  EXPECT_FALSE(c->status & kStatusOpen);
  ASSERT_EQ(rep(c)->numPts, 6);
  EXPECT_EQ(rep(c)->numEdges, 6);
  EXPECT_NE(rep(c)->proj, nullptr);
  const int* idx = static_cast<int*>(indices[0]);
  std::set<int> seen(idx, idx + 6);
  EXPECT_EQ(seen.size(), 6u);
  for (int i = 0; i < 6; ++i) meshtest::expectPoint(rep(c)->points[i], rep(s)->points[idx[i]]);
  for (int i = 0; i < 6; ++i) {
    // The modulo pairs the last point with the first, so the closing side is checked as well.
    const int a = idx[i], b = idx[(i + 1) % 6];
    EXPECT_FALSE((a == 1 && b == 4) || (a == 4 && b == 1)) << "the inner edge is no border";
    bool isEdge = false;
    for (int e = 0; e < rep(s)->numEdges; ++e) {
      const EDGE& m = rep(s)->edges[e];
      isEdge |= (m.first == a && m.second == b) || (m.first == b && m.second == a);
    }
    EXPECT_TRUE(isEdge) << a << "-" << b;
  }
  EXPECT_TRUE(testkit::isValidMesh(c));
  EXPECT_FALSE(anyTagged(s, kTagChanged));
  freeCurves(curves);
  // Each curve has its own index list, which freeCurves does not touch.
  for (int i = 0; i < count(indices); ++i) Free(indices[i]);
  Free(indices);
  Free_GEN3D(s);
}

TEST(Border, SingleQuadClosedCubeAndCurve) {
  GEN3D* quad = testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {4, 0, 1, 2, 3});
  ARRAY q = Cree_ligne3d_bord(quad, nullptr, 0);
  ASSERT_EQ(count(q), 1);
  EXPECT_EQ(rep(at(q, 0))->numPts, 4);
  EXPECT_FALSE(at(q, 0)->status & kStatusOpen);
  freeCurves(q);

  GEN3D* cube = testkit::unitCube();
  // Every cube edge lies between two faces, so there is no border and the result is null, not an
  // empty array.
  EXPECT_EQ(Cree_ligne3d_bord(cube, nullptr, 0), nullptr);

  GEN3D* line = testkit::polyline(3);
  GEN3D* group = testkit::groupOf({cube, line, quad});
  ARRAY all = Cree_ligne3d_bord(group, nullptr, 0);
  // The cube adds nothing, the line gives its three points and the quad its four-point border, in
  // group order.
  ASSERT_EQ(count(all), 2);
  // The line must come back as a separate object, because freeCurves releases the results while
  // the group still holds its members.
  EXPECT_NE(at(all, 0), line);
  EXPECT_EQ(rep(at(all, 0))->numPts, 3);
  EXPECT_EQ(rep(at(all, 1))->numPts, 4);
  freeCurves(all);
  Free_GEN3D(group);
}

// Only border edges with a tagged end are used, each one on its own.
TEST(Border, TagMaskSkipsBorderEdgesWithoutATaggedEnd) {
  GEN3D* s = strip();
  // Point 0 ends two border edges, 0-1 and 0-3. They join into one open curve of three points with
  // point 0 in the middle, whichever end comes first.
  MarkOccurREP3D(rep(s), kOccurPoint, 0, kTagHidden);
  ARRAY curves = Cree_ligne3d_bord(s, nullptr, kTagHidden);
  ASSERT_EQ(count(curves), 1);
  GEN3D* c = at(curves, 0);
  EXPECT_TRUE(c->status & kStatusOpen);
  ASSERT_EQ(rep(c)->numPts, 3);
  meshtest::expectPoint(rep(c)->points[1], {0, 0, 0});
  freeCurves(curves);
  Free_GEN3D(s);
}

// ---- Chaining a wire ---------------------------------------------------------------------------

TEST(Chains, SimplePathIsOneOpenCurveFromItsLowerEnd) {
  // Edges are given out of order and partly reversed; the ends are 0 and 3, and starting at 0
  // yields the points in numeric order.
  GEN3D* w = wire(4, {{2, 1}, {3, 2}, {1, 0}});
  ARRAY idx = nullptr;
  // The returned index list holds values looked up here, not the wire's own numbers: point 2 is
  // reported as 42.
  const int sources[4] = {40, 41, 42, 43};
  ARRAY chains = OrdonneArrayCurvesREP3D(rep(w), 0, &idx, sources);
  ASSERT_EQ(count(chains), 1);
  GEN3D* c = at(chains, 0);
  EXPECT_TRUE(c->status & kStatusOpen);
  ASSERT_EQ(rep(c)->numPts, 4);
  EXPECT_EQ(rep(c)->numEdges, 3);
  for (int i = 0; i < 4; ++i) meshtest::expectPoint(rep(c)->points[i], rep(w)->points[i]);
  const int* map = static_cast<int*>(idx[0]);
  EXPECT_EQ(std::vector<int>(map, map + 4), (std::vector<int>{40, 41, 42, 43}));
  EXPECT_FALSE(anyTagged(w, kTagWork));
  freeCurves(chains);
  Free(idx[0]);
  Free(idx);
  Free_GEN3D(w);
}

TEST(Chains, ABranchIsRefusedUnlessAllowed) {
  // 0-1, 1-2, 1-3: point 1 has three edges.
  GEN3D* w = wire(4, {{0, 1}, {1, 2}, {1, 3}});
  EXPECT_EQ(OrdonneArrayCurvesREP3D(rep(w), 0, nullptr, nullptr), nullptr);
  ARRAY chains = OrdonneArrayCurvesREP3D(rep(w), 1, nullptr, nullptr);
  // The second chain starts at 3 and takes its first neighbour, taken
  // already or not: the edge left over is not lost.
  ASSERT_EQ(count(chains), 2);
  // The first chain runs 0-1-2 and uses two edges, leaving 1-3 for the second, so point 1 appears
  // in both chains.
  EXPECT_EQ(rep(at(chains, 0))->numPts, 3);
  ASSERT_EQ(rep(at(chains, 1))->numPts, 2);
  meshtest::expectPoint(rep(at(chains, 1))->points[1], rep(w)->points[1]);
  EXPECT_FALSE(anyTagged(w, kTagWork));
  freeCurves(chains);
  Free_GEN3D(w);
}

// ---- Selected facets ------------------------------------------------------------------------------

TEST(SelectedFacets, NoneSelectedGivesNullAndNoOffsets) {
  GEN3D* s = strip();
  // Both outputs start with values that are neither null nor zero, so the checks prove that they
  // are written even when the result is null.
  int* offsets = reinterpret_cast<int*>(1);
  int n = 5;
  EXPECT_EQ(SelectedFacets2CurvesGEN3D(s, &offsets, &n, 0), nullptr);
  EXPECT_EQ(offsets, nullptr);
  EXPECT_EQ(n, 0);
  Free_GEN3D(s);
}

TEST(SelectedFacets, BorderOfTheSelectionWithOffsetsAndMarks) {
  GEN3D* g = testkit::grid(3, 1);
  MarkOccurREP3D(rep(g), kOccurFacet, 1, kTagSelected);
  MarkOccurREP3D(rep(g), kOccurFacet, 2, kTagSelected);
  MarkOccurREP3D(rep(g), kOccurPoint, 0, kTagSelected);
  int* offsets = nullptr;
  int n = 0;
  GEN3D* border = SelectedFacets2CurvesGEN3D(g, &offsets, &n, 1);
  ASSERT_NE(border, nullptr);
  EXPECT_TRUE(border->status & kKindCurve);
  EXPECT_EQ(rep(border)->numPts, 6);
  ASSERT_EQ(n, 2);
  // Each quad takes five ints, a count and four corners, so facets 0, 1 and 2 start at 0, 5 and
  // 10. Offsets are positions in the facet list, not facet numbers.
  EXPECT_EQ(offsets[0], 5);
  EXPECT_EQ(offsets[1], 10);
  for (int k = 0; k < n; ++k) {
    const int* f = rep(g)->facets + offsets[k];
    // Unlike the chaining calls above, this one leaves the work tag set on the corners of the
    // selected facets after it returns.
    for (int j = 1; j <= f[0]; ++j) EXPECT_TRUE(HasTagOccurREP3D(rep(g), kOccurPoint, f[j], kTagWork));
  }
  // The point selection set aside for the copy is back.
  EXPECT_TRUE(HasTagOccurREP3D(rep(g), kOccurPoint, 0, kTagSelected));
  Free(offsets);
  Free_GEN3D(border);
  Free_GEN3D(g);
}

}  // namespace
