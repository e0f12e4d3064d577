// The surface entities over imported scenes: rational B-spline surfaces
// placed by their matrix, records the toolkit cannot take left out, and the
// corpus's B-spline surface file.
#include <gtest/gtest.h>

#include <Inventor/nodes/SoCoordinate4.h>
#include <Inventor/nodes/SoNurbsSurface.h>

#include <string>
#include <vector>

#include "iges_fixture.h"
#include "coin_check.h"
#include "geokern/memory.h"

namespace igestest {
namespace {

// Two by three points, degree 1 in u and 2 in v over [0, 1]²; the middle row
// weighted 0.5.
std::string bsplineSurfaceParams(const std::string& degrees, const std::string& uKnots, const std::string& weights) {
  return "1,2," + degrees + ",0,0,0,0,0," + uKnots + ",0,0,0,1,1,1," + weights +
         ",0,0,0,10,0,0,0,5,5,10,5,5,0,10,0,10,10,0,0,1,0,1;";
}
const std::string kSurfaceDegrees = "1,2";
const std::string kSurfaceUKnots = "0,0,1,1";
const std::string kSurfaceWeights = "1,1,0.5,0.5,1,1";

TEST(IgesSurfaceEntities, BSplineSurfacesArePlacedByTheirMatrix) {
  const SceneImport s = importEntities(
      {TestEntity(124, "1,0,0,1,0,1,0,2,0,0,1,3;"),
       TestEntity(128, bsplineSurfaceParams(kSurfaceDegrees, kSurfaceUKnots, kSurfaceWeights)).placed(1)},
      "surface.igs");
  ASSERT_TRUE(s.ok) << errGetLongError() << s.text;
  const sgtest::CoinScene scene(s.text);
  ASSERT_TRUE(scene.ok()) << scene.messages() << s.text;
  const auto surfaces = scene.all<SoNurbsSurface>();
  ASSERT_EQ(surfaces.size(), 1u) << s.text;
  EXPECT_EQ(surfaces[0]->numUControlPoints.getValue(), 2);
  EXPECT_EQ(surfaces[0]->numVControlPoints.getValue(), 3);
  EXPECT_EQ(surfaces[0]->uKnotVector.getNum(), 4);
  EXPECT_EQ(surfaces[0]->vKnotVector.getNum(), 6);
  const auto nets = scene.all<SoCoordinate4>();
  ASSERT_EQ(nets.size(), 1u) << s.text;
  ASSERT_EQ(nets[0]->point.getNum(), 6);
  // Row by row in u, shifted by (1, 2, 3); weights kept, points homogeneous.
  const float want[6][4] = {{1, 2, 3, 1}, {11, 2, 3, 1}, {1, 7, 8, 0.5f}, {11, 7, 8, 0.5f}, {1, 12, 3, 1}, {11, 12, 3, 1}};
  for (int k = 0; k < 6; ++k) {
    const SbVec4f p = nets[0]->point[k];
    const float w = p[3];
    EXPECT_NEAR(w, want[k][3], 1e-6) << k;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c] / w, want[k][c], 1e-4) << k << " " << c;
  }
}

TEST(IgesSurfaceEntities, RecordsTheToolkitCannotTakeMakeNoSurface) {
  struct Row {
    const char* what;
    std::string degrees, uKnots, weights;
  };
  const Row rows[] = {
      {"degree 0 in u", "0,2", "0,0.5,1", kSurfaceWeights},
      {"u knots decreasing", kSurfaceDegrees, "0,1,0,1", kSurfaceWeights},
      {"empty u domain", kSurfaceDegrees, "0,0,0,0", kSurfaceWeights},
      {"a zero weight", kSurfaceDegrees, kSurfaceUKnots, "1,1,0,0.5,1,1"},
  };
  for (const Row& row : rows) {
    const std::string params = bsplineSurfaceParams(row.degrees, row.uKnots, row.weights);
    const SceneImport s = importEntities({TestEntity(128, params), TestEntity(110, "0,0,0,1,0,0;")}, "bad.igs");
    ASSERT_TRUE(s.ok) << row.what << ": " << errGetLongError();
    EXPECT_EQ(s.text.find("NurbsSurface"), std::string::npos) << row.what;
    // The entity after it still converts.
    EXPECT_NE(s.text.find("Line_"), std::string::npos) << row.what << ": " << s.text;
  }
}

TEST(IgesSurfaceEntities, TheCorpusBSplineSurfaceIsOneNet) {
  const SceneImport s = importScene(IGESIN_TEST_DATA "/corpus/iges5x/128-000.igs");
  ASSERT_TRUE(s.ok) << errGetLongError() << s.text;
  const sgtest::CoinScene scene(s.text);
  ASSERT_TRUE(scene.ok()) << scene.messages();
  const auto surfaces = scene.all<SoNurbsSurface>();
  ASSERT_EQ(surfaces.size(), 1u);
  EXPECT_EQ(surfaces[0]->numUControlPoints.getValue(), 4);
  EXPECT_EQ(surfaces[0]->numVControlPoints.getValue(), 8);
  EXPECT_EQ(surfaces[0]->uKnotVector.getNum(), 8);
  EXPECT_EQ(surfaces[0]->vKnotVector.getNum(), 14);
}

}  // namespace
}  // namespace igestest
