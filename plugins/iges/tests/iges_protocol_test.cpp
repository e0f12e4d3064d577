// The conversion protocol over imported scenes: matrix chains and their
// bounds, views placed by drawings, display attributes and blanking.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geokern/memory.h"
#include "iges/entities/matrices_views.h"
#include "iges/iges_class.h"
#include "iges/iges_messages.h"
#include "iges_fixture.h"

namespace igestest {
namespace {

// A Matrix entity's twelve parameters.
TestEntity matrixEntity(const std::string& twelve) { return TestEntity(iges::kMatrixType, twelve + ";"); }
// Row by row, three rotation terms and then the shift: the fourth value, 10, moves a point 10
// along x while the rest is an identity.
const std::string kShift10 = "1,0,0,10,0,1,0,0,0,0,1,0";
const std::string kUnitMatrix = "1,0,0,0,0,1,0,0,0,0,1,0";

// Start point, then end point; with the default status the line stands on its own, so it is placed
// by its own fields and not by a parent.
TestEntity lineFrom(const std::string& sixCoordinates) { return TestEntity(110, sixCoordinates + ";"); }

bool contains(const std::vector<int>& numbers, int n) {
  return std::find(numbers.begin(), numbers.end(), n) != numbers.end();
}

// The points of every line set and point set, in scene order.
std::vector<Vec3> setPoints(const SceneImport& s) {
  // Each line adds its two end points, so a row with three lines expects six points, in the order
  // the scene holds the shapes.
  std::vector<Vec3> out;
  for (const SceneShape& shape : s.shapes)
    if (shape.kind != SceneShape::kNurbs)
      for (const Vec3& p : shape.cartesian()) out.push_back(p);
  return out;
}

// The scene's unit scale is written with six decimals: a relative error of
// a few millionths comes back.
constexpr double kSceneRelative = 1e-5;

void expectPoints(const std::vector<Vec3>& got, const std::vector<Vec3>& want, const std::string& row) {
  // A fatal assertion here leaves this helper only, not the calling test; it keeps want[i] below
  // within range when the counts differ.
  ASSERT_EQ(got.size(), want.size()) << row;
  for (size_t i = 0; i < got.size(); ++i)
    for (int k = 0; k < 3; ++k) {
      const double w = want[i][size_t(k)];
      // The added 1 keeps an absolute floor for expected zeros: 0 allows 1e-5, 100 allows about
      // 1e-3.
      EXPECT_NEAR(got[i][size_t(k)], w, kSceneRelative * (1 + std::fabs(w))) << row << " point " << i;
    }
}

TEST(IgesProtocol, MatrixChainsComposeOwnFirst) {
  struct Row {
    const char* name;
    std::vector<TestEntity> entities;
    std::vector<Vec3> points;
  };
  // Pointers are 2i + 1 for entity i. In the first row the point at 5 uses the matrix at 3, which
  // itself uses the one at 1: (1,0,0) turns and shifts to (5,1,0), then moves by 10 to (15,1,0).
  // The opposite order would give (5,11,0), so the row tells the two apart. In the last row only
  // the composite at 3 names the matrix; its member line at 5 reaches x = 10 and 11 through the
  // parent alone.
  const std::vector<Row> rows = {
      {"chain to a translation",
       {matrixEntity(kShift10), matrixEntity("0,-1,0,5,1,0,0,0,0,0,1,0").placed(1),
        TestEntity(116, "1,0,0,0;").placed(3)},
       {{15, 1, 0}}},
      {"quarter turn and 5 along x",
       {matrixEntity("0,-1,0,5,1,0,0,0,0,0,1,0"), TestEntity(116, "1,0,0,0;").placed(1)},
       {{5, 1, 0}}},
      {"physically dependent line takes parent x own",
       {matrixEntity(kShift10), TestEntity(102, "1,5;").placed(1), TestEntity(110, "0,0,0,1,0,0;", "00010000")},
       {{10, 0, 0}, {11, 0, 0}}},
  };
  for (const Row& row : rows) {
    const SceneImport s = importEntities(row.entities, "chain.igs");
    ASSERT_TRUE(s.ok) << row.name << ": " << errGetLongError();
    EXPECT_EQ(s.coinErrors, "") << row.name;
    expectPoints(setPoints(s), row.points, row.name);
  }
}

TEST(IgesProtocol, ReferencesTooDeepOrCyclicEndTheImport) {
  std::vector<TestEntity> deep;
  // Far deeper than the bound: without it the point would be placed.
  constexpr int kLinks = 2000;
  // Link i sits at 2i + 1 and names its successor at 2i + 3; the last link names 0, no matrix. The
  // chain therefore ends properly, and its depth is the sole reason to refuse it.
  for (int i = 0; i < kLinks; ++i) deep.push_back(matrixEntity(kShift10).placed(i + 1 < kLinks ? 2 * i + 3 : 0));
  deep.push_back(TestEntity(116, "0,0,0,0;").placed(1));
  struct Row {
    const char* name;
    std::vector<TestEntity> entities;
  };
  // The first matrix names pointer 1, its own place; the pair loops 1 to 3 to 1. The composite's
  // single member and the offset curve's base curve are likewise pointer 1, so the loops run
  // through matrices, members and base curves alike.
  const std::vector<Row> rows = {
      {"matrix names itself", {matrixEntity(kShift10).placed(1), TestEntity(116, "0,0,0,0;").placed(1)}},
      {"two matrices name each other",
       {matrixEntity(kShift10).placed(3), matrixEntity(kShift10).placed(1), TestEntity(116, "0,0,0,0;").placed(1)}},
      {"composite contains itself", {TestEntity(102, "1,1;")}},
      {"offset curve on itself", {TestEntity(130, "1,1,0,0,0,1.,0.,0.,0.,0.,0.,1.,0.,1.;")}},
      {"deep chain", deep},
  };
  for (const Row& row : rows) {
    // Counted before the import so that the comparison below shows a refused import giving back
    // every block it took.
    const long blocks = iges::igesLiveBlocks();
    const SceneImport s = importEntities(row.entities, "cycle.igs");
    EXPECT_FALSE(s.ok) << row.name;
    EXPECT_TRUE(contains(s.numbers, iges::kMsgWrongEntity)) << row.name;
    EXPECT_NE(std::string(errGetLongError()).find("IGES message 1015"), std::string::npos) << row.name;
    EXPECT_EQ(iges::igesLiveBlocks(), blocks) << row.name;
  }
}

TEST(IgesProtocol, AWideFanOfSharedMembersStopsWithinItsBudget) {
  // Each composite names the next twice: 2^40 conversions without a budget.
  std::vector<TestEntity> fan;
  constexpr int kLevels = 40;
  // Composite i at 2i + 1 lists 2i + 3 two times; the last, i = 39, names 81, where the line goes.
  // Nothing here is cyclic and the nesting is just 40 levels, so it is the doubling of work at
  // each level that has to be stopped.
  for (int i = 0; i < kLevels; ++i)
    fan.push_back(TestEntity(102, "2," + std::to_string(2 * i + 3) + "," + std::to_string(2 * i + 3) + ";"));
  fan.push_back(TestEntity(110, "0,0,0,1,0,0;", "00010000"));
  const SceneImport s = importEntities(fan, "fan.igs");
  EXPECT_FALSE(s.ok);
  EXPECT_TRUE(contains(s.numbers, iges::kMsgWrongEntity));
}

TEST(IgesProtocol, DrawingsShiftTheirViewsWhereverTheViewPlaces) {
  // Entity i is at directory pointer 2i + 1: the matrix at 1, the view at 3.
  const TestEntity viewMatrix = matrixEntity(kUnitMatrix);
  const TestEntity view = TestEntity(iges::kViewType, "1,1.0,0,0,0,0,0,0;").placed(1);
  // No matrix pointer is set, so a drawing has no placement to shift through this view.
  const TestEntity bareView = TestEntity(iges::kViewType, "1,1.0,0,0,0,0,0,0;");
  // One view, written as the real 3.0, with its origin at (100, 50) on the drawing.
  const TestEntity drawing = TestEntity(iges::kDrawingType, "1,3.0,100.0,50.0,0;");
  struct Row {
    const char* name;
    std::vector<TestEntity> entities;
    std::vector<Vec3> points;
  };
  // The second argument of placed is the view pointer. The first row puts one line ahead of the
  // drawing and one after it, and both must land at (100,50); its last line uses the matrix at 1
  // directly and stays at the origin, which shows that the shift does not leak into the shared
  // matrix. If the second drawing also counted, its row would start at (107,57).
  const std::vector<Row> rows = {
      {"before and after the drawing; the matrix itself unchanged",
       {viewMatrix, view, lineFrom("0,0,0,1,0,0").placed(0, 3), drawing, lineFrom("0,0,0,1,0,0").placed(0, 3),
        lineFrom("0,0,0,1,0,0").placed(1)},
       {{100, 50, 0}, {101, 50, 0}, {100, 50, 0}, {101, 50, 0}, {0, 0, 0}, {1, 0, 0}}},
      {"a second drawing shifts nothing more",
       {viewMatrix, view, drawing, TestEntity(iges::kDrawingType, "1,3.0,7.0,7.0,0;"),
        lineFrom("0,0,0,1,0,0").placed(0, 3)},
       {{100, 50, 0}, {101, 50, 0}}},
      {"a view without a matrix leaves own placement",
       {matrixEntity(kShift10), bareView, drawing, lineFrom("0,0,0,1,0,0").placed(1, 3)},
       {{10, 0, 0}, {11, 0, 0}}},
      {"a view pointer of 1e30 names no view",
       {viewMatrix, view, TestEntity(iges::kDrawingType, "1,1.0E30,100.0,50.0,0;"),
        lineFrom("0,0,0,1,0,0").placed(0, 3)},
       {{0, 0, 0}, {1, 0, 0}}},
      {"a view field naming nothing places nothing", {lineFrom("0,0,0,1,0,0").placed(0, 99)}, {{0, 0, 0}, {1, 0, 0}}},
  };
  for (const Row& row : rows) {
    const SceneImport s = importEntities(row.entities, "views.igs");
    ASSERT_TRUE(s.ok) << row.name << ": " << errGetLongError();
    expectPoints(setPoints(s), row.points, row.name);
  }
  // The pointer is rounded, not cut: 10.95 gives 11 where truncation would give 10. NaN and values
  // far outside the range of int give 0, no view, since converting them directly to int is
  // undefined in C++.
  EXPECT_EQ(iges::drawingViewPointer(10.95f), 11);
  EXPECT_EQ(iges::drawingViewPointer(std::nanf("")), 0);
  EXPECT_EQ(iges::drawingViewPointer(-1e30f), 0);
}

TEST(IgesProtocol, AttributesFollowTheHierarchy) {
  // The composite at 1 hands its mode (hierarchy digits) to the line at 3.
  const TestEntity member = TestEntity(110, "0,0,0,1,0,0;", "00010000").coloured(3);
  struct Row {
    const char* name;
    std::vector<TestEntity> entities;
    bool ok;
    int lineSets;
    std::array<float, 3> colour;
  };
  // The last two status digits of the composite choose the mode: 00 hands down its colour 2, red;
  // 01 leaves the member its colour 3, green; 02 asks a property. In the fourth row the line's
  // extra values 0,1,5 attach one property, at pointer 5, whose last flag of 1 keeps the line's
  // own colour. A leading 01 in the line's status blanks it, and the import still succeeds with no
  // shapes.
  const std::vector<Row> rows = {
      {"top down: the parent's colour", {TestEntity(102, "1,3;").coloured(2), member}, true, 1, {1, 0, 0}},
      {"deferred: the member's own", {TestEntity(102, "1,3;", "00000001").coloured(2), member}, true, 1, {0, 1, 0}},
      {"by property, none given", {TestEntity(102, "1,3;", "00000002").coloured(2), member}, false, 0, {}},
      {"by property: own colour, the parent's blank status",
       {TestEntity(102, "1,3;", "00000002").coloured(2),
        TestEntity(110, "0,0,0,1,0,0,0,1,5;", "00010000").coloured(3),
        TestEntity(iges::kPropertyType, "6,0,0,0,0,0,1;", "00000000", iges::kHierarchyForm)},
       true, 1, {0, 1, 0}},
      {"a blanked member writes nothing",
       {TestEntity(102, "1,3;", "00000001"), TestEntity(110, "0,0,0,1,0,0;", "01010000")}, true, 0, {}},
  };
  for (const Row& row : rows) {
    const SceneImport s = importEntities(row.entities, "attributes.igs");
    ASSERT_EQ(s.ok, row.ok) << row.name << ": " << errGetLongError();
    if (!row.ok) {
      EXPECT_TRUE(contains(s.numbers, iges::kMsgNoHierarchy)) << row.name;
      // A refused import has no shape count or colour to compare, so the empty colour in such a
      // row is not read.
      continue;
    }
    ASSERT_EQ(int(s.shapes.size()), row.lineSets) << row.name;
    // The blanked row expects no shapes, so shapes[0] would be out of range there.
    if (row.lineSets) {
      EXPECT_EQ(s.shapes[0].colour, row.colour) << row.name;
    }
  }
}

TEST(IgesProtocol, AMatrixPointerToAnotherKindEndsTheImport) {
  // The second line, at 3, names pointer 1 as its matrix, but a line stands there; the error text
  // has to name the kind that was expected.
  const SceneImport s = importEntities({lineFrom("0,0,0,1,0,0"), lineFrom("0,0,0,1,0,0").placed(1)}, "wrong.igs");
  EXPECT_FALSE(s.ok);
  EXPECT_TRUE(contains(s.numbers, iges::kMsgWrongEntity));
  EXPECT_NE(std::string(errGetLongError()).find("Matrix"), std::string::npos) << errGetLongError();
}

}  // namespace
}  // namespace igestest
