// NURBS objects made from other objects: curves fitted to a curve's points,
// boundary curves and closed copies of patches, welds, extrusion patches
// over a control grid and skins through sections.  Every result shows its
// own record, the sources stay as they were, and refusals leave nothing.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/array.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/nurbs_build.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_fit.h"
#include "geokern/nurbs_patch_edit.h"
#include "geokern/nurbs_solve.h"
#include "geokern/patch.h"
#include "nurbs_fixture.h"
#include "nurbs_reference.h"
#include "shapes.h"
#include "geokern/object.h"
#include "geokern/vecmath.h"
#include "testkit.h"

namespace objmake {
namespace {

using Points = std::vector<POINT3D>;
using nurbstest::expectShowsRecord;
using testkit::ObjectPtr;

REP3D* asR(GEN3D* obj) { return static_cast<REP3D*>(obj); }
NURBS* curveOf(GEN3D* obj) { return static_cast<NURBS*>(asR(obj)->nurbs); }
PATCH_NURBS* patchOf(GEN3D* obj) { return static_cast<PATCH_NURBS*>(asR(obj)->nurbs); }

double dist(const nurbsref::Vec3& a, const POINT3D& b) {
  return std::sqrt((a[0] - b.x) * (a[0] - b.x) + (a[1] - b.y) * (a[1] - b.y) + (a[2] - b.z) * (a[2] - b.z));
}

GEN3D* polyline(const Points& p, bool open) {
  return Cree_forme_courbe(p.data(), int(p.size()), open ? 1 : 2);
}

GEN3D* nurbsCurve(const Points& p, int degree, int steps) {
  return NURBS_2_REP3D(Creer_NURBS(degree, p.data(), int(p.size())), steps, nullptr);
}

// A bilinear patch over an nu x nv grid of unit cells starting at x0 in the
// z = 0 plane.
GEN3D* flatPatch(float x0, int nu, int nv, int usteps, int vsteps) {
  PATCH_NURBS* s = Creer_Patch_NURBS(1, 1, nullptr, nu, nv);
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      s->ctrlPts[i][j] = {x0 + float(i), float(j), 0};
      s->weights[i][j] = 1;
    }
  return PATCH_NURBS_2_REP3D(s, usteps, vsteps);
}

class NurbsMake : public ::testing::Test {
 protected:
  testkit::WindowScope window_;
};

const Points kWave{{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 1}, {4, 0, 0}, {5, 1, 0}, {6, 0, 0}, {7, 1, 1}, {8, 0, 0}};

TEST_F(NurbsMake, InterpolationPassesThroughTheCurvesPoints) {
  struct Case {
    const char* name;
    Points points;
    bool open;
    int degree;
    int controlPoints;  // of the result
  };
  const Case cases[] = {
      {"OpenWave", kWave, true, 3, 9},
      {"ThreePointsSpreadToFourForACubic", {{0, 0, 0}, {2, 1, 0}, {4, 0, 0}}, true, 3, 4},
      {"ClosedFiveRepeatTheFirst", {{0, 0, 0}, {2, 0, 0}, {3, 2, 0}, {1, 3, 0}, {-1, 2, 0}}, false, 3, 6},
  };
  for (const Case& c : cases) {
    ObjectPtr src(polyline(c.points, c.open));
    const Points before(asR(src.get())->points, asR(src.get())->points + asR(src.get())->numPts);
    ObjectPtr fit(Interpol_NURBS_REP3D(src.get(), c.degree, 0, 6));
    ASSERT_TRUE(fit) << c.name;
    const NURBS* rec = curveOf(fit.get());
    EXPECT_EQ(rec->degree, c.degree) << c.name;
    EXPECT_EQ(rec->numPts, c.controlPoints) << c.name;
    EXPECT_EQ(asR(fit.get())->uDisc, 6) << c.name;
    for (const POINT3D& p : c.points) EXPECT_LT(nurbstest::offCurve(rec, p), 2e-3) << c.name;
    if (!c.open) {
      EXPECT_LT(dist(nurbsref::curvePoint(rec, rec->knots[rec->numKnots - 1]), c.points[0]), 1e-5) << c.name;
    }
    expectShowsRecord(fit.get());
    for (size_t k = 0; k < before.size(); ++k) EXPECT_TRUE(Egal_POINT3D(&before[k], &asR(src.get())->points[k]));
  }
}

TEST_F(NurbsMake, ApproximationKeepsTheEndsWithTheControlPointsAsked) {
  ObjectPtr src(polyline(kWave, true));
  ObjectPtr fit(GlobalApproximation_NURBS_REP3D(src.get(), 3, 6, 4));
  ASSERT_TRUE(fit);
  const NURBS* rec = curveOf(fit.get());
  EXPECT_EQ(rec->numPts, 6);
  EXPECT_LT(dist(nurbsref::curvePoint(rec, rec->knots[0]), kWave.front()), 1e-5);
  EXPECT_LT(dist(nurbsref::curvePoint(rec, rec->knots[rec->numKnots - 1]), kWave.back()), 1e-5);
  expectShowsRecord(fit.get());
}

TEST_F(NurbsMake, FittersRefuseWhatTheyCannotFit) {
  ObjectPtr shape(flatPatch(0, 3, 3, 2, 2));
  ObjectPtr two(polyline({{0, 0, 0}, {1, 0, 0}}, true));
  // The fitting matrix outlives each fit until it is released, so the count
  // starts and ends without it, whichever test fitted first.
  Free_Interpol_NURBS();
  testkit::LeakGuard guard;
  EXPECT_EQ(Interpol_NURBS_REP3D(shape.get(), 3, 0, 4), nullptr);
  EXPECT_EQ(Interpol_NURBS_REP3D(nullptr, 3, 0, 4), nullptr);
  EXPECT_EQ(Interpol_NURBS_REP3D(two.get(), 3, 0, 0), nullptr);  // steps refused by the wrap
  EXPECT_EQ(GlobalApproximation_NURBS_REP3D(shape.get(), 3, 4, 4), nullptr);
  EXPECT_EQ(GlobalApproximation_NURBS_REP3D(two.get(), 3, 4, 4), nullptr);  // fewer points than degree + 1
  Free_Interpol_NURBS();
  EXPECT_EQ(guard.leaked(), 0);
}

TEST_F(NurbsMake, BoundariesOfAPatchTakeTheStepsOfTheirDirection) {
  ObjectPtr patch(flatPatch(0, 4, 3, 4, 7));
  ARRAY sides = Frontieres_Patch_REP3D(asR(patch.get()));
  ASSERT_EQ(arraySize(sides), 4);
  const int steps[4] = {4, 4, 7, 7};
  // Start and end of each side: first column, last column, first row, last row.
  const POINT3D ends[4][2] = {{{0, 0, 0}, {3, 0, 0}}, {{0, 2, 0}, {3, 2, 0}}, {{0, 0, 0}, {0, 2, 0}}, {{3, 0, 0}, {3, 2, 0}}};
  for (int i = 0; i < 4; ++i) {
    auto* side = static_cast<GEN3D*>(sides[i]);
    EXPECT_EQ(asR(side)->uDisc, steps[i]) << i;
    const NURBS* c = curveOf(side);
    EXPECT_LT(dist(nurbsref::curvePoint(c, c->knots[0]), ends[i][0]), 1e-6) << i;
    EXPECT_LT(dist(nurbsref::curvePoint(c, c->knots[c->numKnots - 1]), ends[i][1]), 1e-6) << i;
    expectShowsRecord(side);
  }
  Free_Array_GEN3D(sides);
  Free(sides);
  ObjectPtr plain(polyline(kWave, true));
  EXPECT_EQ(Frontieres_Patch_REP3D(asR(plain.get())), nullptr);
}

TEST_F(NurbsMake, ClosingATubeCapsItsEndsAndLeavesTheSource) {
  PATCH_NURBS* s = nurbsref::unitTube();
  ObjectPtr tube(PATCH_NURBS_2_REP3D(s, 3, 2));
  ASSERT_TRUE(tube);
  nurbsref::PatchPtr before(Affecter_Patch_NURBS(s));
  ObjectPtr capped(Fermer_Patch_REP3D(tube.get(), 1, 1, 0, 0));
  ASSERT_TRUE(capped);
  EXPECT_NE(patchOf(capped.get()), s);
  EXPECT_EQ(asR(capped.get())->uDisc, 3);
  EXPECT_EQ(asR(capped.get())->vDisc, 2);
  EXPECT_GT(patchOf(capped.get())->numPtsV, 2);
  expectShowsRecord(capped.get());
  EXPECT_TRUE(Equal_PATCH_NURBS(s, before.get()));
  testkit::LeakGuard guard;
  EXPECT_EQ(Fermer_Patch_REP3D(tube.get(), 0, 0, 0, 0), nullptr);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST_F(NurbsMake, CurveWeldsFollowBothInputs) {
  const Points a{{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}};
  struct Case {
    const char* name;
    Points b;
    bool joins;
  };
  const Case cases[] = {
      {"EndToStart", {{3, 1, 0}, {4, 2, 0}, {5, 0, 0}}, true},
      {"SecondEndsWhereTheFirstEnds", {{5, 0, 0}, {4, 2, 0}, {3, 1, 0}}, true},
      {"NoCommonEnd", {{9, 9, 0}, {10, 9, 0}, {11, 8, 0}}, false},
  };
  for (const Case& c : cases) {
    ObjectPtr ca(nurbsCurve(a, 3, 4));
    ObjectPtr cb(nurbsCurve(c.b, 2, 6));
    testkit::LeakGuard guard;
    GEN3D* weld = Souder_NURBS(asR(ca.get()), asR(cb.get()));
    if (!c.joins) {
      EXPECT_EQ(weld, nullptr) << c.name;
      EXPECT_EQ(guard.leaked(), 0) << c.name;
      continue;
    }
    ObjectPtr owned(weld);
    ASSERT_TRUE(weld) << c.name;
    EXPECT_EQ(asR(weld)->uDisc, 6) << c.name;
    for (GEN3D* in : {ca.get(), cb.get()})
      for (int k = 0; k < asR(in)->numPts; ++k)
        EXPECT_LT(nurbstest::offCurve(curveOf(weld), asR(in)->points[k]), 2e-3) << c.name << " point " << k;
    expectShowsRecord(weld);
  }
}

TEST_F(NurbsMake, PatchWeldsJoinAlongACommonBoundary) {
  ObjectPtr left(flatPatch(0, 3, 3, 2, 3));
  ObjectPtr right(flatPatch(2, 3, 3, 4, 2));
  ObjectPtr far(flatPatch(10, 3, 3, 2, 2));
  ObjectPtr weld(Souder_Patch_NURBS(asR(left.get()), asR(right.get())));
  ASSERT_TRUE(weld);
  EXPECT_EQ(asR(weld.get())->uDisc, 4);
  EXPECT_EQ(asR(weld.get())->vDisc, 3);
  EXPECT_FLOAT_EQ(weld->box.xmin, 0);
  EXPECT_FLOAT_EQ(weld->box.xmax, 4);
  expectShowsRecord(weld.get());
  ObjectPtr plain(polyline(kWave, true));
  testkit::LeakGuard guard;
  EXPECT_EQ(Souder_Patch_NURBS(asR(left.get()), asR(far.get())), nullptr);
  EXPECT_EQ(Souder_Patch_NURBS(asR(left.get()), asR(plain.get())), nullptr);
  EXPECT_EQ(guard.leaked(), 0);
}

// The grid of the profile's control points carried along the path: point
// m = j np + i is profile point i moved by path point j.
GEN3D* extrusionGrid(const Points& profile, const Points& path, int drop = 0) {
  Points grid;
  for (const POINT3D& q : path)
    for (const POINT3D& p : profile) grid.push_back({p.x + q.x, p.y + q.y, p.z + q.z});
  grid.resize(grid.size() - size_t(drop));
  return polyline(grid, true);
}

TEST_F(NurbsMake, ExtrusionOverAControlGrid) {
  const Points profile{{0, 0, 0}, {1, 1, 0}, {2, 0, 0}};
  const Points path{{0, 0, 0}, {0, 0, 2}};
  ObjectPtr prof(nurbsCurve(profile, 2, 3));
  ObjectPtr along(nurbsCurve(path, 1, 5));
  ObjectPtr grid(extrusionGrid(profile, path));
  ObjectPtr patch(Creer_Extrusion_Patch(prof.get(), along.get(), grid.get()));
  ASSERT_TRUE(patch);
  const PATCH_NURBS* s = patchOf(patch.get());
  EXPECT_EQ(s->numPtsU, 3);
  EXPECT_EQ(s->numPtsV, 2);
  EXPECT_EQ(asR(patch.get())->uDisc, 3);
  EXPECT_EQ(asR(patch.get())->vDisc, 5);
  expectShowsRecord(patch.get());
  // The far edge is the profile lifted by the path.
  for (int k = 0; k <= 4; ++k) {
    const nurbsref::Vec3 p = nurbsref::curvePoint(curveOf(prof.get()), k / 4.0 * 1.0 * curveOf(prof.get())->knots[5]);
    const POINT3D lifted{float(p[0]), float(p[1]), float(p[2] + 2)};
    EXPECT_LT(dist(nurbsref::patchPoint(s, s->knotsU[s->numKnotsU - 1] * k / 4.0, s->knotsV[s->numKnotsV - 1]), lifted), 1e-5);
  }

  // Groups pair their members; a grid of another size than 3 x 2 or a
  // grid group of another member count gives nothing.
  ObjectPtr prof2(nurbsCurve({{0, 0, 1}, {1, 2, 1}, {2, 0, 1}}, 2, 4));
  ARRAY profiles = arrayAddEntry(arrayAddEntry(nullptr, Copy_GEN3D(prof.get())), prof2.release());
  ObjectPtr profileGroup(Group_GEN3D(profiles, false));
  Free(profiles);
  ARRAY grids = arrayAddEntry(arrayAddEntry(nullptr, extrusionGrid(profile, path)),
                              extrusionGrid({{0, 0, 1}, {1, 2, 1}, {2, 0, 1}}, path));
  ObjectPtr gridGroup(Group_GEN3D(grids, false));
  Free(grids);
  ObjectPtr patches(Creer_Extrusion_Patch(profileGroup.get(), along.get(), gridGroup.get()));
  ASSERT_TRUE(patches && (patches->status & kKindGroup));
  ASSERT_EQ(GroupSize_GEN3D(patches.get()), 2);
  const int usteps[2] = {3, 4};
  int m = 0;
  for (GEN3D* p = static_cast<GROUP3D*>(patches.get())->child; p; p = p->next, ++m) {
    EXPECT_EQ(asR(p)->uDisc, usteps[m]);
    EXPECT_EQ(asR(p)->vDisc, 5);
  }

  ObjectPtr longGrid(extrusionGrid(profile, {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}}));
  testkit::LeakGuard guard;
  for (int drop : {1, 2}) {
    ObjectPtr shortGrid(extrusionGrid(profile, path, drop));
    EXPECT_EQ(Creer_Extrusion_Patch(prof.get(), along.get(), shortGrid.get()), nullptr) << drop;
  }
  EXPECT_EQ(Creer_Extrusion_Patch(prof.get(), along.get(), longGrid.get()), nullptr);
  EXPECT_EQ(Creer_Extrusion_Patch(profileGroup.get(), along.get(), grid.get()), nullptr);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST_F(NurbsMake, SkinThroughPolylineSections) {
  const Points lines[3] = {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
                           {{0, 1, 1}, {1, 1, 2}, {2, 1, 1}},
                           {{0, 2, 0}, {1, 2, 0}, {2, 2, 0}}};
  std::vector<ObjectPtr> owned;
  std::vector<REP3D*> sections;
  for (const Points& l : lines) {
    owned.emplace_back(polyline(l, true));
    sections.push_back(asR(owned.back().get()));
  }
  ObjectPtr skin(Geode2_Patch_REP3D(sections.data(), 3, nullptr, 2));
  ASSERT_TRUE(skin);
  EXPECT_EQ(asR(skin.get())->uDisc, 1);
  EXPECT_EQ(asR(skin.get())->vDisc, 5);
  expectShowsRecord(skin.get());
  // The skin passes through every section point.
  const PATCH_NURBS* s = patchOf(skin.get());
  MAT grid = Calcul_Whole_Patch_NURBS(s, 8, 40);
  for (const Points& l : lines)
    for (const POINT3D& p : l) {
      double best = 1e30;
      for (int r = 0; r < grid.rowCount; ++r)
        for (int c = 0; c < grid.rowLength; ++c) {
          const POINT5D& q = grid.rows[r][c];
          best = std::min(best, std::hypot(double(q.x) - p.x, double(q.y) - p.y, double(q.z) - p.z));
        }
      EXPECT_LT(best, 1e-3);
    }
  Free_Matrice_MAT(&grid);
  testkit::LeakGuard guard;
  EXPECT_EQ(Geode2_Patch_REP3D(sections.data(), 1, nullptr, 2), nullptr);
  EXPECT_EQ(guard.leaked(), 0);
}

}  // namespace
}  // namespace objmake
