// Hidden lines on objects through ComputeHiddenLines: the view maps against
// the kernel's projection, the cases of whole scenes, and a z-buffer oracle
// over random scenes in both kinds of view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "geokern/hidden.h"
#include "geokern/projection.h"
#include "hiddenline.h"
#include "objects_fixture.h"

namespace {

using namespace booltest;
using solids::Point;
using testkit::ObjectPtr;

// Holds copies of what ComputeHiddenLines returns, so a test can go on reading points and colours
// after the kernel's arrays are freed.
struct Line {
  std::vector<POINT3D> points;
  std::array<uint8_t, 3> rgb;
};

struct Drawing {
  std::vector<Line> visible, hidden;
};

// Works on the one view that GET_VIEW returns. ComputeHiddenLines takes no view argument, so each
// test must set the view with orthographic or perspective before it draws or maps a point.
class HiddenScene : public testing::Test {
 protected:
  Quiet quiet;
  VIEW3D* view = GET_VIEW();

  // An orthographic view; the code follows from the eye's side of the target.
  void orthographic(POINT3D eye, POINT3D target, double pixelsPerUnit) {
    view->perspective = 0;
    view->eye = eye;
    view->target = target;
    Init_view(view);
    // Written after Init_view, so nothing that call does to the scale can replace the value asked
    // for here.
    view->scaleRatio = pixelsPerUnit;
  }
  void perspective(POINT3D eye, POINT3D target, double focal) {
    view->perspective = 1;
    view->focal = focal;
    view->eye = eye;
    view->target = target;
    Init_view(view);
  }

  // Takes over the kernel's result: each points array is copied and freed, then the array of lines
  // itself. The inner arrays must go first, since their addresses are read from the outer one.
  static std::vector<Line> take(HIDDEN_LINE* lines, int n) {
    std::vector<Line> out;
    for (int i = 0; i < n; ++i) {
      out.push_back({{lines[i].points, lines[i].points + lines[i].count}, {lines[i].rgb[0], lines[i].rgb[1], lines[i].rgb[2]}});
      Free(lines[i].points);
    }
    Free(lines);
    return out;
  }

  Drawing draw(std::vector<GEN3D*> objects, unsigned flags) {
    HIDDEN_LINE *visible = nullptr, *hidden = nullptr;
    // The counts start at -1, so the checks below fail if the call returns without setting them.
    int nVisible = -1, nHidden = -1;
    ComputeHiddenLines(objects.data(), int(objects.size()), &visible, &nVisible, &hidden, &nHidden, 1, flags);
    EXPECT_GE(nVisible, 0);
    EXPECT_GE(nHidden, 0);
    return Drawing{take(visible, nVisible), take(hidden, nHidden)};
  }
};

GEN3D* curveThrough(std::vector<POINT3D> pts) { return Cree_forme_courbe(pts.data(), int(pts.size()), 1); }

// Sums lengths in x and y alone; depth adds nothing. For drawings in pixels the scale is passed as
// the divisor: 400 pixels at 100 per unit give 4. World drawings use the default of 1.
double length(const std::vector<Line>& lines, double unitsPerLength = 1) {
  double total = 0;
  for (const Line& l : lines)
    for (size_t i = 1; i < l.points.size(); ++i) {
      const POINT3D& a = l.points[i - 1];
      const POINT3D& b = l.points[i];
      total += std::hypot(double(b.x) - a.x, double(b.y) - a.y);
    }
  return total / unitsPerLength;
}

// x spans of the lines' segments (world units), merged.
std::vector<std::pair<double, double>> spansInX(const std::vector<Line>& lines) {
  std::vector<std::pair<double, double>> s;
  // minmax returns references to the two temporary doubles. The pair is pushed in the same
  // expression, so the values are copied before the temporaries die.
  for (const Line& l : lines)
    for (size_t i = 1; i < l.points.size(); ++i)
      s.push_back(std::minmax(double(l.points[i - 1].x), double(l.points[i].x)));
  std::sort(s.begin(), s.end());
  std::vector<std::pair<double, double>> merged;
  for (const auto& span : s) {
    // Spans come sorted by start, so comparing with the last merged one is enough. Ends up to 1e-4
    // apart count as touching: {0, 0.4} and {0.4, 1} become {0, 1}. The max matters when a span
    // lies wholly inside the one before it.
    if (!merged.empty() && span.first <= merged.back().second + 1e-4) merged.back().second = std::max(merged.back().second, span.second);
    else merged.push_back(span);
  }
  return merged;
}

// ---- the maps -------------------------------------------------------------------------

TEST_F(HiddenScene, WindowPointsAndRoundTripsInBothKindsOfView) {
  ObjectPtr sphere(shapeOf(solids::moved(solids::icosphere(2), 0.8, {0.3, 0.2, -0.4})));
  REP3D* r = rep(sphere.get());
  // The eyes look along z, x and y from both sides. Above and Below stand 0.001 off the y axis, so
  // their direction of view is not exactly vertical.
  const struct {
    const char* name;
    bool perspective;
    POINT3D eye, target;
  } views[] = {{"Front", false, {0, 0, 10}, {0, 0, 0}},         {"Back", false, {0, 0, -10}, {0, 0, 0}},
               {"Side", false, {10, 0, 0}, {0, 0, 0}},          {"OtherSide", false, {-10, 0, 0}, {0, 0, 0}},
               {"Above", false, {0, 10, 0.001f}, {0, 0, 0}},    {"Below", false, {0, -10, 0.001f}, {0, 0, 0}},
               {"Perspective", true, {3, 2, 6}, {0, 0, 0}},     {"PerspectiveBelow", true, {-2, -4, -5}, {0.2f, 0, 0}}};
  for (const auto& v : views) {
    if (v.perspective) perspective(v.eye, v.target, 2);
    else orthographic(v.eye, v.target, 150);
    // Has to follow the change of view: r->proj is the reference for the window points below and
    // must belong to the same view as the Hidden maps.
    Project_GEN3D(sphere.get());
    for (int i = 0; i < r->numPts; ++i) {
      POINT3D q, s, w;
      // The view point q is the hub: s goes on from it to the window, and w goes back from it to
      // the world. The way back is thus checked without passing through the window.
      HiddenViewPOINT3D(&q, &r->points[i]);
      HiddenToScreenPOINT3D(&s, &q);
      EXPECT_NEAR(s.x, r->proj[i].x, 1.0) << v.name;
      EXPECT_NEAR(s.y, r->proj[i].y, 1.0) << v.name;
      HiddenToWorldPOINT3D(&w, &q);
      EXPECT_NEAR(w.x, r->points[i].x, 1e-4) << v.name;
      EXPECT_NEAR(w.y, r->points[i].y, 1e-4) << v.name;
      EXPECT_NEAR(w.z, r->points[i].z, 1e-4) << v.name;
    }
  }
}

// Seen from +z, the closed cube keeps its +z facet alone in both kinds of
// view; from +x its +x facet; an open box keeps all its facets.
TEST_F(HiddenScene, ClosedCubeCullsTheSameFacetsInBothKindsOfView) {
  const struct {
    POINT3D eye;
    int axis;
  } sides[] = {{{0.5f, 0.5f, 8}, 2}, {{8, 0.5f, 0.5f}, 0}};
  for (const auto& side : sides)
    for (bool persp : {false, true}) {
      if (persp) perspective(side.eye, {0.5f, 0.5f, 0.5f}, 2);
      else orthographic(side.eye, {0.5f, 0.5f, 0.5f}, 100);
      for (GEN3D* (*make)() : {testkit::unitCube, testkit::openBox}) {
        ObjectPtr obj(make());
        // The view map is applied to a copy, so obj stays in world coordinates for its ObjectPtr
        // to free, while the copy is freed by hand at the end of the loop.
        GEN3D* copy = HiddenViewGEN3D(Copy_GEN3D(obj.get()));
        OpenBoolPools();
        BOOL_SOLID* s = GEN3D_2_BOOL_SOLID(copy, 1);
        const auto kept = solids::polygonsOf(s);
        if (make == testkit::unitCube) {
          ASSERT_EQ(kept.size(), 1u) << persp;
          // Map the kept facet back: it lies on the side's face.
          for (BOOL_VERTEX* v : solids::ringOf(kept[0])) {
            POINT3D p, w;
            BoolPoint_2_POINT3D(v->point, &p);
            HiddenToWorldPOINT3D(&w, &p);
            // The eye stands at 8 on the chosen axis and the cube reaches from 0 to 1, so the
            // facet turned towards it has that coordinate equal to 1 at every corner.
            EXPECT_NEAR(side.axis == 2 ? w.z : w.x, 1, 1e-4) << persp;
          }
        } else {
          EXPECT_EQ(kept.size(), 5u);
        }
        // Closed only after the last use of kept, whose polygons and vertices belong to the solid
        // built while these pools were open.
        CloseBoolPools();
        Free_GEN3D(copy);
      }
    }
}

// A perspective eye inside the scene: a floor reaching behind it and a curve
// through the eye's depth.  No point is NaN, and the curve's parts in the
// world all lie in front of the eye.
TEST_F(HiddenScene, SceneReachingBehindTheEyeGivesNoNaN) {
  // The eye is at z = 0 and looks towards negative z, so in the world "in front" means z below 0.
  // The curve runs from z = 4 to -3 and back to 3, crossing the eye's depth twice, and the floor
  // box spans z from -8 to 5.
  perspective({0, 1, 0}, {0, 1, -5}, 2);
  ObjectPtr floor(shapeOf(solids::box({-5, -1, -8}, {5, 0, 5})));
  ObjectPtr curve(curveThrough({{-1, 0.5f, 4}, {0.5f, 1.2f, -3}, {1, 0.8f, 3}}));
  ObjectPtr cube(shapeOf(solids::box({-0.5, 0.5, -4}, {0.5, 1.5, -3})));
  for (unsigned flags : {0u, kHiddenCurvesInWorld}) {
    const Drawing d = draw({floor.get(), curve.get(), cube.get()}, flags);
    for (const auto* lines : {&d.visible, &d.hidden})
      for (const Line& l : *lines)
        for (const POINT3D& p : l.points) {
          EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
          // The sign of z tells front from behind only for world points; without the flag the
          // points are in window coordinates.
          if (flags) {
            EXPECT_LT(p.z, 1e-3) << "in front of the eye";
          }
        }
    if (flags) {
      EXPECT_FALSE(d.visible.empty());
    }
  }
}

TEST_F(HiddenScene, UnknownViewOrNoObjectsAnswerNothing) {
  ObjectPtr cube(testkit::unitCube());
  GEN3D* objects[] = {cube.get()};
  // An address that is not null and is only compared, never followed. It tells outputs left alone
  // from outputs set to null.
  HIDDEN_LINE* sentinel = reinterpret_cast<HIDDEN_LINE*>(&objects);
  HIDDEN_LINE *visible = sentinel, *hidden = sentinel;
  int nVisible = -7, nHidden = -7;
  // With no objects the outputs keep their old values, so a caller cannot rely on them being
  // cleared. With an unknown view code, below, they are set to null and 0 and an error is
  // recorded.
  ComputeHiddenLines(objects, 0, &visible, &nVisible, &hidden, &nHidden, 1, 0);
  EXPECT_EQ(visible, sentinel);
  EXPECT_EQ(nVisible, -7);
  EXPECT_EQ(nHidden, -7);
  orthographic({0, 0, 10}, {0, 0, 0}, 100);
  // Overwrites the code after the view has been set up normally, so the code is the only thing
  // wrong with the view.
  view->viewCode = 7;
  ComputeHiddenLines(objects, 1, &visible, &nVisible, &hidden, &nHidden, 1, 0);
  EXPECT_EQ(visible, nullptr);
  EXPECT_EQ(nVisible, 0);
  EXPECT_EQ(nHidden, 0);
  EXPECT_NE(kyrelhost::lastError().find("orthographic"), std::string::npos);
}

// ---- scenes ----------------------------------------------------------------------------

constexpr double kScale = 100;  // pixels per world unit

TEST_F(HiddenScene, CubeSeenOrthographicallyDrawsItsFrontFace) {
  orthographic({0.5f, 0.5f, 10}, {0.5f, 0.5f, 0.5f}, kScale);
  ObjectPtr cube(testkit::unitCube());
  const Drawing d = draw({cube.get()}, 0);
  EXPECT_GE(d.visible.size(), 2u);
  // Four sides of length 1. Only the total is fixed, as the outline may be split into polylines in
  // several ways.
  EXPECT_NEAR(length(d.visible, kScale), 4, 1e-3);
  EXPECT_TRUE(d.hidden.empty());
  EXPECT_TRUE(draw({cube.get()}, kHiddenCurvesInWorld).visible.empty()) << "no curve, no line";
}

// The back box spans x 0.5..1.5 behind the front cube (x 0..1): its face
// edges are hidden up to x = 1 and visible beyond, cut exactly there.
TEST_F(HiddenScene, TwoCubesOneBehindTheOther) {
  orthographic({0.5f, 0.5f, 10}, {0.5f, 0.5f, 0.5f}, kScale);
  ObjectPtr front(shapeOf(solids::box({0, 0, 2}, {1, 1, 3})));
  ObjectPtr back(shapeOf(solids::box({0.5, 0.25, 0}, {1.5, 0.75, 1})));
  const Drawing d = draw({front.get(), back.get()}, 0);
  // The back box shows a face of 1 by 0.5, perimeter 3. Hidden are its left side (0.5) and the
  // left halves of top and bottom (0.5 each), 1.5 in all; the other 1.5 is visible, beside the
  // front square's 4.
  EXPECT_NEAR(length(d.hidden, kScale), 1.5, 1e-3);
  EXPECT_NEAR(length(d.visible, kScale), 4 + 1.5, 1e-3);
  // The target's x of 0.5 falls on centreX, so the front cube's side at x = 1 lies 0.5 * 100 = 50
  // pixels to the right of it.
  const double cut = view->centreX + (1 - 0.5) * kScale;
  for (const Line& l : d.hidden)
    for (const POINT3D& p : l.points) EXPECT_LE(p.x, cut + 1e-3);
  int endsAtCut = 0;
  // Each line adds at most 1, even with both ends at the cut. The expected 2 therefore means that
  // two separate hidden polylines end there; one polyline round all three hidden parts would give
  // 1.
  for (const Line& l : d.hidden) endsAtCut += std::fabs(l.points.front().x - cut) < 1e-3 || std::fabs(l.points.back().x - cut) < 1e-3;
  EXPECT_EQ(endsAtCut, 2);
}

// flags 1: a curve passing behind the cube, in a group with it or apart,
// comes back in world coordinates, visible only beside the cube.
TEST_F(HiddenScene, CurveBehindACubeInWorldCoordinates) {
  orthographic({0.5f, 0.5f, 10}, {0.5f, 0.5f, 0.5f}, kScale);
  for (bool grouped : {false, true}) {
    GEN3D* cube = testkit::unitCube();
    GEN3D* curve = curveThrough({{-1, 0.5f, -1}, {2, 0.5f, -1}});
    std::vector<GEN3D*> objects = {cube, curve};
    ObjectPtr group;
    // Once grouped, the cube and the curve are freed through the group's ObjectPtr; only the
    // ungrouped pair is freed by hand below.
    if (grouped) {
      group.reset(testkit::groupOf({cube, curve}));
      objects = {group.get()};
    }
    const Drawing d = draw(objects, kHiddenCurvesInWorld);
    const std::vector<std::pair<double, double>> expected = {{-1, 0}, {1, 2}};
    const auto spans = spansInX(d.visible);
    ASSERT_EQ(spans.size(), 2u) << grouped;
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_NEAR(spans[i].first, expected[i].first, 1e-4);
      EXPECT_NEAR(spans[i].second, expected[i].second, 1e-4);
    }
    for (const Line& l : d.visible)
      for (const POINT3D& p : l.points) EXPECT_NEAR(p.z, -1, 1e-4);
    // The curve is 3 long and the cube covers x from 0 to 1 of it. World coordinates need no
    // division by the scale.
    EXPECT_NEAR(length(d.hidden), 1, 1e-4) << grouped;
    if (!grouped) {
      Free_GEN3D(cube);
      Free_GEN3D(curve);
    }
  }
}

TEST_F(HiddenScene, EachLineHasTheColourOfItsObject) {
  orthographic({0.5f, 0.5f, 10}, {0.5f, 0.5f, 0.5f}, kScale);
  ObjectPtr left(shapeOf(solids::box({-1, 0, 0}, {0, 1, 1})));
  ObjectPtr right(shapeOf(solids::box({1, 0, 0}, {2, 1, 1})));
  const uint8_t red[3] = {200, 10, 20}, blue[3] = {5, 30, 220};
  std::copy(red, red + 3, left->rgb);
  std::copy(blue, blue + 3, right->rgb);
  const Drawing d = draw({left.get(), right.get()}, 0);
  ASSERT_FALSE(d.visible.empty());
  for (const Line& l : d.visible) {
    // The boxes span x from -1 to 0 and from 1 to 2, and centreX stands for x = 0.5 in the gap
    // between them. One point is therefore enough to tell which box a line belongs to.
    const bool onLeft = l.points[0].x < view->centreX;
    EXPECT_EQ(l.rgb[0], onLeft ? red[0] : blue[0]);
    EXPECT_EQ(l.rgb[2], onLeft ? red[2] : blue[2]);
  }
}

// One L-shaped facet (not convex) in front of horizontal curves: each curve
// is hidden exactly across the L at its height.
TEST_F(HiddenScene, LShapedFacetHidesExactlyItsL) {
  orthographic({0.5f, 0.5f, 10}, {0.5f, 0.5f, 0.5f}, kScale);
  // The facet list is a corner count followed by that many point indices: 6, then 0 to 5. The
  // facet lies at z = 1, nearer the eye than the curves at z = 0.
  ObjectPtr l(testkit::makeShape({{0, 0, 1}, {2, 0, 1}, {2, 1, 1}, {1, 1, 1}, {1, 2, 1}, {0, 2, 1}}, {6, 0, 1, 2, 3, 4, 5}));
  const struct {
    float y;
    double hiddenTo;  // the L covers x 0..hiddenTo at that height
  } rows[] = {{0.5f, 2}, {1.5f, 1}, {0.25f, 2}, {1.75f, 1}};
  for (const auto& r : rows) {
    ObjectPtr curve(curveThrough({{-0.5f, r.y, 0}, {2.5f, r.y, 0}}));
    const Drawing d = draw({l.get(), curve.get()}, kHiddenCurvesInWorld);
    const auto hidden = spansInX(d.hidden);
    // A single span shows that the L hides without gaps. At y = 1.5 it covers x from 0 to 1, so of
    // the curve's length of 3, from -0.5 to 2.5, 2 stay visible.
    ASSERT_EQ(hidden.size(), 1u) << r.y;
    EXPECT_NEAR(hidden[0].first, 0, 1e-4);
    EXPECT_NEAR(hidden[0].second, r.hiddenTo, 1e-4);
    EXPECT_NEAR(length(d.visible), 3 - r.hiddenTo, 1e-4);
  }
}

// ---- the z-buffer oracle ----------------------------------------------------------------

constexpr int kRaster = 1024;

// A kept facet as the oracle sees it, built from the kernel's view map but culled, filled and
// compared by code of its own. The box starts inverted, so the first point sets both ends.
struct ViewFacet {
  std::vector<std::array<double, 3>> pts;
  double plane[4];  // unit normal
  double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};  // box in x and y

  // Whether the box, widened by margin, reaches the box of a and b.
  bool near(const double a[2], const double b[2], double margin) const {
    // Boxes miss each other as soon as they are apart on one axis. Passing the same point as a and
    // b tests that point alone.
    for (int k = 0; k < 2; ++k)
      if (std::min(a[k], b[k]) > hi[k] + margin || std::max(a[k], b[k]) < lo[k] - margin) return false;
    return true;
  }
};

// The facets the drawing keeps (turned towards the eye, in front of it), in
// view space.
std::vector<ViewFacet> viewFacets(const std::vector<GEN3D*>& objects) {
  std::vector<ViewFacet> out;
  for (GEN3D* obj : objects) {
    REP3D* r = rep(obj);
    for (const auto& f : testkit::countedLists(r->facets, r->numFacets)) {
      ViewFacet vf;
      bool behind = false;
      for (int i : f) {
        POINT3D q;
        HiddenViewPOINT3D(&q, &r->points[i]);
        // In perspective, one corner behind the eye drops the whole facet; nothing is clipped
        // here.
        behind = behind || (GET_VIEW()->perspective && HiddenBehindEye(q));
        vf.pts.push_back({q.x, q.y, q.z});
      }
      // Newell's sum over all sides, which also holds for facets that are not convex, where a
      // cross product at one corner could point the wrong way. Its length is twice the facet's
      // area, so len also catches degenerate facets.
      double n[3] = {0, 0, 0};
      for (size_t k = 0; k < vf.pts.size(); ++k) {
        const auto& a = vf.pts[k];
        const auto& b = vf.pts[(k + 1) % vf.pts.size()];
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
      }
      const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      // In view space a facet turned to the eye has a negative n[2]: the square (0,0) (0,1) (1,1)
      // (1,0) gives -2. Facets seen exactly edge-on give 0 and are dropped too.
      if (behind || len < 1e-12 || n[2] >= 0) continue;
      for (const auto& p : vf.pts)
        for (int k = 0; k < 2; ++k) vf.lo[k] = std::min(vf.lo[k], p[size_t(k)]), vf.hi[k] = std::max(vf.hi[k], p[size_t(k)]);
      // The sign is flipped, so plane[2] is positive for every stored facet. plane[3] then makes
      // the first corner satisfy the plane equation.
      for (int k = 0; k < 3; ++k) vf.plane[k] = -n[k] / len;
      vf.plane[3] = -(vf.plane[0] * vf.pts[0][0] + vf.plane[1] * vf.pts[0][1] + vf.plane[2] * vf.pts[0][2]);
      out.push_back(vf);
    }
  }
  return out;
}

// Solves the plane equation for z; a larger result is nearer the eye. It divides by plane[2], so
// rasterise leaves out facets that are almost edge-on, and checkPieces only asks about facets that
// rasterise entered.
double depthAt(const ViewFacet& f, double x, double y) { return -(f.plane[0] * x + f.plane[1] * y + f.plane[3]) / f.plane[2]; }

// Maps pixels 0 to 1023 into the view square from -1 to 1: pixel 0 has its centre at about
// -0.99902, pixel 512 at about 0.00098.
double pixelCentre(int i) { return (i + 0.5) / kRaster * 2 - 1; }

// The facet nearest the eye at every pixel centre (-1: none), filled span
// by span (crossing parity along each row).
std::vector<int> rasterise(const std::vector<ViewFacet>& facets) {
  // Filled bytewise: element-wise fills of a million cells are slow in
  // sanitized debug builds.  A pixel's depth is its owner's plane there.
  std::vector<int> owner(size_t(kRaster) * kRaster);
  // Bytes of 0xff make every int -1, the mark for no facet.
  std::memset(owner.data(), 0xff, owner.size() * sizeof(int));
  std::vector<double> xs;
  for (size_t fi = 0; fi < facets.size(); ++fi) {
    const ViewFacet& f = facets[fi];
    if (std::fabs(f.plane[2]) < 1e-9) continue;
    double low = HUGE_VAL, high = -HUGE_VAL;
    for (const auto& p : f.pts) low = std::min(low, p[1]), high = std::max(high, p[1]);
    // The range is one row wider at each end to make up for truncation. Extra rows do no harm, as
    // they find no crossings.
    const int row0 = std::max(0, int((low + 1) / 2 * kRaster) - 1);
    const int row1 = std::min(kRaster - 1, int((high + 1) / 2 * kRaster) + 1);
    for (int row = row0; row <= row1; ++row) {
      const double y = pixelCentre(row);
      xs.clear();
      for (size_t k = 0; k < f.pts.size(); ++k) {
        const auto& a = f.pts[k];
        const auto& b = f.pts[(k + 1) % f.pts.size()];
        // The test counts a corner lying exactly on y as below it, so a closed ring gives an even
        // number of crossings. Level sides never pass it, which also keeps the division away from
        // zero.
        if ((a[1] > y) != (b[1] > y)) xs.push_back(a[0] + (y - a[1]) * (b[0] - a[0]) / (b[1] - a[1]));
      }
      std::sort(xs.begin(), xs.end());
      for (size_t k = 0; k + 1 < xs.size(); k += 2) {
        // Inverts pixelCentre, rounding up for the first centre inside the span and down for the
        // last. For x = 0 the value is 511.5, so a span starting there begins at pixel 512 and one
        // ending there stops at 511.
        const int c0 = std::max(0, int(std::ceil((xs[k] + 1) / 2 * kRaster - 0.5)));
        const int c1 = std::min(kRaster - 1, int(std::floor((xs[k + 1] + 1) / 2 * kRaster - 0.5)));
        const double z0 = depthAt(f, pixelCentre(c0), y), dz = depthAt(f, pixelCentre(c0 + 1), y) - z0;
        for (int c = c0; c <= c1; ++c) {
          const double z = z0 + (c - c0) * dz;
          const size_t at = size_t(row) * kRaster + size_t(c);
          // The test for an empty pixel comes first and guards the index into facets. At equal
          // depth the facet entered earlier stays.
          if (owner[at] < 0 || z > depthAt(facets[size_t(owner[at])], pixelCentre(c), y)) owner[at] = int(fi);
        }
      }
    }
  }
  return owner;
}

double distanceToSegment(const double p[2], const std::array<double, 3>& a, const std::array<double, 3>& b) {
  const double dx = b[0] - a[0], dy = b[1] - a[1];
  const double l2 = dx * dx + dy * dy;
  // A segment without length uses its first point. Clamping t makes the nearest point an end when
  // the foot of the perpendicular falls outside the segment.
  double t = l2 > 0 ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / l2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy);
}

// Whether the piece a b runs along the segment's line.
bool alongLine(const double a[3], const double b[3], const std::array<double, 3>& s, const std::array<double, 3>& t) {
  // Measures both ends against the endless line through s and t, in x and y only. A piece on the
  // extension of a side passes as well, so uncoveredSides still has to compare parameters. A side
  // seen end-on has no direction and matches nothing.
  const double dx = t[0] - s[0], dy = t[1] - s[1];
  const double len = std::hypot(dx, dy);
  if (len < 1e-12) return false;
  auto off = [&](const double p[3]) { return std::fabs((p[0] - s[0]) * dy - (p[1] - s[1]) * dx) / len; };
  return off(a) < 1e-4 && off(b) < 1e-4;
}

// A view-space point of a window point of the drawing.
std::array<double, 3> viewOfWindow(const VIEW3D* v, const POINT3D& p) {
  // The orthographic map is measured from the centre in half viewport sizes and keeps the depth.
  // The perspective one takes viewportLeft to -1 and the right edge to 1, and turns the window z
  // back into view depth by a reciprocal.
  if (!v->perspective)
    return {(p.x - v->centreX) / (v->viewportWidth / 2), (p.y - v->centreY) / (v->viewportHeight / 2), p.z};
  const double top = v->viewportBottom - v->viewportHeight;
  return {(p.x - v->viewportLeft) / v->viewportWidth * 2 - 1, (p.y - top) / v->viewportHeight * 2 - 1,
          kHiddenDepthScale / p.z};
}

struct Verdicts {
  int checked = 0, wrong = 0;
};

void checkPieces(const std::vector<Line>& lines, bool visible, const std::vector<ViewFacet>& facets,
                 const std::vector<int>& owner, Verdicts* out) {
  const double pixel = 2.0 / kRaster;
  for (const Line& l : lines)
    for (size_t i = 1; i < l.points.size(); ++i) {
      const auto a = viewOfWindow(GET_VIEW(), l.points[i - 1]);
      const auto b = viewOfWindow(GET_VIEW(), l.points[i]);
      const double m[3] = {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
      // Only the midpoint is judged, so pieces under 4 pixels (about 0.0078) and midpoints close
      // to the border of the square are left out.
      if (std::hypot(b[0] - a[0], b[1] - a[1]) < 4 * pixel || std::fabs(m[0]) > 0.98 || std::fabs(m[1]) > 0.98) continue;
      // Away from every facet side the piece does not run along.
      bool nearSide = false;
      for (const ViewFacet& f : facets) {
        if (!f.near(m, m, 2 * pixel)) continue;
        for (size_t k = 0; k < f.pts.size() && !nearSide; ++k) {
          const auto& s = f.pts[k];
          const auto& t = f.pts[(k + 1) % f.pts.size()];
          // A side within 2 pixels could change the owner inside the 3 by 3 block read below and
          // make the answer depend on rounding. Sides the piece itself runs along are exempt, or
          // no facet outline would ever be checked.
          nearSide = !alongLine(a.data(), b.data(), s, t) && distanceToSegment(m, s, t) < 2 * pixel;
        }
        if (nearSide) break;
      }
      if (nearSide) continue;
      const int col = std::clamp(int((m[0] + 1) / 2 * kRaster), 1, kRaster - 2);
      const int row = std::clamp(int((m[1] + 1) / 2 * kRaster), 1, kRaster - 2);
      // Stays at minus infinity where no facet covers the block: a visible piece then passes and a
      // hidden one counts as wrong.
      double front = -HUGE_VAL;
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
          // A piece on a facet's outline lies between pixels of different owners, so the
          // neighbours are asked too. Each owner's depth is taken at the midpoint itself, not at
          // the pixel's centre.
          const int f = owner[size_t(row + dr) * kRaster + size_t(col + dc)];
          if (f >= 0) front = std::max(front, depthAt(facets[size_t(f)], m[0], m[1]));
        }
      // Lets a visible piece lie slightly behind a facet. With m[2] = -1 and a facet at -0.996,
      // both verdicts are accepted; at -0.99 only hidden is.
      const double tolerance = 0.005 + 1e-6 * std::fabs(m[2]);
      const bool ok = visible ? front <= m[2] + tolerance : front > m[2];
      ++out->checked;
      if (!ok) ++out->wrong;
    }
}

// Each kept facet side's part inside the view square is covered by the
// pieces lying along it, visible and hidden together.
int uncoveredSides(const std::vector<ViewFacet>& facets, const Drawing& d) {
  std::vector<std::pair<std::array<double, 3>, std::array<double, 3>>> pieces;
  for (const auto* lines : {&d.visible, &d.hidden})
    for (const Line& l : *lines)
      for (size_t i = 1; i < l.points.size(); ++i)
        pieces.push_back({viewOfWindow(GET_VIEW(), l.points[i - 1]), viewOfWindow(GET_VIEW(), l.points[i])});
  int uncovered = 0;
  for (const ViewFacet& f : facets) {
    // Pieces whose boxes miss the facet's are sorted out once per facet, so that its sides need
    // not each go through the whole drawing.
    std::vector<size_t> close;
    for (size_t i = 0; i < pieces.size(); ++i)
      if (f.near(pieces[i].first.data(), pieces[i].second.data(), 1e-4)) close.push_back(i);
    for (size_t k = 0; k < f.pts.size(); ++k) {
      const auto& s = f.pts[k];
      const auto& t = f.pts[(k + 1) % f.pts.size()];
      // The side's parameter range inside the square.
      double t0 = 0, t1 = 1;
      for (int axis = 0; axis < 2; ++axis) {
        const double d0 = t[size_t(axis)] - s[size_t(axis)];
        for (double bound : {-1.0, 1.0}) {
          if (std::fabs(d0) < 1e-15) continue;
          const double at = (bound - s[size_t(axis)]) / d0;
          // A bound is entered when the side moves into the square across it. For x from -2 to 2
          // the bounds lie at 0.25 and 0.75, which become t0 and t1; from 2 to -2 the bounds
          // change roles and the range is the same.
          const bool entering = (bound < 0) == (d0 > 0);
          if (entering) t0 = std::max(t0, at);
          else t1 = std::min(t1, at);
        }
        // A side parallel to this axis's bounds and outside them has no crossing to limit it, so
        // its range is emptied by hand.
        if (std::fabs(d0) < 1e-15 && std::fabs(s[size_t(axis)]) > 1) t1 = -1;
      }
      const double len = std::hypot(t[0] - s[0], t[1] - s[1]);
      if (t1 - t0 < 1e-6 || len < 1e-9) continue;
      std::vector<std::pair<double, double>> spans;
      for (size_t i : close) {
        const auto& [a, b] = pieces[i];
        if (!alongLine(a.data(), b.data(), s, t)) continue;
        auto param = [&](const std::array<double, 3>& p) {
          // Position along the side, 0 at s and 1 at t.
          return ((p[0] - s[0]) * (t[0] - s[0]) + (p[1] - s[1]) * (t[1] - s[1])) / (len * len);
        };
        spans.push_back(std::minmax(param(a), param(b)));
      }
      std::sort(spans.begin(), spans.end());
      // Walks the sorted spans from t0. {0, 0.4} and {0.4, 1} reach 1; with {0, 0.4} and {0.5, 1}
      // the walk stays at 0.4 and the side counts as uncovered. The slack is 1e-4 in view units,
      // expressed as a share of the side's length.
      double reached = t0;
      const double slack = 1e-4 / len;
      for (const auto& span : spans)
        if (span.first <= reached + slack) reached = std::max(reached, span.second);
      if (reached < t1 - slack) ++uncovered;
    }
  }
  return uncovered;
}

// An L-shaped prism: two L caps (not convex) and six sides.
solids::Mesh lPrism(const Point& at, double s) {
  const double l[6][2] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
  solids::Mesh m;
  for (int cap = 0; cap < 2; ++cap)
    for (const auto& p : l) m.points.push_back({at[0] + s * p[0], at[1] + s * p[1], at[2] + s * cap});
  // The profile runs counterclockwise, so the lower cap lists it backwards and the upper one
  // (points 6 to 11) forwards, making both face outwards. viewFacets culls by this direction.
  m.faces.push_back({5, 4, 3, 2, 1, 0});
  m.faces.push_back({6, 7, 8, 9, 10, 11});
  // The modulo closes the ring: for k = 5 the side is 5, 0, 6, 11.
  for (int k = 0; k < 6; ++k) m.faces.push_back({k, (k + 1) % 6, 6 + (k + 1) % 6, 6 + k});
  return m;
}

std::vector<GEN3D*> randomScene(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1.2, 1.2), size(0.3, 0.9);
  std::vector<GEN3D*> out;
  // Gives three boxes, three spheres and two L prisms. Their positions range over about 0.72
  // either way in x and y and from -2.2 to 0.2 in z, so they can hide and also pass through each
  // other. The caller must free them.
  for (int k = 0; k < 8; ++k) {
    const Point at = {0.6 * u(rng), 0.6 * u(rng), u(rng) - 1};
    const double s = size(rng);
    solids::Mesh m = k % 3 == 0   ? solids::box({0, 0, 0}, {s, 0.7 * s, 1.3 * s})
                     : k % 3 == 1 ? solids::moved(solids::icosphere(2), s / 2)
                                  : lPrism({0, 0, 0}, s / 2);
    out.push_back(shapeOf(solids::rotated(m, u(rng), u(rng), 0, at)));
  }
  return out;
}

TEST_F(HiddenScene, ZBufferOracleOverRandomScenes) {
  // One generator with a fixed seed serves both scenes, so the second differs from the first.
  std::mt19937 rng(2024);
  for (int scene = 0; scene < 2; ++scene) {
    std::vector<ObjectPtr> owned;
    std::vector<GEN3D*> objects = randomScene(rng);
    for (GEN3D* o : objects) owned.emplace_back(o);
    for (bool persp : {false, true}) {
      SCOPED_TRACE(testing::Message() << "scene " << scene << (persp ? " perspective" : " orthographic"));
      if (persp) perspective({0.4f, 0.7f, 6}, {0, 0, -1}, 1);
      else orthographic({0, 0, 10}, {0, 0, -1}, 220);
      const Drawing d = draw(objects, 0);
      // viewFacets, checkPieces and uncoveredSides all read the current view, so they must run
      // before the next turn of the loop changes it.
      const std::vector<ViewFacet> facets = viewFacets(objects);
      const std::vector<int> owner = rasterise(facets);
      Verdicts v;
      checkPieces(d.visible, true, facets, owner, &v);
      checkPieces(d.hidden, false, facets, owner, &v);
      // checkPieces skips many pieces, so without this a drawing with nothing to judge would pass
      // with 0 wrong.
      EXPECT_GT(v.checked, 100);
      EXPECT_EQ(v.wrong, 0) << "of " << v.checked;
      EXPECT_FALSE(d.hidden.empty());
      // checkPieces sees only pieces that were drawn; this finds the sides, or parts of them,
      // missing from both lists.
      EXPECT_EQ(uncoveredSides(facets, d), 0);
    }
  }
}

}  // namespace
