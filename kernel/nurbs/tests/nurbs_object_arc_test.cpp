// Polylines from NURBS geometry: equal arc length along a curve, spacing
// along a path by a law curve, and curves traced on patches through points
// of their parameter plane (across the seam of a closed patch).
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/nurbs.h"
#include "geokern/nurbs_build.h"
#include "geokern/nurbs_edit.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_solve.h"
#include "geokern/nurbs_tools.h"
#include "geokern/object.h"
#include "geokern/vecmath.h"
#include "nurbs_fixture.h"
#include "nurbs_reference.h"
#include "shapes.h"
#include "testkit.h"

namespace objarc {
namespace {

using nurbstest::repOf;
using testkit::ObjectPtr;
using Points = std::vector<POINT3D>;


double chord(const POINT3D& a, const POINT3D& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

NURBS* through(const Points& p, int degree) { return Creer_NURBS(degree, p.data(), int(p.size())); }

const Points kBend{{0, 0, 0}, {2, 3, 0}, {5, 3, 1}, {7, 0, 1}, {9, 1, 0}};

class ArcSampling : public ::testing::Test {
 protected:
  testkit::WindowScope window_;
};

TEST_F(ArcSampling, EqualArcLengthGivesEqualSpacing) {
  ObjectPtr line(NURBS_2_REP3D(through({{0, 0, 0}, {6, 8, 0}}, 1), 3, nullptr));  // length 10
  ObjectPtr straight(ConstantArcLengthCurveREP3D(line.get(), 6, 1e-4));
  ASSERT_TRUE(straight);
  EXPECT_FALSE(straight->status & kStatusNurbs);
  ASSERT_EQ(repOf(straight.get())->numPts, 6);
  EXPECT_EQ(repOf(straight.get())->numEdges, 5);
  for (int i = 0; i < 6; ++i) {
    const POINT3D expect{float(1.2 * i), float(1.6 * i), 0};
    EXPECT_TRUE(Egal_POINT3D(&repOf(straight.get())->points[i], &expect)) << i;
  }

  const POINT3D centre{1, 1, 0}, start{6, 1, 0};
  ObjectPtr circle(NURBS_2_REP3D(Cercle_NURBS(&centre, &start, 4), 5, nullptr));
  ObjectPtr round(ConstantArcLengthCurveREP3D(circle.get(), 9, 1e-3));
  ASSERT_TRUE(round);
  const REP3D* r = repOf(round.get());
  ASSERT_EQ(r->numPts, 9);
  EXPECT_EQ(r->numEdges, 9);
  EXPECT_FALSE(r->status & kStatusOpen);
  EXPECT_TRUE(Egal_POINT3D(&r->points[0], &r->points[8]));
  const double first = chord(r->points[0], r->points[1]);
  for (int i = 1; i < 8; ++i) EXPECT_NEAR(chord(r->points[i], r->points[i + 1]) / first, 1.0, 1e-3) << i;
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(chord(r->points[i], centre), 5.0, 1e-3) << i;

  ObjectPtr plain(testkit::polyline(4));
  testkit::LeakGuard guard;
  EXPECT_EQ(ConstantArcLengthCurveREP3D(line.get(), 1, 1e-4), nullptr);
  EXPECT_EQ(ConstantArcLengthCurveREP3D(plain.get(), 5, 1e-4), nullptr);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST_F(ArcSampling, ALawSpacesThePointsAlongAPath) {
  struct Case {
    const char* name;
    Points law;
    int degree;
    bool even;  // else bunched at the start
  };
  const Case cases[] = {
      {"StraightLaw", {{0, 0, 0}, {1, 1, 0}}, 1, true},
      {"SlowStart", {{0, 0, 0}, {0.6f, 0, 0}, {1, 1, 0}}, 2, false},
  };
  for (const Case& c : cases) {
    nurbsref::CurvePtr law(through(c.law, c.degree));
    NURBS* path = through(kBend, 3);
    ObjectPtr obj(Path_NURBS_to_REP3D(path, law.get(), 6));
    ASSERT_TRUE(obj) << c.name;
    EXPECT_EQ(repOf(obj.get())->nurbs, path) << c.name;
    EXPECT_EQ(repOf(obj.get())->uDisc, 6) << c.name;
    const REP3D* r = repOf(obj.get());
    ASSERT_EQ(r->numPts, 6) << c.name;
    EXPECT_EQ(r->numEdges, 5) << c.name;
    // The straight law gives the equal-arc-length points; the slow start
    // puts the first points closer than the last.
    ObjectPtr even(ConstantArcLengthCurveREP3D(obj.get(), 6, 1e-3));
    ASSERT_TRUE(even);
    for (int i = 0; i < 6; ++i) {
      if (c.even) {
        EXPECT_LT(chord(r->points[i], repOf(even.get())->points[i]), 0.05) << c.name << " " << i;
      }
      const BOX& box = obj->box;
      EXPECT_TRUE(r->points[i].x >= box.xmin && r->points[i].x <= box.xmax && r->points[i].y >= box.ymin &&
                  r->points[i].y <= box.ymax)
          << c.name << " " << i;
    }
    EXPECT_TRUE(Egal_POINT3D(&r->points[0], &kBend.front())) << c.name;
    EXPECT_TRUE(Egal_POINT3D(&r->points[5], &kBend.back())) << c.name;
    if (!c.even) {
      EXPECT_LT(chord(r->points[0], r->points[1]), 0.5 * chord(r->points[4], r->points[5])) << c.name;
    }
  }
}

TEST_F(ArcSampling, ARefusedPathStaysTheCallers) {
  struct Case {
    const char* name;
    Points law;
    int degree;
    int count;
  };
  const Case cases[] = {
      {"FlatLaw", {{0, 1, 0}, {1, 1, 0}}, 1, 5},
      {"LawMissedByAVertical", {{0, 0, 0}, {0.5f, -2, 0}, {1, 1, 0}}, 2, 5},
      {"OnePoint", {{0, 0, 0}, {1, 1, 0}}, 1, 1},
  };
  for (const Case& c : cases) {
    nurbsref::CurvePtr law(through(c.law, c.degree));
    testkit::LeakGuard guard;
    NURBS* path = through(kBend, 3);
    EXPECT_EQ(Path_NURBS_to_REP3D(path, law.get(), c.count), nullptr) << c.name;
    Free_NURBS(path);  // once, by the caller
    EXPECT_EQ(guard.leaked(), 0) << c.name;
  }
}

// A degree-1 tube closed in u: rows i = 0 .. 4 go round the unit square of
// the x-y plane (the last row on the first), columns j along z.
GEN3D* tube() {
  const POINT3D ring[5] = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {1, 0, 0}};
  PATCH_NURBS* s = Creer_Patch_NURBS(1, 1, nullptr, 5, 2);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 2; ++j) {
      s->ctrlPts[i][j] = POINT3D{ring[i].x, ring[i].y, float(2 * j)};
      s->weights[i][j] = 1;
    }
  return PATCH_NURBS_2_REP3D(s, 4, 4);
}

TEST_F(ArcSampling, TracesRunOnThePatchAndOverItsSeam) {
  ObjectPtr open(testkit::bicubicPatch(4));
  ObjectPtr closed(tube());
  const double uv[6] = {0.4, 0.5, 0.8, 0.5, 1.2, 0.5};
  // The bicubic patch is smooth: its points are their own feet.  The tube's
  // points lie on the square ring |x| + |y| = 1.
  auto onOpen = [&](const POINT3D& p) {
    return nurbstest::offPatch(static_cast<const PATCH_NURBS*>(repOf(open.get())->nurbs), p) < 1e-4;
  };
  auto onTube = [](const POINT3D& p) { return std::fabs(std::fabs(p.x) + std::fabs(p.y) - 1) < 1e-4; };
  struct Case {
    const char* name;
    GEN3D* patch;
    double endU;  // where the trace ends
    bool onOpenPatch;
  };
  const Case cases[] = {{"OpenStopsAtTheEnd", open.get(), 1.0, true},
                        {"ClosedCrossesTheSeam", closed.get(), 0.2, false}};
  for (const Case& c : cases) {
    ObjectPtr trace(DrawCurveOnPatch_REP3D(c.patch, 0, uv, 3));
    ASSERT_TRUE(trace) << c.name;
    EXPECT_FALSE(trace->status & kStatusNurbs);
    const auto* s = static_cast<const PATCH_NURBS*>(repOf(c.patch)->nurbs);
    const REP3D* r = repOf(trace.get());
    EXPECT_EQ(r->numEdges, r->numPts - 1) << c.name;
    for (int k = 0; k < r->numPts; ++k)
      EXPECT_TRUE(c.onOpenPatch ? onOpen(r->points[k]) : onTube(r->points[k])) << c.name << " " << k;
    EXPECT_LT(nurbsref::distance(r->points[0], nurbsref::patchPoint(s, 0.4, 0.5)), 1e-4) << c.name;
    EXPECT_LT(nurbsref::distance(r->points[r->numPts - 1], nurbsref::patchPoint(s, c.endU, 0.5)), 1e-4) << c.name;
  }
  testkit::LeakGuard guard;
  EXPECT_EQ(DrawCurveOnPatch_REP3D(open.get(), 0, uv, 2), nullptr);  // two pairs: no quadratic
  EXPECT_EQ(DrawCurveOnPatch_REP3D(open.get(), 0, uv, 0), nullptr);
  EXPECT_EQ(guard.leaked(), 0);
}

}  // namespace
}  // namespace objarc
