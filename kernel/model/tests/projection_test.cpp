// Projection of points and objects, clip codes, segment clipping, inverse
// projection and picking, in both projection modes.
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/group.h"
#include "geokern/object.h"
#include "geokern/occur.h"
#include "shapes.h"
#include "views_fixture.h"

using namespace viewtest;

namespace {


// Sends known points, segments and objects through the projection calls and compares screen
// positions, depths and status bits with values worked out by hand for a viewport centred on (400,
// 300). The calls take no view argument: they work on the view of the live ViewWindow, so a test
// opens a window first, then aims it with look() or takes the default from view(). Test points are
// placed as offsets from kTarget, or through viewPoint from view-space coordinates. RoundTrip
// feeds projected pixels back into the inverse calls, and the picking tests combine the same view
// with occurrence tags.
POINT3D offsetFrom(const POINT3D& p, double dx, double dy, double dz) {
  return POINT3D{float(p.x + dx), float(p.y + dy), float(p.z + dz)};
}

// Takes the axis as a number so that RoundTrip can run one piece of arithmetic on x, y or z
// planes. A value other than 0 or 1 reads z.
float coordOf(const POINT3D& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// value is the coordinate held fixed on the given axis; the inverse call works out the other two
// from the pixel.
POINT3D inverseOn(int axis, int sx, int sy, double value) {
  POINT3D out;
  if (axis == 0) Inverse_ptX(&out, sx, sy, value);
  else if (axis == 1) Inverse_ptY(&out, sx, sy, value);
  else Inverse_ptZ(&out, sx, sy, value);
  return out;
}

// The result is exactly 0.0 only when the three coordinates match, which the clamping test relies
// on.
double distance(const POINT3D& a, const POINT3D& b) {
  return std::hypot(double(a.x) - b.x, double(a.y) - b.y, double(a.z) - b.z);
}

// The final 1 asks for an open curve. The caller owns the result and either frees it or hands it
// to a group that is freed later.
GEN3D* curveOf(const std::vector<POINT3D>& points) {
  return Cree_forme_courbe(points.data(), int(points.size()), 1);
}

// ---- Points ----------------------------------------------------------------------------

class ParallelTarget : public ::testing::TestWithParam<Mode> {};

// The target lies on the view axis, so its offset from the centre is zero and no scale can move
// it. The depth must stay 450 too: the scale acts on screen offsets, not on depth.
TEST_P(ParallelTarget, LandsOnTheViewportCentreWhateverTheScale) {
  ViewWindow w(GetParam());
  VIEW3D* v = w.look(POINT3D{-90, 230, 450}, kTarget, false);
  for (double scale : {v->scaleRatio, 1.0, 3.7}) {
    v->scaleRatio = scale;
    PROJ_POINT r;
    Project_POINT3D(&r, &kTarget);
    EXPECT_EQ(r.x, 400);
    EXPECT_EQ(r.y, 300);
    EXPECT_EQ(r.depth, 450.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ParallelTarget, ::testing::Values(Mode::Host, Mode::Own),
                         [](const auto& info) { return modeName(info.param); });

// Seen from above with the eye leaning towards -x, world +z runs to the right on screen and world
// +x runs up.
TEST(ParallelProjection, ViewFromAboveOnTheSide) {
  ViewWindow w;
  VIEW3D* v = w.look(offsetFrom(kTarget, -60, 400, 20), kTarget, false);
  // The expected directions below hold for code 12 alone, so another code ends the test here.
  ASSERT_EQ(v->viewCode, 12);
  // At 2 pixels per unit, 10 units along z give 400 + 20 = 420, and 10 units along x give 300 - 20
  // = 280, since screen y grows downwards.
  v->scaleRatio = 2.0;
  PROJ_POINT r;
  const POINT3D alongZ = offsetFrom(kTarget, 0, 0, 10);
  Project_POINT3D(&r, &alongZ);
  EXPECT_EQ(r.x, 420);
  EXPECT_EQ(r.y, 300);
  const POINT3D alongX = offsetFrom(kTarget, 10, 0, 0);
  Project_POINT3D(&r, &alongX);
  EXPECT_EQ(r.x, 400);
  EXPECT_EQ(r.y, 280);
  // Unknown view codes project everything onto the centre at depth 0.
  v->viewCode = 7;
  Project_POINT3D(&r, &alongX);
  EXPECT_EQ(r.x, 400);
  EXPECT_EQ(r.y, 300);
  EXPECT_EQ(r.depth, 0.0f);
}

TEST(OwnPerspective, LineOfSightAndTheClipW) {
  ViewWindow w(Mode::Own);
  VIEW3D* v = w.view();
  // With no sideways offset the point must hit the centre pixel, which leaves depth as the one
  // value to work out: 100 * 20.1 = 2010.
  const POINT3D p = viewPoint(v, 0, 0, 100);
  PROJ_POINT r;
  Project_POINT3D(&r, &p);
  EXPECT_EQ(r.x, 400);
  EXPECT_EQ(r.y, 300);
  EXPECT_NEAR(v->projZ, 100 * 20.1, 1e-3);
  EXPECT_EQ(v->projW, v->projZ);
  EXPECT_EQ(r.w, float(v->projZ));
  // The eye itself: the depth floor keeps the division finite.
  Project_POINT3D(&r, &v->eye);
  // The comparison is exact because the floor value itself is stored; a depth computed for the eye
  // would be about zero.
  EXPECT_EQ(v->projZ, 0.0001);
}

// Both modes must agree for points on either side of the target, near and far, so that a caller
// need not know which one is active.
TEST(Modes, GiveTheSameScreenPoints) {
  const POINT3D points[] = {{0, 50, 0}, {120, -30, 40}, {-300, 200, -100}, {35.5f, 61.25f, 300}, {900, 50, -800}};
  std::vector<PROJ_POINT> host, own;
  // Each pass has its own window, destroyed at the end of the pass, so the second mode starts
  // without the view of the first.
  for (Mode m : {Mode::Host, Mode::Own}) {
    ViewWindow w(m);
    w.look(POINT3D{-150, 260, 380}, POINT3D{10, 40, -20});
    for (const POINT3D& p : points) {
      PROJ_POINT r;
      Project_POINT3D(&r, &p);
      (m == Mode::Host ? host : own).push_back(r);
    }
  }
  for (size_t i = 0; i < host.size(); ++i) {
    // Screen coordinates are truncated to integers, so a tiny difference can cost a whole pixel:
    // 399.9999 becomes 399 while 400.0001 becomes 400.
    EXPECT_NEAR(host[i].x, own[i].x, 1) << i;
    EXPECT_NEAR(host[i].y, own[i].y, 1) << i;
    // The tolerance grows with the depth, as float rounding does: at a depth of 2000 it allows
    // 0.02.
    EXPECT_NEAR(host[i].depth, own[i].depth, std::fabs(own[i].depth) * 1e-5) << i;
  }
}

// ---- Clip codes ------------------------------------------------------------------------

TEST(ClipCodes, FollowTheOrderOfTheTests) {
  // A point gets a single code, not a set of bits, so the order of the tests decides when several
  // bounds are broken. The rows with two faults fix that order: above wins over right, and right
  // wins over near.
  ViewWindow w(Mode::Own);
  const VIEW3D* v = w.view();
  struct Row {
    const char* name;
    // The focal factor is 20.1, so c = 1 gives w = 20.1, and an offset of 30 is past the edge.
    // With c = 0.001, w is 0.0201, below the near limit of 0.1.
    double a, b, c;  // view space; w = c * focal
    uint8_t code;
  };
  const Row rows[] = {
      {"Inside", 0, 0, 100, 0},      {"Right", 30, 0, 1, 1},          {"Left", -30, 0, 1, 2},
      {"Below", 0, 30, 1, 3},        {"Above", 0, -30, 1, 4},         {"Near", 0, 0, 0.001, 5},
      {"NearAndRight", 1, 0, 0.001, 1}, {"RightAndAbove", 30, -30, 1, 4}, {"Behind", 0, 0, -1, 4},
  };
  std::vector<POINT3D> points;
  for (const Row& r : rows) points.push_back(viewPoint(v, r.a, r.b, r.c));
  std::vector<PROJ_POINT> out(points.size());
  float minDepth = 0, maxDepth = 0;
  Project_POINT3DArray(points.data(), out.data(), int(points.size()), &minDepth, &maxDepth);
  for (size_t i = 0; i < points.size(); ++i) EXPECT_EQ(out[i].clip, rows[i].code) << rows[i].name;
  // The depth range takes in clipped points as well: the minimum comes from the Behind row, -1 *
  // 20.1, and the maximum from the Inside row, 100 * 20.1.
  EXPECT_NEAR(minDepth, -20.1, 1e-3);
  EXPECT_NEAR(maxDepth, 2010, 1e-2);
  // A null output leaves everything alone.
  minDepth = 7;
  Project_POINT3DArray(points.data(), nullptr, int(points.size()), &minDepth, &maxDepth);
  EXPECT_EQ(minDepth, 7);
}

// ---- Projection then inverse projection -------------------------------------------------

struct TripRow {
  // Becomes part of the generated test name, so it must be unique in the table and made of
  // characters GoogleTest accepts.
  const char* name;
  POINT3D eyeOffset;
  int code;
};

// The code follows the largest horizontal offset and its sign: +z gives 1, -x gives 2, -z gives 3,
// +x gives 4. When height dominates, 10 is added: (-60, 400, 20) leans towards -x, so its code is
// 12.
const TripRow kTripRows[] = {
    {"Code1", {-90, 180, 450}, 1},    {"Code1AlongZ", {0, 0, 400}, 1},   {"Code3", {30, 40, -400}, 3},
    {"Code2", {-400, 40, 30}, 2},     {"Code2AlongX", {-400, 0, 0}, 2},  {"Code4", {400, 40, -30}, 4},
    {"Code11", {20, 400, 60}, 11},    {"Code12", {-60, 400, 20}, 12},    {"Code13", {20, 400, -60}, 13},
    {"Code14", {60, 400, 20}, 14},
};

// The plane a view code is picked on: z for 1 and 3, x for 2 and 4, y from above.
int pickAxis(int code) { return code > 4 ? 1 : (code % 2 ? 2 : 0); }

// Ten rows, two modes and two projections make 40 cases.
class RoundTrip : public ::testing::TestWithParam<std::tuple<TripRow, Mode, bool>> {};

// Projects a point p of the picking plane, then inverts its pixel and the neighbours to the right
// and below. These give an origin q and two edge vectors u and v of the pixel's footprint on the
// plane, and p must lie inside that footprint.
TEST_P(RoundTrip, ReturnsThePointWithinOnePixel) {
  const auto& [row, mode, perspective] = GetParam();
  ViewWindow w(mode);
  VIEW3D* v = w.look(offsetFrom(kTarget, row.eyeOffset.x, row.eyeOffset.y, row.eyeOffset.z), kTarget, perspective);
  ASSERT_EQ(v->viewCode, row.code);
  const int axis = pickAxis(row.code);
  // a1 and a2 are the two axes that span the plane, in rising order: 1 and 2 for x, 0 and 2 for y,
  // 0 and 1 for z.
  const int a1 = axis == 0 ? 1 : 0;
  const int a2 = axis == 2 ? 1 : 2;
  int checked = 0;
  for (double s : {-1.0, -0.37, 0.0, 0.61, 1.0})
    for (double t : {-1.0, -0.23, 0.0, 0.45, 1.0}) {
      double d[3] = {0, 0, 0};
      // The 5 x 5 grid reaches 900 and 700 units from the target, well out of view in some cases;
      // such points are skipped below.
      d[a1] = 900 * s;
      d[a2] = 700 * t;
      const POINT3D p = offsetFrom(kTarget, d[0], d[1], d[2]);
      if (!Is_point_visible(&p)) continue;
      PROJ_POINT r;
      Project_POINT3D(&r, &p);
      // Leaves out the last column and row, so that the neighbours at r.x + 1 and r.y + 1 are
      // still inside the viewport and the footprint keeps its full size.
      if (r.x < 0 || r.x >= 799 || r.y < 0 || r.y >= 599) continue;
      // The truncated screen point lies at most one pixel up-left of p:
      // p - q is inside the footprint of that pixel on the plane.
      const double value = coordOf(p, axis);
      const POINT3D q = inverseOn(axis, r.x, r.y, value);
      const POINT3D qx = inverseOn(axis, r.x + 1, r.y, value);
      const POINT3D qy = inverseOn(axis, r.x, r.y + 1, value);
      // The fixed coordinate is passed through rather than computed, so it must come back bit for
      // bit.
      EXPECT_EQ(coordOf(q, axis), coordOf(p, axis));
      const double e1 = coordOf(p, a1) - coordOf(q, a1), e2 = coordOf(p, a2) - coordOf(q, a2);
      const double u1 = coordOf(qx, a1) - coordOf(q, a1), u2 = coordOf(qx, a2) - coordOf(q, a2);
      const double v1 = coordOf(qy, a1) - coordOf(q, a1), v2 = coordOf(qy, a2) - coordOf(q, a2);
      // Solves e = alpha * u + beta * v by Cramer's rule. With u = (0.5, 0), v = (0, -0.5) and e =
      // (0.2, -0.1), det is -0.25, alpha 0.4 and beta 0.2: p lies inside the pixel.
      const double det = u1 * v2 - u2 * v1;
      // A zero determinant means that the two pixel steps are parallel on the plane, and the
      // divisions below would have no meaning.
      ASSERT_NE(det, 0.0);
      const double alpha = (e1 * v2 - e2 * v1) / det, beta = (u1 * e2 - u2 * e1) / det;
      // The slack of 0.01 pixel absorbs float rounding when p falls right on a pixel border.
      EXPECT_GE(alpha, -0.01) << s << " " << t;
      EXPECT_LE(alpha, 1.01) << s << " " << t;
      EXPECT_GE(beta, -0.01) << s << " " << t;
      EXPECT_LE(beta, 1.01) << s << " " << t;
      if (!perspective) {
        // In a parallel view one pixel spans 1 / scaleRatio units wherever it lies, for example
        // 0.5 at a ratio of 2. In perspective the span changes with depth, so it is not checked
        // there.
        EXPECT_NEAR(std::hypot(u1, u2), 1 / v->scaleRatio, 1e-3 / v->scaleRatio);
      }
      ++checked;
    }
  // Without a minimum count, a view that skipped all 25 grid points would pass unnoticed.
  EXPECT_GE(checked, 9);
}

// The generators must stand in the order of the tuple's members: row, mode, perspective.
INSTANTIATE_TEST_SUITE_P(Views, RoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kTripRows), ::testing::Values(Mode::Host, Mode::Own),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + modeName(std::get<1>(info.param)) +
                                  (std::get<2>(info.param) ? "Perspective" : "Parallel");
                         });

TEST(InverseProjection, ParallelSideViewAndClamping) {
  ViewWindow w;
  w.look(offsetFrom(kTarget, -400, 40, 30), kTarget, false);
  POINT3D out;
  // The centre pixel looks along the axis through the target, so only x changes, to the value
  // asked for.
  Inverse_ptX(&out, 400, 300, 7.5);
  EXPECT_EQ(out.x, 7.5f);
  EXPECT_EQ(out.y, kTarget.y);
  EXPECT_EQ(out.z, kTarget.z);
  POINT3D corner, clamped;
  // (-50, 900) must be pulled back to (0, 600), so both calls end at the same corner. The lower
  // limit is 600, the viewport's height, not its last row 599.
  Inverse_ptX(&corner, 0, 600, 7.5);
  Inverse_ptX(&clamped, -50, 900, 7.5);
  EXPECT_EQ(distance(corner, clamped), 0.0);
  // Plane codes: 4 z, 6 x, any other y.
  const int screen[2] = {400, 300};
  // Three different coordinates make it visible which one the plane code picked as the fixed
  // value.
  const POINT3D ref{1, 2, 3};
  EXPECT_EQ(Inverse_pt_plane(screen, &out, &ref, 6)->x, 1.0f);
  EXPECT_EQ(Inverse_pt_plane(screen, &out, &ref, 4)->z, 3.0f);
  EXPECT_EQ(Inverse_pt_plane(screen, &out, &ref, 5)->y, 2.0f);
}

class EdgeOnPlane : public ::testing::TestWithParam<Mode> {};

// A level view's centre row runs parallel to every plane y = const.
TEST_P(EdgeOnPlane, GivesTheValueWithTheTargetsOtherCoordinates) {
  ViewWindow w(GetParam());
  w.look(POINT3D{30, 50, 400}, kTarget);
  POINT3D out;
  // Row 300 looks along y = 50 and never meets y = 77, so the plane has no point to offer. Column
  // 123 is off centre to show that the fallback to the target ignores it.
  Inverse_ptY(&out, 123, 300, 77);
  EXPECT_EQ(out.x, kTarget.x);
  EXPECT_EQ(out.y, 77.0f);
  EXPECT_EQ(out.z, kTarget.z);
}

INSTANTIATE_TEST_SUITE_P(Modes, EdgeOnPlane, ::testing::Values(Mode::Host, Mode::Own),
                         [](const auto& info) { return modeName(info.param); });

// ---- Segment clipping ----------------------------------------------------------------------

TEST(ProjectVertex, ParallelCutsToTheViewport) {
  ViewWindow w;
  VIEW3D* v = w.look(POINT3D{0, 50, 400}, kTarget, false);
  v->scaleRatio = 1.0;  // screen = (x - t.x + 400, t.y - y + 300)
  // The ends project to x = -4600 and 5400, so both are cut, to the first and last columns 0 and
  // 799. The height of 10 puts the line on row 300 - 10 = 290.
  const POINT3D farLeft = offsetFrom(kTarget, -5000, 10, 0), farRight = offsetFrom(kTarget, 5000, 10, 0);
  const PROJ_POINT* pair = Project_vertex(&farLeft, &farRight);
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair[0].x, 0);
  EXPECT_EQ(pair[1].x, 799);
  EXPECT_EQ(pair[0].y, 290);
  EXPECT_EQ(pair[1].y, 290);

  // The slope is 200 / 400 = 0.5, so the cut at x = 0 moves the first end down from 100 to 150.
  // The second end is inside and must stay as it is.
  const POINT3D a = offsetFrom(kTarget, -500, 200, 0), b = offsetFrom(kTarget, -100, 0, 0);
  pair = Project_vertex(&a, &b);  // (-100, 100) to (300, 300)
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair[0].x, 0);
  EXPECT_EQ(pair[0].y, 150);
  EXPECT_EQ(pair[1].x, 300);
  EXPECT_EQ(pair[1].y, 300);

  // Projects to (-500, 300) and (-300, 250), both left of the viewport; a segment with nothing to
  // show gives null.
  const POINT3D c = offsetFrom(kTarget, -900, 0, 0), d = offsetFrom(kTarget, -700, 50, 0);
  EXPECT_EQ(Project_vertex(&c, &d), nullptr);
}

TEST(ProjectVertex, PerspectiveMovesTheEndBehindTheNearPlane) {
  ViewWindow w(Mode::Own);
  const VIEW3D* v = w.view();
  // The depths 100 and -100 put the near-plane crossing almost exactly halfway, so x there is
  // 0.00105 / 2 = 0.000525. On screen that is 0.000525 / 0.1 * 800 = 4.2 pixels.
  const POINT3D front = viewPoint(v, 0, 0, 100), behind = viewPoint(v, 0.00105, 0, -100);
  PROJ_POINT expected;
  Project_POINT3D(&expected, &front);
  const PROJ_POINT* pair = Project_vertex(&front, &behind);
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair[0].x, expected.x);
  EXPECT_EQ(pair[0].y, expected.y);
  EXPECT_EQ(pair[0].depth, expected.depth);
  // On the near plane x = 0.000525 and w = 0.1: 4.2 pixels right of the centre.
  EXPECT_EQ(pair[1].x, 404);
  EXPECT_EQ(pair[1].y, 300);
  EXPECT_FLOAT_EQ(pair[1].depth, 0.1f);

  // Both ends are behind the near plane, so no part is left to cut to.
  const POINT3D behind2 = viewPoint(v, 5, 5, -10);
  EXPECT_EQ(Project_vertex(&behind, &behind2), nullptr);
  // Here w is 20.1 and 40.2, in front of the near plane, but both ends are past the right edge.
  const POINT3D right1 = viewPoint(v, 50, 0, 1), right2 = viewPoint(v, 60, 0, 2);
  EXPECT_EQ(Project_vertex(&right1, &right2), nullptr);
}

// What a print device is handed for each visible segment.
struct DrawnLine {
  // Holds copies of the callback's arguments, so the lines can be compared after the traversal has
  // ended.
  int ax, ay, bx, by;
  double minDepth, step;
  int red, green, blue;
  bool operator==(const DrawnLine&) const = default;
};

// info is not a real print record: the test passes its vector under that type, and the cast here
// must mirror the one made when sink is set.
void collectLine(PRINTINFO* info, PROJ_POINT* a, PROJ_POINT* b, double minDepth, double step,
                 const unsigned char rgb[3]) {
  reinterpret_cast<std::vector<DrawnLine>*>(info)->push_back(
      {a->x, a->y, b->x, b->y, minDepth, step, rgb[0], rgb[1], rgb[2]});
}

// The segments wholly outside are dropped, the one crossing the edge is
// cut to it, and each carries the object's depth cue and colour.
TEST(ProjectedEdges, VisibleSegmentsClippedWithTheObjectsDepthCue) {
  ViewWindow w;
  VIEW3D* v = w.look(POINT3D{0, 50, 400}, kTarget, false);
  v->scaleRatio = 1.0;  // screen = (x - t.x + 400, t.y - y + 300)
  // Four segments: the first two stay left of x = 0, the third runs from (-100, 100) to (300, 300)
  // and is cut at (0, 150), and the last one is wholly inside.
  GEN3D* curve = curveOf({offsetFrom(kTarget, -900, 0, 0), offsetFrom(kTarget, -700, 50, 0),
                          offsetFrom(kTarget, -500, 200, 0), offsetFrom(kTarget, -100, 0, 0), kTarget});
  curve->minDepth = 7;
  curve->depthCueStep = 2;
  curve->rgb[0] = 10, curve->rgb[1] = 20, curve->rgb[2] = 30;
  std::vector<DrawnLine> lines;
  auto* sink = reinterpret_cast<PRINTINFO*>(&lines);
  ForEachProjectedEdge(curve, collectLine, sink);
  EXPECT_EQ(lines, (std::vector<DrawnLine>{{0, 150, 300, 300, 7, 2, 10, 20, 30}, {300, 300, 400, 300, 7, 2, 10, 20, 30}}));
  // A null callback and a group without members must both leave the list at its two lines.
  ForEachProjectedEdge(curve, nullptr, sink);
  GEN3D* group = Init_GEN3D(kKindGroup, nullptr);
  ForEachProjectedEdge(group, collectLine, sink);
  EXPECT_EQ(lines.size(), 2u);
  Free_GEN3D(group);
  Free_GEN3D(curve);
}

// ---- Objects ---------------------------------------------------------------------------

TEST(ProjectGEN3D, ClassesAndGroupBits) {
  ViewWindow w(Mode::Own);
  const VIEW3D* v = w.view();
  // At depth 100, w is 2010: an offset of 1 is less than half a pixel, while 5000 lies about 1990
  // pixels from the centre.
  GEN3D* inside = curveOf({viewPoint(v, -1, 0, 100), viewPoint(v, 1, 0, 100)});
  GEN3D* partly = curveOf({viewPoint(v, 0, 0, 100), viewPoint(v, 5000, 0, 100)});
  GEN3D* beyond = curveOf({viewPoint(v, 5000, 0, 100), viewPoint(v, 6000, 0, 100)});
  // A marker: an object found wholly outside must keep its old projected points, so -77 has to
  // survive the call.
  static_cast<REP3D*>(beyond)->proj[0].x = -77;
  GEN3D* group = testkit::groupOf({inside, partly, beyond});
  Project_GEN3D(group);
  // The mask keeps the view class bits; other status bits may be set as well.
  EXPECT_EQ(inside->status & 7u, kStatusViewInside);
  EXPECT_EQ(partly->status & 7u, kStatusViewPartly);
  EXPECT_EQ(beyond->status & 7u, kStatusViewBeyond);
  EXPECT_EQ(static_cast<REP3D*>(beyond)->proj[0].x, -77);
  // One member in view is enough to keep the group from being classed as beyond.
  EXPECT_TRUE(group->status & kStatusViewPartly);
  EXPECT_FALSE(group->status & kStatusViewBeyond);
  Free_GEN3D(group);

  GEN3D* out1 = curveOf({viewPoint(v, 5000, 0, 100)});
  GEN3D* out2 = curveOf({viewPoint(v, 7000, 10, 100)});
  GEN3D* allOut = testkit::groupOf({out1, out2});
  Project_GEN3D(allOut);
  EXPECT_TRUE(allOut->status & kStatusViewBeyond);
  Free_GEN3D(allOut);

  // With no member in view, an empty group counts as beyond, the same as a group whose members are
  // all outside.
  GEN3D* empty = Init_GEN3D(kKindGroup, nullptr);
  Project_GEN3D(empty);
  EXPECT_TRUE(empty->status & kStatusViewBeyond);
  Free_GEN3D(empty);
}

TEST(ProjectGEN3D, NestedGroupsReachTheDeepestDepth) {
  ViewWindow w(Mode::Own);
  const VIEW3D* v = w.view();
  GEN3D* far = curveOf({viewPoint(v, -1, 0, 300), viewPoint(v, 1, 0, 300)});
  GEN3D* nearest = curveOf({viewPoint(v, -1, 0, 100), viewPoint(v, 1, 0, 100)});
  GEN3D* middle = curveOf({viewPoint(v, -1, 0, 200), viewPoint(v, 1, 0, 200)});
  GEN3D* inner = testkit::groupOf({far, nearest});
  GEN3D* outer = testkit::groupOf({inner, middle});
  Project_GEN3D(outer);
  const int shades = w.window()->shadesPerColour;
  EXPECT_NEAR(outer->minDepth, 100 * 20.1, 0.05);
  // The depths run from 2010 to 300 * 20.1 = 6030, and the far end sits one group down. The 1
  // added to the range keeps the step above zero for a flat object such as middle, whose step is 1
  // / shades.
  EXPECT_NEAR(outer->depthCueStep, (200 * 20.1 + 1) / shades, 0.05);
  EXPECT_NEAR(middle->depthCueStep, 1.0 / shades, 1e-3);
  Free_GEN3D(outer);
}

TEST(ProjectOccur, RewritesOnlyTheSelectedPoints) {
  ViewWindow w(Mode::Own);
  const VIEW3D* v = w.view();
  GEN3D* curve = curveOf({viewPoint(v, 0, 0, 100), viewPoint(v, 3, 1, 100), viewPoint(v, -2, 2, 100)});
  REP3D* rep = static_cast<REP3D*>(curve);
  // Fills the entries with values that no projection of these points gives, so an entry that was
  // not rewritten shows up.
  for (int i = 0; i < 3; ++i) rep->proj[i] = PROJ_POINT{-1, -1, 0, 0, 9};
  MarkOccurREP3D(rep, kOccurPoint, 1, kTagSelected);
  EXPECT_EQ(Project_occur(curve), 0);
  PROJ_POINT expected;
  Project_POINT3D(&expected, &rep->points[1]);
  EXPECT_EQ(rep->proj[1].x, expected.x);
  EXPECT_EQ(rep->proj[1].y, expected.y);
  EXPECT_EQ(rep->proj[0].x, -1);
  EXPECT_EQ(rep->proj[2].x, -1);
  Free_GEN3D(curve);
}

// ---- Picking ----------------------------------------------------------------------------

TEST(Picking, VisibilityInBothProjections) {
  ViewWindow w(Mode::Own);
  VIEW3D* v = w.view();
  const POINT3D ahead = viewPoint(v, 0, 0, 100), behind = viewPoint(v, 0, 0, -100), aside = viewPoint(v, 5000, 0, 100);
  EXPECT_TRUE(Is_point_visible(&ahead));
  EXPECT_FALSE(Is_point_visible(&behind));
  EXPECT_FALSE(Is_point_visible(&aside));
  // Keeps the same eye and target and changes only the projection.
  w.look(v->eye, v->target, false);
  EXPECT_TRUE(Is_point_visible(&v->target));
  EXPECT_FALSE(Is_point_visible(&aside));
}

TEST(Picking, NearestTaggedPointToTheEye) {
  ViewWindow w(Mode::Own);
  const VIEW3D* v = w.view();
  // Both points are behind the eye. The answer 0 is then no real hit, so the index alone does not
  // tell a caller that something was found.
  GEN3D* hiddenOnly = curveOf({viewPoint(v, 0, 0, -50), viewPoint(v, 0, 0, -10)});
  EXPECT_EQ(Proche_S_O(static_cast<REP3D*>(hiddenOnly), kTagSelected), 0);

  // With nothing tagged, the visible points compete and depth 100 wins. The point at -5 is closer
  // to the eye but behind it, so it does not count.
  GEN3D* curve = curveOf({viewPoint(v, 0, 0, 300), viewPoint(v, 1, 0, 100), viewPoint(v, 0, 0, -5),
                          viewPoint(v, 2, 0, 200)});
  REP3D* rep = static_cast<REP3D*>(curve);
  EXPECT_EQ(Proche_S_O(rep, kTagSelected), 1);
  MarkOccurREP3D(rep, kOccurPoint, 0, kTagSelected);
  MarkOccurREP3D(rep, kOccurPoint, 3, kTagSelected);
  // Once points are tagged, the search stays among them: 200 beats 300, and the untagged point at
  // 100 is ignored.
  EXPECT_EQ(Proche_S_O(rep, kTagSelected), 3);

  POINT3D* point = nullptr;
  EXPECT_EQ(Nearest_GEN3D(curve, &point), curve);
  // The address points into the object's own array, so it is valid only as long as the curve is.
  EXPECT_EQ(point, &rep->points[3]);
  GEN3D* group = testkit::groupOf({hiddenOnly, curve});
  point = nullptr;
  EXPECT_EQ(Nearest_GEN3D(group, &point), curve);
  // Taken out of the group, the curve is no longer freed with it and needs its own Free_GEN3D
  // below.
  ExtractGroup_GEN3D(group, curve);
  POINT3D sentinel{};
  // On failure the output pointer must be left alone; starting from a known address proves it.
  point = &sentinel;
  EXPECT_EQ(Nearest_GEN3D(hiddenOnly, &point), nullptr);
  EXPECT_EQ(point, &sentinel);
  Free_GEN3D(group);
  Free_GEN3D(curve);
}

TEST(Picking, FacetsAroundTheNearestPoint) {
  ViewWindow w(Mode::Own);
  // Two quads side by side facing the default eye; point 0 is nearest.
  GEN3D* shape = testkit::makeShape({{-100, 60, 20}, {0, 50, 0}, {0, 0, 0}, {-100, 0, 20}, {100, 50, -20}, {100, 0, -20}},
                                    {4, 0, 1, 2, 3, 4, 1, 4, 5, 2});
  REP3D* rep = static_cast<REP3D*>(shape);
  constexpr uint8_t kMark = kTagWork;
  // The quads share points 1 and 2, but point 0 belongs to facet 0 alone. Tagging one facet first
  // leaves a single candidate.
  MarkOccurREP3D(rep, kOccurFacet, 0, kTagSmoothEdge);
  EXPECT_EQ(Proche_F_O(rep, kMark), 1);  // not all candidates: each candidate is tagged
  EXPECT_TRUE(HasTagOccurREP3D(rep, kOccurFacet, 0, kMark));
  EXPECT_FALSE(HasTagOccurREP3D(rep, kOccurFacet, 1, kMark));
  // Now both facets are candidates, so the choice falls back on the nearest point instead of
  // taking each one.
  MarkOccurREP3D(rep, kOccurFacet, 1, kTagSmoothEdge);
  const int nearest = Proche_S_O(rep, kTagSelected);
  ASSERT_EQ(nearest, 0);
  EXPECT_EQ(Proche_F_O(rep, kMark), 1);  // only the facet around point 0
  EXPECT_TRUE(HasTagOccurREP3D(rep, kOccurFacet, 0, kMark));
  EXPECT_FALSE(HasTagOccurREP3D(rep, kOccurFacet, 1, kMark));
  Free_GEN3D(shape);
}

}  // namespace
