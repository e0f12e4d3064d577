// NURBS curve and patch objects: the displays sampled from their records
// (open, closed, torus and sphere shapes), re-sampling, display points
// mapped back to parameters, keeping the display in step after edits, the
// write-backs of control nets and samplings, and the refusals.
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/group.h"
#include "geokern/invert.h"
#include "geokern/memory.h"
#include "geokern/nurbs_build.h"
#include "geokern/nurbs_edit.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_refine.h"
#include "geokern/occur.h"
#include "geokern/vecmath.h"
#include "nurbs_reference.h"
#include "shapes.h"
#include "testkit.h"

namespace {

// Unchecked downcast: the tests pass it curves, patches and plain meshes, not groups or the light,
// whose memory would be read with the wrong layout.
REP3D* rep(GEN3D* obj) { return static_cast<REP3D*>(obj); }

class NurbsObjects : public ::testing::Test {
 protected:
  testkit::WindowScope window_;
};

// Four points at degree 3 make a single span on 8 knots, so n steps show n + 1 points. The ends
// differ, which makes the curve open.
const POINT3D kArch[4] = {{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 1}};

// A closed cubic: a loop of 7 control points whose first and last coincide.
NURBS* loop() {
  // Seven points at degree 3 give 11 knots and four spans, so 5 steps per span yield 21 samples,
  // the last equal to the first.
  const POINT3D pts[7] = {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {3, 3, 1}, {1, 3, 0}, {-1, 2, 0}, {0, 0, 0}};
  return Creer_NURBS(3, pts, 7);
}

// A single-span bicubic patch with unit weights over at(i, j).
PATCH_NURBS* bicubic(const std::function<POINT3D(int, int)>& at) {
  // The net is passed as null, so points and weights are both filled in below. The first index
  // runs along u, the second along v; four points at degree 3 give one span each way.
  PATCH_NURBS* s = Creer_Patch_NURBS(3, 3, nullptr, 4, 4);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      s->ctrlPts[i][j] = at(i, j);
      s->weights[i][j] = 1.0;
    }
  return s;
}

// A closed loop of three distinct points (index 3 repeats 0) at angle k.
POINT3D ring(int k, double radius, double height) {
  // The constant is a third of a turn in radians. Reducing k modulo 3 makes index 3 repeat index 0
  // bit for bit, where the sine of a full turn would leave a rounding residue and the ends would
  // no longer be equal.
  const double a = 2.0943951023931953 * (k % 3);
  return {float(radius * std::cos(a)), float(height), float(radius * std::sin(a))};
}

// Opposite borders lie 3 apart in x or in z, so the patch is open both ways.
PATCH_NURBS* sheet() { return bicubic([](int i, int j) { return POINT3D{float(i), float((i + j) % 2), float(j)}; }); }
// Closed in u: rows 0 and 3 equal.
PATCH_NURBS* tube() { return bicubic([](int i, int j) { return ring(i, 2, j); }); }
// Closed both ways.
PATCH_NURBS* torus() {
  // c lies on a circle of radius 3 in the xz plane, and r supplies a small circle of radius 1: r.x
  // is the radial offset, r.z the height. Scaling c by 1 + r.x / 3 puts it at distance 3 + r.x
  // from the axis, so r.x = 1 gives 4 and r.x = -0.5 gives 2.5.
  return bicubic([](int i, int j) {
    const POINT3D c = ring(i, 3, 0), r = ring(j, 1, 0);
    const double scale = 1 + r.x / 3;
    return POINT3D{float(c.x * scale), r.z, float(c.z * scale)};
  });
}
// Closed in v, both u boundaries collapsed to poles.
PATCH_NURBS* sphere() {
  // Radius 0 at i = 0 and i = 3 folds the four points of that index onto one, at heights 3 and -3;
  // the two rings between have radius 2 at heights 1 and -1.
  return bicubic([](int i, int j) {
    const double radius = (i == 0 || i == 3) ? 0 : 2;
    return ring(j, radius, 3 - 2 * i);
  });
}

// Copies the coordinates out and frees the TAB, which belongs to whoever called
// Calcul_NURBS_Par_Segments.
std::vector<POINT3D> sampled(NURBS* c, int steps) {
  TAB* t = Calcul_NURBS_Par_Segments(c, steps);
  std::vector<POINT3D> out;
  for (int i = 0; i < t->length; ++i) out.push_back({t->points[i].x, t->points[i].y, t->points[i].z});
  Free_TAB(t);
  return out;
}

bool samePoint(const POINT3D& a, const POINT3D& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ---- Curve objects ---------------------------------------------------------------------

TEST_F(NurbsObjects, CurveDisplays) {
  struct Row {
    const char* name;
    NURBS* curve;
    int steps;
    int points;
    bool open;
  } rows[] = {{"openCubic", Creer_NURBS(3, kArch, 4), 5, 6, true},
              // 4 spans of 5 steps and the end sample, which repeats the first.
              {"closedLoop", loop(), 5, 20, false}};
  for (const Row& row : rows) {
    const std::vector<POINT3D> samples = sampled(row.curve, row.steps);
    // The object takes over the curve, so the samples were drawn first for an independent
    // comparison; row.curve stays readable until Free_GEN3D releases both.
    GEN3D* obj = NURBS_2_REP3D(row.curve, row.steps, nullptr);
    ASSERT_NE(obj, nullptr) << row.name;
    REP3D* r = rep(obj);
    EXPECT_EQ(r->numPts, row.points) << row.name;
    EXPECT_EQ(r->gridRow, row.points);
    // An open polyline has one edge less than points, 5 for 6; a closed one needs a further edge
    // from the last point back to 0, 20 for 20.
    EXPECT_EQ(r->numEdges, row.open ? row.points - 1 : row.points);
    EXPECT_EQ(bool(obj->status & kStatusOpen), row.open);
    EXPECT_EQ(obj->status & (kKindCurve | kStatusNurbs), kKindCurve | kStatusNurbs);
    EXPECT_TRUE(testkit::isValidMesh(obj));
    for (int i = 0; i < r->numPts; ++i) EXPECT_TRUE(samePoint(r->points[i], samples[size_t(i)])) << row.name << i;
    EXPECT_EQ(r->edges[r->numEdges - 1].second, row.open ? row.points - 1 : 0);
    EXPECT_EQ(GetNURBSObjREP3D(obj), row.curve);
    EXPECT_LE(r->box.xmin, r->box.xmax);  // box computed
    Free_GEN3D(obj);
  }
}

// The object shows the caller's samples as they are, leaves them to the
// caller and takes the curve: nothing leaks and nothing is freed twice.
TEST_F(NurbsObjects, CallersSamplesAreUsedAndKept) {
  Free_GEN3D(NURBS_2_REP3D(Creer_NURBS(3, kArch, 4), 2, nullptr));  // the window's lists grow once
  testkit::LeakGuard guard;
  NURBS* c = Creer_NURBS(3, kArch, 4);
  TAB* samples = Calcul_NURBS_Par_Segments(c, 2);
  // No control point lies higher than y = 2, so the curve itself cannot yield 42: reading it back
  // shows that the object used these samples instead of drawing its own.
  samples->points[1].y = 42;
  GEN3D* obj = NURBS_2_REP3D(c, 2, samples);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(rep(obj)->numPts, 3);
  EXPECT_EQ(rep(obj)->points[1].y, 42.0f);
  EXPECT_EQ(samples->length, 3);
  Free_GEN3D(obj);
  Free_TAB(samples);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST_F(NurbsObjects, RecordsFromOutsideAreRefused) {
  const POINT3D same[4] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  NURBS* point = Creer_NURBS(3, same, 4);
  for (int k = 4; k < 8; ++k) point->knots[k] = 0.002;  // one tiny span whose ends meet: no sample
  NURBS* unsorted = Creer_NURBS(3, kArch, 4);
  // Knots may repeat but not decrease; the vector now starts 0, 5, 0 and falls at the third entry.
  unsorted->knots[1] = 5;
  NURBS* good = Creer_NURBS(3, kArch, 4);
  PATCH_NURBS* patch = sheet();
  PATCH_NURBS* badPatch = sheet();
  // A cubic direction with four points needs 4 + 3 + 1 = 8 knots, so a count of 3 contradicts the
  // net.
  badPatch->numKnotsV = 3;
  testkit::LeakGuard guard;
  EXPECT_EQ(NURBS_2_REP3D(good, 0, nullptr), nullptr);
  EXPECT_EQ(NURBS_2_REP3D(unsorted, 5, nullptr), nullptr);
  EXPECT_EQ(NURBS_2_REP3D(point, 5, nullptr), nullptr);
  EXPECT_EQ(NURBS_2_REP3D(nullptr, 5, nullptr), nullptr);
  EXPECT_EQ(PATCH_NURBS_2_REP3D(patch, 5, 0), nullptr);
  EXPECT_EQ(PATCH_NURBS_2_REP3D(badPatch, 5, 5), nullptr);
  EXPECT_EQ(guard.leaked(), 0);
  // A refused call does not take ownership, which is why the test still reads the records and
  // frees them itself.
  EXPECT_TRUE(Check_NURBS(good));  // still the caller's
  for (NURBS* c : {point, unsorted, good}) Free_NURBS(c);
  Free_Patch_NURBS(patch);
  Free_Patch_NURBS(badPatch);
}

TEST_F(NurbsObjects, RecordAccessorsAndOtherObjects) {
  NURBS* c = Creer_NURBS(3, kArch, 4);
  GEN3D* obj = NURBS_2_REP3D(c, 5, nullptr);
  EXPECT_EQ(GetDegreeNURBS(c), 3);
  EXPECT_EQ(GetNumPtsNURBS(c), 4);
  EXPECT_EQ(GetNumKnotsNURBS(c), 8);
  // Pointer equality: the accessors hand out the record's own arrays, so a write through them
  // changes the curve and they must not be used after it is freed.
  EXPECT_EQ(GetCtrlPtsNURBS(c), c->ctrlPts);
  EXPECT_EQ(GetWeightsNURBS(c), c->weights);
  EXPECT_EQ(GetKnotsNURBS(c), c->knots);
  EXPECT_EQ(GetKnotPtsNURBS(c), c->knotPts);
  GEN3D* line = testkit::polyline(3);
  GEN3D* group = testkit::groupOf({testkit::polyline(2), testkit::unitCube()});
  EXPECT_EQ(GetNURBSObjREP3D(line), nullptr);
  EXPECT_EQ(GetNURBSObjREP3D(group), nullptr);
  EXPECT_EQ(GetNURBSObjREP3D(nullptr), nullptr);
  // -1 stands for no parameter, here because a plain polyline has no record to map the index to.
  EXPECT_EQ(ParamNURBSFromIndex(line, 0), -1.0);
  Free_GEN3D(obj);
  Free_GEN3D(line);
  Free_GEN3D(group);
}

TEST_F(NurbsObjects, DiscretiseGrowsThePolylineAndItsEdgeTags) {
  GEN3D* obj = NURBS_2_REP3D(Creer_NURBS(3, kArch, 4), 5, nullptr);
  REP3D* r = rep(obj);
  // The tags are allocated for the 5 edges first shown. Ten steps give 10 edges, so the tag array
  // has to grow with them, or marking a later edge would write past its end.
  AllocOccur(&r->edgeOccur, r->numEdges);
  AllocOccur(&r->ptOccur, r->numPts);
  Discretise_NURBS_REP3D(obj, 10);
  EXPECT_EQ(r->numPts, 11);
  EXPECT_EQ(r->edgeOccur.count, 10);
  EXPECT_EQ(r->uDisc, 10);
  EXPECT_TRUE(testkit::isValidMesh(obj));
  Discretise_NURBS_REP3D(obj, 0);  // refused
  EXPECT_EQ(r->numPts, 11);
  Free_GEN3D(obj);
}

TEST_F(NurbsObjects, DiscretiseVisitsEveryNurbsObjectOfATree) {
  GEN3D* curve = NURBS_2_REP3D(Creer_NURBS(3, kArch, 4), 5, nullptr);
  GEN3D* patch = PATCH_NURBS_2_REP3D(sheet(), 5, 5);
  GEN3D* cube = testkit::unitCube();
  GEN3D* tree = testkit::groupOf({testkit::groupOf({curve, cube}), patch});
  // The curve takes the u steps alone: 2 steps show 3 points. The patch gets (2 + 1) x (3 + 1) =
  // 12 points in rows of 3, and the cube, having no record, keeps its 8.
  Discretise_NURBS_GEN3D(tree, 2, 3);
  EXPECT_EQ(rep(curve)->numPts, 3);
  EXPECT_EQ(rep(patch)->numPts, 3 * 4);
  EXPECT_EQ(rep(patch)->gridRow, 3);
  EXPECT_EQ(rep(cube)->numPts, 8);
  Free_GEN3D(tree);
}

// ---- Parameters of display points ------------------------------------------------------

TEST_F(NurbsObjects, ParameterOfTheEndsAndPastThem) {
  const POINT3D pts[5] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}};
  NURBS* c = Creer_NURBS(3, pts, 5);
  // Adding the same amount to each knot keeps the shape but moves the domain from 0 .. 2 to 2 ..
  // 4, so a mapping that assumed a start at 0 would fail the checks below.
  for (int k = 0; k < c->numKnots; ++k) c->knots[k] += 2;  // knots 2 .. 4
  GEN3D* obj = NURBS_2_REP3D(c, 5, nullptr);
  const int last = rep(obj)->numPts - 1;
  EXPECT_EQ(ParamNURBSFromIndex(obj, 0), 2.0);
  EXPECT_EQ(ParamNURBSFromIndex(obj, last), 4.0);
  EXPECT_EQ(ParamNURBSFromIndex(obj, last + 1), -1.0);
  EXPECT_EQ(ParamNURBSFromIndex(obj, -1), -1.0);
  Free_GEN3D(obj);
  GEN3D* closed = NURBS_2_REP3D(loop(), 5, nullptr);
  EXPECT_EQ(ParamNURBSFromIndex(closed, rep(closed)->numPts), -1.0);  // the dropped end sample
  Free_GEN3D(closed);
}

// The curve at the parameter of display point k is that point, also where
// spans are shorter than 0.001 x steps (walked at the minimum step) or
// collapse to a point (no samples).
TEST_F(NurbsObjects, CurveParametersGiveTheDisplayPoints) {
  // The fixed seed makes a failure come back with the same curves.
  std::mt19937 rng(3);
  std::vector<NURBS*> curves;
  for (int k = 0; k < 60; ++k) curves.push_back(nurbsref::randomCurve(rng));
  // A span of 0.0032 < 0.001 x 7 steps, walked at the minimum step.
  const POINT3D pts[6] = {{0, 0, 0}, {1, 2, 0}, {2, -1, 1}, {3, 2, 0}, {4, 1, 1}, {5, 0, 0}};
  NURBS* shortSpan = Creer_NURBS(3, pts, 6);
  // Seven steps in the middle span would be 0.0032 / 7, about 0.00046, apart. The minimum step
  // gives it fewer samples than its neighbours, so an index mapping that counted 7 samples per
  // span would be off from there on.
  const double knots[10] = {0, 0, 0, 0, 0.5, 0.5032, 1, 1, 1, 1};
  // Overwrites the knots in place, which fits because six points at degree 3 have exactly 6 + 3 +
  // 1 = 10 of them.
  std::copy(knots, knots + 10, shortSpan->knots);
  curves.push_back(shortSpan);
  for (size_t n = 0; n < curves.size(); ++n) {
    GEN3D* obj = NURBS_2_REP3D(curves[n], 7, nullptr);
    ASSERT_NE(obj, nullptr);
    const REP3D* r = rep(obj);
    const NURBS* c = curves[n];
    for (int k = 0; k < r->numPts; ++k) {
      const double t = ParamNURBSFromIndex(obj, k);
      // The domain starts at knots[degree]; the assertion stops the test before a value below it
      // reaches the reference evaluator.
      ASSERT_GE(t, c->knots[c->degree]) << "curve " << n << " point " << k;
      const auto want = nurbsref::curvePoint(c, t);
      EXPECT_LT(nurbsref::distance(r->points[k], want), 1e-4) << "curve " << n << " point " << k;
    }
    Free_GEN3D(obj);
  }
}

TEST_F(NurbsObjects, PatchParametersGiveTheDisplayPoints) {
  std::mt19937 rng(9);
  for (int n = 0; n < 30; ++n) {
    PATCH_NURBS* s = nurbsref::randomPatch(rng);
    GEN3D* obj = PATCH_NURBS_2_REP3D(s, 3, 4);
    ASSERT_NE(obj, nullptr);
    const REP3D* r = rep(obj);
    double u, v;
    ParamsPatchFromIndex(obj, 0, &u, &v);
    EXPECT_EQ(u, s->knotsU[s->degreeU]);
    EXPECT_EQ(v, s->knotsV[s->degreeV]);
    // The trip goes from index to (u, v) and back to a point, so a row length or a dropped seam
    // counted differently by the mapping and the mesh would show as a distance.
    for (int k = 0; k < r->numPts; ++k) {
      ParamsPatchFromIndex(obj, k, &u, &v);
      EXPECT_LT(nurbsref::distance(r->points[k], nurbsref::patchPoint(s, u, v)), 1e-4) << "patch " << n << " point " << k;
    }
    // One index past the last point; the failure is read from v.
    ParamsPatchFromIndex(obj, r->numPts, &u, &v);
    EXPECT_EQ(v, -1.0);
    Free_GEN3D(obj);
  }
}

TEST(KnotParameters, WalkOfOneKnotVector) {
  const double U[9] = {0, 0, 0, 0, 1, 1, 3, 3, 3};  // degree 2, spans [0, 1], [1, 3]; one empty
  // U + 1 skips the first zero and leaves the 8 knots 0 0 0 1 1 3 3 3. With two steps the first
  // span gives 0 and 0.5, the span [1, 3] gives 1 and 2, and the end adds 3; the empty span at 1
  // gives no sample.
  EXPECT_EQ(ParamKnotsFromIndex(U + 1, 8, 2, 0, 2), 0.0);
  EXPECT_EQ(ParamKnotsFromIndex(U + 1, 8, 2, 1, 2), 0.5);
  EXPECT_EQ(ParamKnotsFromIndex(U + 1, 8, 2, 2, 2), 1.0);
  EXPECT_EQ(ParamKnotsFromIndex(U + 1, 8, 2, 3, 2), 2.0);
  EXPECT_EQ(ParamKnotsFromIndex(U + 1, 8, 2, 4, 2), 3.0);
  EXPECT_EQ(ParamKnotsFromIndex(U + 1, 8, 2, 5, 2), -1.0);
  EXPECT_EQ(ParamKnotsFromIndex(U + 1, 8, 2, 0, 0), -1.0);   // no steps
  // Degree 2 needs three knots at each end, six in total, and five are offered.
  EXPECT_EQ(ParamKnotsFromIndex(U + 1, 5, 2, 0, 2), -1.0);   // too few knots
  const double unsorted[6] = {0, 0, 2, 1, 1, 1};
  EXPECT_EQ(ParamKnotsFromIndex(unsorted, 6, 2, 0, 2), -1.0);
}

// ---- Patch objects ---------------------------------------------------------------------

TEST_F(NurbsObjects, PatchMeshes) {
  // Five steps give 6 samples per direction; closing in u drops one from each row, closing in v
  // drops the last row. So the tube has 6 rows of 5 and the sphere 5 rows of 6, both 30 points,
  // while the quads stay 5 x 5. The sphere is not flagged open, yet its mesh does not count as
  // closed, since each pole is held as several points with different indices.
  struct Row {
    const char* name;
    PATCH_NURBS* patch;
    int rowLength, points;
    bool open, closedMesh;
  } rows[] = {{"open", sheet(), 6, 36, true, false},
              {"closedInU", tube(), 5, 30, true, false},
              {"torus", torus(), 5, 25, false, true},
              {"sphere", sphere(), 6, 30, false, false}};
  for (const Row& row : rows) {
    GEN3D* obj = PATCH_NURBS_2_REP3D(row.patch, 5, 5);
    ASSERT_NE(obj, nullptr) << row.name;
    REP3D* r = rep(obj);
    EXPECT_EQ(r->gridRow, row.rowLength) << row.name;
    EXPECT_EQ(r->numPts, row.points) << row.name;
    EXPECT_EQ(r->numFacets, 25) << row.name;
    // A quad takes five entries, its count and four corners: 25 x 5 = 125.
    EXPECT_EQ(r->facetLen, 125);
    EXPECT_EQ(bool(obj->status & kStatusOpen), row.open) << row.name;
    EXPECT_TRUE(testkit::isValidMesh(obj)) << row.name;
    if (row.closedMesh) {
      EXPECT_TRUE(testkit::isClosedMesh(obj)) << row.name;
      // The torus has 25 points, 50 edges and 25 quads: 25 - 50 + 25 = 0.
      EXPECT_EQ(testkit::eulerCharacteristic(obj), 0);
    }
    // The last quad of the first row closes onto column 0 when the row
    // dropped its last sample: no seam of duplicated points.
    EXPECT_EQ(r->facets[5 * 4 + 4], row.rowLength == 5 ? 0 : 5) << row.name;
    // Point r·L + c is the sample of grid row r, entry c.
    MAT grid = Calcul_Whole_Patch_NURBS(row.patch, 5, 5);
    // The grid keeps the samples that a closed display drops, so rows[2][3] matches display point
    // 15 in rows of 6 and point 13 in rows of 5.
    const POINT5D& s = grid.rows[2][3];
    EXPECT_TRUE(samePoint(r->points[2 * row.rowLength + 3], POINT3D{s.x, s.y, s.z})) << row.name;
    Free_Matrice_MAT(&grid);
    Free_GEN3D(obj);
  }
}

TEST_F(NurbsObjects, SpherePoleQuadsHaveTwoEqualCorners) {
  GEN3D* obj = PATCH_NURBS_2_REP3D(sphere(), 5, 5);
  const REP3D* r = rep(obj);
  // Column 0 of every grid row is the pole u = 0: the first two corners of
  // a quad of column 0 run along it.
  const int* f = r->facets;
  EXPECT_NE(f[1], f[2]);
  EXPECT_TRUE(Egal_POINT3D(&r->points[f[1]], &r->points[f[2]]));
  // The fourth corner lies one step along u, away from the pole, so the quad shrinks to a triangle
  // and not to a point.
  EXPECT_FALSE(Egal_POINT3D(&r->points[f[1]], &r->points[f[4]]));
  Free_GEN3D(obj);
}

TEST_F(NurbsObjects, NewStepsReplaceTheMeshOfTheSameObject) {
  GEN3D* obj = PATCH_NURBS_2_REP3D(tube(), 5, 5);
  REP3D* r = rep(obj);
  AllocOccur(&r->facetOccur, r->numFacets);
  // The tube drops its closing sample, so 3 steps in u keep 3 points per row, while 2 steps in the
  // open v direction give 3 rows. The 25 facet tags must shrink to the 6 new quads. The pointer r
  // stays valid because the mesh is replaced inside the same object.
  Discretise_Patch_REP3D(obj, 3, 2);
  EXPECT_EQ(r->gridRow, 3);
  EXPECT_EQ(r->numPts, 3 * 3);
  EXPECT_EQ(r->numFacets, 3 * 2);
  EXPECT_EQ(r->facetOccur.count, 6);
  EXPECT_TRUE(testkit::isValidMesh(obj));
  Discretise_Patch_REP3D(obj, 0, 2);  // refused
  EXPECT_EQ(r->numPts, 9);
  Free_GEN3D(obj);
}

TEST(PatchAccessors, RowsAndColumnsOfTheNet) {
  PATCH_NURBS* s = Creer_Patch_NURBS(2, 1, nullptr, 4, 3);
  int nu = 0, nv = 0;
  EXPECT_EQ(GetPtsPATCH_NURBS(s, &nu, &nv), s->ctrlPts);
  EXPECT_EQ(nu, 4);
  EXPECT_EQ(nv, 3);
  // A column fixes the u index and lies in one piece, so the accessor can return a pointer into
  // the net; valid indices are 0 to 3. A line fixes the v index and crosses the columns.
  EXPECT_EQ(GetCtrlColumnPatchNURBS(s, 2), s->ctrlPts[2]);
  EXPECT_EQ(GetCtrlColumnPatchNURBS(s, 4), nullptr);
  EXPECT_EQ(GetCtrlColumnPatchNURBS(s, -1), nullptr);
  const POINT3D line[4] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
  const double lineWeights[4] = {1, 2, 3, 4};
  // Entry k of the line goes to index [k][1], so ctrlPts[2][1] receives x = 3 and weights[3][1]
  // receives 4.
  SetCtrlLinePatchNURBS(s, 1, line, lineWeights);
  EXPECT_EQ(s->ctrlPts[2][1].x, 3.0f);
  EXPECT_EQ(s->weights[3][1], 4.0);
  const POINT3D column[3] = {{0, 5, 0}, {0, 6, 0}, {0, 7, 0}};
  const double columnWeights[3] = {5, 6, 7};
  // Entry k of the column goes to index [0][k]; this also replaces [0][1], which the line above
  // had written.
  SetCtrlColumnPatchNURBS(s, 0, column, columnWeights);
  EXPECT_EQ(s->ctrlPts[0][2].y, 7.0f);
  EXPECT_EQ(s->weights[0][1], 6.0);
  PATCH_NURBS* before = Affecter_Patch_NURBS(s);
  SetCtrlLinePatchNURBS(s, 3, line, lineWeights);
  SetCtrlLinePatchNURBS(s, -1, line, lineWeights);
  SetCtrlColumnPatchNURBS(s, 4, column, columnWeights);
  EXPECT_TRUE(Equal_PATCH_NURBS(s, before));
  Free_Patch_NURBS(s);
  Free_Patch_NURBS(before);
}

// ---- Keeping the display in step -----------------------------------------------------

TEST_F(NurbsObjects, UpdateFormeFollowsATranslatedRecord) {
  GEN3D* curve = NURBS_2_REP3D(loop(), 4, nullptr);
  GEN3D* patch = PATCH_NURBS_2_REP3D(torus(), 3, 3);
  GEN3D* cube = testkit::unitCube();
  GEN3D* light = Init_GEN3D(kKindSpot, nullptr);
  GEN3D* tree = testkit::groupOf({testkit::groupOf({curve, cube}), patch, light});
  const POINT3D d = {1.5f, -2, 0.25f};
  struct Before {
    GEN3D* obj;
    std::vector<POINT3D> points;
    std::vector<EDGE> edges;
    BOX box;
  };
  std::vector<Before> before;
  // Copies, not pointers, because Update_Forme rewrites the display points. The light is left out,
  // as it has no mesh to compare.
  for (GEN3D* o : {curve, patch, cube})
    before.push_back({o, {rep(o)->points, rep(o)->points + rep(o)->numPts},
                      {rep(o)->edges, rep(o)->edges + rep(o)->numEdges}, o->box});
  NURBS* c = static_cast<NURBS*>(rep(curve)->nurbs);
  for (int i = 0; i < c->numPts; ++i) Deplace_liste(&c->ctrlPts[i], 1, d.x, d.y, d.z);
  PATCH_NURBS* s = static_cast<PATCH_NURBS*>(rep(patch)->nurbs);
  // One call moves the whole net, which relies on the columns lying one after another in a single
  // block that starts at ctrlPts[0].
  Deplace_liste(s->ctrlPts[0], s->numPtsU * s->numPtsV, d.x, d.y, d.z);
  EXPECT_EQ(Update_Forme(tree), 0);
  for (const Before& b : before) {
    const REP3D* r = rep(b.obj);
    const bool moved = b.obj != cube;
    ASSERT_EQ(r->numPts, int(b.points.size()));
    ASSERT_EQ(r->numEdges, int(b.edges.size()));
    EXPECT_EQ(std::memcmp(r->edges, b.edges.data(), b.edges.size() * sizeof(EDGE)), 0);
    // The box is expected unchanged even for the two shapes that moved: Update_Forme rewrites
    // points and leaves the box alone, so a caller that needs the new extent has to compute it.
    EXPECT_EQ(std::memcmp(&b.obj->box, &b.box, sizeof(BOX)), 0);
    for (size_t i = 0; i < b.points.size(); ++i) {
      EXPECT_NEAR(r->points[i].x, b.points[i].x + (moved ? d.x : 0), 1e-4);
      EXPECT_NEAR(r->points[i].y, b.points[i].y + (moved ? d.y : 0), 1e-4);
      EXPECT_NEAR(r->points[i].z, b.points[i].z + (moved ? d.z : 0), 1e-4);
    }
  }
  Free_GEN3D(tree);
}

// Editors that move single control points can change the closure: the
// display is rebuilt instead of written past its end or left with a
// closing edge.
TEST_F(NurbsObjects, UpdateFormeRebuildsWhenTheClosureChanges) {
  GEN3D* curve = NURBS_2_REP3D(loop(), 5, nullptr);
  NURBS* c = static_cast<NURBS*>(rep(curve)->nurbs);
  // Moving one end away from the other opens the loop. The end sample no longer repeats the first,
  // so 4 x 5 + 1 = 21 points are shown where the closed display held 20. The pointer c stays valid
  // throughout, since the rebuild replaces the display and keeps the record.
  c->ctrlPts[0].x = -1;
  Update_Forme(curve);
  EXPECT_TRUE(curve->status & kStatusOpen);
  EXPECT_EQ(rep(curve)->numPts, 21);
  EXPECT_TRUE(testkit::isValidMesh(curve));
  c->ctrlPts[0].x = 0;  // and closed again
  Update_Forme(curve);
  EXPECT_FALSE(curve->status & kStatusOpen);
  EXPECT_EQ(rep(curve)->numPts, 20);
  EXPECT_TRUE(testkit::isValidMesh(curve));

  GEN3D* patch = PATCH_NURBS_2_REP3D(tube(), 5, 5);
  PATCH_NURBS* s = static_cast<PATCH_NURBS*>(rep(patch)->nurbs);
  s->ctrlPts[0][1].y += 1;  // rows 0 and 3 differ now: open in u
  Update_Forme(patch);
  // Each of the 6 rows regains its end sample and grows from 5 points to 6.
  EXPECT_EQ(rep(patch)->gridRow, 6);
  EXPECT_EQ(rep(patch)->numPts, 36);
  EXPECT_TRUE(testkit::isValidMesh(patch));
  Free_GEN3D(curve);
  Free_GEN3D(patch);
}

TEST_F(NurbsObjects, TopologyRebuildSkipsObjectsWithoutRecord) {
  GEN3D* curve = NURBS_2_REP3D(Creer_NURBS(3, kArch, 4), 5, nullptr);
  GEN3D* bare = testkit::polyline(3);
  bare->status |= kStatusNurbs;  // flagged, but no record
  GEN3D* tree = testkit::groupOf({curve, bare, testkit::unitCube()});
  // Set by hand without sampling: the rebuild takes its steps from the object, and 2 steps on one
  // span give 3 points.
  rep(curve)->uDisc = 2;
  Update_Forme_Topo_Diff(tree);
  EXPECT_EQ(rep(curve)->numPts, 3);
  EXPECT_EQ(rep(bare)->numPts, 3);
  EXPECT_EQ(Update_Forme(tree), 0);
  Free_GEN3D(tree);
}

TEST_F(NurbsObjects, ControlNetWrittenBack) {
  PATCH_NURBS* s = Creer_Patch_NURBS(2, 1, nullptr, 4, 3);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) s->weights[i][j] = 1;
  GEN3D* patch = PATCH_NURBS_2_REP3D(s, 2, 2);
  std::vector<POINT3D> net;
  // With x = k no two points are equal, so each can be traced to its place in the net; the
  // constant z = 1 forces the display to z = 1 once it has been sampled again.
  for (int k = 0; k < 12; ++k) net.push_back({float(k), float(k * k % 5), 1});
  GEN3D* ctrl = testkit::polyline(12);
  std::memcpy(rep(ctrl)->points, net.data(), 12 * sizeof(POINT3D));
  EXPECT_EQ(Update_NURBS_REP3D(patch, ctrl), 1);
  // The points are read along u first, in runs of four: 5 = 1 x 4 + 1 goes to [1][1], and 11 = 2 x
  // 4 + 3 goes to [3][2].
  EXPECT_TRUE(samePoint(s->ctrlPts[1][1], net[5]));
  EXPECT_TRUE(samePoint(s->ctrlPts[3][2], net[11]));
  EXPECT_NEAR(rep(patch)->points[0].z, 1, 1e-6);  // the display follows
  PATCH_NURBS* before = Affecter_Patch_NURBS(s);
  // Eleven points cannot fill the 4 x 3 net, and the second call names a target without a record;
  // both must leave the patch equal to its copy.
  rep(ctrl)->numPts = 11;
  EXPECT_EQ(Update_NURBS_REP3D(patch, ctrl), 0);
  EXPECT_EQ(Update_NURBS_REP3D(ctrl, ctrl), 0);
  EXPECT_TRUE(Equal_PATCH_NURBS(s, before));

  GEN3D* curve = NURBS_2_REP3D(Creer_NURBS(3, kArch, 4), 5, nullptr);
  GEN3D* polygon = testkit::polyline(4);
  EXPECT_EQ(Update_NURBS_REP3D(curve, polygon), 1);
  // The last point of the polygon, x = 3, replaces the arch's x = 4. A clamped curve ends on its
  // last control point, so display point 5 has to follow.
  EXPECT_EQ(static_cast<NURBS*>(rep(curve)->nurbs)->ctrlPts[3].x, 3.0f);
  EXPECT_NEAR(rep(curve)->points[5].x, 3, 1e-6);
  Free_Patch_NURBS(before);
  for (GEN3D* o : {patch, ctrl, curve, polygon}) Free_GEN3D(o);
}

TEST(KnotPoints, UpdatedFromTheCurve) {
  const POINT3D pts[5] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 0}, {4, 0, 0}};
  NURBS* c = Creer_NURBS(3, pts, 5);  // knots 0 0 0 0 1 2 2 2 2
  Update_Points_Noeuds(c);
  // Knots 3 to 5 have the values 0, 1 and 2, hence the parameter i - 3.
  for (int i = 3; i <= 5; ++i)
    EXPECT_LT(nurbsref::distance(c->knotPts[i], nurbsref::curvePoint(c, i - 3)), 1e-6) << i;
  EXPECT_TRUE(samePoint(c->knotPts[0], POINT3D{0, 0, 0}));  // outside p .. n untouched
  Free_NURBS(c);
}

TEST_F(NurbsObjects, SamplingsFromOutsideMustFit) {
  GEN3D* curve = NURBS_2_REP3D(loop(), 5, nullptr);
  TAB* samples = Calcul_NURBS_Par_Segments(static_cast<NURBS*>(rep(curve)->nurbs), 5);  // one more than shown
  // The lift tells the new samples from the points already shown. All 21 are accepted for a
  // display of 20, because the end sample has no point of its own there.
  for (int i = 0; i < samples->length; ++i) samples->points[i].z += 1;
  EXPECT_EQ(Update_Points_Forme(curve, samples, nullptr), 1);
  EXPECT_EQ(rep(curve)->points[3].z, samples->points[3].z);
  samples->length = 5;
  EXPECT_EQ(Update_Points_Forme(curve, samples, nullptr), 0);
  // Five samples are too few, and the refused call wrote nothing: point 6 still has the lifted
  // value from the accepted one.
  EXPECT_EQ(rep(curve)->points[6].z, samples->points[6].z);
  Free_TAB(samples);

  GEN3D* open = PATCH_NURBS_2_REP3D(sheet(), 5, 5);
  GEN3D* closed = PATCH_NURBS_2_REP3D(torus(), 5, 5);
  for (GEN3D* obj : {open, closed}) {
    MAT_MAT* cells = Calcul_Les_Patch_NURBS(static_cast<PATCH_NURBS*>(rep(obj)->nurbs), 5, 5);
    const std::vector<POINT3D> shown(rep(obj)->points, rep(obj)->points + rep(obj)->numPts);
    // The open patch's cells hold its 36 points; the torus's hold the
    // samples its display folds away.
    EXPECT_EQ(Update_Points_Forme(obj, nullptr, cells), obj == open ? 1 : 0);
    // The cells come from the same record and steps, so accepted samples equal what is shown,
    // while the torus must refuse 36 samples for 25 points without writing. The bytes agree in
    // both cases.
    EXPECT_EQ(std::memcmp(rep(obj)->points, shown.data(), shown.size() * sizeof(POINT3D)), 0);
    Free_MAT_MAT(cells);
  }
  EXPECT_EQ(Update_Points_Forme(open, nullptr, nullptr), 0);
  for (GEN3D* o : {curve, open, closed}) Free_GEN3D(o);
}

// ---- Reversal and seam moves ------------------------------------------------------

std::vector<POINT3D> displayOf(GEN3D* obj) { return {rep(obj)->points, rep(obj)->points + rep(obj)->numPts}; }

// A tolerance is needed here because a reversed curve is evaluated from its other end, where the
// rounding can differ.
bool nearPoint(const POINT3D& a, const POINT3D& b) { return Distance3D(&a, &b) < 1e-5; }

// The polyline of a reversed curve runs backwards through the same points
// (a closed one keeps its seam point first), its tags with them; twice
// gives the object back.
TEST_F(NurbsObjects, ReversedCurvesRunBackwards) {
  const struct {
    const char* name;
    NURBS* curve;
  } rows[] = {{"open", Creer_NURBS(3, kArch, 4)}, {"closed", loop()}};
  for (const auto& row : rows) {
    GEN3D* obj = NURBS_2_REP3D(row.curve, 5, nullptr);
    // Reversal edits the record in place, so the comparison after two reversals needs its own
    // copy.
    NURBS* original = Copy_NURBS(row.curve);
    REP3D* r = rep(obj);
    const bool open = obj->status & kStatusOpen;
    const int n = r->numPts, m = r->numEdges;
    const std::vector<POINT3D> before = displayOf(obj);
    MarkOccurREP3D(r, kOccurPoint, 1, kTagSelected);
    MarkOccurREP3D(r, kOccurEdge, 0, kTagSelected);
    Inverser_courbe(obj);
    ASSERT_EQ(r->numPts, n) << row.name;
    ASSERT_EQ(r->numEdges, m) << row.name;
    for (int k = 0; k < n; ++k) {
      // With 6 open points, new point 0 is old point 5. With 20 closed points, new 0 is old 0 and
      // new 1 is old 19; the modulo keeps k = 0 from reading index 20.
      const int old = open ? n - 1 - k : (n - k) % n;
      EXPECT_TRUE(nearPoint(r->points[k], before[size_t(old)])) << row.name << " " << k;
    }
    // The tag set on point 1 travels with it, to index 4 of 6 on the open curve and to index 19 of
    // 20 on the closed one.
    EXPECT_EQ(r->ptOccur.tags[open ? n - 2 : n - 1], kTagSelected) << row.name;
    // Edge 0 joins points 0 and 1 and becomes the last edge either way: from 4 to 5 on the open
    // curve, the closing edge from 19 to 0 on the closed one.
    EXPECT_EQ(r->edgeOccur.tags[m - 1], kTagSelected) << row.name;
    EXPECT_TRUE(testkit::isValidMesh(obj));
    Inverser_courbe(obj);
    EXPECT_TRUE(Equal_NURBS(static_cast<NURBS*>(r->nurbs), original)) << row.name;
    for (int k = 0; k < n; ++k) EXPECT_TRUE(nearPoint(r->points[k], before[size_t(k)])) << row.name << " " << k;
    EXPECT_EQ(r->ptOccur.tags[1], kTagSelected) << row.name;
    EXPECT_EQ(r->edgeOccur.tags[0], kTagSelected) << row.name;
    Free_GEN3D(obj);
    Free_NURBS(original);
  }
}

// In control-point mode the point tags cover the control polygon.
TEST_F(NurbsObjects, ReversalInControlPointModeMovesControlPointTags) {
  GEN3D* obj = NURBS_2_REP3D(Creer_NURBS(3, kArch, 4), 5, nullptr);
  REP3D* r = rep(obj);
  dataSetGEN3DStatus(obj, kStatusCtrlPoints, 1);
  // Four tags for four control points, although the display has six points: a reversal that went
  // by the display count would resize the array or move the tag to the wrong index.
  AllocOccur(&r->ptOccur, 4);
  MarkOccurREP3D(r, kOccurPoint, 0, kTagSelected);
  Inverser_NURBS(obj);
  EXPECT_EQ(r->ptOccur.count, 4);
  EXPECT_EQ(r->ptOccur.tags[3], kTagSelected);
  EXPECT_EQ(r->ptOccur.tags[0], 0);
  EXPECT_TRUE(nearPoint(static_cast<NURBS*>(r->nurbs)->ctrlPts[0], kArch[3]));
  Free_GEN3D(obj);
}

TEST_F(NurbsObjects, SeamMovesToAPickedDisplayPoint) {
  const POINT3D centre{0, 0, 0}, on{0, 3, 0};
  GEN3D* circle = NURBS_2_REP3D(Cercle_NURBS(&centre, &on, kPlaneXY), 6, nullptr);
  REP3D* r = rep(circle);
  ASSERT_FALSE(circle->status & kStatusOpen);
  // A copy, because the call rewrites r->points while the checks still need the picked position.
  const POINT3D pick = r->points[9];
  Changer_Fermeture_NURBS_REP3D(r, &pick);
  NURBS* c = static_cast<NURBS*>(r->nurbs);
  EXPECT_TRUE(nearPoint(c->ctrlPts[0], pick));
  EXPECT_TRUE(nearPoint(r->points[0], pick));
  EXPECT_FALSE(circle->status & kStatusOpen);
  EXPECT_TRUE(testkit::isValidMesh(circle));
  // Moving the seam changes where the sampling starts, not the shape, so the points must stay at
  // radius 3.
  for (int k = 0; k < r->numPts; ++k) EXPECT_NEAR(Distance3D(&r->points[k], &centre), 3, 1e-5) << k;

  // Open curves and points off the display are left alone.
  GEN3D* arch = NURBS_2_REP3D(Creer_NURBS(3, kArch, 4), 5, nullptr);
  NURBS* before = Copy_NURBS(static_cast<NURBS*>(rep(arch)->nurbs));
  const std::vector<POINT3D> shown = displayOf(arch);
  // An open curve has no seam to move, even when the point passed is one of its own display
  // points.
  Changer_Fermeture_NURBS_REP3D(rep(arch), &rep(arch)->points[2]);
  EXPECT_TRUE(Equal_NURBS(static_cast<NURBS*>(rep(arch)->nurbs), before));
  EXPECT_EQ(rep(arch)->numPts, int(shown.size()));
  NURBS* circleBefore = Copy_NURBS(c);
  const POINT3D away{10, 10, 10};
  // This point matches nothing on the display, so unlike the first pick it must leave the circle
  // equal to its copy.
  Changer_Fermeture_NURBS_REP3D(r, &away);
  EXPECT_TRUE(Equal_NURBS(c, circleBefore));
  Free_NURBS(before);
  Free_NURBS(circleBefore);
  Free_GEN3D(arch);
  Free_GEN3D(circle);
}

}  // namespace
