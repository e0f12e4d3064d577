// The NURBS body: a NURBS section of the section's structure on every point
// of the contour's discretisation, fitted to the profile, skinned into a
// patch through them, the inputs unchanged.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "../../mesh/tests/mesh_fixture.h"
#include "geokern/array.h"
#include "geokern/nurbs.h"
#include "geokern/patch.h"
#include "geokern/psc.h"
#include "psc_fixture.h"
#include "shapes.h"
#include "testkit.h"

namespace {

using meshtest::rep;
using testkit::ObjectPtr;
using Points = std::vector<POINT3D>;

GEN3D* nurbsCurve(const Points& p) { return NURBS_2_REP3D(Creer_NURBS(2, p.data(), int(p.size())), 4, nullptr); }

using psctest::hexagon;

Points pointsOf(GEN3D* obj) { return Points(rep(obj)->points, rep(obj)->points + rep(obj)->numPts); }

TEST(PscNurbs, SectionsOnTheContoursDiscretisationFitTheProfile) {
  testkit::WindowScope window;
  // The profile at the level z = 0 and 3 wide; the contour below it.
  ObjectPtr profile(nurbsCurve({{0, 3, 0}, {4, 3, 0}, {6, 3, 0}, {10, 3, 0}}));
  ObjectPtr section(nurbsCurve(hexagon()));
  ObjectPtr contour(nurbsCurve({{0, 0, -1}, {4, 0, -1}, {6, 0, -1}, {10, 0, -1}}));
  ASSERT_TRUE(profile && section && contour);
  const Points before = pointsOf(contour.get());
  const NURBS beforeRecord = *static_cast<NURBS*>(rep(contour.get())->nurbs);
  ObjectPtr sampled(Copy_GEN3D(contour.get()));
  sampled->next = nullptr;
  Discretise_NURBS_REP3D(sampled.get(), 2);

  PSC_INFO info{};
  ObjectPtr body(Make_Forme_Psc_NURBS(&info, rep(profile.get()), rep(section.get()), rep(contour.get())));
  ASSERT_TRUE(body);
  const int n = arraySize(info.sections);
  EXPECT_EQ(n, rep(sampled.get())->numPts);
  // The skin runs through the sections: its first and last control columns
  // are the first and last sections' control polygons.
  ASSERT_TRUE((body->status & kStatusNurbs) && (body->status & kKindShape));
  const auto* skin = static_cast<const PATCH_NURBS*>(rep(body.get())->nurbs);
  for (int end : {0, n - 1}) {
    const NURBS* sec = static_cast<const NURBS*>(rep(static_cast<GEN3D*>(info.sections[end]))->nurbs);
    ASSERT_EQ(skin->numPtsU, sec->numPts);
    for (int k = 0; k < sec->numPts; ++k)
      meshtest::expectPoint(skin->ctrlPts[k][end == 0 ? 0 : skin->numPtsV - 1], sec->ctrlPts[k], 1e-4);
  }
  EXPECT_FALSE(info.insertedList);
  for (int i = 0; i < n; ++i) {
    GEN3D* s = static_cast<GEN3D*>(info.sections[i]);
    ASSERT_TRUE(s->status & kStatusNurbs);
    const NURBS* rec = static_cast<const NURBS*>(rep(s)->nurbs);
    ASSERT_EQ(rec->numPts, 6);
    EXPECT_EQ(rec->degree, 2);
    float ylo = 1e9f, yhi = -1e9f;
    for (int k = 0; k < 6; ++k) {
      EXPECT_NEAR(rec->ctrlPts[k].x, rep(sampled.get())->points[i].x, 1e-4);
      ylo = std::min(ylo, rec->ctrlPts[k].y), yhi = std::max(yhi, rec->ctrlPts[k].y);
    }
    // The control polygon's crossings of the level reach the profile.
    EXPECT_NEAR(yhi, 3, 1e-3) << i;
    EXPECT_NEAR(ylo, -3, 1e-3) << i;
  }
  const Points after = pointsOf(contour.get());
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) meshtest::expectPoint(after[i], before[i], 0);
  EXPECT_EQ(static_cast<NURBS*>(rep(contour.get())->nurbs)->numKnots, beforeRecord.numKnots);
  for (int i = 0; i < n; ++i) Free_GEN3D(static_cast<GEN3D*>(info.sections[i]));
  Free(info.sections);
}

}  // namespace
