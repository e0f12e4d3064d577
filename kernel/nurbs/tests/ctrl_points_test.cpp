// Control points of NURBS objects: the spans a moved control point acts on
// checked against the evaluator, the control polygon and net as objects,
// control-point addressing, the coupled selection of coincident control
// points and the spans of the selected ones.
#include <pthread.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/array.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/nurbs.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_knots.h"
#include "geokern/occur.h"
#include "geokern/occuraddr.h"
#include "nurbs_reference.h"
#include "shapes.h"
#include "testkit.h"

namespace {

using testkit::ObjectPtr;

// An unchecked downcast: the caller has to know that the object is a REP3D and not a group.
REP3D* rep(GEN3D* obj) { return static_cast<REP3D*>(obj); }

// Compares bits, without a tolerance, so even a last-digit change counts as a difference. It also
// tells 0.0 from -0.0, which matters when the coordinates come from products with zero.
bool same(const POINT3D& a, const POINT3D& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Large, so that a control point with a small basis value at the sampled parameter still shifts
// the float result visibly.
constexpr float kFarMove = 1000.0f;

// ---- Spans of a moved control point against the evaluator ------------------------------

// Moving control point i changes the evaluated curve on the spans
// Indice_de_Modif reports and leaves every other span bit for bit.
TEST(MovedControlPoints, ChangeTheCurveOnlyOnTheirSpans) {
  // The fixed seed makes a failing trial number repeatable.
  std::mt19937 rng(60);
  for (int trial = 0; trial < 40; ++trial) {
    NURBS* c = nurbsref::randomCurve(rng);
    const int i = std::uniform_int_distribution<int>(0, c->numPts - 1)(rng);
    int first = 0, last = 0;
    Indice_de_Modif(c, i, &first, &last);
    NURBS* moved = Copy_NURBS(c);
    moved->ctrlPts[i].x += kFarMove;
    moved->ctrlPts[i].y -= kFarMove;
    // The curve is defined on the knot spans from degree to numPts - 1; the spans outside this
    // range lack a full set of control points.
    for (int k = c->degree; k < c->numPts; ++k) {
      // Repeated knots leave spans of no length, which have no inner parameter to evaluate.
      if (c->knots[k + 1] - c->knots[k] < kKnotTolerance) continue;
      bool changed = false;
      for (double f : {0.25, 0.5, 0.75}) {
        const double t = c->knots[k] + f * (c->knots[k + 1] - c->knots[k]);
        POINT3D a, b;
        Calcul_Point_Segment_NURBS(&a, c, k, t);
        Calcul_Point_Segment_NURBS(&b, moved, k, t);
        // One differing sample is enough to call the span changed, while an unchanged span has to
        // match at the three inner parameters.
        changed |= !same(a, b);
      }
      // The equality checks both directions: a change outside the reported range fails, and so
      // does a reported span on which nothing moved.
      EXPECT_EQ(changed, k >= first && k <= last) << "trial " << trial << " point " << i << " span " << k;
    }
    Free_NURBS(moved);
    Free_NURBS(c);
  }
}

TEST(MovedControlPoints, ChangeThePatchOnlyOnTheirSpanCells) {
  std::mt19937 rng(61);
  for (int trial = 0; trial < 25; ++trial) {
    PATCH_NURBS* s = nurbsref::randomPatch(rng);
    const int i = std::uniform_int_distribution<int>(0, s->numPtsU - 1)(rng);
    const int j = std::uniform_int_distribution<int>(0, s->numPtsV - 1)(rng);
    int fu = 0, fv = 0, lu = 0, lv = 0;
    Indices_de_Modif_Patch(s, i, j, &fu, &fv, &lu, &lv);
    // The copy is a separate record: moving its control point must leave s as it was, and both are
    // freed at the end of the trial.
    PATCH_NURBS* moved = Affecter_Patch_NURBS(s);
    moved->ctrlPts[i][j].z += kFarMove;
    for (int su = s->degreeU; su < s->numPtsU; ++su)
      for (int sv = s->degreeV; sv < s->numPtsV; ++sv) {
        const double u0 = s->knotsU[su], u1 = s->knotsU[su + 1], v0 = s->knotsV[sv], v1 = s->knotsV[sv + 1];
        if (u1 - u0 < kKnotTolerance || v1 - v0 < kKnotTolerance) continue;
        POINT3D a, b;
        // One sample in the middle of the cell stands for the whole cell. The same su and sv go to
        // both evaluations, so the moved control point is the one difference between them.
        Calcul_Point_Patch_NURBS(&a, s, su, sv, (u0 + u1) / 2, (v0 + v1) / 2);
        Calcul_Point_Patch_NURBS(&b, moved, su, sv, (u0 + u1) / 2, (v0 + v1) / 2);
        // The reported cells form a rectangle, so a cell belongs to it when both of its span
        // indices lie within their limits, ends included.
        const bool inside = su >= fu && su <= lu && sv >= fv && sv <= lv;
        EXPECT_EQ(!same(a, b), inside) << "trial " << trial << " point (" << i << ", " << j << ") cell (" << su
                                       << ", " << sv << ")";
      }
    Free_Patch_NURBS(moved);
    Free_Patch_NURBS(s);
  }
}

// ---- Fixtures ---------------------------------------------------------------------------

class CtrlPoints : public ::testing::Test {
 protected:
  // Lives as long as the test object, so the window is in place before the test body builds its
  // first object and is released after the body ends.
  testkit::WindowScope window_;
};

POINT3D P(double x, double y, double z) { return {float(x), float(y), float(z)}; }

// A cubic of six control points.
NURBS* arch() {
  const POINT3D pts[6] = {P(0, 0, 0), P(1, 2, 0), P(3, 2, 1), P(4, 0, 1), P(6, 1, 0), P(7, 3, 2)};
  // The first and last points differ, so this curve serves as the open case, where selecting one
  // end must leave the other alone.
  return Creer_NURBS(3, pts, 6);
}

// A closed cubic of seven control points whose first and last coincide.
NURBS* loop() {
  const POINT3D pts[7] = {P(0, 0, 0), P(2, 0, 0), P(3, 1, 0), P(3, 3, 1), P(1, 3, 0), P(-1, 2, 0), P(0, 0, 0)};
  return Creer_NURBS(3, pts, 7);
}

// A periodic quadratic: uniform knots, the first two control points
// repeated as the last two, point 6 not point 0.
NURBS* periodic() {
  const POINT3D pts[7] = {P(0, 0, 0), P(2, 0, 0), P(3, 2, 0), P(1, 3, 1), P(-1, 2, 0), P(0, 0, 0), P(2, 0, 0)};
  NURBS* c = Creer_NURBS(2, pts, 7);
  // Replaces the knots made at creation with 0, 1, 2 and so on. For degree 2 and seven points the
  // curve then runs from knot 2 to knot 7, and it closes because points 5 and 6 repeat points 0
  // and 1, not because the end control points are equal.
  for (int i = 0; i < c->numKnots; ++i) c->knots[i] = i;
  return c;
}

// A patch of degrees (min(nu, 4) - 1, min(nv, 4) - 1) over at(i, j), unit
// weights.
PATCH_NURBS* patchOver(int nu, int nv, const std::function<POINT3D(int, int)>& at) {
  // The degree is one less than the number of points, up to 3: three points give degree 2, while
  // four or 120 give degree 3. No points are passed in, so the loops below have to fill in the
  // whole net and its weights.
  PATCH_NURBS* s = Creer_Patch_NURBS(std::min(nu, 4) - 1, std::min(nv, 4) - 1, nullptr, nu, nv);
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      s->ctrlPts[i][j] = at(i, j);
      s->weights[i][j] = 1.0;
    }
  return s;
}

// Point k of a closed ring of three distinct points (k = 3 repeats 0).
POINT3D ring(int k, double radius, double height) {
  // The index is reduced before the angle is computed, so point 3 gets the very same floats as
  // point 0 and the ring closes without rounding. With radius 0 the points coincide, though the
  // zeros may differ in sign.
  const double a = 2.0943951023931953 * (k % 3);
  return P(radius * std::cos(a), height, radius * std::sin(a));
}

PATCH_NURBS* sheet(int nu, int nv) {
  // x and z are the indices themselves, so no two control points coincide and a point found in the
  // wrong place shows up at once.
  return patchOver(nu, nv, [](int i, int j) { return P(i, (i * j) % 3, j); });
}
// 4 x 4, closed in u: control rows 0 and 3 equal.
PATCH_NURBS* tube() { return patchOver(4, 4, [](int i, int j) { return ring(i, 2, j); }); }
// 4 x 4, closed in v, both u ends collapsed to poles.
PATCH_NURBS* sphere() {
  // The u index sets the height, 3, 1, -1 and -3, and the radius falls to 0 at the first and last
  // index. Each pole is therefore four control points at one place.
  return patchOver(4, 4, [](int i, int j) { return ring(j, (i == 0 || i == 3) ? 0 : 2, 3 - 2 * i); });
}
// 4 x 4, u index 0 collapsed to an apex, closed in neither direction.
PATCH_NURBS* cone() {
  // The other rows are straight lines from x = 0 to x = 3, so the first and last control points in
  // v differ and the patch stays open although its apex is collapsed.
  return patchOver(4, 4, [](int i, int j) { return i == 0 ? P(0, 5, 0) : P(j, 0, i); });
}

GEN3D* curveObject(NURBS* c) { return NURBS_2_REP3D(c, 4, nullptr); }
// On success the patch record belongs to the object, as PATCH_NURBS_2_REP3D stores the pointer, so
// the tests free the object and not the record.
GEN3D* patchObject(PATCH_NURBS* s) { return PATCH_NURBS_2_REP3D(s, 2, 2); }

// The object in control-point mode, showing its control net.
GEN3D* inCtrlMode(GEN3D* obj) {
  // The flag changes what a point index means in the tag calls: a display point without it, a
  // control point with it. It therefore has to be set before the first point is tagged.
  dataSetGEN3DStatus(obj, kStatusCtrlPoints, true);
  return obj;
}

std::set<int> selectedPoints(GEN3D* obj) {
  std::set<int> out;
  // The count follows the mode as well, so the same loop lists control points in control-point
  // mode and display points otherwise.
  for (int k = 0, n = occurGetMaxPoint(obj); k < n; ++k)
    if (occurIsPtOccur(obj, k)) out.insert(k);
  return out;
}

// ---- Addresses and grids -----------------------------------------------------------------

TEST_F(CtrlPoints, AddressesOnlyInsideTheNet) {
  ObjectPtr curve(curveObject(arch()));
  ObjectPtr patch(patchObject(sheet(4, 3)));
  const auto* c = static_cast<NURBS*>(rep(curve.get())->nurbs);
  const auto* s = static_cast<PATCH_NURBS*>(rep(patch.get())->nurbs);
  EXPECT_EQ(GetCtrlPtREP3D(curve.get(), 5), &c->ctrlPts[5]);
  // With four points in u, index 5 splits into i = 5 % 4 = 1 and j = 5 / 4 = 1, and the last
  // index, 11, into i = 3 and j = 2.
  EXPECT_EQ(GetCtrlPtREP3D(patch.get(), 5), &s->ctrlPts[1][1]);
  EXPECT_EQ(GetCtrlPtREP3D(patch.get(), 11), &s->ctrlPts[3][2]);
  // The indices just below and just past the net are the ones an off-by-one in the range check
  // would let through.
  for (int k : {-1, 6}) EXPECT_EQ(GetCtrlPtREP3D(curve.get(), k), nullptr) << k;
  for (int k : {-1, 12}) EXPECT_EQ(GetCtrlPtREP3D(patch.get(), k), nullptr) << k;
  ObjectPtr plain(testkit::polyline(4));
  // An object without a NURBS record has no control points, so even index 0 gives null.
  EXPECT_EQ(GetCtrlPtREP3D(plain.get(), 0), nullptr);
  EXPECT_EQ(GetCtrlPtREP3D(nullptr, 0), nullptr);
}

TEST_F(CtrlPoints, GridPointsGoToTheirControlPlaces) {
  ObjectPtr six(testkit::polyline(6));
  ObjectPtr seven(testkit::polyline(7));
  // Starts after the two objects are made, so the count covers just the blocks of the converted
  // grids.
  const testkit::LeakGuard guard;
  for (int m = 0; m < 6; ++m) rep(six.get())->points[m] = P(m, 10 * m, 0);
  POINT3D** rows = REP3D_to_POINT3D(3, 2, six.get());
  ASSERT_TRUE(rows);
  // Point m goes to rows[m % 3][m / 3], u running fastest: point 4 lands in [1][1] and point 2 in
  // [2][0].
  EXPECT_TRUE(same(rows[1][1], P(4, 40, 0)));
  EXPECT_TRUE(same(rows[2][0], P(2, 20, 0)));
  EXPECT_EQ(rows[3], rows[0] + 6);  // entry nu just past the block
  Free(rows[0]);
  Free(rows);

  // Fewer points leave the rest zero.
  rows = REP3D_to_POINT3D(4, 2, six.get());
  ASSERT_TRUE(rows);
  // The grid is now four wide, so point 5 moves to [5 % 4][5 / 4] = [1][1]. Place [2][1] would
  // need a point 6, which the object lacks.
  EXPECT_TRUE(same(rows[1][1], P(5, 50, 0)));
  EXPECT_TRUE(same(rows[2][1], P(0, 0, 0)));
  Free(rows[0]);
  Free(rows);

  // Seven points do not fit six places, and the call refuses them instead of dropping the last
  // one.
  EXPECT_EQ(REP3D_to_POINT3D(3, 2, seven.get()), nullptr);
  EXPECT_EQ(REP3D_to_POINT3D(0, 6, six.get()), nullptr);
  EXPECT_EQ(REP3D_to_POINT3D(6, -1, six.get()), nullptr);
  EXPECT_EQ(REP3D_to_POINT3D(3, 2, nullptr), nullptr);
  // The product is 2 to the power 40, which cut to 32 bits would be 0, so the size has to be
  // checked before it is used for an allocation.
  EXPECT_EQ(REP3D_to_POINT3D(1 << 20, 1 << 20, six.get()), nullptr);
  EXPECT_EQ(guard.leaked(), 0);
}

// ---- Control objects -------------------------------------------------------------------------

TEST_F(CtrlPoints, PolygonOfACurveCarriesItsControlSelection) {
  ObjectPtr curve(inCtrlMode(curveObject(arch())));
  // Tagged after the switch to control-point mode, so 1 and 4 name control points.
  for (int k : {1, 4}) FlagObjByIndex(curve.get(), kOccurPoint, k, kTagSelected);
  ObjectPtr poly(Poly_Ctrl(curve.get()));
  ASSERT_TRUE(poly);
  const REP3D* r = rep(poly.get());
  // One masked comparison checks the bits that must be set and also that the NURBS bit is clear:
  // the polygon is a plain curve object, not another NURBS.
  EXPECT_EQ(poly->status & (kKindBits | kStatusOpen | kStatusClassifyPoints | kStatusNurbs),
            kKindCurve | kStatusOpen | kStatusClassifyPoints);
  ASSERT_EQ(r->numPts, 6);
  EXPECT_EQ(r->numEdges, 5);
  EXPECT_EQ(r->gridRow, 6);
  EXPECT_TRUE(r->proj);
  for (int k = 0; k < 6; ++k) EXPECT_TRUE(same(r->points[k], *GetCtrlPtREP3D(curve.get(), k))) << k;
  // Compared as sets because the direction in which an edge is stored does not matter here, just
  // which two points it joins.
  for (int e = 0; e < 5; ++e) EXPECT_EQ(std::set<int>({r->edges[e].first, r->edges[e].second}), std::set<int>({e, e + 1}));
  EXPECT_EQ(selectedPoints(poly.get()), std::set<int>({1, 4}));
  EXPECT_FLOAT_EQ(poly->box.xmax, 7.0f);

  // A closed curve's polygon is open too, its closure the equal end points.
  ObjectPtr closed(curveObject(loop()));
  ASSERT_FALSE(closed->status & kStatusOpen);
  ObjectPtr closedPoly(Poly_Ctrl(closed.get()));
  EXPECT_TRUE(closedPoly->status & kStatusOpen);
  // Seven points give six edges; a seventh, closing edge would have no length, as it would join
  // two equal points.
  EXPECT_EQ(rep(closedPoly.get())->numEdges, 6);
}

TEST_F(CtrlPoints, NetOfAPatchIsItsQuadsTurnedFromTheDisplay) {
  ObjectPtr patch(patchObject(sheet(4, 3)));
  ObjectPtr net(Poly_Ctrl(patch.get()));
  ASSERT_TRUE(net);
  const REP3D* r = rep(net.get());
  EXPECT_EQ(net->status & (kKindBits | kStatusClassifyPoints | kStatusNurbs), kKindShape | kStatusClassifyPoints);
  ASSERT_EQ(r->numPts, 12);
  EXPECT_EQ(r->numFacets, 6);
  EXPECT_EQ(r->facetLen, 30);
  // A net of 4 x 3 points has 3 * 3 = 9 edges along u and 4 * 2 = 8 along v, 17 together, and 3 *
  // 2 = 6 quads of five ints, a count and four indices.
  EXPECT_EQ(r->numEdges, 17);
  EXPECT_EQ(r->gridRow, 0);
  const auto* s = static_cast<PATCH_NURBS*>(rep(patch.get())->nurbs);
  EXPECT_TRUE(same(r->points[5], s->ctrlPts[1][1]));
  EXPECT_TRUE(same(r->points[11], s->ctrlPts[3][2]));
  // The first quad goes round as 0, 1, 5, 4. The display quads that CreatePatchTopo builds go the
  // other way round, 0, 4, 5, 1 for the same corners.
  EXPECT_EQ(std::vector<int>(r->facets, r->facets + 10), std::vector<int>({4, 0, 1, 5, 4, 4, 1, 2, 6, 5}));
  EXPECT_TRUE(testkit::isValidMesh(net.get()));
  EXPECT_TRUE(selectedPoints(net.get()).empty());
}

TEST_F(CtrlPoints, GroupsGatherTheControlObjectsOfTheirMembers) {
  ObjectPtr mixed(testkit::groupOf({curveObject(arch()), testkit::unitCube(), patchObject(sheet(4, 3))}));
  ObjectPtr both(Poly_Ctrl(mixed.get()));
  ASSERT_TRUE(both);
  ASSERT_TRUE(both->status & kKindGroup);
  ARRAY members = Ungroup_GEN3D(both.get(), false);
  // The cube has no control points and adds nothing, so two objects remain, in the order of the
  // group's members.
  ASSERT_EQ(arraySize(members), 2);
  EXPECT_TRUE(static_cast<GEN3D*>(members[0])->status & kKindCurve);
  EXPECT_EQ(rep(static_cast<GEN3D*>(members[0]))->numPts, 6);
  EXPECT_EQ(rep(static_cast<GEN3D*>(members[1]))->numPts, 12);
  Free(members);

  ObjectPtr single(testkit::groupOf({curveObject(arch())}));
  ObjectPtr poly(Poly_Ctrl(single.get()));
  ASSERT_TRUE(poly);
  // One control object is returned as it is, without a group around it.
  EXPECT_TRUE(poly->status & kKindCurve);

  ObjectPtr plain(testkit::groupOf({testkit::unitCube(), testkit::polyline(3)}));
  // No member has control points, so the result is null and not an empty group.
  EXPECT_EQ(Poly_Ctrl(plain.get()), nullptr);
  EXPECT_EQ(Poly_Ctrl(nullptr), nullptr);
}

// Outside control-point mode the tags cover display points: none of them is
// a control-point selection, however many display points the curve has.
TEST_F(CtrlPoints, DisplaySelectionIsNoControlSelection) {
  ObjectPtr curve(curveObject(arch()));
  // Makes sure that the last display index lies beyond the six control points, while 1 and 4 would
  // be valid in either numbering.
  ASSERT_GT(rep(curve.get())->numPts, 6);
  for (int k : {1, 4, rep(curve.get())->numPts - 1}) FlagObjByIndex(curve.get(), kOccurPoint, k, kTagSelected);
  ObjectPtr poly(Poly_Ctrl(curve.get()));
  EXPECT_TRUE(selectedPoints(poly.get()).empty());
  int* spans = nullptr;
  int* moved = nullptr;
  // Starting from -1 shows that the call itself sets both counts to 0 when nothing is selected.
  int spanCount = -1, movedCount = -1;
  Update_Occur_Limit(curve.get(), &spans, &spanCount, &moved, &movedCount);
  EXPECT_EQ(spanCount, 0);
  EXPECT_EQ(movedCount, 0);
  EXPECT_FALSE(spans);
  EXPECT_FALSE(moved);
}

// ---- Coupled selection -----------------------------------------------------------------------

enum class Op { Flag, Unflag, Toggle };

struct Step {
  Op op;
  int k;
};

// The object is made by a function, not stored in the table, so that it is built inside the test
// while the fixture's window exists. The steps run in order, and the expected set is the complete
// selection after the last one.
struct CouplingRow {
  const char* name;
  std::function<GEN3D*()> make;
  std::vector<Step> steps;
  std::set<int> expected;
};

// Goes through the calls that tag by index, since the coupling under test happens inside them;
// setting the tags directly would bypass it.
void apply(GEN3D* obj, const Step& s) {
  if (s.op == Op::Flag) FlagObjByIndex(obj, kOccurPoint, s.k, kTagSelected);
  else if (s.op == Op::Unflag) UnflagObjByIndex(obj, kOccurPoint, s.k, kTagSelected);
  else ToggleObjByIndex(obj, kOccurPoint, s.k, kTagSelected);
}

// WithParamInterface adds the parameter without a second ::testing::Test base, as CtrlPoints
// already brings one.
class Coupling : public CtrlPoints, public ::testing::WithParamInterface<CouplingRow> {};

TEST_P(Coupling, CoincidentControlPointsFollow) {
  const CouplingRow& row = GetParam();
  ObjectPtr obj(inCtrlMode(row.make()));
  // For the steps flag 6, flag 2, unflag 0 on the closed curve, the first selects {0, 6}, the
  // second adds 2 and the third clears both ends, leaving {2}. A toggle acts on the state reached
  // so far: after toggling 6, point 0 is selected too, so toggling 0 clears the pair.
  for (const Step& s : row.steps) apply(obj.get(), s);
  EXPECT_EQ(selectedPoints(obj.get()), row.expected);
}

GEN3D* closedCurve() { return curveObject(loop()); }
GEN3D* periodicCurve() { return curveObject(periodic()); }
GEN3D* openCurve() { return curveObject(arch()); }
GEN3D* tubePatch() { return patchObject(tube()); }
GEN3D* spherePatch() { return patchObject(sphere()); }
GEN3D* conePatch() { return patchObject(cone()); }

// Patch point k is control point (k mod 4, k div 4): the tube's seam pairs
// are (4 j, 4 j + 3); the sphere's poles 0, 4, 8, 12 and 3, 7, 11, 15, its
// v seam pairs (i, i + 12).
INSTANTIATE_TEST_SUITE_P(
    CtrlPoints, Coupling,
    ::testing::Values(
        CouplingRow{"closedCurveSelectsItsOtherEnd", closedCurve, {{Op::Flag, 0}}, {0, 6}},
        CouplingRow{"closedCurveDeselectsItsOtherEnd", closedCurve, {{Op::Flag, 6}, {Op::Flag, 2}, {Op::Unflag, 0}}, {2}},
        CouplingRow{"closedCurveToggles", closedCurve, {{Op::Toggle, 6}, {Op::Toggle, 0}}, {}},
        CouplingRow{"periodicCurvePairsItsRepeatedPoints", periodicCurve, {{Op::Flag, 1}}, {1, 6}},
        CouplingRow{"periodicCurveDeselectsOnePair", periodicCurve, {{Op::Flag, 0}, {Op::Flag, 6}, {Op::Unflag, 5}},
                    {1, 6}},
        CouplingRow{"openCurveCouplesNothing", openCurve, {{Op::Flag, 0}, {Op::Flag, 5}, {Op::Unflag, 0}}, {5}},
        CouplingRow{"tubeSelectsAcrossItsSeam", tubePatch, {{Op::Flag, 8}}, {8, 11}},
        CouplingRow{"tubeKeepsTheOtherSeamPair", tubePatch, {{Op::Flag, 8}, {Op::Flag, 12}, {Op::Unflag, 11}},
                    {12, 15}},
        CouplingRow{"tubeInnerPointAlone", tubePatch, {{Op::Flag, 5}}, {5}},
        CouplingRow{"spherePoleSelectsWhole", spherePatch, {{Op::Flag, 4}}, {0, 4, 8, 12}},
        CouplingRow{"spherePoleDeselectsWhole", spherePatch,
                    {{Op::Flag, 7}, {Op::Flag, 1}, {Op::Toggle, 11}}, {1, 13}},
        CouplingRow{"sphereSeamPair", spherePatch, {{Op::Flag, 14}}, {2, 14}},
        CouplingRow{"collapsedWithoutClosureCouplesNothing", conePatch, {{Op::Flag, 4}}, {4}},
        CouplingRow{"collapsedWithoutClosureDeselectsOne", conePatch,
                    {{Op::Flag, 4}, {Op::Flag, 8}, {Op::Unflag, 4}}, {8}}),
    [](const auto& info) { return info.param.name; });

// Outside control-point mode the display points are tagged and nothing is
// coupled.
TEST_F(CtrlPoints, NoCouplingOutsideControlPointMode) {
  ObjectPtr closed(closedCurve());
  FlagObjByIndex(closed.get(), kOccurPoint, 0, kTagSelected);
  // In control-point mode the same call on this curve would select 0 and 6.
  EXPECT_EQ(selectedPoints(closed.get()), std::set<int>({0}));
  ObjectPtr plain(testkit::polyline(4));
  // There is no result to compare: an object without a record and a null object just have to be
  // accepted without a crash.
  Update_NURBS_Selection(plain.get(), 1);
  Update_NURBS_Selection(nullptr, 0);
}

// Classes of control points that must share one selection state, from the
// shapes as built (not from the coupling code).
using Classes = std::vector<std::vector<int>>;

struct RandomRow {
  const char* name;
  std::function<GEN3D*()> make;
  Classes classes;
};

// Where the Coupling table checks chosen steps against a full selection, this walk checks one rule
// under random steps: coincident points agree at any moment.
class CouplingWalk : public CtrlPoints, public ::testing::WithParamInterface<RandomRow> {};

TEST_P(CouplingWalk, CoincidentPointsAlwaysShareAState) {
  const RandomRow& row = GetParam();
  ObjectPtr obj(inCtrlMode(row.make()));
  const int n = occurGetMaxPoint(obj.get());
  std::mt19937 rng(600);
  std::uniform_int_distribution<int> point(0, n - 1), op(0, 2);
  // The classes are compared after each step, not just at the end, so a failure names the step
  // that broke the agreement and a later step cannot hide it.
  for (int step = 0; step < 300; ++step) {
    // The numbers 0 to 2 stand for the enumerators of Op in their order, so a new operation needs
    // a wider range above. The braces fix the evaluation order: the operation is drawn before the
    // point.
    const Step s{Op(op(rng)), point(rng)};
    apply(obj.get(), s);
    for (const auto& cls : row.classes)
      for (int k : cls)
        ASSERT_EQ(occurIsPtOccur(obj.get(), k), occurIsPtOccur(obj.get(), cls[0]))
            << "step " << step << " point " << k << " against " << cls[0];
  }
}

// The open curve and the cone are left out because they have no class to compare. On the sphere
// the seam pairs (0, 12) and (3, 15) lie within the pole classes, which leaves 1 with 13 and 2
// with 14.
INSTANTIATE_TEST_SUITE_P(
    CtrlPoints, CouplingWalk,
    ::testing::Values(RandomRow{"closedCurve", closedCurve, {{0, 6}}},
                      RandomRow{"periodicCurve", periodicCurve, {{0, 5}, {1, 6}}},
                      RandomRow{"tube", tubePatch, {{0, 3}, {4, 7}, {8, 11}, {12, 15}}},
                      RandomRow{"sphere", spherePatch, {{0, 4, 8, 12}, {3, 7, 11, 15}, {1, 13}, {2, 14}}}),
    [](const auto& info) { return info.param.name; });

// A pole of many control points: the coupling's own tag changes must not
// nest one call per pole point (a pole this size overflows the small stack
// below when they do).
constexpr int kPolePoints = 500;
// Has to hold one ordinary selection call but not hundreds nested in one another. It also cannot
// go below the system's minimum thread stack size.
constexpr size_t kSmallStack = 128 * 1024;

void* selectOnePolePoint(void* obj) {
  // Index 3 * 7 is i = 0, j = 7 in a net three wide: a point inside the pole, away from the v
  // seam.
  FlagObjByIndex(static_cast<GEN3D*>(obj), kOccurPoint, 3 * 7, kTagSelected);
  return nullptr;
}

TEST_F(CtrlPoints, ALargePoleIsSelectedWithoutNesting) {
  // 3 x kPolePoints, closed in v, u ends collapsed to poles.
  ObjectPtr obj(inCtrlMode(patchObject(patchOver(3, kPolePoints, [](int i, int j) {
    // Dividing by one less than the number of points and reducing j the same way brings the last
    // point, 499, back to angle 0, so the net closes in v exactly.
    const double a = 6.283185307179586 * (j % (kPolePoints - 1)) / (kPolePoints - 1);
    const double r = i == 1 ? 2 : 0;
    return P(r * std::cos(a), 2 - 2 * i, r * std::sin(a));
  }))));
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kSmallStack);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, selectOnePolePoint, obj.get()), 0);
  // The selection is read after the join, when the other thread can no longer be changing the
  // tags.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  std::set<int> pole;
  // The pole at i = 0 has the indices 3 * j. The opposite pole, 3 * j + 2, has to stay unselected.
  for (int j = 0; j < kPolePoints; ++j) pole.insert(3 * j);
  EXPECT_EQ(selectedPoints(obj.get()), pole);
}

// ---- Spans of the selected control points ------------------------------------------------------

struct Limits {
  // The lists are filled and grown by the library through pointers to these fields, so they are
  // released with its own Free. The counts start at -1 to tell an untouched field from an empty
  // list.
  int* spans = nullptr;
  int* moved = nullptr;
  int spanCount = -1, movedCount = -1;
  ~Limits() {
    Free(spans);
    Free(moved);
  }
  // The argument is the number of ints per entry. Spans are read as pairs for curves and patches
  // alike; moved points take one int on a curve and a pair (i, j) on a patch.
  std::vector<int> spanList(int per) const { return std::vector<int>(spans, spans + per * spanCount); }
  std::vector<int> movedList(int per) const { return std::vector<int>(moved, moved + per * movedCount); }
};

TEST_F(CtrlPoints, EveryControlPointSelectedListsEachPointAndCellOnce) {
  // 5 x 4 control points, degrees 2 and 1: u spans 2 .. 4, v spans 1 .. 3.
  PATCH_NURBS* s = Creer_Patch_NURBS(2, 1, nullptr, 5, 4);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j) {
      s->ctrlPts[i][j] = P(i, j, (i + j) % 2);
      s->weights[i][j] = 1;
    }
  ObjectPtr obj(inCtrlMode(patchObject(s)));
  for (int k = 0; k < 20; ++k) FlagObjByIndex(obj.get(), kOccurPoint, k, kTagSelected);
  Limits l;
  Update_Occur_Limit(obj.get(), &l.spans, &l.spanCount, &l.moved, &l.movedCount);
  std::vector<int> moved, cells;
  for (int k = 0; k < 20; ++k) moved.insert(moved.end(), {k % 5, k / 5});
  EXPECT_EQ(l.movedList(2), moved);
  // Three u spans times three v spans. The supports of neighbouring control points overlap, so
  // listing cells point by point without removing repeats would give more than nine.
  ASSERT_EQ(l.spanCount, 9);
  std::set<std::pair<int, int>> seen;
  for (int c = 0; c < 9; ++c) seen.emplace(l.spans[2 * c], l.spans[2 * c + 1]);
  // A set drops repeats, so nine entries left from nine listed means that no cell came twice.
  EXPECT_EQ(seen.size(), 9u);
  EXPECT_EQ(*seen.begin(), std::make_pair(2, 1));
  EXPECT_EQ(*seen.rbegin(), std::make_pair(4, 3));
}

// The lists of the selected control points are those that marking each of
// them in increasing order gives, for curves and patches.
TEST_F(CtrlPoints, SelectedPointsListAsMarkingThemOneByOne) {
  std::mt19937 rng(62);
  for (int trial = 0; trial < 30; ++trial) {
    const bool curve = trial % 2 == 0;
    ObjectPtr obj(inCtrlMode(curve ? curveObject(nurbsref::randomCurve(rng))
                                   : patchObject(nurbsref::randomPatch(rng))));
    ASSERT_TRUE(obj);
    const int n = occurGetMaxPoint(obj.get());
    std::bernoulli_distribution pick(0.3);
    Limits expected;
    // The marking calls below add to these lists, so the counts have to start from 0 and not from
    // the -1 of a fresh Limits.
    expected.spanCount = expected.movedCount = 0;
    for (int k = 0; k < n; ++k) {
      if (!pick(rng)) continue;
      // This goes through the coupling, while the call after it records point k alone. The
      // comparison therefore relies on random shapes without coupled control points, as a partner
      // would be selected but missing from the expected lists.
      FlagObjByIndex(obj.get(), kOccurPoint, k, kTagSelected);
      if (curve)
        Intervalles_de_Modif_2(static_cast<NURBS*>(rep(obj.get())->nurbs), k, &expected.spans, &expected.spanCount,
                               &expected.moved, &expected.movedCount);
      else {
        auto* s = static_cast<PATCH_NURBS*>(rep(obj.get())->nurbs);
        Intervalles_de_Modif_Patch(s, k % s->numPtsU, k / s->numPtsU, &expected.spans, &expected.spanCount,
                                   &expected.moved, &expected.movedCount);
      }
    }
    Limits l;
    Update_Occur_Limit(obj.get(), &l.spans, &l.spanCount, &l.moved, &l.movedCount);
    // The lists are compared as sequences, so the order of the entries counts as well as their
    // content.
    EXPECT_EQ(l.spanList(2), expected.spanList(2)) << "trial " << trial;
    EXPECT_EQ(l.movedList(curve ? 1 : 2), expected.movedList(curve ? 1 : 2)) << "trial " << trial;
  }
}

// Caller blocks are grown in place; a large net with every point selected
// is listed in one pass over the points.
TEST_F(CtrlPoints, LargeSelectionsGrowTheCallersLists) {
  constexpr int kSide = 120;
  // One step per span keeps the display mesh small, as the test is about the control net.
  ObjectPtr obj(inCtrlMode(PATCH_NURBS_2_REP3D(sheet(kSide, kSide), 1, 1)));
  ASSERT_TRUE(obj);
  REP3D* r = rep(obj.get());
  // The tag table is sized for the whole net, 14400 points, and marked directly, which avoids
  // 14400 separate calls through the coupling.
  AllocOccur(&r->ptOccur, kSide * kSide);
  for (int k = 0; k < kSide * kSide; ++k) MarkOccurREP3D(r, kOccurPoint, k, kTagSelected);
  Limits l;
  // Room for two ints, one entry, so the call has to enlarge both blocks. They come from the
  // library's Alloc because the library is the one to grow them, and it hands the new addresses
  // back through the pointers.
  l.spans = static_cast<int*>(Alloc(2, int(sizeof(int))));
  l.moved = static_cast<int*>(Alloc(2, int(sizeof(int))));
  Update_Occur_Limit(obj.get(), &l.spans, &l.spanCount, &l.moved, &l.movedCount);
  EXPECT_EQ(l.movedCount, kSide * kSide);
  // The sheet has degree 3 in both directions, so 120 points give 120 - 3 = 117 spans each way and
  // 117 * 117 = 13689 cells.
  EXPECT_EQ(l.spanCount, (kSide - 3) * (kSide - 3));
  // The last entry starts at int 2 * 14399 and holds the u index of point 14399, which is 14399 %
  // 120 = 119.
  EXPECT_EQ(l.moved[2 * (kSide * kSide - 1)], kSide - 1);
}

// ---- Write-back of the control objects -------------------------------------------------------

TEST_F(CtrlPoints, WritingBackAnUneditedControlObjectChangesNothing) {
  std::mt19937 rng(63);
  for (int trial = 0; trial < 20; ++trial) {
    const bool curve = trial % 2 == 0;
    ObjectPtr obj(curve ? curveObject(nurbsref::randomCurve(rng)) : patchObject(nurbsref::randomPatch(rng)));
    ASSERT_TRUE(obj);
    // Copied before the write-back, since the object's own record is the one that may change. The
    // pointer is untyped because the two record types differ, and the curve flag decides below how
    // it is compared and freed.
    void* before = curve ? static_cast<void*>(Copy_NURBS(static_cast<NURBS*>(rep(obj.get())->nurbs)))
                         : static_cast<void*>(Affecter_Patch_NURBS(static_cast<PATCH_NURBS*>(rep(obj.get())->nurbs)));
    ObjectPtr ctrl(Poly_Ctrl(obj.get()));
    EXPECT_EQ(Update_NURBS_REP3D(obj.get(), ctrl.get()), 1);
    if (curve) {
      EXPECT_EQ(Equal_NURBS(static_cast<NURBS*>(before), static_cast<NURBS*>(rep(obj.get())->nurbs)), 1);
      Free_NURBS(static_cast<NURBS*>(before));
    } else {
      EXPECT_EQ(Equal_PATCH_NURBS(static_cast<PATCH_NURBS*>(before), static_cast<PATCH_NURBS*>(rep(obj.get())->nurbs)),
                1);
      Free_Patch_NURBS(static_cast<PATCH_NURBS*>(before));
    }
  }
}

TEST_F(CtrlPoints, AnEditedNetMovesItsControlPoint) {
  ObjectPtr patch(patchObject(sheet(4, 3)));
  ObjectPtr net(Poly_Ctrl(patch.get()));
  // The net is a separate object, so this edit leaves the patch as it was until Update_NURBS_REP3D
  // carries it over. Point 5 of a net four wide is control point [1][1].
  rep(net.get())->points[5] = P(9, 9, 9);
  ASSERT_EQ(Update_NURBS_REP3D(patch.get(), net.get()), 1);
  EXPECT_TRUE(same(static_cast<PATCH_NURBS*>(rep(patch.get())->nurbs)->ctrlPts[1][1], P(9, 9, 9)));
}

}  // namespace
