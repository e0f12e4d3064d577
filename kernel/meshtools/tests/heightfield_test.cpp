// Height fields from pictures, wraps onto fields, spheres and cylinders,
// spherising and the hiding of low facets: hand-computed points, the
// refusals, points outside the field, parallel walks that do not fit, and
// NURBS curves wrapped through their control polygons.
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/memory.h"
#include "geokern/meshtools.h"
#include "geokern/nurbs.h"
#include "geokern/occur.h"
#include "geokern/occuraddr.h"
#include "geokern/picture.h"
#include "meshtools_fixture.h"
#include "shapes.h"
#include "testkit.h"

namespace {

using testkit::ObjectPtr;
using meshtoolstest::ctrlPointsOf;
using meshtoolstest::rep;


// The sum is formed in double. A result of 0 means equal coordinates, and several tests below use
// it as an exact comparison.
double dist(const POINT3D& a, const POINT3D& b) { return std::sqrt(std::pow(a.x - b.x, 2) + std::pow(a.y - b.y, 2) + std::pow(a.z - b.z, 2)); }

class HeightFields : public ::testing::Test {
 protected:
  testkit::WindowScope window_;
};

// 2 x 2 pixels, red bytes 0, 255 / 255, 0.
const unsigned char kPixels[12] = {0, 9, 9, 255, 9, 9, 255, 9, 9, 0, 9, 9};

TEST_F(HeightFields, APictureGivesAGridOfItsRedHeights) {
  // The limits of 8 columns and rows exceed the picture, so each pixel becomes one point. Rows
  // start at y = 1 and step down by 1/2, columns step by 1/2 from x = 0, and z is red / 255; the
  // 9s in the other bytes must have no effect.
  ObjectPtr grid(Bitmap2GridREP3D(kPixels, 2, 2, 8, 8, kPlaneXY));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(rep(grid.get())->numPts, 4);
  EXPECT_EQ(rep(grid.get())->numFacets, 1);
  EXPECT_TRUE(testkit::isValidMesh(grid.get()));
  const POINT3D expected[4] = {{0, 1, 0}, {0.5f, 1, 1}, {0, 0.5f, 1}, {0.5f, 0.5f, 0}};
  for (int i = 0; i < 4; ++i) EXPECT_LT(dist(rep(grid.get())->points[i], expected[i]), 1e-6) << i;

  // A limit of one column leaves a row length of 1, and with no second column there is nothing to
  // form a facet from.
  ObjectPtr column(Bitmap2GridREP3D(kPixels, 2, 2, 1, 8, kPlaneXY));
  ASSERT_NE(column, nullptr);
  EXPECT_EQ(rep(column.get())->gridRow, 1);
  EXPECT_EQ(rep(column.get())->numFacets, 0);

  struct Bad {
    int width, height, cols, rows;
  };
  // A zero or negative picture size and a zero grid limit each give a null result instead of an
  // empty grid.
  for (const Bad b : {Bad{0, 2, 8, 8}, Bad{2, -1, 8, 8}, Bad{2, 2, 0, 8}, Bad{2, 2, 8, 0}})
    EXPECT_EQ(Bitmap2GridREP3D(kPixels, b.width, b.height, b.cols, b.rows, kPlaneXY), nullptr);
}

TEST_F(HeightFields, AGridIsBuiltFromA24BitPictureFile) {
  PICINFO* picture = OpenPICINFO(MESHTOOLS_DATA "/relief3x2.bmp", kPicBMP);
  ASSERT_NE(picture, nullptr);
  // The grid reads three bytes per pixel, so the picture must have arrived in the expected mode
  // before its pixels are used.
  ASSERT_EQ(picture->mode, 1);
  ObjectPtr grid(Bitmap2GridREP3D(picture->pixels, picture->width, picture->height, 8, 8, kPlaneXY));
  // The picture is released before the grid is looked at, so the grid has to hold its own heights.
  FreePICINFO(picture);
  ASSERT_NE(grid, nullptr);
  // 3 x 2 pixels give 6 points and 2 x 1 cells, hence 2 facets.
  EXPECT_EQ(rep(grid.get())->numPts, 6);
  EXPECT_EQ(rep(grid.get())->numFacets, 2);
  const float heights[6] = {0, 128 / 255.0f, 1, 1, 64 / 255.0f, 0};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(rep(grid.get())->points[i].z, heights[i], 1e-6) << i;
  EXPECT_FLOAT_EQ(rep(grid.get())->points[0].y, 1);
}

TEST_F(HeightFields, PointsLandOnTheirCellsBlendAndOutsidePointsStay) {
  // A flat field at height 1: every corner has z = sizeW.
  const unsigned char flat[12] = {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0};
  ObjectPtr grid(Bitmap2GridREP3D(flat, 2, 2, 2, 2, kPlaneXY));
  // The field covers 0 to 1 in x and y, so the points at x = 0.2 and 0.8 lie over it and the one
  // at x = 3 lies outside.
  const POINT3D pts[3] = {{0.2f, 0.4f, 0}, {3, 0.4f, 0}, {0.8f, 0.2f, 0}};
  ObjectPtr target(Cree_forme_courbe(pts, 3, 1));
  const POINT3D origin{0, 0, 0};
  WrapOnHeightFieldGEN3D(rep(grid.get()), target.get(), &origin, 1, 1, 2, kPlaneXY);
  EXPECT_NEAR(rep(target.get())->points[0].z, 2, 1e-5);  // w = 0: on the field
  // Exact comparison: a point outside must be left untouched, not computed again to nearly the
  // same place.
  EXPECT_EQ(rep(target.get())->points[1].x, 3);         // outside: unmoved
  EXPECT_EQ(rep(target.get())->points[1].z, 0);

  // A one-column grid or a zero size is refused and moves nothing.
  ObjectPtr column(Bitmap2GridREP3D(flat, 2, 2, 1, 2, kPlaneXY));
  ObjectPtr again(Cree_forme_courbe(pts, 3, 1));
  // A single column has no cell to interpolate in, and a size of 0 gives no range to map points
  // into. Both calls act on the same curve, so any move would show in the loop.
  WrapOnHeightFieldGEN3D(rep(column.get()), again.get(), &origin, 1, 1, 1, kPlaneXY);
  WrapOnHeightFieldGEN3D(rep(grid.get()), again.get(), &origin, 0, 1, 1, kPlaneXY);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(dist(rep(again.get())->points[i], pts[i]), 0);
}

TEST_F(HeightFields, SphereAndCylinderWrapsWithoutDepthLieAtTheRadius) {
  std::vector<POINT3D> pts;
  // A 5 x 5 lattice over the unit square with the second coordinate running fastest: point 0 is
  // (0, 0) and point 4 is (0, 1). Its height of 0.3 is not zero, so the depth of 0 has to cancel
  // it.
  for (int i = 0; i <= 4; ++i)
    for (int j = 0; j <= 4; ++j) pts.push_back(POINT3D{i / 4.0f, j / 4.0f, 0.3f});
  ObjectPtr src(Cree_forme_courbe(pts.data(), int(pts.size()), 1));
  const POINT3D corner{1, 2, 3};
  for (char mercator : {0, 1}) {
    ObjectPtr dst(Cree_forme_courbe(pts.data(), int(pts.size()), 1));
    WrapOnSphereGEN3D(src.get(), dst.get(), &corner, 0, 2 * std::numbers::pi, 0, std::numbers::pi, 2, 0, mercator, kPlaneXY);
    // The centre is the corner moved by the radius in the plane: (1 + 2, 2 + 2, 3). Both values of
    // mercator must keep the points on this sphere.
    const POINT3D centre{3, 4, 3};
    for (int i = 0; i < rep(dst.get())->numPts; ++i) EXPECT_NEAR(dist(rep(dst.get())->points[i], centre), 2, 1e-5) << i;
    // v = 0 gives the polar end (the bottom), v = 1 the start (the top).
    EXPECT_NEAR(rep(dst.get())->points[0].y, 4 - 2, 1e-5);
    EXPECT_NEAR(rep(dst.get())->points[4].y, 4 + 2, 1e-5);
  }
  ObjectPtr dst(Cree_forme_courbe(pts.data(), int(pts.size()), 1));
  // The cylinder has height 3 and radius 1.5 with its axis along y. The axis passes through x = 1
  // + 1.5 = 2.5 and z = 3, so the distance is taken in x and z only.
  WrapOnCylinderGEN3D(src.get(), dst.get(), &corner, 0, std::numbers::pi, 0, 1, 3, 1.5, 0, kPlaneXY);
  for (int i = 0; i < rep(dst.get())->numPts; ++i)
    EXPECT_NEAR(std::hypot(rep(dst.get())->points[i].x - 2.5, rep(dst.get())->points[i].z - 3), 1.5, 1e-5) << i;

  // A destination with fewer points is left alone.
  ObjectPtr small(Cree_forme_courbe(pts.data(), 3, 1));
  // Source and destination are walked in parallel, 25 points against 3. The wrap has to be refused
  // as a whole, so that not even the first three points move.
  WrapOnSphereGEN3D(src.get(), small.get(), &corner, 0, 1, 0, 1, 2, 0, 0, kPlaneXY);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(dist(rep(small.get())->points[i], pts[size_t(i)]), 0);
}

TEST_F(HeightFields, SpherisingMovesTowardTheSphereByTheFactor) {
  const POINT3D centre{1, 1, 1};
  POINT3D pts[3] = {{4, 1, 1}, {1, 1, 1}, {1, 1, 2}};
  const POINT3D before[3] = {pts[0], pts[1], pts[2]};
  // A factor of 0 leaves the points in place, yet the call still reports all 3 of them.
  EXPECT_EQ(Spherise_POINT3D(pts, 3, &centre, 2, 0), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(dist(pts[i], before[i]), 0);
  Spherise_POINT3D(pts, 3, &centre, 2, 0.5);
  // The point at distance 3 from the centre aims for x = 1 + 2 = 3 and goes half way from 4, to
  // 3.5.
  EXPECT_NEAR(pts[0].x, 3.5, 1e-6);
  // A point at the centre has no direction toward the sphere, so it must be left alone rather than
  // divided by a zero distance.
  EXPECT_EQ(dist(pts[1], centre), 0);  // the centre stays
  // This point lies inside the sphere at distance 1, so it moves outward: half way from z = 2 to z
  // = 3.
  EXPECT_NEAR(pts[2].z, 2.5, 1e-6);

  // Only selected points move when there are some.
  ObjectPtr grid(testkit::grid(2, 2));
  MarkOccurREP3D(rep(grid.get()), kOccurPoint, 8, kTagSelected);
  const POINT3D origin{0, 0, 0};
  Spherise_GEN3D(grid.get(), &origin, 1, 1);
  EXPECT_NEAR(dist(rep(grid.get())->points[8], origin), 1, 1e-6);
  // Point 7 is not selected and keeps x = 1. Drawn onto the unit sphere, it would have a smaller
  // x.
  EXPECT_NEAR(rep(grid.get())->points[7].x, 1, 1e-6);
}

TEST_F(HeightFields, ANurbsPatchSpherisesOnlyItsControlPoints) {
  ObjectPtr patch(testkit::bicubicPatch(6));  // 49 display points, 16 control points
  const POINT3D centre{1.5f, 0, 1.5f};
  // The patch is not in control-point mode, and still all 16 control points must reach the radius
  // of 3 at factor 1.
  Spherise_GEN3D(patch.get(), &centre, 3, 1);
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(dist(*GetCtrlPtREP3D(patch.get(), k), centre), 3, 1e-5) << k;
}

TEST_F(HeightFields, FacetsWhollyBelowTheLevelAreHidden) {
  ObjectPtr grid(testkit::grid(2, 2));  // heights along y, all 0
  // Only the facet that touches point 0 has a corner above 0.5, so the other three are hidden. Its
  // 4 edges stay visible out of 12, which leaves 8 hidden.
  rep(grid.get())->points[0].y = 1;
  ObjectPtr shown(Copy_GEN3D(grid.get()));
  MarkUnderHeightVtxGEN3D(grid.get(), shown.get(), 0.5f, kPlaneXZ);
  int hiddenFacets = 0, hiddenEdges = 0;
  for (int f = 0; f < 4; ++f) hiddenFacets += HasTagOccurREP3D(rep(shown.get()), kOccurFacet, f, kTagHidden);
  for (int e = 0; e < rep(shown.get())->numEdges; ++e) hiddenEdges += HasTagOccurREP3D(rep(shown.get()), kOccurEdge, e, kTagHidden);
  EXPECT_EQ(hiddenFacets, 3);
  EXPECT_EQ(hiddenEdges, 12 - 4);
  // The work tag may be used during the marking but must not remain on the points afterwards.
  for (int i = 0; i < 9; ++i) EXPECT_FALSE(HasTagOccurREP3D(rep(shown.get()), kOccurPoint, i, kTagWork));

  // The same copy is used again, so tags from the earlier call have to be removed too. A height of
  // 0 does not count as below 0, nor as below 0.0001, a difference too small to matter.
  for (float level : {0.0001f, 0.0f}) {
    MarkUnderHeightVtxGEN3D(grid.get(), shown.get(), level, kPlaneXZ);
    for (int f = 0; f < 4; ++f) EXPECT_FALSE(HasTagOccurREP3D(rep(shown.get()), kOccurFacet, f, kTagHidden)) << level;
    for (int e = 0; e < 12; ++e) EXPECT_FALSE(HasTagOccurREP3D(rep(shown.get()), kOccurEdge, e, kTagHidden)) << level;
  }
}

// ---- NURBS curves through their control polygons ----------------------------------------

void expectSamePoints(const std::vector<POINT3D>& a, GEN3D* plain) {
  // Checks the size first, because the loop indexes the plain object by the same i. A failed
  // ASSERT leaves only this helper, not the calling test.
  ASSERT_EQ(int(a.size()), rep(plain)->numPts);
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(dist(a[i], rep(plain)->points[i]), 0) << i;
}

// Control points inside the unit field (w = 0), one outside it.
const std::vector<POINT3D> kInField = {{0.1f, 0.1f, 0}, {0.3f, 0.6f, 0}, {0.6f, 0.4f, 0}, {0.9f, 0.8f, 0}, {2, 0.5f, 0}};

GEN3D* quadraticCurve(const std::vector<POINT3D>& ctrl) {
  return NURBS_2_REP3D(Creer_NURBS(2, ctrl.data(), int(ctrl.size())), 4, nullptr);
}

TEST_F(HeightFields, ANurbsCurveWrapsThroughItsControlPolygon) {
  const unsigned char slope[12] = {0, 0, 0, 128, 0, 0, 255, 0, 0, 64, 0, 0};
  // The four red values differ, so control points over different parts of the field get different
  // heights and a mix-up of points would show.
  ObjectPtr grid(Bitmap2GridREP3D(slope, 2, 2, 2, 2, kPlaneXY));
  const POINT3D origin{0, 0, 0};
  ObjectPtr curve(quadraticCurve(kInField));
  ObjectPtr polygon(Cree_forme_courbe(kInField.data(), int(kInField.size()), 1));
  WrapOnHeightFieldGEN3D(rep(grid.get()), curve.get(), &origin, 1, 1, 2, kPlaneXY);
  WrapOnHeightFieldGEN3D(rep(grid.get()), polygon.get(), &origin, 1, 1, 2, kPlaneXY);
  const std::vector<POINT3D> wrapped = ctrlPointsOf(curve.get());
  // Makes sure that the wrap did something: control point 2 lies inside the field at height 0 and
  // must rise. Otherwise an unwrapped curve and polygon would agree as well.
  EXPECT_GT(wrapped[2].z, 0);
  expectSamePoints(wrapped, polygon.get());
  // The display follows the written-back control points.
  EXPECT_NEAR(rep(curve.get())->points[0].z, wrapped[0].z, 1e-6);
}

TEST_F(HeightFields, NurbsCurvesWrapOntoSpheresAndCylindersControlPointForControlPoint) {
  const POINT3D corner{1, 2, 3};
  ObjectPtr src(quadraticCurve(kInField));
  // Each NURBS curve has a plain twin built from its control points. Both pairs go through the
  // same calls, so the twins give the expected result point by point.
  ObjectPtr plainSrc(Cree_forme_courbe(kInField.data(), int(kInField.size()), 1));
  ObjectPtr dst(quadraticCurve(kInField));
  ObjectPtr plainDst(Cree_forme_courbe(kInField.data(), int(kInField.size()), 1));
  WrapOnSphereGEN3D(src.get(), dst.get(), &corner, 0, 2 * std::numbers::pi, 0, std::numbers::pi, 2, 0, 0, kPlaneXY);
  WrapOnSphereGEN3D(plainSrc.get(), plainDst.get(), &corner, 0, 2 * std::numbers::pi, 0, std::numbers::pi, 2, 0, 0,
                    kPlaneXY);
  expectSamePoints(ctrlPointsOf(dst.get()), plainDst.get());
  // The control point at x = 2 lies outside the unit square, but a wrap with depth 0 still puts it
  // at the radius.
  for (const POINT3D& p : ctrlPointsOf(dst.get())) EXPECT_NEAR(dist(p, POINT3D{3, 4, 3}), 2, 1e-5);
  expectSamePoints(ctrlPointsOf(src.get()), plainSrc.get());  // the source stays

  // The destinations already hold the result of the sphere wrap. As both pairs have the same
  // history, they must still agree after the second wrap.
  WrapOnCylinderGEN3D(src.get(), dst.get(), &corner, 0, std::numbers::pi, 0, 1, 3, 1.5, 0, kPlaneXY);
  WrapOnCylinderGEN3D(plainSrc.get(), plainDst.get(), &corner, 0, std::numbers::pi, 0, 1, 3, 1.5, 0, kPlaneXY);
  expectSamePoints(ctrlPointsOf(dst.get()), plainDst.get());
}

}  // namespace
