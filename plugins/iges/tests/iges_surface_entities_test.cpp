// The surface entities over imported scenes: rational B-spline surfaces
// placed by their matrix, records the toolkit cannot take left out, the
// corpus's surface files; bounded planes, ruled, revolved, tabulated,
// spline and offset surfaces on their shapes and on Open CASCADE's faces,
// and the references they cannot follow.
#include <gtest/gtest.h>

#include <Inventor/nodes/SoCoordinate4.h>
#include <Inventor/nodes/SoNurbsSurface.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "iges_fixture.h"
#include "coin_check.h"
#include "geokern/memory.h"
#include "iges/entities/surfaces.h"
#include "iges/iges_class.h"
#include "iges/iges_geometry.h"
#include "iges/iges_settings.h"
#include "iges/nurbs/nurbs_surf.h"
#include "sgbridge/writer.h"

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

// ---- Helpers of the surface kinds ----------------------------------------

const std::string kPhysicallyDependent = "00010000";


std::vector<const SceneShape*> surfacesOf(const SceneImport& s) {
  std::vector<const SceneShape*> out;
  for (const SceneShape& shape : s.shapes)
    if (shape.kind == SceneShape::kSurface) out.push_back(&shape);
  return out;
}

// The diagonal of the points' box.
double boxSize(const std::vector<Vec3>& points) {
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  for (const Vec3& p : points)
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[size_t(k)]), hi[k] = std::max(hi[k], p[size_t(k)]);
  return std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
}

// Our surfaces sampled on the faces Open CASCADE makes of the same file:
// within 1e-4 of the model size (Open CASCADE leaves the model space scale
// out; the reader applies it).
void expectOnOcctFaces(const std::string& path, const SceneImport& s, const std::string& what) {
  const ReadResult file = readFile(path);
  const double scale = file.file ? file.file->global.modelSpaceScale : 1;
  std::vector<Vec3> points;
  for (const SceneShape* surface : surfacesOf(s))
    for (Vec3 p : surface->samples(12)) {
      for (double& v : p) v /= scale;
      points.push_back(p);
    }
  ASSERT_FALSE(points.empty()) << what;
  const double worst = occtFaceDistance(path, points), size = boxSize(points);
  ASSERT_GE(worst, 0) << what;
  EXPECT_LE(worst, 1e-4 * size) << what << ": size " << size;
}

// Scene coordinates come back through a unit scale written with six
// decimals.

// ---- Bounded planes -------------------------------------------------------

// The plane z = 5 bounded by a rectangle over x 10..20, y 5..7 (the plane's
// frame has x = -X, y = -Y for the normal +Z).
std::vector<TestEntity> boundedPlane(const std::string& plane, int form) {
  return {TestEntity(108, plane, "00000000", form),
          TestEntity(106, "2,5,10,5,5,20,5,5,20,7,5,10,7,5,10,5,5;", kPhysicallyDependent, 63)};
}

// The triangle (10, 5), (20, 5), (10, 7) at z = 5: on one of its sides.
bool onTriangle(const Vec3& p) {
  const double tolerance = 1e-4;
  if (p[0] < 10 - tolerance || p[1] < 5 - tolerance || std::fabs(p[2] - 5) > tolerance) return false;
  return std::fabs(p[0] - 10) < tolerance || std::fabs(p[1] - 5) < tolerance ||
         std::fabs((p[0] - 10) / 10 + (p[1] - 5) / 2 - 1) < tolerance;
}

TEST(IgesPlanes, ABoundedPlaneIsItsBoxTrimmedByTheUnitSquare) {
  const std::vector<TestEntity> triangle = {
      TestEntity(108, "0,0,1,5,3,0,0,0,0;", "00000000", 1),
      TestEntity(106, "2,4,10,5,5,20,5,5,10,7,5,10,5,5;", kPhysicallyDependent, 63)};
  const std::string path = writeTemp("plane.igs", igesText(triangle));
  for (const bool turned : {false, true}) {
    const char* name = turned ? "normal turned" : "as read";
    if (turned) iges::igesSettings().normalRules.push_back(iges::SettingsRule{{0, 0, 0}, 0, true, {}, {}});
    const SceneImport s = importScene(path);
    iges::igesResetSettings();
    ASSERT_TRUE(s.ok) << name << ": " << errGetLongError() << s.text;
    const auto surfaces = surfacesOf(s);
    ASSERT_EQ(surfaces.size(), 1u) << name;
    const SceneShape& plane = *surfaces[0];
    ASSERT_EQ(plane.countU * plane.countV, 4) << name;
    const std::vector<Vec3> net = plane.cartesian();
    for (const Vec3& p : net) {
      EXPECT_NEAR(p[2], 5, sceneTolerance(20)) << name;
      EXPECT_TRUE(std::fabs(p[0] - 10) < 1e-4 || std::fabs(p[0] - 20) < 1e-4) << name << ": " << p[0];
      EXPECT_TRUE(std::fabs(p[1] - 5) < 1e-4 || std::fabs(p[1] - 7) < 1e-4) << name << ": " << p[1];
    }
    // The normal (u then v) points up as read, down when turned.
    const double normal = (net[1][0] - net[0][0]) * (net[2][1] - net[0][1]) - (net[1][1] - net[0][1]) * (net[2][0] - net[0][0]);
    EXPECT_EQ(normal > 0, !turned) << name;
    ASSERT_EQ(plane.profiles.size(), 1u) << name;
    const SceneProfile& profile = plane.profiles[0];
    EXPECT_EQ(profile.linkage, WR_START_NEW) << name;
    double lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9}, area = 0;
    const auto& q = profile.points;
    for (size_t i = 0; i < q.size(); ++i) {
      const double u = q[i][0] / q[i][2], v = q[i][1] / q[i][2];
      lo[0] = std::min(lo[0], u), hi[0] = std::max(hi[0], u), lo[1] = std::min(lo[1], v), hi[1] = std::max(hi[1], v);
      const auto& n = q[(i + 1) % q.size()];
      area += u * n[1] / n[2] - double(n[0]) / n[2] * v;
      // Through the patch the profile traces the boundary where it lies.
      EXPECT_TRUE(onTriangle(plane.surfacePoint(u, v))) << name << ": profile point " << i;
    }
    for (int k = 0; k < 2; ++k) {
      EXPECT_NEAR(lo[k], 0, 1e-5) << name;
      EXPECT_NEAR(hi[k], 1, 1e-5) << name;
    }
    EXPECT_GT(area, 0) << name << ": counter-clockwise";
    EXPECT_EQ(q.front(), q.back()) << name;
    if (!turned) expectOnOcctFaces(path, s, "bounded plane");
  }
}

TEST(IgesPlanes, PlanesThatBoundNothingWriteNothing) {
  struct Row {
    const char* name;
    std::string plane;
    int form;
    int message;  // 0: none
  };
  const Row rows[] = {
      {"unbounded (form 0)", "0,0,1,5,3,0,0,0,0;", 0, 0},
      {"bounded, no boundary", "0,0,1,5,0,0,0,0,0;", 1, iges::kMsgCountOutOfRange},
      {"boundary pointer to nothing", "0,0,1,5,9,0,0,0,0;", 1, iges::kMsgWrongEntity},
      {"zero normal", "0,0,0,5,3,0,0,0,0;", 1, iges::kMsgDegenerate},
  };
  for (const Row& row : rows) {
    std::vector<TestEntity> entities = boundedPlane(row.plane, row.form);
    entities.emplace_back(110, "0,0,0,1,0,0;");
    const SceneImport s = importEntities(entities, "plane0.igs");
    ASSERT_TRUE(s.ok) << row.name << ": " << errGetLongError();
    EXPECT_TRUE(surfacesOf(s).empty()) << row.name;
    if (row.message) {
      EXPECT_TRUE(hasMessage(s, row.message)) << row.name;
    } else {
      EXPECT_TRUE(s.numbers.empty()) << row.name;
    }
    EXPECT_NE(s.text.find("Line_"), std::string::npos) << row.name;
  }
}

// ---- Surfaces of revolution ---------------------------------------------

// A cone: the line (2, 0, 0)-(1, 0, 3) turned about the z axis.
std::vector<TestEntity> cone(const std::string& angles) {
  return {TestEntity(110, "0,0,0,0,0,1;", kPhysicallyDependent), TestEntity(110, "2,0,0,1,0,3;", kPhysicallyDependent),
          TestEntity(120, "1,3," + angles + ";")};
}

TEST(IgesRevolutions, TheGeneratrixTurnsInExactThirds) {
  struct Row {
    const char* name;
    std::string angles;
    double first, last;  // v knots; last < 0: anywhere in (first, first + 2 pi]
  };
  const Row rows[] = {
      {"0 to 2 pi", "0,6.283185307", 0, 2 * kPi},
      {"End < Start", "1,0.5", 1, 0.5 + 2 * kPi},
      {"a quarter", "0,1.570796327", 0, kPi / 2},
      {"End 1e30", "0,1e30", 0, -1},
  };
  for (const Row& row : rows) {
    const std::string path = writeTemp("cone.igs", igesText(cone(row.angles)));
    const SceneImport s = importScene(path);
    ASSERT_TRUE(s.ok) << row.name << ": " << errGetLongError();
    const auto surfaces = surfacesOf(s);
    ASSERT_EQ(surfaces.size(), 1u) << row.name;
    const SceneShape& r = *surfaces[0];
    EXPECT_EQ(r.countV, 7) << row.name;
    ASSERT_EQ(r.vKnots.size(), 10u) << row.name;
    const double first = r.vKnots.front(), last = r.vKnots.back();
    EXPECT_NEAR(first, row.first, 1e-4) << row.name;
    if (row.last >= 0) {
      EXPECT_NEAR(last, row.last, 1e-4) << row.name;
    }
    EXPECT_GT(last, first) << row.name;
    EXPECT_LE(last - first, 2 * kPi + 1e-4) << row.name;
    // Exact thirds: the knots twice at each third.
    const double third = (last - first) / 3;
    for (int k : {3, 4}) EXPECT_NEAR(r.vKnots[size_t(k)], first + third, 1e-4) << row.name;
    for (int k : {5, 6}) EXPECT_NEAR(r.vKnots[size_t(k)], first + 2 * third, 1e-4) << row.name;
    for (const Vec3& p : r.samples(15)) EXPECT_NEAR(std::hypot(p[0], p[1]), 2 - p[2] / 3, sceneTolerance(3)) << row.name;
    expectOnOcctFaces(path, s, row.name);
  }
}

TEST(IgesRevolutions, AnAxisOrAngleWithoutMeasureIsNoSurface) {
  const SceneImport zeroAxis = importEntities(
      {TestEntity(110, "1,1,1,1,1,1;", kPhysicallyDependent), TestEntity(110, "2,0,0,1,0,3;", kPhysicallyDependent),
       TestEntity(120, "1,3,0,1;")},
      "axis0.igs");
  ASSERT_TRUE(zeroAxis.ok) << errGetLongError();
  EXPECT_TRUE(surfacesOf(zeroAxis).empty());
  EXPECT_TRUE(hasMessage(zeroAxis, iges::kMsgDegenerate));
  const SceneImport notALine = importEntities(
      {TestEntity(100, "0,0,0,1,0,1,0;", kPhysicallyDependent), TestEntity(110, "2,0,0,1,0,3;", kPhysicallyDependent),
       TestEntity(120, "1,3,0,1;")},
      "axisarc.igs");
  ASSERT_TRUE(notALine.ok) << errGetLongError();
  EXPECT_TRUE(surfacesOf(notALine).empty());
  EXPECT_TRUE(hasMessage(notALine, iges::kMsgWrongEntity));
  // Angles that are no number cannot come from the text (the reader takes
  // no such value): set on the read entity.
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    const ReadResult r = readText(igesText(cone("0,1")));
    ASSERT_EQ(r.code, 0);
    iges::igesSetCurrentFile(r.file.get());
    auto* revolution = static_cast<iges::SurfaceOfRevolution*>(r.file->entities[2]);
    revolution->start = bad;
    float identity[iges::kMatrixSize];
    wrUnit(identity);
    const Outcome o = outcome([&] { EXPECT_EQ(iges::makeSurface(revolution, identity, 0), nullptr); });
    iges::igesSetCurrentFile(nullptr);
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.numbers, std::vector<int>{iges::kMsgDegenerate});
  }
}

// ---- Ruled surfaces -------------------------------------------------------

// A cubic of 4 points over [0, 1] along y = 0 and one of 6 points over
// [0, 3] along y = 4, both from x = 0 to x = 6.
const std::string kCubic4 = "3,3,0,0,0,0,0,0,0,0,1,1,1,1,1,1,1,1,0,0,0,2,0,1,4,0,-1,6,0,0,0,1,0,0,1;";
const std::string kCubic6 =
    "5,3,0,0,0,0,0,0,0,0,1,2,3,3,3,3,1,1,1,1,1,1,0,4,0,1,4,2,2,4,-2,3,4,1,5,4,0,6,4,1,0,3,0,0,1;";

iges::BsplineCurve cubicOf(std::vector<float>& knots, std::vector<float>& points, const std::string& params) {
  std::vector<float> values;
  std::string cell;
  for (char c : params) {
    if (c == ',' || c == ';') values.push_back(std::stof(cell)), cell.clear();
    else cell += c;
  }
  const int k = int(values[0]), m = int(values[1]);
  knots.assign(values.begin() + 6, values.begin() + 6 + k + m + 2);
  points.clear();
  for (int i = 0; i <= k; ++i) {
    const float* p = &values[size_t(6 + k + m + 2 + k + 1 + 3 * i)];
    points.insert(points.end(), {p[0], p[1], p[2], 1.0f});
  }
  return iges::BsplineCurve{int(knots.size()), knots.data(), k + 1, points.data()};
}

TEST(IgesRuledSurfaces, BothCurvesLieOnTheirEdges) {
  struct Row {
    const char* name;
    int dirFlag;
  };
  for (const Row& row : {Row{"first to first", 0}, Row{"first to last", 1}}) {
    const std::string path = writeTemp(
        "ruled.igs", igesText({TestEntity(126, kCubic4, kPhysicallyDependent), TestEntity(126, kCubic6, kPhysicallyDependent),
                               TestEntity(118, "1,3," + std::to_string(row.dirFlag) + ",0;")}));
    const SceneImport s = importScene(path);
    ASSERT_TRUE(s.ok) << row.name << ": " << errGetLongError();
    const auto surfaces = surfacesOf(s);
    ASSERT_EQ(surfaces.size(), 1u) << row.name;
    const SceneShape& r = *surfaces[0];
    EXPECT_EQ(r.countV, 2) << row.name;
    std::vector<float> k1, p1, k2, p2;
    const iges::BsplineCurve c1 = cubicOf(k1, p1, kCubic4), c2 = cubicOf(k2, p2, kCubic6);
    std::vector<double> t1, t2;
    for (int i = 0; i <= 20; ++i) t1.push_back(i / 20.0), t2.push_back(3 * (row.dirFlag ? 20 - i : i) / 20.0);
    const std::vector<Vec3> on1 = occtValues(c1, t1), on2 = occtValues(c2, t2);
    const double u0 = r.knots.front(), u1 = r.knots.back();
    for (int i = 0; i <= 20; ++i) {
      const double u = u0 + (u1 - u0) * i / 20;
      EXPECT_LT(pointDistance(r.surfacePoint(u, 0), on1[size_t(i)]), sceneTolerance(8)) << row.name << " " << i;
      EXPECT_LT(pointDistance(r.surfacePoint(u, 1), on2[size_t(i)]), sceneTolerance(8)) << row.name << " " << i;
    }
    expectOnOcctFaces(path, s, row.name);
  }
}

TEST(IgesRuledSurfaces, TheCorpusLineAndArcSpanOneSurface) {
  const std::string path = kData + "corpus/iges5x/118-001.igs";
  const SceneImport s = importScene(path);
  ASSERT_TRUE(s.ok) << errGetLongError();
  const auto surfaces = surfacesOf(s);
  ASSERT_EQ(surfaces.size(), 1u);
  EXPECT_EQ(occtRead(path).faces, 1);
  expectOnOcctFaces(path, s, "118-001");
  // Both edges on Open CASCADE's edges.
  const SceneShape& r = *surfaces[0];
  std::vector<POINT3D> edges;
  for (double v : {0.0, 1.0})
    for (int i = 0; i <= 40; ++i) {
      const Vec3 p = r.surfacePoint(r.knots.front() + (r.knots.back() - r.knots.front()) * i / 40, v);
      edges.push_back(POINT3D{float(p[0]), float(p[1]), float(p[2])});
    }
  EXPECT_LE(occtEdgeDistance(path, edges), 1e-4 * boxSize(r.cartesian()));
}

TEST(IgesRuledSurfaces, AMissingCurveLeavesTheSurfaceOut) {
  const SceneImport s = importEntities({TestEntity(126, kCubic4, kPhysicallyDependent), TestEntity(118, "1,9,0,0;"),
                                        TestEntity(110, "0,0,0,1,0,0;")},
                                       "ruled0.igs");
  ASSERT_TRUE(s.ok) << errGetLongError();
  EXPECT_TRUE(surfacesOf(s).empty());
  EXPECT_TRUE(hasMessage(s, iges::kMsgWrongEntity));
  EXPECT_NE(s.text.find("Line_"), std::string::npos);
}

// ---- Tabulated cylinders --------------------------------------------------

TEST(IgesTabulatedCylinders, AWeightedDirectrixUnderAMatrixSweepsToL) {
  // A quarter circle of radius 2 (weights 1, 1/sqrt 2, 1), turned a quarter
  // about z and moved by (1, 2, 3) with the cylinder; L is in the
  // cylinder's own coordinates.
  const std::string path = writeTemp(
      "tabulated.igs",
      igesText({TestEntity(124, "0,-1,0,1,1,0,0,2,0,0,1,3;"),
                TestEntity(126, "2,2,0,0,0,0,0,0,0,1,1,1,1,0.70710678,1,2,0,0,2,2,0,0,2,0,0,1,0,0,1;", kPhysicallyDependent),
                TestEntity(122, "3,2,0,5;").placed(1)}));
  const SceneImport s = importScene(path);
  ASSERT_TRUE(s.ok) << errGetLongError();
  const auto surfaces = surfacesOf(s);
  ASSERT_EQ(surfaces.size(), 1u);
  const SceneShape& t = *surfaces[0];
  // The far edge is the directrix moved by L - its first point, (0, 0, 5):
  // in the output, (0, 0, 5) turned and moved stays 5 above.
  for (int i = 0; i <= 10; ++i) {
    const double u = t.knots.front() + (t.knots.back() - t.knots.front()) * i / 10;
    const Vec3 near = t.surfacePoint(u, 0), far = t.surfacePoint(u, 1);
    EXPECT_NEAR(far[2] - near[2], 5, sceneTolerance(5)) << i;
    EXPECT_NEAR(far[0], near[0], sceneTolerance(5)) << i;
    EXPECT_NEAR(std::hypot(near[0] - 1, near[1] - 2), 2, sceneTolerance(5)) << i;
  }
  expectOnOcctFaces(path, s, "tabulated");
}

// ---- Spline surfaces ------------------------------------------------------

// z = x y over x in [0, 2], y in [0, 3]: one patch, coefficients B.x = 1
// (s), E.y = 1 (t), F.z = 1 (s t) in the patch's own s, t.
TEST(IgesSplineSurfaces, PatchesRunOverTheirOwnBreakPoints) {
  std::string coefficients;
  for (int patch = 0; patch < 4; ++patch)
    for (int value = 0; value < 48; ++value) {
      const bool one = patch == 0 && (value == 1 || value == 16 + 4 || value == 32 + 5);
      coefficients += one ? ",1" : ",0";
    }
  const SceneImport s = importEntities({TestEntity(114, "3,1,1,1,0,2,0,3" + coefficients + ";")}, "spline.igs");
  ASSERT_TRUE(s.ok) << errGetLongError() << s.text;
  const auto surfaces = surfacesOf(s);
  ASSERT_EQ(surfaces.size(), 1u) << s.text;
  const std::vector<Vec3> samples = surfaces[0]->samples(9);
  for (const Vec3& p : samples) EXPECT_NEAR(p[2], p[0] * p[1], sceneTolerance(6)) << p[0] << ", " << p[1];
  EXPECT_NEAR(boxSize(samples), std::sqrt(4.0 + 9 + 36), sceneTolerance(6));
}

// ---- Offset surfaces ------------------------------------------------------

// The flat square 0..10 at z = 0 (degree 1 in u and v).
const std::string kFlatSquare = "1,1,1,1,0,0,1,0,0,0,0,1,1,0,0,1,1,1,1,1,1,0,0,0,10,0,0,0,10,0,10,10,0,0,1,0,1;";

TEST(IgesOffsetSurfaces, TheNetMovesToTheIndicatedSide) {
  struct Row {
    const char* name;
    std::string indicator;
    double z;
  };
  for (const Row& row : {Row{"up", "0,0,1", 2.5}, Row{"down", "0,0,-1", -2.5}}) {
    const SceneImport s = importEntities(
        {TestEntity(128, kFlatSquare, kPhysicallyDependent), TestEntity(140, row.indicator + ",2.5,1;")}, "offset.igs");
    ASSERT_TRUE(s.ok) << row.name << ": " << errGetLongError();
    const auto surfaces = surfacesOf(s);
    ASSERT_EQ(surfaces.size(), 1u) << row.name;
    for (const Vec3& p : surfaces[0]->samples(5)) EXPECT_NEAR(p[2], row.z, sceneTolerance(10)) << row.name;
  }
}

// A surface made by its entity's makeSurface, as the scene gives it back.
SceneShape shapeOf(const iges::NURBSSurf* n) {
  SceneShape s;
  s.kind = SceneShape::kSurface;
  s.countU = n->countU, s.countV = n->countV;
  s.knots.assign(n->knotsU, n->knotsU + n->knotCountU);
  s.vKnots.assign(n->knotsV, n->knotsV + n->knotCountV);
  for (int k = 0; k < n->countU * n->countV; ++k) {
    const float* h = n->net + size_t(k) * iges::kHomogeneous;
    s.points.push_back({h[0], h[1], h[2], h[3]});
  }
  return s;
}

// Offsets of curved bases: a cone's (written at top level) and the offset
// cones under the corpus tube's trimmed surfaces (made by makeSurface), on
// Open CASCADE's faces within 1e-4 of the model size; the base's rational
// net moved as it stands would miss by up to the distance.
TEST(IgesOffsetSurfaces, OffsetsOfCurvedBasesLieOnOpenCascadesFaces) {
  std::vector<TestEntity> entities = cone("0,6.283185307");
  entities[2].status = kPhysicallyDependent;
  entities.emplace_back(140, "1,0,0,0.5,5;");
  const std::string path = writeTemp("offsetcone.igs", igesText(entities));
  const SceneImport s = importScene(path);
  ASSERT_TRUE(s.ok) << errGetLongError();
  ASSERT_EQ(surfacesOf(s).size(), 1u);
  expectOnOcctFaces(path, s, "offset cone");

  const std::string tube = kData + "corpus/occt/bug23171_tube_surf.igs";
  const ReadResult r = readFile(tube);
  ASSERT_EQ(r.code, 0);
  iges::igesSetCurrentFile(r.file.get());
  std::vector<Vec3> points;
  float identity[iges::kMatrixSize];
  wrUnit(identity);
  int offsets = 0;
  for (long i = 0; i < r.file->entityCount; ++i) {
    iges::Entity* e = r.file->entities[i];
    if (e->entityType != iges::kOffsetSurfaceType) continue;
    ++offsets;
    const std::unique_ptr<iges::IgesObject, ObjectFree> made(iges::makeSurface(e, identity, 0));
    ASSERT_NE(made, nullptr);
    for (const Vec3& p : shapeOf(static_cast<const iges::NURBSSurf*>(made.get())).samples(6)) points.push_back(p);
  }
  iges::igesSetCurrentFile(nullptr);
  EXPECT_EQ(offsets, 2);
  const double worst = occtFaceDistance(tube, points), size = boxSize(points);
  EXPECT_GE(worst, 0);
  EXPECT_LE(worst, 1e-4 * size) << "size " << size;
}

TEST(IgesOffsetSurfaces, AMissingOrEndlessBaseEndsTheImport) {
  const SceneImport none = importEntities({TestEntity(140, "0,0,1,2.5,0;"), TestEntity(110, "0,0,0,1,0,0;")},
                                          "offset0.igs");
  ASSERT_TRUE(none.ok) << errGetLongError();
  EXPECT_TRUE(surfacesOf(none).empty());
  struct Row {
    const char* name;
    std::vector<TestEntity> entities;
  };
  const Row rows[] = {
      {"base names nothing", {TestEntity(140, "0,0,1,2.5,9;")}},
      {"offset of itself", {TestEntity(140, "0,0,1,2.5,1;")}},
      {"two offsets of each other", {TestEntity(140, "0,0,1,2.5,3;"), TestEntity(140, "0,0,1,2.5,1;", kPhysicallyDependent)}},
  };
  for (const Row& row : rows) {
    const long blocks = iges::igesLiveBlocks();
    const SceneImport s = importEntities(row.entities, "offsetloop.igs");
    EXPECT_FALSE(s.ok) << row.name;
    EXPECT_TRUE(hasMessage(s, iges::kMsgWrongEntity)) << row.name;
    EXPECT_NE(std::string(errGetLongError()).find("IGES message 1015"), std::string::npos) << row.name;
    EXPECT_EQ(iges::igesLiveBlocks(), blocks) << row.name;
  }
}

// ---- Outside files --------------------------------------------------------

// One surface each, as many as Open CASCADE transfers faces, on its faces.
// The torus is one trimmed Bezier patch of degree 12 in both directions:
// the order limit (8) lowers it by degree reduction, which leaves the
// torus by some 4 % of its size, so only its count is compared.
TEST(IgesSurfaceFiles, OneSurfaceEachOnOpenCascadesFaces) {
  struct Row {
    const char* file;
    bool onFaces;
  };
  const Row rows[] = {{"corpus/iges5x/114-000.igs", true},
                      {"corpus/iges5x/122-000.igs", true},
                      {"corpus/iges5x/128-000.igs", true},
                      {"corpus/occt/OCC26138_Torus.igs", false}};
  for (const Row& row : rows) {
    const std::string path = kData + row.file;
    const SceneImport s = importScene(path);
    ASSERT_TRUE(s.ok) << row.file << ": " << errGetLongError();
    EXPECT_EQ(s.coinErrors, "") << row.file;
    EXPECT_EQ(int(surfacesOf(s).size()), occtRead(path).faces) << row.file;
    EXPECT_EQ(surfacesOf(s).size(), 1u) << row.file;
    if (row.onFaces) expectOnOcctFaces(path, s, row.file);
  }
}

}  // namespace
}  // namespace igestest
