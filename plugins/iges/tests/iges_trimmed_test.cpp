// Bounded and trimmed surfaces: loops made from boundaries and curves on
// surfaces, their faults, and whole files against Open CASCADE's faces.
#include <gtest/gtest.h>

#include <fstream>

#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoNurbsProfile.h>
#include <Inventor/nodes/SoNurbsSurface.h>
#include <Inventor/nodes/SoProfileCoordinate2.h>
#include <Inventor/nodes/SoProfileCoordinate3.h>
#include <Inventor/SoPath.h>
#include <Inventor/lists/SoPathList.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "coin_check.h"
#include "geokern/memory.h"
#include "iges/iges_global.h"
#include "iges/iges_settings.h"
#include "iges_fixture.h"
#include "iges_occt_faces.h"
#include "import_fixture.h"
#include "sgbridge/nurbs_sampler.h"

namespace igestest {
namespace {

constexpr int kSampledVertices = 12;


// The centre of a mesh's area, scaled.
Vec3 areaCentre(const REP3D* r, double scale) {
  double sum = 0, c[3] = {0, 0, 0};
  for (const std::vector<int>& f : sgtest::facetsOf(r))
    for (size_t k = 1; k + 1 < f.size(); ++k) {
      const POINT3D &a = r->points[f[0]], &b = r->points[f[k]], &d = r->points[f[k + 1]];
      const double u[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, v[3] = {d.x - a.x, d.y - a.y, d.z - a.z};
      const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      const double area = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
      c[0] += area * (a.x + b.x + d.x) / 3, c[1] += area * (a.y + b.y + d.y) / 3, c[2] += area * (a.z + b.z + d.z) / 3;
      sum += area;
    }
  if (sum == 0) return {0, 0, 0};
  return {c[0] / sum * scale, c[1] / sum * scale, c[2] / sum * scale};
}

// A file imported down to kernel objects: the scene text, its NURBS
// surface parts, and the meshes the bridge makes of them in millimetres.
class SurfaceImportTest : public sgtest::ImportTest {
 protected:
  SurfaceImportTest() {
    iges::igesSetExitHook(nullptr);
    iges::igesRegisterClasses();
    iges::igesResetSettings();
  }

  struct Imported {
    bool ok = false;
    std::string text;
    std::vector<int> numbers;
    int surfaces = 0;  // parts holding a NURBS surface
    int sheets = 0;    // NURBS surface nodes (one per trim region)
    std::vector<double> areas;  // per mesh, square millimetres
    std::vector<Vec3> centres;  // per mesh, of its area
    std::vector<Vec3> points;   // mesh vertices, millimetres
    std::vector<std::array<Vec3, 3>> triangles;  // every mesh's, millimetres
    double area() const {
      double sum = 0;
      for (double a : areas) sum += a;
      return sum;
    }
  };

  Imported import(const std::string& path) {
    Imported out;
    const SceneImport s = importScene(path);
    out.ok = s.ok;
    out.text = s.text;
    out.numbers = s.numbers;
    if (!s.ok) return out;
    {
      const sgtest::CoinScene scene(s.text);
      EXPECT_TRUE(scene.ok()) << scene.messages();
      if (!scene.ok()) return out;
      SoSearchAction search;
      search.setType(SoNurbsSurface::getClassTypeId());
      search.setInterest(SoSearchAction::ALL);
      search.apply(scene.root());
      std::set<std::string> parts;
      const SoPathList& paths = search.getPaths();
      for (int i = 0; i < paths.getLength(); ++i) {
        const SoPath* p = paths[i];
        for (int k = p->getLength() - 1; k >= 0; --k)
          if (p->getNode(k)->getName().getLength() > 0) {
            parts.insert(p->getNode(k)->getName().getString());
            break;
          }
      }
      out.sheets = paths.getLength();
      out.surfaces = int(parts.size());
    }
    const size_t before = scene().size();
    EXPECT_TRUE(importText(s.text));
    const std::vector<GEN3D*> all = scene();
    const std::vector<GEN3D*> added(all.begin() + long(before), all.end());
    const double mm = millimetresPerHostUnit();
    for (REP3D* r : sgtest::leaves(added)) {
      if (r->numFacets <= 0) continue;
      out.areas.push_back(sgtest::meshArea(r) * mm * mm);
      out.centres.push_back(areaCentre(r, mm));
      // A few vertices of each mesh: enough to catch a misplaced surface.
      const int step = std::max(1, r->numPts / kSampledVertices);
      for (int k = 0; k < r->numPts; k += step)
        out.points.push_back({r->points[k].x * mm, r->points[k].y * mm, r->points[k].z * mm});
      const auto at = [r, mm](int k) { return Vec3{r->points[k].x * mm, r->points[k].y * mm, r->points[k].z * mm}; };
      for (const std::vector<int>& f : sgtest::facetsOf(r))
        for (size_t k = 1; k + 1 < f.size(); ++k) out.triangles.push_back({at(f[0]), at(f[k]), at(f[k + 1])});
    }
    return out;
  }
};

// ---- Loops of written surfaces ---------------------------------------------

// One profile of a written surface: its linkage and its (u, v) points.
struct Profile {
  int linkage;
  std::vector<std::array<float, 2>> uv;
};
// Twice the signed area of a closed polygon of profiles (counter-clockwise
// positive).
double signedArea(const std::vector<Profile>& loop) {
  std::vector<std::array<float, 2>> p;
  for (const Profile& q : loop) p.insert(p.end(), q.uv.begin(), q.uv.end());
  double a = 0;
  for (size_t k = 0; k + 1 < p.size(); ++k) a += double(p[k][0]) * p[k + 1][1] - double(p[k + 1][0]) * p[k][1];
  return a;
}

// The loops of every NURBS surface of a scene text, in order: a profile
// with WR_START_NEW starts a loop.
std::vector<std::vector<Profile>> loopsOf(const std::string& text) {
  const sgtest::CoinScene scene(text);
  EXPECT_TRUE(scene.ok()) << scene.messages();
  std::vector<std::vector<Profile>> loops;
  std::vector<std::array<float, 3>> coordinates;
  for (SoNode* n : scene.all<SoNode>()) {
    if (n->isOfType(SoProfileCoordinate2::getClassTypeId())) {
      coordinates.clear();
      const auto* c = static_cast<SoProfileCoordinate2*>(n);
      for (int i = 0; i < c->point.getNum(); ++i) coordinates.push_back({c->point[i][0], c->point[i][1], 1.0f});
    } else if (n->isOfType(SoProfileCoordinate3::getClassTypeId())) {
      coordinates.clear();
      const auto* c = static_cast<SoProfileCoordinate3*>(n);
      for (int i = 0; i < c->point.getNum(); ++i) coordinates.push_back({c->point[i][0], c->point[i][1], c->point[i][2]});
    } else if (n->isOfType(SoNurbsProfile::getClassTypeId())) {
      const auto* p = static_cast<SoNurbsProfile*>(n);
      Profile q{p->linkage.getValue(), {}};
      for (int i = 0; i < p->index.getNum(); ++i) {
        const auto& c = coordinates.at(size_t(p->index[i]));
        q.uv.push_back({c[0] / c[2], c[1] / c[2]});
      }
      if (q.linkage == SoProfile::START_NEW || loops.empty()) loops.emplace_back();
      loops.back().push_back(q);
    }
  }
  return loops;
}

std::vector<std::vector<int>> linkagesOf(const std::vector<std::vector<Profile>>& loops) {
  std::vector<std::vector<int>> out;
  for (const auto& loop : loops) {
    out.emplace_back();
    for (const Profile& p : loop) out.back().push_back(p.linkage);
  }
  return out;
}

// ---- Entities of the tests --------------------------------------------------

// The directory pointer of the entity at index i of a test file.
int pointerOf(int i) { return 2 * i + 1; }

constexpr const char* kDependentParametric = "00010500";  // physically dependent, parametric

// A bilinear rational B-spline surface over [0, 1]^2 whose model space is
// its parameter plane scaled by size.
TestEntity unitPatch(float size = 1) {
  const std::string s = std::to_string(size);
  return TestEntity(128, "1,1,1,1,0,0,1,0,0,0,0,1,1,0,0,1,1,1,1,1,1,0,0,0," + s + ",0,0,0," + s + ",0," + s + "," + s +
                             ",0,0,1,0,1;",
                    kDependentParametric);
}

// A degree-1 rational B-spline curve through the points (x, y, 0).
TestEntity polyline(const std::vector<std::array<float, 2>>& points, const char* status = kDependentParametric) {
  const int n = int(points.size());
  std::string p = std::to_string(n - 1) + ",1,0,0,1,0,0";
  for (int k = 0; k < n; ++k) p += ',' + std::to_string(k);
  p += ',' + std::to_string(n - 1);
  for (int k = 0; k < n; ++k) p += ",1";
  for (const auto& q : points) p += ',' + std::to_string(q[0]) + "," + std::to_string(q[1]) + ",0";
  p += ",0," + std::to_string(n - 1) + ",0,0,1;";
  return TestEntity(126, p, status);
}

// The same through points (x, y, z).
TestEntity polyline3(const std::vector<std::array<float, 3>>& points) {
  const int n = int(points.size());
  std::string p = std::to_string(n - 1) + ",1,0,0,1,0,0";
  for (int k = 0; k < n; ++k) p += ',' + std::to_string(k);
  p += ',' + std::to_string(n - 1);
  for (int k = 0; k < n; ++k) p += ",1";
  char number[32];
  for (const auto& q : points)
    for (float c : q) std::snprintf(number, sizeof number, ",%.9g", c), p += number;
  p += ",0," + std::to_string(n - 1) + ",0,0,1;";
  return TestEntity(126, p, kDependentParametric);
}

TestEntity curveOnSurface(int surface, int paramCurve, int modelCurve) {
  return TestEntity(142, "0," + std::to_string(surface) + "," + std::to_string(paramCurve) + "," +
                             std::to_string(modelCurve) + ",1;",
                    kDependentParametric);
}

TestEntity trimmedSurface(int surface, int bound, const std::vector<int>& curves) {
  std::string p = std::to_string(surface) + "," + std::to_string(bound) + "," + std::to_string(curves.size() - 1);
  for (int c : curves) p += ',' + std::to_string(c);
  return TestEntity(144, p + ";");
}

// A boundary of model-space curves: (pointer, reverse flag) pairs, each
// with one parameter-space pointer (read, not used).
TestEntity boundary(int surface, const std::vector<std::array<int, 2>>& curves) {
  std::string p = "0,1," + std::to_string(surface) + "," + std::to_string(curves.size());
  for (const auto& c : curves) p += ',' + std::to_string(c[0]) + "," + std::to_string(c[1]) + ",1,0";
  return TestEntity(141, p + ";", kDependentParametric);
}

// A boundary of parameter-plane curves only: (pointer, reverse flag)
// pairs, no model-space curve.
TestEntity parameterBoundary(int surface, const std::vector<std::array<int, 2>>& curves) {
  std::string p = "1,1," + std::to_string(surface) + "," + std::to_string(curves.size());
  for (const auto& c : curves) p += ",0," + std::to_string(c[1]) + ",1," + std::to_string(c[0]);
  return TestEntity(141, p + ";", kDependentParametric);
}

TestEntity boundedSurface(int surface, const std::vector<int>& boundaries) {
  std::string p = "0," + std::to_string(surface) + "," + std::to_string(boundaries.size());
  for (int b : boundaries) p += ',' + std::to_string(b);
  return TestEntity(143, p + ";");
}

using Points = std::vector<std::array<float, 2>>;
const Points kInnerSquare = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}, {0.25f, 0.25f}};
const Points kInnerSquareClockwise = {{0.25f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}, {0.75f, 0.25f}, {0.25f, 0.25f}};

// ---- Trimmed surfaces ---------------------------------------------------------

// Linkages as Coin reads them back.
constexpr int kStart = SoProfile::START_NEW, kAdd = SoProfile::ADD_TO_CURRENT;

struct TrimmedRow {
  std::string name;
  std::vector<TestEntity> entities;  // the patch first, the trimmed surface last
  std::vector<int> messages;
  double area;                       // of the mesh, in the patch's units squared
  std::vector<std::vector<int>> linkages;  // per loop
};

std::vector<TrimmedRow> trimmedRows() {
  const int patch = pointerOf(0);
  return {
      {"DomainOnly", {unitPatch(), trimmedSurface(patch, 0, {0})}, {}, 1.0, {{kStart}}},
      {"OuterSquareTurnedCounterClockwise",
       {unitPatch(), polyline(kInnerSquareClockwise), curveOnSurface(patch, pointerOf(1), 0),
        trimmedSurface(patch, 1, {pointerOf(2)})},
       {},
       0.25,
       {{kStart}}},
      {"HoleTurnedClockwise",
       {unitPatch(), polyline(kInnerSquare), curveOnSurface(patch, pointerOf(1), 0),
        trimmedSurface(patch, 0, {0, pointerOf(2)})},
       {},
       0.75,
       {{kStart}, {kStart}}},
      // The curve on the surface names a parameter curve that is not there:
      // reported, left out, the surface written whole.
      {"ParamCurveNamesNothing",
       {unitPatch(), curveOnSurface(patch, 99, 0), trimmedSurface(patch, 0, {0, pointerOf(1)})},
       {iges::kMsgCurveNotMade},
       1.0,
       {{kStart}}},
      // An open clockwise polyline from (0.2, 0) up, across and down to
      // (0.8, 0): its ends are joined along the domain boundary round the
      // far side, and the loop keeps the polyline's direction: the domain
      // less the notch.
      {"OpenOuterCurveJoinedByAPath",
       {unitPatch(), polyline({{0.2f, 0}, {0.2f, 0.8f}, {0.8f, 0.8f}, {0.8f, 0}}), curveOnSurface(patch, pointerOf(1), 0),
        trimmedSurface(patch, 1, {pointerOf(2)})},
       {},
       1.0 - 0.6 * 0.8,
       {{kStart, kAdd}}},
      // Only a model-space curve: mapped onto the patch (ten units wide, so
      // the model square of side 5 is the parameter square of side 0.5).
      {"ModelSpaceCurveMapped",
       {unitPatch(10), polyline({{2.5f, 2.5f}, {2.5f, 7.5f}, {7.5f, 7.5f}, {7.5f, 2.5f}, {2.5f, 2.5f}}),
        curveOnSurface(patch, 0, pointerOf(1)), trimmedSurface(patch, 1, {pointerOf(2)})},
       {},
       25.0,
       {{kStart}}},
      // The model-space square given again as the parameter-plane curve
      // (as some writers give both): off the patch's unit domain it would
      // trim the surface away; the model-space curve trims it instead.
      {"ParameterCurveOffTheDomain",
       {unitPatch(10), polyline({{2.5f, 2.5f}, {2.5f, 7.5f}, {7.5f, 7.5f}, {7.5f, 2.5f}, {2.5f, 2.5f}}),
        polyline({{2.5f, 2.5f}, {2.5f, 7.5f}, {7.5f, 7.5f}, {7.5f, 2.5f}, {2.5f, 2.5f}}),
        curveOnSurface(patch, pointerOf(2), pointerOf(1)), trimmedSurface(patch, 1, {pointerOf(3)})},
       {},
       25.0,
       {{kStart}}},
      // Over a plane (x + y + z = 3, its normal turned by the file) with
      // only model-space curves: the patch over them, trimmed to the
      // triangle they bound (side sqrt(8), area 2 sqrt(3)).
      {"OverAPlane",
       {TestEntity(108, "1,1,1,3,0,0,0,0,0;", kDependentParametric), polyline3({{3, 0, 0}, {0, 3, 0}, {0, 1, 2}, {3, 0, 0}}),
        curveOnSurface(patch, 0, pointerOf(1)), trimmedSurface(patch, 1, {pointerOf(2)})},
       {},
       3 * std::sqrt(3.0),
       {{kStart}}},
      {"NotACurveOnSurface",
       {unitPatch(), polyline(kInnerSquare), trimmedSurface(patch, 0, {0, pointerOf(1)})},
       {iges::kMsgWrongEntity},
       1.0,
       {{kStart}}},
  };
}

void PrintTo(const TrimmedRow& row, std::ostream* os) { *os << row.name; }

class TrimmedSurfaces : public SurfaceImportTest, public ::testing::WithParamInterface<TrimmedRow> {};

TEST_P(TrimmedSurfaces, LoopsAndArea) {
  const TrimmedRow& row = GetParam();
  const Imported s = import(writeTemp(row.name + ".igs", igesText(row.entities)));
  ASSERT_TRUE(s.ok) << errGetLongError();
  EXPECT_EQ(s.numbers, row.messages);
  EXPECT_EQ(s.surfaces, 1);
  const std::vector<std::vector<Profile>> loops = loopsOf(s.text);
  for (const auto& loop : loops) {
    // Closed and continuous: each profile starts where the last ended.
    for (size_t k = 0; k < loop.size(); ++k) {
      const auto& end = loop[k].uv.back();
      const auto& next = loop[(k + 1) % loop.size()].uv.front();
      EXPECT_NEAR(end[0], next[0], 1e-5) << k;
      EXPECT_NEAR(end[1], next[1], 1e-5) << k;
    }
  }
  EXPECT_EQ(linkagesOf(loops), row.linkages);
  // The first loop runs counter-clockwise, the others clockwise.
  for (size_t l = 0; l < loops.size(); ++l) EXPECT_EQ(signedArea(loops[l]) > 0, l == 0) << l;
  ASSERT_EQ(s.areas.size(), 1u);
  EXPECT_NEAR(s.area(), row.area, 1e-3 * row.area);  // the test files are in millimetres
}

INSTANTIATE_TEST_SUITE_P(Iges, TrimmedSurfaces, ::testing::ValuesIn(trimmedRows()), sgtest::RowName{});

// ---- Bounded surfaces ---------------------------------------------------------

// Two halves of the square of side 5 in the middle of a patch of side 10:
// along the bottom and up the right, and up the left and along the top.
const Points kLowerHalf = {{2.5f, 2.5f}, {7.5f, 2.5f}, {7.5f, 7.5f}};
const Points kUpperHalf = {{2.5f, 2.5f}, {2.5f, 7.5f}, {7.5f, 7.5f}};
constexpr int kReversed = 2;
// The same halves in the patch's parameter plane, the upper one also as
// it runs in the loop (from the top right corner back to the start).
const Points kLowerHalfUV = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}};
const Points kUpperHalfUV = {{0.25f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}};
const Points kUpperHalfUVBack = {{0.75f, 0.75f}, {0.25f, 0.75f}, {0.25f, 0.25f}};
const Points kSquareOf8 = {{0, 0}, {8, 0}, {8, 8}, {0, 8}, {0, 0}};
const Points kMiddleSquareClockwise = {{2.5f, 2.5f}, {2.5f, 7.5f}, {7.5f, 7.5f}, {7.5f, 2.5f}, {2.5f, 2.5f}};
const Points kSquareOf8Clockwise = {{1, 1}, {1, 9}, {9, 9}, {9, 1}, {1, 1}};
const Points kHoleClockwise = {{4, 4}, {4, 6}, {6, 6}, {6, 4}, {4, 4}};

// The band of a whole cylinder (radius 5, height 10: a surface of
// revolution about z from 0 to 2 pi) between the angles from and to, its
// one loop along the bottom arc, up, back along the top arc and down.
constexpr double kBandRadius = 5, kBandHeight = 10;
std::vector<TestEntity> cylinderBand(double from, double to) {
  const auto at = [](double a) {
    return std::to_string(kBandRadius * std::cos(a)) + "," + std::to_string(kBandRadius * std::sin(a));
  };
  const std::string s = at(from), e = at(to), top = std::to_string(kBandHeight);
  return {TestEntity(110, "0,0,0,0,0,1;", kDependentParametric),
          TestEntity(110, std::to_string(kBandRadius) + ",0,0," + std::to_string(kBandRadius) + ",0," + top + ";",
                     kDependentParametric),
          TestEntity(120, "1,3,0," + std::to_string(2 * M_PI) + ";", kDependentParametric),
          TestEntity(100, "0,0,0," + s + "," + e + ";", kDependentParametric),
          TestEntity(110, e + ",0," + e + "," + top + ";", kDependentParametric),
          TestEntity(100, top + ",0,0," + s + "," + e + ";", kDependentParametric),
          TestEntity(110, s + "," + top + "," + s + ",0;", kDependentParametric),
          boundary(pointerOf(2), {{pointerOf(3), 0}, {pointerOf(4), 0}, {pointerOf(5), kReversed}, {pointerOf(6), 0}}),
          boundedSurface(pointerOf(2), {pointerOf(7)})};
}

std::vector<TrimmedRow> boundedRows() {
  const int patch = pointerOf(0);
  // A B-spline curve of degree 0, which makes no curve.
  const TestEntity broken(126, "1,0,0,0,1,0,0,1,2,1,1,0,0,0,1,1,0,0,1,0,0,1;", kDependentParametric);
  return {
      // The second half runs backwards in the loop: one joined square.
      {"ReversedMemberJoins",
       {unitPatch(10), polyline(kLowerHalf), polyline(kUpperHalf),
        boundary(patch, {{pointerOf(1), 0}, {pointerOf(2), kReversed}}), boundedSurface(patch, {pointerOf(3)})},
       {},
       25.0,
       {{kStart}}},
      // Parameter-plane curves alone, no model-space curve to fall back on:
      // the reversed member is turned with its flag, and a member already
      // running back (writers differ on whether the flag turns it) runs on
      // from the one before all the same.
      {"ParameterCurvesOnlyReversedMember",
       {unitPatch(10), polyline(kLowerHalfUV), polyline(kUpperHalfUV),
        parameterBoundary(patch, {{pointerOf(1), 0}, {pointerOf(2), kReversed}}), boundedSurface(patch, {pointerOf(3)})},
       {},
       25.0,
       {{kStart}}},
      {"ParameterCurvesOnlyMemberAlreadyRunningBack",
       {unitPatch(10), polyline(kLowerHalfUV), polyline(kUpperHalfUVBack),
        parameterBoundary(patch, {{pointerOf(1), 0}, {pointerOf(2), kReversed}}), boundedSurface(patch, {pointerOf(3)})},
       {},
       25.0,
       {{kStart}}},
      {"BoundaryNotMade",
       {unitPatch(10), broken, boundary(patch, {{pointerOf(1), 0}}), boundedSurface(patch, {pointerOf(2)})},
       {iges::kMsgCurveNotMade},
       100.0,
       {}},
      // Boundaries over 0..8 in both axes of the plane z = 0: a patch from
      // -1 to 9 (one eighth wider on each side; its corners are checked
      // below) trimmed to the square.  The bridge meshes nothing of this
      // loop (it starts at the far corner of the parameter square), so its
      // area is not compared.
      {"OnAPlane",
       {TestEntity(108, "0,0,1,0,0,0,0,0,0;", kDependentParametric), polyline(kSquareOf8),
        boundary(patch, {{pointerOf(1), 0}}), boundedSurface(patch, {pointerOf(2)})},
       {},
       -1,
       {{kStart}}},
      // Nesting, not the direction the curves are listed in, tells the
      // face from the rest of the surface: a lone loop listed clockwise
      // (the rest of the patch came out, 75) ...
      {"ClockwiseLoop",
       {unitPatch(10), polyline(kMiddleSquareClockwise), boundary(patch, {{pointerOf(1), 0}}),
        boundedSurface(patch, {pointerOf(2)})},
       {},
       25.0,
       {{kStart}}},
      // ... an outer loop and its hole both listed clockwise (40) ...
      {"OuterAndHoleClockwise",
       {unitPatch(10), polyline(kSquareOf8Clockwise), polyline(kHoleClockwise), boundary(patch, {{pointerOf(1), 0}}),
        boundary(patch, {{pointerOf(2), 0}}), boundedSurface(patch, {pointerOf(3), pointerOf(4)})},
       {},
       60.0,
       {{kStart}, {kStart}}},
      // ... and a band from 100 to 263 degrees round a cylinder, whose loop
      // runs clockwise in the surface's parameters (the other 197 degrees
      // came out, 20.8 % more).
      {"CylinderBand",
       cylinderBand(100 * M_PI / 180, 263 * M_PI / 180),
       {},
       kBandRadius * kBandHeight * 163 * M_PI / 180,
       {{kStart}}},
      // The same across the cylinder's seam, from -60 to 60 degrees: cut
      // there into two pieces, each closed along the seam (the other 240
      // degrees came out, twice the area).
      {"CylinderBandAcrossTheSeam",
       cylinderBand(-60 * M_PI / 180, 60 * M_PI / 180),
       {},
       kBandRadius * kBandHeight * 120 * M_PI / 180,
       {{kStart, kAdd}, {kStart, kAdd}}},
      {"NotABoundary",
       {unitPatch(10), polyline(kLowerHalf), boundedSurface(patch, {0, pointerOf(1)})},
       {iges::kMsgWrongEntity},
       100.0,
       {}},
      // Not reversed, the halves do not meet: reported, joined with their
      // gap, closed onto the start and mapped as they run.
      {"UnreversedMemberGap",
       {unitPatch(10), polyline(kLowerHalf), polyline(kUpperHalf),
        boundary(patch, {{pointerOf(1), 0}, {pointerOf(2), 0}}), boundedSurface(patch, {pointerOf(3)})},
       {iges::kMsgJoinFailed, iges::kMsgLoopNotClosed},
       -1,
       {{kStart}}},
  };
}

class BoundedSurfaces : public SurfaceImportTest, public ::testing::WithParamInterface<TrimmedRow> {};

TEST_P(BoundedSurfaces, LoopsAndArea) {
  const TrimmedRow& row = GetParam();
  const Imported s = import(writeTemp(row.name + ".igs", igesText(row.entities)));
  ASSERT_TRUE(s.ok) << errGetLongError();
  EXPECT_EQ(s.numbers, row.messages);
  EXPECT_EQ(s.surfaces, 1);
  EXPECT_EQ(linkagesOf(loopsOf(s.text)), row.linkages);
  if (row.area > 0) {
    EXPECT_NEAR(s.area(), row.area, 1e-3 * row.area);
  }
  if (row.name == "OnAPlane") {
    const sgtest::CoinScene scene(s.text);
    const auto nets = scene.all<SoCoordinate3>();
    ASSERT_EQ(nets.size(), 1u);
    std::set<std::array<float, 3>> corners;
    for (int k = 0; k < nets[0]->point.getNum(); ++k)
      corners.insert({nets[0]->point[k][0], nets[0]->point[k][1], nets[0]->point[k][2]});
    EXPECT_EQ(corners, (std::set<std::array<float, 3>>{{-1, -1, 0}, {9, -1, 0}, {-1, 9, 0}, {9, 9, 0}}));
  }
}

INSTANTIATE_TEST_SUITE_P(Iges, BoundedSurfaces, ::testing::ValuesIn(boundedRows()), sgtest::RowName{});

// A boundary folded over itself, a star of 7 edges each with its model-space
// and parameter-plane line, is bounded as its model-space curves alone bound
// it: the mesher would meet every crossing of the parameter-plane loop (a
// star of thousands of edges has more than it takes), the mapped model-space
// loop is meshed without them.  Both files give the same loop and mesh.
TEST_F(SurfaceImportTest, ABoundaryThatCrossesItselfIsDrawnFromItsModelSpaceCurves) {
  constexpr int kEdges = 7, kStep = 3;
  Points star;
  for (int k = 0; k < kEdges; ++k) {
    const double a = 2 * M_PI * k * kStep / kEdges;
    star.push_back({float(0.5 + 0.4 * std::cos(a)), float(0.5 + 0.4 * std::sin(a))});
  }
  const auto file = [&star](bool parameterCurves) {
    std::vector<TestEntity> entities = {unitPatch(10)};
    std::string members;
    for (int k = 0; k < kEdges; ++k) {
      const auto& a = star[size_t(k)];
      const auto& b = star[size_t((k + 1) % kEdges)];
      entities.push_back(polyline3({{10 * a[0], 10 * a[1], 0}, {10 * b[0], 10 * b[1], 0}}));
      members += ',' + std::to_string(pointerOf(int(entities.size()) - 1)) + ",1";
      if (parameterCurves) {
        entities.push_back(polyline({a, b}));
        members += ",1," + std::to_string(pointerOf(int(entities.size()) - 1));
      } else {
        members += ",0";
      }
    }
    entities.push_back(TestEntity(141, std::string(parameterCurves ? "1" : "0") + ",1," + std::to_string(pointerOf(0)) +
                                           "," + std::to_string(kEdges) + members + ";",
                                  kDependentParametric));
    entities.push_back(boundedSurface(pointerOf(0), {pointerOf(int(entities.size()) - 1)}));
    return igesText(entities);
  };
  const Imported model = import(writeTemp("star-model.igs", file(false)));
  const Imported both = import(writeTemp("star-both.igs", file(true)));
  ASSERT_TRUE(model.ok) << errGetLongError();
  ASSERT_TRUE(both.ok) << errGetLongError();
  EXPECT_TRUE(both.numbers.empty());
  EXPECT_GT(model.area(), 0);
  EXPECT_NEAR(both.area(), model.area(), 1e-6 * model.area());
  EXPECT_EQ(both.triangles.size(), model.triangles.size());
  const auto loops = loopsOf(both.text), modelLoops = loopsOf(model.text);
  ASSERT_EQ(loops.size(), modelLoops.size());
  for (size_t l = 0; l < loops.size(); ++l) {
    ASSERT_EQ(loops[l].size(), modelLoops[l].size());
    for (size_t p = 0; p < loops[l].size(); ++p) EXPECT_EQ(loops[l][p].uv, modelLoops[l][p].uv);
  }
}

// A plane whose matrix flattens space has no plane to carry a patch over:
// the bounded surface is left out, the plane named (1019, then 1509), where
// the inverse of its matrix failed the internal check.
TEST_F(SurfaceImportTest, APlaneFlattenedByItsMatrixIsLeftOut) {
  const int plane = pointerOf(1);
  const std::vector<TestEntity> entities = {
      TestEntity(124, "0,0,0,0,0,0,0,0,0,0,0,0;"),
      TestEntity(108, "0,0,1,0,0,0,0,0,0;", kDependentParametric).placed(pointerOf(0)), polyline(kSquareOf8),
      boundary(plane, {{pointerOf(2), 0}}), boundedSurface(plane, {pointerOf(3)})};
  const Imported s = import(writeTemp("flattened.igs", igesText(entities)));
  EXPECT_EQ(s.numbers, (std::vector<int>{iges::kMsgDegenerate, iges::kMsgSurfaceNotMade}));
  EXPECT_EQ(std::string(errGetLongError()).find("internal check"), std::string::npos) << errGetLongError();
}

// Surfaces and boundaries that lead back to themselves end the import at
// the reference depth guard (1015, exit 4) instead of the stack's end.
TEST_F(SurfaceImportTest, SelfReferencesEndAtTheDepthGuard) {
  struct Row {
    const char* name;
    std::vector<TestEntity> entities;
  };
  const Row rows[] = {
      {"trimmed", {trimmedSurface(pointerOf(0), 0, {0})}},
      {"bounded", {boundedSurface(pointerOf(0), {})}},
      {"boundary", {unitPatch(), boundary(pointerOf(0), {{pointerOf(1), 0}}), boundedSurface(pointerOf(0), {pointerOf(1)})}},
      {"curveOnSurface",
       {unitPatch(), curveOnSurface(pointerOf(0), 0, pointerOf(2)),
        boundary(pointerOf(0), {{pointerOf(2), 0}}), trimmedSurface(pointerOf(0), 1, {pointerOf(1)})}},
  };
  for (const Row& row : rows) {
    const long blocks = iges::igesLiveBlocks();
    const SceneImport s = importEntities(row.entities, std::string(row.name) + ".igs");
    EXPECT_FALSE(s.ok) << row.name;
    ASSERT_FALSE(s.numbers.empty()) << row.name;
    EXPECT_EQ(s.numbers.back(), iges::kMsgWrongEntity) << row.name;
    EXPECT_NE(std::string(errGetLongError()).find("IGES message 1015"), std::string::npos) << row.name;
    EXPECT_EQ(iges::igesLiveBlocks(), blocks) << row.name;
  }
}

// A trimmed surface placed by a matrix (a quarter turn about z and a shift):
// Open CASCADE moves the face as a whole, and so do we; the matrix does not
// reach the parameter-plane curve (composed into it, the quarter turn
// would carry the square out of the domain).
TEST_F(SurfaceImportTest, TheTrimmedSurfacesMatrixLeavesItsParameterCurveAlone) {
  const std::vector<TestEntity> entities = {
      TestEntity(124, "0,-1,0,3,1,0,0,0,0,0,1,0;"), unitPatch(10), polyline(kInnerSquare),
      curveOnSurface(pointerOf(1), pointerOf(2), 0), trimmedSurface(pointerOf(1), 1, {pointerOf(3)}).placed(pointerOf(0))};
  const std::string path = writeTemp("placed.igs", igesText(entities));
  const Imported ours = import(path);
  ASSERT_TRUE(ours.ok) << errGetLongError();
  EXPECT_EQ(ours.numbers, std::vector<int>{});
  const OcctFaces occt(path);
  ASSERT_EQ(occt.count(), 1);
  ASSERT_EQ(ours.areas.size(), 1u);
  EXPECT_NEAR(ours.area(), occt.totalArea(), 1e-3 * occt.totalArea());
  EXPECT_NEAR(occt.totalArea(), 25.0, 1e-6);
  EXPECT_LT(pointDistance(ours.centres[0], occt.centres()[0]), 1e-4 * occt.size());
  EXPECT_LT(occtFaceDistance(path, ours.points), 1e-4 * occt.size());
}

// ---- A bend squeezed into a short knot span -----------------------------------

// stretch-band.igs: a surface running kStraight along x, a quarter circle of
// radius kBend about (x, z) = (kStraight, kBend) up to x = kStraight + kBend
// in a knot span of 1 out of 201, then kStraight up z; y runs across it
// over [0, kWidth].  A bounded surface keeps y in [kBandFrom, kBandTo] of
// it; stretch-plain.igs is the surface unbounded.
constexpr double kStraight = 100, kBend = 100, kWidth = 100, kBandFrom = 20, kBandTo = 80;

// The distance of p from the exact surface within y in [from, to]: in the
// x-z plane from the straight along x, the straight up z, or the arc where
// p lies in its quarter.
double offTheBend(const Vec3& p, double from, double to) {
  const double x = p[0], z = p[2], top = kBend + kStraight;
  const double along = std::hypot(x - std::clamp(x, 0.0, kStraight), z);
  const double up = std::hypot(x - kStraight - kBend, z - std::clamp(z, kBend, top));
  const double arc = x >= kStraight && z <= kBend ? std::abs(std::hypot(x - kStraight, z - kBend) - kBend) : HUGE_VAL;
  return std::hypot(std::min({along, up, arc}), p[1] - std::clamp(p[1], from, to));
}

// The bounded surface's mesh follows the surface through the bend: its
// area is the exact one within 0.5 % (the parameters sampled evenly cut
// across the bend: 5 % over, 6.8 mm off the surface), every corner and
// centroid within the import's chordal tolerance of the surface; the
// surface unbounded keeps its area too.
TEST_F(SurfaceImportTest, BoundedSurfaceFollowsABendSqueezedIntoAShortSpan) {
  const double length = 2 * kStraight + M_PI / 2 * kBend;
  const Imported band = import(kData + "stretch-band.igs");
  ASSERT_TRUE(band.ok) << errGetLongError();
  const double exact = (kBandTo - kBandFrom) * length;
  EXPECT_NEAR(band.area(), exact, 0.005 * exact);
  const double extent = std::hypot(kStraight + kBend, kBandTo - kBandFrom, kBend + kStraight);
  const double tolerance = kTrimmedChordTolerance * extent;
  ASSERT_FALSE(band.triangles.empty());
  double worst = 0;
  for (const std::array<Vec3, 3>& t : band.triangles) {
    Vec3 centroid{0, 0, 0};
    for (const Vec3& p : t) {
      worst = std::max(worst, offTheBend(p, kBandFrom, kBandTo));
      for (int a = 0; a < 3; ++a) centroid[a] += p[a] / 3;
    }
    worst = std::max(worst, offTheBend(centroid, kBandFrom, kBandTo));
  }
  EXPECT_LT(worst, tolerance);
  const Imported plain = import(kData + "stretch-plain.igs");
  ASSERT_TRUE(plain.ok) << errGetLongError();
  EXPECT_NEAR(plain.area(), kWidth * length, 0.005 * kWidth * length);
}

// ---- The trimmed mesh between its corners -------------------------------------

struct BentPart {
  std::string name;
  std::string path;  // under the test data
};
void PrintTo(const BentPart& row, std::ostream* os) { *os << row.name; }

class BentParts : public SurfaceImportTest, public ::testing::WithParamInterface<BentPart> {};

// Corpus parts of one curved trimmed face: every triangle's centroid lies
// within the chordal tolerance of the face's extent (taken as its mesh's,
// which its loops' never exceeds) from the surface as Open CASCADE reads it.
// The corners lie on the surface whatever the mesh; the centroids show
// how far the triangles stray from it between them.  (The grid alone keeps
// these two within it; the bridge's saddle shows the refinement's checks.)
TEST_P(BentParts, TriangleCentroidsStayWithinTheChordalTolerance) {
  const std::string path = kData + GetParam().path;
  const Imported ours = import(path);
  ASSERT_TRUE(ours.ok) << errGetLongError();
  ASSERT_FALSE(ours.triangles.empty());
  Vec3 lo{HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  std::vector<Vec3> centroids;
  for (const std::array<Vec3, 3>& t : ours.triangles) {
    Vec3 c{0, 0, 0};
    for (const Vec3& p : t)
      for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], p[a]), hi[a] = std::max(hi[a], p[a]), c[a] += p[a] / 3;
    centroids.push_back(c);
  }
  const double off = occtFaceDistance(path, centroids);
  ASSERT_GE(off, 0) << "Open CASCADE gave no face";
  EXPECT_LT(off, kTrimmedChordTolerance * pointDistance(lo, hi));
}

INSTANTIATE_TEST_SUITE_P(Iges, BentParts,
                         ::testing::Values(BentPart{"ConeWithAHole", "corpus/iges5x/144-000-one-hole.igs"},
                                           BentPart{"BSplineFaceUnderAMalformedHeader", "corpus/occt/bad_header.igs"}),
                         sgtest::RowName{});

// ---- The side every road gives a surface --------------------------------------

// The volume a mesh's triangles enclose with the origin, by their corners'
// order: positive where they face away from it.
double enclosedVolume(const std::vector<std::array<Vec3, 3>>& triangles) {
  double sum = 0;
  for (const auto& [a, b, c] : triangles)
    sum += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
            a[2] * (b[0] * c[1] - b[1] * c[0])) / 6;
  return sum;
}

// The kernel's patch samples a circle in a few steps per span: a cylinder's
// chords enclose 3 % less.
constexpr double kChordedVolume = 0.05;

struct RoadRow {
  std::string name;
  std::string path;  // under the test data
  // The road keeps the surface whole (a boundary mapped from model space
  // loses what runs along a collapsed edge).
  bool whole = true;
};
void PrintTo(const RoadRow& row, std::ostream* os) { *os << row.name; }

class SurfaceRoads : public SurfaceImportTest, public ::testing::WithParamInterface<RoadRow> {};

// Every road by which an IGES surface becomes a mesh (the kernel's own
// patch for a plain surface of degree 3 at most, the sampled grid above it,
// the trimmed mesh for trimmed, bounded and plane surfaces, and the
// surfaces built of curves) gives each face the side its surface's u x v
// gives it, as Open CASCADE reads the file: the volume the faces enclose
// with the origin has Open CASCADE's sign and size (the plain surfaces
// came out inside out).
TEST_P(SurfaceRoads, FacesTurnAsTheirSurfacesOwnNormal) {
  const std::string path = kData + "facing/" + GetParam().path;
  const Imported ours = import(path);
  ASSERT_TRUE(ours.ok) << errGetLongError();
  const double theirs = OcctFaces(path).signedVolume();
  ASSERT_GT(theirs, 0) << "each part faces out";
  const double mine = enclosedVolume(ours.triangles);
  EXPECT_GT(mine, 0) << "inside out";
  if (GetParam().whole) {
    EXPECT_NEAR(mine, theirs, kChordedVolume * theirs);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Iges, SurfaceRoads,
    ::testing::Values(RoadRow{"PlainSurfaces", "tetra_plain_surfaces.igs"},
                      RoadRow{"SurfacesOfDegreeFour", "tetra_degree4_surfaces.igs"},
                      RoadRow{"TrimmedSurfaces", "tetra_trimmed_surfaces.igs"},
                      RoadRow{"BoundedSurfaces", "tetra_bounded_surfaces.igs"},
                      RoadRow{"BoundedByModelCurvesOnly", "tetra_bounded_model_curves.igs", false},
                      RoadRow{"SurfaceOfRevolution", "cylinder_revolved.igs"},
                      RoadRow{"TabulatedCylinder", "cylinder_tabulated.igs"},
                      RoadRow{"RuledSurface", "cylinder_ruled.igs"},
                      RoadRow{"BoundedPlane", "square_bounded_plane.igs"},
                      RoadRow{"BoundedSurfaceOverAPlane", "square_over_a_plane.igs"}),
    sgtest::RowName{});

// ---- Bounded surfaces drawn from their parameter-plane curves -------------------

struct BoundedRow {
  std::string name;
  std::string path;            // under the test data
  std::vector<double> faces;   // exact areas, square millimetres, ascending
};
void PrintTo(const BoundedRow& row, std::ostream* os) { *os << row.name; }

class BoundedAreas : public SurfaceImportTest, public ::testing::WithParamInterface<BoundedRow> {};

// A bounded surface whose boundaries are given in the parameter plane too
// keeps its exact area, face by face, within 1 %: mapped from model space,
// an outline over a pole or along a collapsed edge lost the sphere (0.16
// mm2), the hemisphere (refused as empty) and a third of each triangle; a
// boundary member without its model-space curve is read from its
// parameter-plane curve.
TEST_P(BoundedAreas, KeepTheirExactArea) {
  const Imported ours = import(kData + "bounded/" + GetParam().path);
  ASSERT_TRUE(ours.ok) << errGetLongError();
  EXPECT_EQ(ours.numbers, std::vector<int>{});
  std::vector<double> areas = ours.areas;
  std::sort(areas.begin(), areas.end());
  ASSERT_EQ(areas.size(), GetParam().faces.size());
  for (size_t k = 0; k < areas.size(); ++k) EXPECT_NEAR(areas[k], GetParam().faces[k], 0.01 * GetParam().faces[k]) << k;
}

INSTANTIATE_TEST_SUITE_P(Iges, BoundedAreas,
                         ::testing::Values(BoundedRow{"Sphere", "sphere143.igs", {400 * M_PI}},
                                           BoundedRow{"Hemisphere", "hemisphere143.igs", {200 * M_PI}},
                                           BoundedRow{"Tetrahedron", "tetra143.igs", {1, 1.5, 3, 3.5}},
                                           BoundedRow{"MemberWithoutItsModelCurve", "bounded-no-model-curve.igs", {1}}),
                         sgtest::RowName{});

// ---- Whole files against Open CASCADE ----------------------------------------

struct FileRow {
  std::string name;
  std::string path;  // under the test data
  // Read Open CASCADE's NURBS copy of the file instead (every face a
  // B-spline surface trimmed by B-spline curves).
  bool nurbsCopy = false;
  // Read a copy in which every entity is independent, as some writers mark
  // them: a trimmed surface's own surface then stands beside it.
  bool everyEntityIndependent = false;
};

// The file's text with the status field of every directory entry set to
// independent and visible.
std::string everyEntityIndependent(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  bool first = true;
  for (std::string line; std::getline(in, line);) {
    if (line.size() >= 73 && line[72] == 'D') {
      if (first) line.replace(64, 8, "00000000");
      first = !first;
    }
    text += line + "\n";
  }
  return text;
}

void PrintTo(const FileRow& row, std::ostream* os) { *os << row.name; }

class SurfaceFiles : public SurfaceImportTest, public ::testing::WithParamInterface<FileRow> {};

// As many surfaces as Open CASCADE's reader transfers faces, every sampled
// mesh vertex on one of its faces within 1e-4 of the model's size, and the
// meshes' areas, in all and face by face, within 1 % of the faces' (curved
// faces meshed flat across their loops came out 29 % over on the bearing).
TEST_P(SurfaceFiles, MatchOpenCascadesFaces) {
  std::string path = kData + GetParam().path;
  if (GetParam().nurbsCopy) {
    const std::string copy = writeTemp(GetParam().name + ".igs", "");
    ASSERT_TRUE(occtNurbsCopy(path, copy));
    path = copy;
  }
  if (GetParam().everyEntityIndependent) path = writeTemp(GetParam().name + ".igs", everyEntityIndependent(path));
  const Imported ours = import(path);
  ASSERT_TRUE(ours.ok) << errGetLongError();
  const OcctFaces occt(path);
  EXPECT_EQ(ours.surfaces, occt.count());
  EXPECT_LT(occtFaceDistance(path, ours.points), 1e-4 * occt.size());
  EXPECT_NEAR(ours.area(), occt.totalArea(), 0.01 * occt.totalArea());
  // Each face against our mesh whose area centre is nearest its own.
  ASSERT_EQ(ours.areas.size(), size_t(occt.count()));
  const std::vector<double> areas = occt.areas();
  const std::vector<Vec3> centres = occt.centres();
  for (size_t f = 0; f < areas.size(); ++f) {
    size_t nearest = 0;
    for (size_t m = 1; m < ours.centres.size(); ++m)
      if (pointDistance(ours.centres[m], centres[f]) < pointDistance(ours.centres[nearest], centres[f])) nearest = m;
    EXPECT_NEAR(ours.areas[nearest], areas[f], 0.01 * areas[f]) << "face " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(Iges, SurfaceFiles,
                         ::testing::Values(FileRow{"Bearing", "corpus/large/bearing.iges"},
                                           FileRow{"BSplineSurface", "corpus/iges5x/128-000.igs"},
                                           FileRow{"BoxLessSphere", "occt/cut.igs"},
                                           FileRow{"BoxLessSphereAsNurbs", "occt/cut.igs", true},
                                           FileRow{"TubeOverOffsets", "corpus/occt/bug23171_tube_surf.igs"},
                                           FileRow{"SplineSurface", "corpus/iges5x/114-000.igs"},
                                           FileRow{"TabulatedCylinder", "corpus/iges5x/122-000.igs"},
                                           FileRow{"ArcsSweptAndPlanes", "corpus/occt/UKI60998.igs"},
                                           FileRow{"TorusPatchAcrossItsSeam", "corpus/occt/OCC26138_Torus.igs"},
                                           FileRow{"TorusPatchEveryEntityIndependent", "corpus/occt/OCC26138_Torus.igs",
                                                   false, true},
                                           FileRow{"TrimmedUnderAHeaderWithoutUnit", "corpus/occt/bad_header.igs"},
                                           FileRow{"ConeWithAHoleGivenInModelSpace",
                                                   "corpus/iges5x/144-000-one-hole.igs"}),
                         sgtest::RowName{});


// ---- Any size -------------------------------------------------------------------

// An IGES file's text with every independent entity placed by one more
// matrix entity, a uniform scale by s: the whole import road then meets the
// part s times its size (its parameter planes unchanged).
std::string scaledByMatrix(const std::string& text, double s) {
  std::vector<std::string> lines, directory, parameters, head;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < 73) continue;
    const char section = line[72];
    if (section == 'D') directory.push_back(line.substr(0, 72));
    else if (section == 'P') parameters.push_back(line.substr(0, 72));
    else if (section == 'S' || section == 'G') head.push_back(line);
  }
  const int matrix = int(directory.size()) + 1;
  const std::string own = " " + std::to_string(matrix);
  for (size_t d = 0; d < directory.size(); d += 2) {
    std::string& entry = directory[d];
    const bool independent = entry.substr(66, 2) == "00";
    const bool unplaced = entry.substr(48, 8).find_first_not_of(" 0") == std::string::npos;
    if (independent && unplaced) entry.replace(48, 8, std::string(8 - own.size(), ' ') + own);
  }
  char scale[32];
  std::snprintf(scale, sizeof scale, "%.17g", s);
  const std::string z = ",0,0,0,0,";
  const std::string params = "124," + std::string(scale) + z + scale + z + scale + ",0;";
  const auto field = [](long v) {
    const std::string t = std::to_string(v);
    return std::string(8 - t.size(), ' ') + t;
  };
  const int p = int(parameters.size()) + 1;
  directory.push_back(field(124) + field(p) + field(0) + field(1) + field(0) + field(0) + field(0) + field(0) +
                      "00000100");
  directory.push_back(field(124) + field(0) + field(0) + field(1) + field(0) + std::string(16, ' ') +
                      std::string(8, ' ') + field(0));
  std::string out;
  for (const std::string& line : head) out += line + "\n";
  for (size_t k = 0; k < directory.size(); ++k) out += igesLine(directory[k], 'D', int(k) + 1) + "\n";
  for (size_t k = 0; k < parameters.size(); ++k) out += igesLine(parameters[k], 'P', int(k) + 1) + "\n";
  out += igesLine(params.size() <= 64 ? params + std::string(64 - params.size(), ' ') + field(matrix) : params, 'P', p) + "\n";
  char counts[64];
  const int s0 = int(std::count_if(head.begin(), head.end(), [](const std::string& l) { return l[72] == 'S'; }));
  std::snprintf(counts, sizeof counts, "S%7dG%7dD%7dP%7d", s0, int(head.size()) - s0, int(directory.size()), p);
  return out + igesLine(counts, 'T', 1) + "\n";
}

// A bounded surface over a bicubic patch sx by sy with a relief of a fifth
// of the smaller, bounded by one loop of n edges round (0.5, 0.5) of its
// parameter plane: a star crossing itself (each vertex joined to the one
// about 0.38 n on) or a plain polygon; each edge a model-space line of
// kStarSamples points on the patch and, unless modelOnly, its
// parameter-plane line.
constexpr int kStarSamples = 5;
// Edges of the stars of the size table: a mapped loop of more points than
// a thinned polyline boundary keeps, so that a scale at which the surface's
// cells were not found curved (the boundary left unthinned) shows.
constexpr int kStarEdges = 67;
std::string starFile(int n, bool star, bool modelOnly, double sx, double sy) {
  std::array<std::array<double, 3>, 16> net;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) net[size_t(j * 4 + i)] = {sx * i / 3, sy * j / 3, 0.2 * std::min(sx, sy) * ((i * j) % 3)};
  const auto bernstein = [](double t) {
    return std::array<double, 4>{(1 - t) * (1 - t) * (1 - t), 3 * t * (1 - t) * (1 - t), 3 * t * t * (1 - t), t * t * t};
  };
  const auto on = [&](double u, double v) {
    const auto bu = bernstein(u), bv = bernstein(v);
    std::array<float, 3> p{0, 0, 0};
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i)
        for (int a = 0; a < 3; ++a) p[size_t(a)] += float(bu[size_t(i)] * bv[size_t(j)] * net[size_t(j * 4 + i)][size_t(a)]);
    return p;
  };
  int step = 1;
  if (star) {
    step = int(n * 0.382) | 1;
    while (std::gcd(step, n) != 1) step += 2;
  }
  std::vector<std::array<float, 2>> loop;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * M_PI * k * step / n;
    loop.push_back({float(0.5 + 0.45 * std::cos(a)), float(0.5 + 0.45 * std::sin(a))});
  }
  std::string patch = "3,3,3,3,0,0,1,0,0,0,0,0,0,1,1,1,1,0,0,0,0,1,1,1,1";
  for (int k = 0; k < 16; ++k) patch += ",1";
  char number[32];
  for (const auto& p : net)
    for (double c : p) std::snprintf(number, sizeof number, ",%.9g", c), patch += number;
  std::vector<TestEntity> entities = {TestEntity(128, patch + ",0,1,0,1;", kDependentParametric)};
  std::string members;
  for (int k = 0; k < n; ++k) {
    const auto &a = loop[size_t(k)], &b = loop[size_t((k + 1) % n)];
    std::vector<std::array<float, 3>> samples;
    for (int s = 0; s < kStarSamples; ++s) {
      const float t = float(s) / (kStarSamples - 1);
      samples.push_back(on(a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t));
    }
    entities.push_back(polyline3(samples));
    members += ',' + std::to_string(pointerOf(int(entities.size()) - 1)) + ",1";
    if (modelOnly) {
      members += ",0";
      continue;
    }
    entities.push_back(polyline({a, b}));
    members += ",1," + std::to_string(pointerOf(int(entities.size()) - 1));
  }
  entities.push_back(TestEntity(141, std::string(modelOnly ? "0" : "1") + ",1," + std::to_string(pointerOf(0)) + "," +
                                         std::to_string(n) + members + ";",
                                kDependentParametric));
  entities.push_back(boundedSurface(pointerOf(0), {pointerOf(int(entities.size()) - 1)}));
  return igesText(entities);
}

// The scales a part is read at, beside its own (1): from a thousandth to a
// hundred million times its size.
constexpr double kScales[] = {1e-3, 1e-2, 1e3, 1e6, 1e8};
// The kernel's patch of the tetrahedron's faces is read from a hundredth.
constexpr double kKernelPatchSmallest = 1e-2;

struct SizeRow {
  std::string name;
  std::function<std::string(double)> text;  // the file at a scale
  // The smallest scale read: a plain surface becomes the kernel's own
  // patch, which takes control points closer than its point tolerance
  // (kEpsilon, in the host's units) for one and closes the patch.
  double smallest = kScales[0];
};
void PrintTo(const SizeRow& row, std::ostream* os) { *os << row.name; }

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
SizeRow byMatrix(const std::string& name, const std::string& path, double smallest = kScales[0]) {
  return {name, [path](double s) { return scaledByMatrix(fileText(kData + path), s); }, smallest};
}
SizeRow star(const std::string& name, int n, bool crossing, bool modelOnly) {
  return {name, [=](double s) { return starFile(n, crossing, modelOnly, s, s); }};
}

std::vector<SizeRow> sizeRows() {
  return {byMatrix("BendSqueezedIntoAShortSpan", "stretch-band.igs"),
          byMatrix("BendUnbounded", "stretch-plain.igs"),
          byMatrix("SphereBoundedInItsParameters", "bounded/sphere143.igs"),
          byMatrix("HemisphereBoundedInItsParameters", "bounded/hemisphere143.igs"),
          byMatrix("TetrahedronBoundedInItsParameters", "bounded/tetra143.igs"),
          byMatrix("MemberWithoutItsModelCurve", "bounded/bounded-no-model-curve.igs"),
          byMatrix("PlainSurfaces", "facing/tetra_plain_surfaces.igs", kKernelPatchSmallest),
          star("StarCrossingItself", kStarEdges, true, false),
          star("StarOfModelCurvesOnly", kStarEdges, true, true),
          star("PolygonInItsParameters", kStarEdges, false, false)};
}

class AnySize : public SurfaceImportTest, public ::testing::WithParamInterface<SizeRow> {};

// How far the loops of a stray from those of b: the largest distance from
// a point of one to the polyline of the same loop of the other, either
// way; infinite when their numbers of loops differ.  Rounding may keep a
// point on a line that another scale drops, so points are not paired.
double loopsApart(const std::vector<std::vector<Profile>>& a, const std::vector<std::vector<Profile>>& b) {
  if (a.size() != b.size()) return HUGE_VAL;
  const auto pointsOf = [](const std::vector<Profile>& loop) {
    std::vector<std::array<float, 2>> p;
    for (const Profile& q : loop) p.insert(p.end(), q.uv.begin(), q.uv.end());
    return p;
  };
  const auto offPolyline = [](const std::array<float, 2>& p, const std::vector<std::array<float, 2>>& line) {
    double best = HUGE_VAL;
    for (size_t k = 0; k + 1 < line.size(); ++k) {
      const double ax = line[k][0], ay = line[k][1], dx = line[k + 1][0] - ax, dy = line[k + 1][1] - ay;
      const double dd = dx * dx + dy * dy;
      const double t = dd > 0 ? std::clamp(((p[0] - ax) * dx + (p[1] - ay) * dy) / dd, 0.0, 1.0) : 0.0;
      best = std::min(best, std::hypot(p[0] - ax - t * dx, p[1] - ay - t * dy));
    }
    return best;
  };
  double apart = 0;
  for (size_t l = 0; l < a.size(); ++l) {
    const auto pa = pointsOf(a[l]), pb = pointsOf(b[l]);
    for (const auto& p : pa) apart = std::max(apart, offPolyline(p, pb));
    for (const auto& p : pb) apart = std::max(apart, offPolyline(p, pa));
  }
  return apart;
}

// Loops the scale moves by float rounding alone: a share of the parameter
// domain (the unit square here, or a few hundred units for the bends).
constexpr double kLoopDrift = 1e-3;

// Every length of the road is a share of the part's size: read at any
// scale, a part's loops take the same points of its parameter plane
// (which the scale does not reach) and its mesh about the triangles it has
// at its own size (within 2x) with the same area relative to the scale's
// square (within 0.5 %).
TEST_P(AnySize, MeshesAsAtItsOwnSize) {
  const SizeRow& row = GetParam();
  const Imported own = import(writeTemp(row.name + ".igs", row.text(1)));
  ASSERT_TRUE(own.ok) << errGetLongError();
  ASSERT_GT(own.area(), 0);
  const auto ownLoops = loopsOf(own.text);
  for (double s : kScales) {
    if (s < row.smallest) continue;
    const Imported scaled = import(writeTemp(row.name + "-scaled.igs", row.text(s)));
    ASSERT_TRUE(scaled.ok) << s << ": " << errGetLongError();
    EXPECT_EQ(scaled.numbers, own.numbers) << s;
    EXPECT_LT(loopsApart(loopsOf(scaled.text), ownLoops), kLoopDrift) << s;
    EXPECT_LE(scaled.triangles.size(), 2 * own.triangles.size()) << s;
    EXPECT_GE(2 * scaled.triangles.size(), own.triangles.size()) << s;
    EXPECT_NEAR(scaled.area() / (s * s), own.area(), 0.005 * own.area()) << s;
  }
}

INSTANTIATE_TEST_SUITE_P(Iges, AnySize, ::testing::ValuesIn(sizeRows()), sgtest::RowName{});

}  // namespace
}  // namespace igestest
