// Groups, subfigure definitions and their instances over imported scenes:
// groups as face sets, line sets or member parts, members and definitions
// written once, parent associativities placed by their parent's matrix,
// placements of single, grid and circular instances, and the limits that
// stop cycles and runaway arrays.
#include <gtest/gtest.h>

#include <Inventor/nodes/SoIndexedFaceSet.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "coin_check.h"
#include "geokern/memory.h"
#include "iges/iges_class.h"
#include "iges/iges_messages.h"
#include "iges_fixture.h"
#include "import_fixture.h"

namespace igestest {
namespace {

constexpr const char* kPhysical = "00010000";  // physically dependent
constexpr const char* kLogical = "00020000";   // logically dependent

size_t countOf(const SceneImport& s, SceneShape::Kind kind) {
  return size_t(std::count_if(s.shapes.begin(), s.shapes.end(), [kind](const SceneShape& x) { return x.kind == kind; }));
}

// The faces and the points used of every indexed face set of a scene.
struct FaceSets {
  size_t sets = 0;
  std::vector<int> faces, points;
};
// Parses the written scene with Coin and measures its face sets from their indices alone, without
// looking at coordinates.
FaceSets faceSetsOf(const std::string& text) {
  FaceSets out;
  const sgtest::CoinScene scene(text);
  for (const SoIndexedFaceSet* f : scene.all<SoIndexedFaceSet>()) {
    ++out.sets;
    const int* index = f->coordIndex.getValues(0);
    const int n = f->coordIndex.getNum();
    // Each face in the index list is closed by -1, so counting these counts the faces.
    out.faces.push_back(int(std::count(index, index + n, -1)));
    // Indices start at 0, so the highest one plus 1 is the number of points, provided none is
    // skipped. An empty list is taken apart first, since it has no maximum to read.
    out.points.push_back(n ? *std::max_element(index, index + n) + 1 : 0);
  }
  return out;
}

// A closed form-63 polyline of the xy pairs at z 0.
TestEntity closedLoop(const std::string& pairs, int count, const char* status = kPhysical) {
  // The leading 1 says that the points are xy pairs sharing one z, here 0. The count must match
  // the pairs: "0,0,1,0,1,1,0,1" goes with 4. The loop is closed by its form, so the first point
  // is not repeated.
  return TestEntity(106, "1," + std::to_string(count) + ",0," + pairs + ";", status, 63);
}
// A two-point open polyline, as the writer puts a mesh edge.
TestEntity edge(const std::string& from, const std::string& to) {
  // The leading 2 says that the points are xyz triples, and the second 2 is their number.
  return TestEntity(106, "2,2," + from + "," + to + ";", kPhysical, 12);
}
TestEntity line(const std::string& from, const std::string& to, const char* status = kPhysical) {
  return TestEntity(110, from + "," + to + ";", status);
}
TestEntity group(const std::string& params, int form = 1, const char* status = "00000000") {
  // The parameters of a plain group start with the member count: "2,3,5;" lists the two entities
  // at pointers 3 and 5.
  return TestEntity(402, params, status, form);
}

struct GroupRow {
  const char* name;
  // Members are mostly marked dependent, so a shape found in the scene comes from its group and
  // not from the entity being written on its own.
  std::vector<TestEntity> entities;
  size_t faceSets;  // with two faces each
  size_t lineSets;
  size_t points;
};

class IgesGroups : public ::testing::TestWithParam<GroupRow> {};

TEST_P(IgesGroups, AreWrittenThroughTheBuildersOrMemberByMember) {
  const GroupRow& row = GetParam();
  // Runs the whole import, and the checks below read only the scene it wrote. Loops or chained
  // edges that build faces end in one face set, chained lines in one line set, and loose or mixed
  // members in one part each.
  const SceneImport s = importEntities(row.entities, "group.igs");
  ASSERT_TRUE(s.ok) << errGetLongError();
  EXPECT_EQ(s.coinErrors, "");
  const FaceSets f = faceSetsOf(s.text);
  EXPECT_EQ(f.sets, row.faceSets) << s.text;
  for (size_t i = 0; i < f.sets; ++i) {
    EXPECT_EQ(f.faces[i], 2);
    // The shared edge's ends are one point each.
    EXPECT_EQ(f.points[i], 6);
  }
  // Exact counts also catch a member written twice, once by its group and once by itself.
  EXPECT_EQ(countOf(s, SceneShape::kLines), row.lineSets) << s.text;
  EXPECT_EQ(countOf(s, SceneShape::kPoints), row.points) << s.text;
  EXPECT_EQ(countOf(s, SceneShape::kNurbs), 0u);
}

// Entities are numbered from 0; the pointer of entity i is 2 i + 1.
INSTANTIATE_TEST_SUITE_P(
    Rows, IgesGroups,
    ::testing::Values(
        GroupRow{"TwoGroupsOfClosedLoops",
                 {group("2,3,5;"), group("1,7;", 1, kPhysical), group("1,9;", 1, kPhysical),
                  closedLoop("0,0,1,0,1,1,0,1", 4), closedLoop("1,0,2,0,2,1,1,1", 4)},
                 1, 0, 0},
        GroupRow{"TwoGroupsOfMeshEdgesAsTheWriterPutsThem",
                 {group("2,3,5;", 7), group("4,7,9,11,13;", 7, kPhysical), group("4,15,17,19,21;", 7, kPhysical),
                  edge("0,0,0", "1,0,0"), edge("1,1,0", "1,0,0"), edge("1,1,0", "0,1,0"), edge("0,0,0", "0,1,0"),
                  edge("1,0,0", "2,0,0"), edge("2,0,0", "2,1,0"), edge("2,1,0", "1,1,0"), edge("1,1,0", "1,0,0")},
                 1, 0, 0},
        GroupRow{"LogicallyDependentLoopsOnlyInTheirGroup",
                 {group("2,3,5;"), group("1,7;", 1, kLogical), group("1,9;", 1, kLogical),
                  closedLoop("0,0,1,0,1,1,0,1", 4, kLogical), closedLoop("1,0,2,0,2,1,1,1", 4, kLogical)},
                 1, 0, 0},
        GroupRow{"ThreeChainedLinesAreOneLineSet",
                 {group("3,3,5,7;"), line("0,0,0", "1,0,0"), line("1,1,0", "1,0,0"), line("1,1,0", "0,1,0")},
                 0, 1, 0},
        GroupRow{"ThreeLooseLinesAreThreeParts",
                 {group("3,3,5,7;"), line("0,0,0", "1,0,0"), line("5,0,0", "6,0,0"), line("9,0,0", "9,1,0")},
                 0, 3, 0},
        GroupRow{"LogicallyDependentMembersOnce",
                 {group("3,3,5,7;"), line("0,0,0", "1,0,0", kLogical), line("5,0,0", "6,0,0", kLogical),
                  line("9,0,0", "9,1,0", kLogical)},
                 0, 3, 0},
        GroupRow{"ALoopAndAPointGoMemberByMember",
                 {group("2,3,5;"), closedLoop("0,0,1,0,1,1", 3), TestEntity(116, "1,2,3,0;", kPhysical)}, 0, 1, 1},
        GroupRow{"Form3WritesNothing", {group("1,1,3,5;", 3), line("0,0,0", "1,0,0"), line("0,0,0", "0,1,0")}, 0, 0,
                 0},
        GroupRow{"AnEmptyForm7IsSkipped", {group("0;", 7), TestEntity(116, "1,2,3,0;")}, 0, 0, 1},
        GroupRow{"OtherFormsAreReadAndWriteNothing", {group("5,1,2;", 12), TestEntity(116, "1,2,3,0;")}, 0, 0, 1}),
    sgtest::RowName());

// A translation by (10, 0, 0).
const TestEntity kShift = TestEntity(124, "1,0,0,10,0,1,0,0,0,0,1,0;");

TEST(IgesAssociativities, ChildrenArePlacedByTheirParentsMatrix) {
  // The parameters are the number of parents, the number of children, the parents, then the
  // children: "1,1,3,5;" has the parent at pointer 3 and the child at 5. In the first row the
  // parent is a point placed by the matrix at 7. In the second the parent is the matrix itself.
  struct Row {
    const char* name;
    std::vector<TestEntity> entities;
    size_t points;
  };
  const std::vector<Row> rows = {
      {"single parent: the parent written, the children placed",
       {group("1,1,3,5;", 9), TestEntity(116, "0,0,0,0;", kPhysical).placed(7), line("0,0,0", "1,0,0"), kShift},
       1},
      {"planar: the matrix places the children",
       {group("1,1,3,5;", 16), kShift, line("0,0,0", "1,0,0")}, 0},
  };
  for (const Row& row : rows) {
    const SceneImport s = importEntities(row.entities, "parent.igs");
    ASSERT_TRUE(s.ok) << row.name << ": " << errGetLongError();
    EXPECT_EQ(countOf(s, SceneShape::kPoints), row.points) << row.name;
    for (const SceneShape& shape : s.shapes) {
      // The point and the line both start at x = 0 in their own coordinates, so after the shift
      // the first point of each must be at 10. A child left unplaced would be at 0.
      const double x = shape.cartesian().front()[0];
      EXPECT_NEAR(x, 10, 1e-4) << row.name << ": " << shape.part;
    }
    // Exactly one line: the child is written through its association and not a second time at its
    // own place.
    ASSERT_EQ(countOf(s, SceneShape::kLines), 1u) << row.name;
  }
}

TEST(IgesAssociativities, AParentCountOtherThanOneIsReported) {
  // N1 = 0: nothing to take the parent from, nothing written.
  for (int form : {9, 16}) {
    // No parent and one child, the line at pointer 3.
    const SceneImport s = importEntities({group("0,1,3;", form), line("0,0,0", "1,0,0")}, "noparent.igs");
    ASSERT_TRUE(s.ok) << form << ": " << errGetLongError();
    EXPECT_TRUE(hasMessage(s, iges::kMsgCountOutOfRange)) << form;
    // The line is physically dependent, so it does not appear on its own either.
    EXPECT_TRUE(s.shapes.empty()) << form;
  }
  // N1 = 2: the first is the parent, the conversion goes on.
  const SceneImport two = importEntities({group("2,1,5,0,3;", 16), line("0,0,0", "1,0,0"), kShift}, "twoparents.igs");
  ASSERT_TRUE(two.ok) << errGetLongError();
  EXPECT_TRUE(hasMessage(two, iges::kMsgCountOutOfRange));
  ASSERT_EQ(countOf(two, SceneShape::kLines), 1u);
  // The parents are 5, the shift matrix, and 0. A start at x = 10 shows that the first one was
  // used.
  EXPECT_NEAR(two.shapes[0].cartesian().front()[0], 10, 1e-4);
}

// A definition named by its 308 Name (or its own name when the Name is
// empty) holding the entity at pointer 3.
TestEntity definition(const std::string& name, const std::string& members = "1,3") {
  // Strings are written with their length in front, so Cell becomes 4HCell. An empty name leaves
  // its field blank between the commas.
  const std::string hollerith = name.empty() ? "" : std::to_string(name.size()) + "H" + name;
  // The fields are the nesting depth 0, the name, then the member count and the member pointers,
  // so the default "1,3" is one member at pointer 3.
  return TestEntity(308, "0," + hollerith + "," + members + ";");
}
// Physically dependent, so it shows up only where an instance places it. Each point in the scene
// then marks one placement.
const TestEntity kOrigin = TestEntity(116, "0,0,0,0;", kPhysical);

// Takes x and y of the first point of each point shape and drops z. Sorting makes the result
// independent of the order in which placements were written.
std::vector<std::array<double, 2>> pointsXY(const SceneImport& s) {
  std::vector<std::array<double, 2>> out;
  for (const SceneShape& shape : s.shapes)
    if (shape.kind == SceneShape::kPoints) out.push_back({shape.points[0][0], shape.points[0][1]});
  std::sort(out.begin(), out.end());
  return out;
}

void expectPoints(const SceneImport& s, std::vector<std::array<double, 2>> want, const char* name) {
  // Sorted the same way as the points found, so that equal indices belong together. This is why
  // the list is taken by value.
  std::sort(want.begin(), want.end());
  const auto got = pointsXY(s);
  ASSERT_EQ(got.size(), want.size()) << name << "\n" << s.text;
  // The tolerance grows with the coordinate: 1e-5 around 0, about 1e-3 at 100.
  for (size_t i = 0; i < got.size(); ++i) {
    // Scene coordinates come back through a unit scale written with six
    // decimals.
    for (size_t k = 0; k < 2; ++k)
      EXPECT_NEAR(got[i][k], want[i][k], 1e-5 * (1 + std::abs(want[i][k]))) << name << " point " << i;
  }
}

TEST(IgesSubfigures, InstancesPlaceTheirDefinition) {
  struct Row {
    const char* name;
    TestEntity instance;
    std::vector<std::array<double, 2>> points;
  };
  // Grid positions count from 0 along x first. In a grid of 2 rows and 3 columns with steps 10 and
  // 100, position 4 is row 1, column 1, at (10, 100). After the list length comes a flag: 1 leaves
  // the listed positions out, 0 places only those. An empty list therefore places everything with
  // 1 and nothing with 0. Circle locations count from 0 too, so location 2 is half a turn from the
  // start, at (3, 5).
  const std::vector<Row> rows = {
      {"singular: scaled, then moved", TestEntity(408, "1,1,2,3,2;"), {{1, 2}}},
      {"grid 2 x 3 less positions 0 and 4", TestEntity(412, "1,1.0,0,0,0,2,3,10,100,0,2,1,0,4;"),
       {{10, 0}, {20, 0}, {0, 100}, {20, 100}}},
      {"grid: only positions 1 and 5", TestEntity(412, "1,1.0,0,0,0,2,3,10,100,0,2,0,1,5;"), {{10, 0}, {20, 100}}},
      {"grid turned a quarter, from a corner", TestEntity(412, "1,1.0,5,5,0,1,2,10,100,1.5707963,0,1;"),
       {{5, 5}, {5, 15}}},
      {"a huge grid places only its list", TestEntity(412, "1,1.0,0,0,0,100000,100000,1,1,0,2,0,3,100001;"),
       {{3, 0}, {1, 1}}},
      {"a list that does not ascend stops where it turns",
       TestEntity(412, "1,1.0,0,0,0,1,6,1,1,0,3,0,4,2,5;"), {{4, 0}}},
      {"circle: the compass points", TestEntity(414, "1,4,5,5,0,2,0,1.5707963,0,1;"),
       {{7, 5}, {5, 7}, {3, 5}, {5, 3}}},
      {"circle less location 2", TestEntity(414, "1,4,5,5,0,2,0,1.5707963,1,1,2;"), {{7, 5}, {5, 7}, {5, 3}}},
      {"grid: a list that leaves nothing", TestEntity(412, "1,1.0,0,0,0,1,2,1,1,0,2,1,0,1;"), {}},
      {"grid: ListFlag 0 without a list", TestEntity(412, "1,1.0,0,0,0,1,2,1,1,0,0,0;"), {}},
      {"no definition", TestEntity(408, "0,1,2,3,1;"), {}},
  };
  for (const Row& row : rows) {
    // The definition gets pointer 1, its member 3 and the instance 5, so an instance whose first
    // parameter is 1 names the definition, and 0 names none.
    const SceneImport s = importEntities({definition("Cell"), kOrigin, row.instance}, "instance.igs");
    ASSERT_TRUE(s.ok) << row.name << ": " << errGetLongError();
    EXPECT_EQ(s.coinErrors, "") << row.name;
    // The member sits at the origin, so each expected point is the offset of one placement.
    expectPoints(s, row.points, row.name);
  }
  // A line scaled by 2 about the origin, then moved by (1, 2, 3).
  const SceneImport scaled =
      importEntities({definition("Cell"), line("1,0,0", "0,1,0"), TestEntity(408, "1,1,2,3,2;")}, "scaled.igs");
  ASSERT_TRUE(scaled.ok) << errGetLongError();
  ASSERT_EQ(countOf(scaled, SceneShape::kLines), 1u);
  const std::vector<Vec3> ends = scaled.shapes[0].cartesian();
  // Scaling comes before the move: (1, 0, 0) becomes (2, 0, 0) and then (3, 2, 3). The other order
  // would scale the offset too and give (4, 4, 6).
  EXPECT_LT(pointDistance(ends.front(), {3, 2, 3}), 1e-4);
  EXPECT_LT(pointDistance(ends.back(), {1, 4, 3}), 1e-4);
}

TEST(IgesSubfigures, DefinitionsAreWrittenOnlyThroughTheirInstances) {
  // An independent definition alone writes nothing.
  const SceneImport alone = importEntities({definition("Cell"), TestEntity(116, "0,0,0,0;")}, "alone.igs");
  ASSERT_TRUE(alone.ok) << errGetLongError();
  // One point and not two: the definition adds no copy of its member, because no instance calls
  // for it.
  EXPECT_EQ(countOf(alone, SceneShape::kPoints), 1u) << "the member, independent, on its own";
  // Named by its Name, or by its own name when that is empty.
  for (const std::string& name : {std::string("Cell"), std::string()}) {
    const SceneImport s = importEntities({definition(name), kOrigin, TestEntity(408, "1,0,0,0;")}, "named.igs");
    ASSERT_TRUE(s.ok) << errGetLongError();
    // With an empty name the part is called after the entity, so only the start of that name is
    // looked for.
    EXPECT_NE(s.text.find(name.empty() ? "SubfigureDefinition_" : "Cell"), std::string::npos) << s.text;
    EXPECT_EQ(countOf(s, SceneShape::kPoints), 1u);
  }
  // A definition of no members writes nothing and the conversion goes on
  // in the file's part.
  const SceneImport empty =
      importEntities({definition("Cell", "0"), TestEntity(408, "1,0,0,0;"), TestEntity(116, "1,2,3,0;")}, "empty.igs");
  ASSERT_TRUE(empty.ok) << errGetLongError();
  EXPECT_EQ(empty.coinErrors, "");
  // The point after the empty instance must still be written, at its own place and only once.
  expectPoints(empty, {{1, 2}}, "after an empty definition");
}

TEST(IgesSubfigures, DiscGivesItsCurvesOnce) {
  const std::string path = kData + "corpus/occt/Disc.igs";
  const SceneImport s = importScene(path);
  ASSERT_TRUE(s.ok) << errGetLongError();
  EXPECT_EQ(s.coinErrors, "");
  // Curves may arrive as NURBS or as line sets, so both kinds are added up. A definition written
  // in addition to its instance would raise the sum above 46.
  const size_t curves = countOf(s, SceneShape::kNurbs) + countOf(s, SceneShape::kLines);
  EXPECT_EQ(curves, 46u);
  // A second reader counts the edges of the same file, so the expected number does not rest on the
  // constant alone.
  EXPECT_EQ(int(curves), occtRead(path).edges);
}

TEST(IgesSubfigures, PointsShowTheirSymbolAtThePoint) {
  // The fourth parameter of the point is a pointer to a definition, here the one at 1. Its line
  // from (0, 0, 0) to (1, 0, 0) is moved by the point's coordinates.
  const SceneImport s =
      importEntities({definition("Mark"), line("0,0,0", "1,0,0"), TestEntity(116, "5,6,7,1;")}, "symbol.igs");
  ASSERT_TRUE(s.ok) << errGetLongError();
  ASSERT_EQ(countOf(s, SceneShape::kLines), 1u);
  const std::vector<Vec3> ends = s.shapes[0].cartesian();
  EXPECT_LT(pointDistance(ends.front(), {5, 6, 7}), 1e-4);
  EXPECT_LT(pointDistance(ends.back(), {6, 6, 7}), 1e-4);
}

TEST(IgesStructureLimits, CyclesAndRunawayPlacementsEndTheImport) {
  struct Row {
    const char* name;
    std::vector<TestEntity> entities;
    // The message expected in the log when the import fails.
    int message;
  };
  // In the looping definition, entity 1 holds the instance at pointer 3, which names entity 1
  // again, and the independent instance at 5 starts the walk. Several definitions have no members,
  // so the limit must count placements and not shapes written. One grid asks for 10^10 of them.
  // The nested grids ask for 10^6 each, but the outer repeats the inner, which makes 10^12.
  const std::vector<Row> rows = {
      {"a group that lists itself", {group("1,1;")}, iges::kMsgWrongEntity},
      {"two groups listing each other", {group("1,3;"), group("1,1;")}, iges::kMsgWrongEntity},
      {"a definition holding an instance of itself",
       {definition("Loop"), TestEntity(408, "1,0,0,0;", kPhysical), TestEntity(408, "1,0,0,0;")},
       iges::kMsgWrongEntity},
      {"a member that names nothing", {group("1,99;")}, iges::kMsgWrongEntity},
      {"an instance of a line", {line("0,0,0", "1,0,0"), TestEntity(408, "1,0,0,0;")}, iges::kMsgWrongEntity},
      {"a planar parent that is no matrix", {group("1,1,3,3;", 16), line("0,0,0", "1,0,0")}, iges::kMsgWrongEntity},
      {"a grid of 10^5 x 10^5", {definition("Cell", "0"), TestEntity(412, "1,1.0,0,0,0,100000,100000,1,1,0,0,1;")},
       iges::kMsgCountOutOfRange},
      {"grids of 1000 x 1000 nested",
       {definition("Outer", "1,5"), definition("Inner", "0"),
        TestEntity(412, "3,1.0,0,0,0,1000,1000,1,1,0,0,1;", kPhysical),
        TestEntity(412, "1,1.0,0,0,0,1000,1000,1,1,0,0,1;")},
       iges::kMsgCountOutOfRange},
  };
  for (const Row& row : rows) {
    // Taken before the import, so that the later comparison shows whether a failed import released
    // every block it had allocated, whatever earlier tests left.
    const long blocks = iges::igesLiveBlocks();
    const auto start = std::chrono::steady_clock::now();
    const SceneImport s = importEntities(row.entities, "limit.igs");
    EXPECT_FALSE(s.ok) << row.name;
    EXPECT_TRUE(hasMessage(s, row.message)) << row.name;
    EXPECT_EQ(iges::igesLiveBlocks(), blocks) << row.name;
    // The bound is generous on purpose, to hold on slow machines. Walking through 10^10 or more
    // placements before giving up would still exceed it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << row.name;
  }
}

}  // namespace
}  // namespace igestest
