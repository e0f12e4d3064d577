// The kernel object builder on the stand-in host: meshes from index lists
// and face sets, polylines, groups, names, colours, primitives, NURBS
// records, the viewpoint, and the counts and indices of hostile files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "geokern/meshedit.h"
#include "geokern/nurbs.h"
#include "geokern/views.h"
#include "geokern/window.h"
#include "convert/face_colours.h"
#include "import_fixture.h"
#include "sgbridge/j3d_generator.h"
#include "sgbridge/support.h"
#include "generate/support_internal.h"
#include "generate/swept_solid.h"

namespace sgtest {
namespace {

// Leaves coordinates unchanged, so a test that passes it can compare built points with its input
// exactly.
const SbMatrix kIdentity = SbMatrix::identity();

// Fixture shared by the plain tests and the parameterised suites below. Every test starts with a
// fresh builder, adds shapes through b_, and looks at the kernel's objects only after checkIn().
class BuilderTest : public ImportTest {
 protected:
  // Checks the builder's result in and answers the top level.
  std::vector<GEN3D*> checkIn() {
    // Must run before scene() is read: it hands over what the builder has gathered, and the tests
    // count top-level objects only after it.
    b_.validLoadedScene();
    return scene();
  }
  J3DGenerator b_;
};

// Points along y = x², so each has its own x and tells which index it came from: point 10 is (10,
// 100, 0). A mesh that kept the wrong coordinate therefore shows at once.
std::vector<SbVec3f> line(int n) {
  std::vector<SbVec3f> c;
  for (int i = 0; i < n; ++i) c.emplace_back(float(i), float(i * i), 0);
  return c;
}

std::vector<POINT3D> pointsOf(const REP3D* r) { return std::vector<POINT3D>(r->points, r->points + r->numPts); }

// Exact, with no tolerance: fit only for points whose coordinates reach the mesh without rounding.
bool same(const POINT3D& a, const SbVec3f& b) { return a.x == b[0] && a.y == b[1] && a.z == b[2]; }

TEST_F(BuilderTest, IndexedFaceSetKeepsOnlyTheCoordinatesItUses) {
  const std::vector<SbVec3f> coords = line(100);
  // Uses coordinates 10, 11 and 12 out of order. They become points 0, 1 and 2 by rising index, so
  // the face 12 10 11 must read 2 0 1.
  const int index[] = {12, 10, 11, -1};
  b_.addIndexedFaceSet(kIdentity, 1, 100, coords.data(), nullptr, nullptr, 4, index, nullptr, nullptr);
  const std::vector<GEN3D*> top = checkIn();
  ASSERT_EQ(top.size(), 1u);
  const REP3D* mesh = rep(top[0]);
  ASSERT_EQ(mesh->numPts, 3);
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(same(mesh->points[k], coords[size_t(10 + k)])) << k;
  EXPECT_EQ(facetsOf(mesh), (std::vector<std::vector<int>>{{2, 0, 1}}));
  // Depends on state held for the whole process: a test that builds a face set has to clear the
  // flag again, as MeshesGetEdgesAndOrientationOnceAFaceSetWasBuilt does at its end.
  EXPECT_EQ(mesh->numEdges, 0) << "no face set was built in this process";
}

// A few faces among many coordinates (one colour's faces of a large shape)
// keep the coordinates they use, each once, in index order.
TEST_F(BuilderTest, FewFacesAmongManyCoordinatesKeepTheirsInIndexOrder) {
  const std::vector<SbVec3f> coords = line(10000);
  // Coordinates 10 and 9000 occur in both faces, so six corners use only four coordinates.
  const int index[] = {9000, 10, 5000, -1, 10, 9000, 7, -1};
  b_.addIndexedFaceSet(kIdentity, 2, 10000, coords.data(), nullptr, nullptr, 8, index, nullptr, nullptr);
  const std::vector<GEN3D*> top = checkIn();
  ASSERT_EQ(top.size(), 1u);
  const REP3D* mesh = rep(top[0]);
  ASSERT_EQ(mesh->numPts, 4);
  const int used[] = {7, 10, 5000, 9000};
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(same(mesh->points[k], coords[size_t(used[k])])) << k;
  // New numbers follow the old order: 7 becomes 0, 10 becomes 1, 5000 becomes 2 and 9000 becomes
  // 3. Face 9000 10 5000 is then 3 1 2, and face 10 9000 7 is 1 3 0.
  EXPECT_EQ(facetsOf(mesh), (std::vector<std::vector<int>>{{3, 1, 2}, {1, 3, 0}}));
}

// A run's entries of one of the split's index lists.
std::vector<int> entriesOf(const ColourSplit& split, const ColourRun& run, bool tex = false) {
  // A run's size counts index entries, the -1 that ends each face included: two triangles make 8.
  // The same size serves both lists because the texture entries lie beside the coordinate ones.
  const int* first = tex ? split.texCoordIndexOf(run) : split.coordIndexOf(run);
  return std::vector<int>(first, first + run.size);
}

// Faces meet in one run where their colours compare equal (0 and -0), and
// a colour with a NaN, equal to none, gives each of its faces a run; the
// texture index runs lie beside the coordinate ones.
TEST(SplitByColour, RunsByColourInOrderOfFirstUse) {
  const float nan = std::nanf("");
  // One colour per face. Faces 0 and 3 match, since 0 equals -0, and so do 1 and 5. Faces 2 and 4
  // hold a NaN and stay apart, which makes four runs from six faces.
  const std::vector<SbColor> colours = {SbColor(1, 0, 0), SbColor(0, 0, 1), SbColor(nan, 0, 0), SbColor(1, -0.0f, 0),
                                        SbColor(nan, 0, 0), SbColor(0, 0, 1)};
  const int32_t index[] = {0, 1, 2, -1, 1, 2, 3, -1, 2, 3, 4, -1, 3, 4, 5, -1, 4, 5, 6, -1, 5, 6, 7, -1};
  int32_t tex[24];
  // Each texture entry is 10 plus its position, so it shows where it was taken from: face 3 starts
  // at position 12 and must bring 22 23 24. The separators stay at the same places as in the
  // coordinate list.
  for (int k = 0; k < 24; ++k) tex[k] = index[k] < 0 ? -1 : 10 + k;
  const ColourSplit split = SplitByColour(24, index, tex, colours);
  const std::vector<ColourRun>& runs = split.runs;
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(entriesOf(split, runs[0]), (std::vector<int>{0, 1, 2, -1, 3, 4, 5, -1}));
  EXPECT_EQ(entriesOf(split, runs[1]), (std::vector<int>{1, 2, 3, -1, 5, 6, 7, -1}));
  EXPECT_EQ(entriesOf(split, runs[2]), (std::vector<int>{2, 3, 4, -1}));
  EXPECT_EQ(entriesOf(split, runs[3]), (std::vector<int>{4, 5, 6, -1}));
  EXPECT_EQ(entriesOf(split, runs[0], true), (std::vector<int>{10, 11, 12, -1, 22, 23, 24, -1}));
  EXPECT_EQ(entriesOf(split, runs[3], true), (std::vector<int>{26, 27, 28, -1}));
  EXPECT_EQ(runs[0].faces, 2);
  EXPECT_TRUE(std::isnan(runs[3].colour[0]));
  // Without a texture index the split leaves that list empty instead of filling it with
  // placeholders.
  EXPECT_TRUE(SplitByColour(24, index, nullptr, colours).texCoordIndex.empty());
}

// Many colours, each met again after all the others: every face finds its
// colour's run however many colours came between.
TEST(SplitByColour, ManyColoursEachKeepOneRun) {
  constexpr int kColours = 300;
  std::vector<SbColor> colours;
  std::vector<int32_t> index;
  // Colour c returns at faces c, c + 300 and c + 600, with the 299 other colours in between. A
  // search that remembered only recent colours would open extra runs.
  for (int f = 0; f < 3 * kColours; ++f) {
    colours.emplace_back(float(f % kColours) / kColours, 0.5f, 1.0f);
    // Face f starts with index f, so the entries of a run name the faces it took and their order.
    index.insert(index.end(), {f, f + 1, f + 2, -1});
  }
  const ColourSplit split = SplitByColour(int(index.size()), index.data(), nullptr, colours);
  ASSERT_EQ(split.runs.size(), size_t(kColours));
  for (int c = 0; c < kColours; ++c) {
    ASSERT_EQ(split.runs[size_t(c)].colour, colours[size_t(c)]) << c;
    const int f[] = {c, c + kColours, c + 2 * kColours};
    EXPECT_EQ(entriesOf(split, split.runs[size_t(c)]),
              (std::vector<int>{f[0], f[0] + 1, f[0] + 2, -1, f[1], f[1] + 1, f[1] + 2, -1, f[2], f[2] + 1, f[2] + 2, -1}))
        << c;
  }
}

TEST_F(BuilderTest, FaceSetFacesShareNoPoint) {
  // The triangles meet along (1,0,0)-(1,1,0), so there are only four different positions. Six
  // points are still expected, because corners are not merged across faces.
  const std::vector<SbVec3f> coords = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}};
  const int numVertices[] = {3, 3};
  b_.addFaceSet(kIdentity, 2, 6, coords.data(), nullptr, nullptr, numVertices);
  const std::vector<GEN3D*> top = checkIn();
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(rep(top[0])->numPts, 6);
  EXPECT_EQ(facetsOf(rep(top[0])), (std::vector<std::vector<int>>{{0, 1, 2}, {3, 4, 5}}));
}

// A face that runs out to a hole and back (the keyhole, which a face set
// can give only by coordinates) takes each corner it returns to as the
// same point, so its facet carries the bridge; a corner equal to the one
// before it, or a last corner equal to the first, stays its own point.
TEST_F(BuilderTest, FaceSetFaceReturningToItsCornersKeepsItsBridge) {
  // Entry 4 returns to entry 0 and entry 9 to entry 5, so ten corners give eight points. The inner
  // square is wound against the outer one, and the facet walks the bridge between points 0 and 4
  // both ways. The second face repeats (6,0,0) at once and ends on its first corner; neither is
  // merged, so it adds five points: 8 + 5 = 13.
  const std::vector<SbVec3f> coords = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}, {1, 1, 0},
                                       {1, 3, 0}, {3, 3, 0}, {3, 1, 0}, {1, 1, 0},  // the keyhole
                                       {5, 0, 0}, {6, 0, 0}, {6, 0, 0}, {6, 1, 0}, {5, 0, 0}};
  const int numVertices[] = {10, 5};
  b_.addFaceSet(kIdentity, 2, 15, coords.data(), nullptr, nullptr, numVertices);
  const std::vector<GEN3D*> top = checkIn();
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(rep(top[0])->numPts, 13);
  EXPECT_EQ(facetsOf(rep(top[0])),
            (std::vector<std::vector<int>>{{0, 1, 2, 3, 0, 4, 5, 6, 7, 4}, {8, 9, 10, 11, 12}}));
}

TEST_F(BuilderTest, MeshesGetEdgesAndOrientationOnceAFaceSetWasBuilt) {
  // Sets the state under which meshes get their edges. Without it the mesh would have none, as
  // IndexedFaceSetKeepsOnlyTheCoordinatesItUses expects.
  ASSERT_TRUE(buildOneFaceSet());
  // Two triangles of a square, the second wound against the first.
  const std::vector<SbVec3f> coords = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // Both faces close from 2 back to 0, so they run along the diagonal in the same direction: the
  // inconsistency the builder has to resolve.
  const int index[] = {0, 1, 2, -1, 0, 3, 2, -1};
  b_.addIndexedFaceSet(kIdentity, 2, 4, coords.data(), nullptr, nullptr, 8, index, nullptr, nullptr);
  const std::vector<GEN3D*> top = checkIn();
  ASSERT_EQ(top.size(), 1u);
  EXPECT_TRUE(testkit::isValidMesh(top[0]));
  // Four sides and one diagonal: the edge the triangles share is counted once.
  EXPECT_EQ(rep(top[0])->numEdges, 5);
  const auto f = facetsOf(rep(top[0]));
  // Consistent orientation: the shared diagonal 0-2 runs opposite ways.
  auto runs = [](const std::vector<int>& face, int a, int b) {
    // The modulo joins the last corner to the first, so the closing edge counts too; the diagonal
    // 2 to 0 in the input is such an edge.
    for (size_t k = 0; k < face.size(); ++k)
      if (face[k] == a && face[(k + 1) % face.size()] == b) return true;
    return false;
  };
  // Exactly one facet may run from 2 to 0. The check does not say which of the two was turned.
  EXPECT_NE(runs(f[0], 2, 0), runs(f[1], 2, 0));
  // The flag outlives this test; left set, it would give edges to meshes in tests that expect
  // none.
  xavClearFaceSetFlag();
}

TEST_F(BuilderTest, PolylinesCloseOnEqualEnds) {
  const std::vector<SbVec3f> closedLoop = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}};
  const std::vector<SbVec3f> open = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  SbMatrix shift;
  shift.setTranslate(SbVec3f(0, 0, 5));
  b_.addLine(shift, 4, closedLoop.data(), false);
  b_.addLine(kIdentity, 3, open.data(), false);
  // A line of no points adds no object, so four calls leave three objects.
  b_.addLine(kIdentity, 0, open.data(), false);
  // The first run, 1 2 0 1, ends where it began and becomes a closed curve of three points. The
  // second run is the single entry 2, too short for a line, and adds nothing.
  const int index[] = {1, 2, 0, 1, -1, 2};
  b_.addIndexedLine(kIdentity, 3, open.data(), 6, index, false);
  const std::vector<GEN3D*> top = checkIn();
  ASSERT_EQ(top.size(), 3u);
  const REP3D* closed = rep(top[0]);
  // Four points were given, but the last repeats the first and is dropped; the closed state stands
  // for it, and the third edge leads back to the start.
  EXPECT_EQ(closed->numPts, 3);
  EXPECT_FALSE(closed->status & kStatusOpen);
  EXPECT_EQ(closed->numEdges, 3);
  EXPECT_EQ(closed->points[1].z, 5) << "each point transformed";
  EXPECT_TRUE(rep(top[1])->status & kStatusOpen);
  EXPECT_EQ(rep(top[1])->numPts, 3);
  EXPECT_EQ(rep(top[2])->numPts, 3) << "1 2 0 1 closes on 1";
  EXPECT_FALSE(rep(top[2])->status & kStatusOpen);
}

TEST_F(BuilderTest, GroupsCollapseAndNest) {
  const std::vector<SbVec3f> pts = line(2);
  // Traced: the inner group holds one line and hands it to the outer level, which then takes a
  // second line. The empty group leaves nothing behind, so the outer group closes with two
  // members, and the last endGroup finds no open level.
  b_.startGroup();
  b_.startGroup();
  b_.addLine(kIdentity, 2, pts.data(), false);  // alone in its level
  b_.endGroup();
  b_.addLine(kIdentity, 2, pts.data(), false);
  b_.startGroup();  // empty: disappears
  b_.endGroup();
  b_.endGroup();
  b_.endGroup();  // nothing left: ignored
  const std::vector<GEN3D*> top = checkIn();
  ASSERT_EQ(top.size(), 1u);
  const std::vector<GEN3D*> m = members(top[0]);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_TRUE(m[0]->status & kKindCurve) << "a group of one is its object";
  EXPECT_TRUE(m[1]->status & kKindCurve);
  EXPECT_STREQ(top[0]->name, "");
}

// The instanced-geometry count: a curve's points and segments, once,
// though each group of one hands it on to the level below.
TEST_F(BuilderTest, AShapeCountsOnceHoweverManyGroupsOfOneEncloseIt) {
  constexpr int kLevels = 5, kPoints = 10;
  const std::vector<SbVec3f> pts = line(kPoints);
  for (int i = 0; i < kLevels; ++i) b_.startGroup();
  b_.addLine(kIdentity, kPoints, pts.data(), false);
  for (int i = 0; i < kLevels; ++i) b_.endGroup();
  // Ten points and nine segments make 19. Counting again at each of the five levels would give a
  // multiple of that.
  EXPECT_EQ(b_.madeGeometry(), kPoints + (kPoints - 1));
  ASSERT_EQ(checkIn().size(), 1u);
}

// One row of the naming test. The length of expected also sets how many lines are added, so a row
// with four names builds four objects.
struct NameCase {
  const char* name;
  const char* given;
  std::vector<std::string> expected;
};

class BuilderNames : public BuilderTest, public ::testing::WithParamInterface<NameCase> {};

// The name is set once and several objects follow, so the builder itself must derive each later
// name from the one before.
TEST_P(BuilderNames, TrailingNumberAdvances) {
  const std::vector<SbVec3f> pts = line(2);
  b_.setName(GetParam().given);
  b_.setName("");  // ignored
  for (size_t k = 0; k < GetParam().expected.size(); ++k) b_.addLine(kIdentity, 2, pts.data(), false);
  const std::vector<GEN3D*> top = checkIn();
  ASSERT_EQ(top.size(), GetParam().expected.size());
  for (size_t k = 0; k < top.size(); ++k) EXPECT_EQ(std::string(top[k]->name), GetParam().expected[k]);
}

// A number at the end counts on, and a name without one gets 1, then 2. Digits alone keep their
// width, so 99 wraps to 00. Names hold at most 20 bytes: the 25 letters are cut to 20 and repeat
// without a number. In the last row the two-byte letter would occupy bytes 20 and 21, so the cut
// falls before it and leaves 19.
INSTANTIATE_TEST_SUITE_P(
    Names, BuilderNames,
    ::testing::Values(NameCase{"Part9", "Part9", {"Part9", "Part10", "Part11", "Part12"}},
                      NameCase{"Box", "Box", {"Box", "Box1", "Box2"}},
                      NameCase{"Digits", "99", {"99", "00", "01"}},
                      NameCase{"Long", "abcdefghijklmnopqrstuvwxy", {"abcdefghijklmnopqrst", "abcdefghijklmnopqrst"}},
                      NameCase{"LongCutBetweenLetters", "abcdefghijklmnopqrs\xc3\xa9xyz",
                               {"abcdefghijklmnopqrs", "abcdefghijklmnopqrs"}}),
    RowName());

// One row of the colour test; rgb is compared only where own is set.
struct ColourCase {
  const char* name;
  SbColor diffuse, emissive;
  bool own;
  uint8_t rgb[3];
};

class BuilderColours : public BuilderTest, public ::testing::WithParamInterface<ColourCase> {};

// The line added before setMaterial shows that a material acts only on what follows it: the first
// object must keep no colour of its own.
TEST_P(BuilderColours, DiffuseElseEmissiveAfterTheFirstMaterial) {
  const ColourCase& c = GetParam();
  const std::vector<SbVec3f> pts = line(2);
  b_.addLine(kIdentity, 2, pts.data(), false);  // before any material: default
  // Ambient and specular get values that appear in no expected row, so a builder that picked
  // either of them would fail.
  b_.setMaterial(SbColor(0.1f, 0.1f, 0.1f), c.diffuse, SbColor(1, 1, 1), c.emissive, 0.5f, 0);
  b_.addLine(kIdentity, 2, pts.data(), false);
  const std::vector<GEN3D*> top = checkIn();
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0]->ownColour, 0);
  EXPECT_EQ(top[1]->ownColour, c.own ? 1 : 0);
  if (c.own)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(top[1]->rgb[k], c.rgb[k]) << k;
  else
    for (int k = 0; k < 3; ++k) EXPECT_NE(top[1]->rgb[k] + 1, 0);
}

// Channels become bytes by rounding 255 times the value: 0.5 gives 127.5 and so 128, 0.25 gives
// 63.75 and so 64, 0.05 gives 12.75 and so 13. Emissive is used only where diffuse is black, as in
// the second row; the first row has both and keeps diffuse.
INSTANTIATE_TEST_SUITE_P(
    Colours, BuilderColours,
    ::testing::Values(ColourCase{"Diffuse", SbColor(0.5f, 0.25f, 1), SbColor(1, 0, 0), true, {128, 64, 255}},
                      ColourCase{"EmissiveUnderBlack", SbColor(0, 0, 0), SbColor(1, 0, 0), true, {255, 0, 0}},
                      // A stated black is a colour, not the lack of one.
                      ColourCase{"BothBlack", SbColor(0, 0, 0), SbColor(0, 0, 0), true, {0, 0, 0}},
                      // The nearest byte, not the one below: 127/255 and 0.05 come back.
                      ColourCase{"NearestStep", SbColor(127 / 255.0f, 0.05f, 0.999f), SbColor(0, 0, 0), true,
                                 {127, 13, 255}}),
    RowName());

TEST_F(BuilderTest, BoxAndSphereStandOnTheirCentres) {
  // The sizes are full extents about the centre: 2, 4 and 6 reach 1, 2 and 3 to each side. Three
  // different sizes reveal swapped axes.
  b_.addCube(kIdentity, SbVec3f(0, 0, 0), 2, 4, 6);
  b_.addSphere(kIdentity, SbVec3f(1, 2, 3), 2, 4, 10);
  const std::vector<GEN3D*> top = checkIn();
  ASSERT_EQ(top.size(), 2u);
  const BOX& box = top[0]->box;
  EXPECT_EQ(box.xmin, -1);
  EXPECT_EQ(box.xmax, 1);
  EXPECT_EQ(box.ymin, -2);
  EXPECT_EQ(box.ymax, 2);
  EXPECT_EQ(box.zmin, -3);
  EXPECT_EQ(box.zmax, 3);
  EXPECT_EQ(rep(top[1])->numPts, 8 * 18 + 2);
  // Distances are measured from the given centre (1, 2, 3), so a sphere left at the origin or
  // scaled wrongly fails at nearly every point.
  for (const POINT3D& p : pointsOf(rep(top[1])))
    EXPECT_NEAR(std::hypot(p.x - 1, p.y - 2, p.z - 3), 2, 1e-5);
}

struct ExtrudeCase {
  const char* name;
  bool cone;
};

class BuilderCircleExtrude : public BuilderTest, public ::testing::WithParamInterface<ExtrudeCase> {};

// Cone and cylinder get the same arguments, so the rows differ only at the top: the cylinder has a
// second ring of 10 points, while the cone's top shrinks to a single apex.
TEST_P(BuilderCircleExtrude, RingsAtBaseAndTop) {
  const bool cone = GetParam().cone;
  if (cone) b_.addCone(kIdentity, SbVec3f(0, -1, 0), 2, 1, 2, 10, 5, true);
  else b_.addCylinder(kIdentity, SbVec3f(0, -1, 0), 2, 1, 2, 10, 5, true);
  const std::vector<GEN3D*> top = checkIn();
  ASSERT_EQ(top.size(), 1u);
  const REP3D* solid = rep(top[0]);
  EXPECT_TRUE(testkit::isValidMesh(solid));
  EXPECT_TRUE(testkit::isClosedMesh(solid));
  const Rings rings = ringsOf(solid);
  EXPECT_EQ(rings.base, 10);
  EXPECT_EQ(rings.top, cone ? 0 : 10);
  EXPECT_EQ(rings.apex, cone ? 1 : 0);
}

const ExtrudeCase kExtrudeCases[] = {{"Cone", true}, {"Cylinder", false}};

INSTANTIATE_TEST_SUITE_P(Solids, BuilderCircleExtrude, ::testing::ValuesIn(kExtrudeCases),
                         RowName());

// A sweep whose cleaning the builder judges unable to change it is measured
// on itself: there the kernel's cleaned copy must hold every point and
// facet of the sweep, and every point must be a corner of a facet, so that
// the box measured is the copy's.  Cones and cylinders from a millionth to
// a million across and along, at the origin and far from it (where float
// rounding grows); sizes of both kinds, spared and copied, occur.
TEST_F(BuilderTest, ASweepMeasuredWithoutItsCleanedCopyIsTheCopy) {
  // Counts both answers of cleaningMayChange over 13 × 13 sizes, two positions and two kinds, 676
  // sweeps in all.
  int spared = 0, copied = 0;
  for (const float far : {0.0f, 1e4f})
    for (int across = -6; across <= 6; ++across)
      for (int along = -6; along <= 6; ++along)
        for (const bool cone : {false, true}) {
          const double r = std::pow(10.0, across), h = std::pow(10.0, along);
          // A cone is the same sweep with its second radius 0. The base moves along the axis by
          // far, which leaves fewer float digits for the height.
          const sgbridge::solids::Sweep sweep{{0, far, 0}, {0, 1, 0}, r, cone ? 0.0 : r, h, 10, 7};
          // Here the builder cleans a copy anyway, so there is no shortcut to verify and no solid
          // is made.
          if (sgbridge::solids::cleaningMayChange(sweep)) {
            ++copied;
            continue;
          }
          ++spared;
          GEN3D* made = sgbridge::solids::sweptSolid(sweep);
          if (!made) continue;  // nothing to measure either way
          const std::string row = (cone ? "cone r " : "cylinder r ") + std::to_string(r) + " h " + std::to_string(h) +
                                  " at " + std::to_string(far);
          const REP3D* solid = rep(made);
          std::vector<bool> corner(size_t(solid->numPts), false);
          // Marks each point that some facet uses; a point left unmarked would widen the measured
          // box without belonging to the surface.
          for (const std::vector<int>& facet : facetsOf(solid))
            for (int i : facet) corner[size_t(i)] = true;
          EXPECT_EQ(std::count(corner.begin(), corner.end(), false), 0) << row;
          // The cleaned solid is an object of its own beside made, which is why both are freed
          // below.
          GEN3D* cleaned = CleanUp_forme(made, 0);
          ASSERT_NE(cleaned, nullptr) << row;
          EXPECT_EQ(rep(cleaned)->numPts, solid->numPts) << row;
          EXPECT_EQ(facetsOf(rep(cleaned)), facetsOf(solid)) << row;
          Free_GEN3D(cleaned);
          Free_GEN3D(made);
        }
  // Were every sweep to take the same branch, the loop would prove nothing about the other one, so
  // each must have occurred.
  EXPECT_GT(spared, 0);
  EXPECT_GT(copied, 0);
}

// Inputs from hostile files: each adds nothing (or only what is valid).
struct HostileCase {
  const char* name;
  void (*add)(J3DGenerator& b);
  int objects;
};

// Four coordinates, so 0 to 3 are the valid indices in the rows below.
const std::vector<SbVec3f> kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
// A cubic with four control points needs 4 + 3 + 1 = 8 knots. The rows that pass other counts,
// such as 7, break this rule on purpose.
const float kCubicKnots[] = {0, 0, 0, 0, 1, 1, 1, 1};

const HostileCase kHostile[] = {
    {"IndexFarPastTheCoordinates",
     [](J3DGenerator& b) {
       // Only the face with the bad index is lost; the second one, 0 1 2, still makes an object.
       const int index[] = {0, 1, 99999, -1, 0, 1, 2, -1};
       b.addIndexedFaceSet(kIdentity, 2, 4, kSquare.data(), nullptr, nullptr, 8, index, nullptr, nullptr);
     },
     1},
    {"IndexBelowMinusOne",
     [](J3DGenerator& b) {
       // Only -1 ends a face. A different negative value is a bad index, not a separator, and the
       // face holding it is dropped.
       const int index[] = {0, -5, 2, -1};
       b.addIndexedFaceSet(kIdentity, 1, 4, kSquare.data(), nullptr, nullptr, 4, index, nullptr, nullptr);
     },
     0},
    {"RunOfTwo",
     [](J3DGenerator& b) {
       const int index[] = {0, 1, -1};
       b.addIndexedFaceSet(kIdentity, 1, 4, kSquare.data(), nullptr, nullptr, 3, index, nullptr, nullptr);
     },
     0},
    {"FaceCountAboveTheRuns",
     [](J3DGenerator& b) {
       // The list ends without a -1, and its end closes the only face. The claimed 1000 faces must
       // not lead the builder past the three entries.
       const int index[] = {0, 1, 2};
       b.addIndexedFaceSet(kIdentity, 1000, 4, kSquare.data(), nullptr, nullptr, 3, index, nullptr, nullptr);
     },
     1},
    {"NumVerticesPastTheEnd",
     [](J3DGenerator& b) {
       // The first face takes three of the four coordinates. The second wants seven with one left,
       // so it is dropped and the first stays.
       const int counts[] = {3, 7};
       b.addFaceSet(kIdentity, 2, 4, kSquare.data(), nullptr, nullptr, counts);
     },
     1},
    {"NegativeNumVertices",
     [](J3DGenerator& b) {
       // A negative count leaves no position from which the next face could start, so the valid 3
       // after it yields nothing either.
       const int counts[] = {-4, 3};
       b.addFaceSet(kIdentity, 2, 4, kSquare.data(), nullptr, nullptr, counts);
     },
     0},
    {"LineIndexOutside",
     [](J3DGenerator& b) {
       // Index 4 is one past the last coordinate. The line is dropped whole, not shortened to 0 1.
       const int index[] = {0, 1, 4, -1};
       b.addIndexedLine(kIdentity, 4, kSquare.data(), 4, index, false);
     },
     0},
    {"ZeroRadiusCone", [](J3DGenerator& b) { b.addCone(kIdentity, SbVec3f(0, 0, 0), 2, 0, 2, 10, 5, true); }, 0},
    {"InfiniteCylinder",
     [](J3DGenerator& b) { b.addCylinder(kIdentity, SbVec3f(0, 0, 0), 2, 1, INFINITY, 10, 5, true); },
     0},
    {"CurveTooFewKnots",
     [](J3DGenerator& b) { b.addNurbsCurve(3, kIdentity, 4, kSquare.data(), 7, kCubicKnots); },
     0},
    {"CurveCountNotPositive",
     [](J3DGenerator& b) { b.addNurbsCurve(3, kIdentity, 0, kSquare.data(), 8, kCubicKnots); },
     0},
    {"CurveIndexOutside",
     [](J3DGenerator& b) {
       const int index[] = {0, 1, 2, 4};
       b.addIndexedNurbsCurve(3, kIdentity, 4, 4, kSquare.data(), 4, index, 8, kCubicKnots);
     },
     0},
    {"CurveZeroWeight",
     [](J3DGenerator& b) {
       // The second point has weight 0, and control points are divided by their weight, so the
       // whole curve is refused.
       const SbVec4f h[] = {{0, 0, 0, 1}, {1, 0, 0, 0}, {1, 1, 0, 1}, {0, 1, 0, 1}};
       b.addNurbsCurve(3, kIdentity, 4, h, 8, kCubicKnots);
     },
     0},
    {"CurveKnotsDecreasing",
     [](J3DGenerator& b) {
       // Knots may repeat but not fall; the last one drops from 1 to 0.
       const float knots[] = {0, 0, 0, 0, 1, 1, 1, 0};
       b.addNurbsCurve(3, kIdentity, 4, kSquare.data(), 8, knots);
     },
     0},
    {"PatchCountsOverflow",
     [](J3DGenerator& b) {
       // 0x10000 × 0x10000 is 2^32, which does not fit a 32-bit int. A wrapped product of 0 would
       // look harmless, so the counts have to be refused before it is relied on.
       b.addNurbsSurface(1, 1, kIdentity, 0x10000, 0x10000, kSquare.data(), 2, kCubicKnots, 2, kCubicKnots);
     },
     0},
    {"PatchIndexOutside",
     [](J3DGenerator& b) {
       const int index[] = {0, 1, 2, 7};
       // Valid for degree 1 with two points, 2 + 1 + 1 = 4, so that index 7 is the only reason for
       // refusal.
       const float knots[] = {0, 0, 1, 1};
       b.addIndexedNurbsSurface(1, 1, kIdentity, 2, 2, 4, kSquare.data(), 4, index, 4, knots, 4, knots);
     },
     0},
};

class BuilderHostile : public BuilderTest, public ::testing::WithParamInterface<HostileCase> {};

// The object count shows what was refused, and the index check covers what was kept, so a partly
// accepted shape cannot refer to points it lacks.
TEST_P(BuilderHostile, AddsOnlyWhatIsValid) {
  GetParam().add(b_);
  const std::vector<GEN3D*> top = checkIn();
  EXPECT_EQ(int(top.size()), GetParam().objects);
  for (GEN3D* obj : top) EXPECT_TRUE(indicesInRange(rep(obj)));
}

INSTANTIATE_TEST_SUITE_P(Files, BuilderHostile, ::testing::ValuesIn(kHostile),
                         RowName());

TEST_F(BuilderTest, NurbsObjectsHoldTheNodesRecords) {
  // Homogeneous points, already multiplied by their weight: (2, 0, 0, 2) stands for (1, 0, 0), and
  // the shift by 1 in x makes it 2. Moving before dividing would give 1.5.
  const SbVec4f h[] = {{0, 0, 0, 1}, {2, 0, 0, 2}, {2, 2, 0, 2}, {0, 1, 0, 1}};
  SbMatrix shift;
  shift.setTranslate(SbVec3f(1, 0, 0));
  b_.addNurbsCurve(3, shift, 4, h, 8, kCubicKnots);
  const float knots[] = {0, 0, 1, 1};
  // Reversed, so a surface that ignored the index list would show its corners in the wrong places.
  const int index[] = {3, 2, 1, 0};
  b_.addIndexedNurbsSurface(1, 1, kIdentity, 2, 2, 4, kSquare.data(), 4, index, 4, knots, 4, knots);
  const std::vector<GEN3D*> top = checkIn();
  ASSERT_EQ(top.size(), 2u);
  ASSERT_TRUE(top[0]->status & kStatusNurbs);
  const NURBS* c = static_cast<const NURBS*>(rep(top[0])->nurbs);
  ASSERT_EQ(c->numPts, 4);
  EXPECT_EQ(c->degree, 3);
  EXPECT_EQ(c->ctrlPts[1].x, 2) << "divided by the weight, then moved";
  EXPECT_EQ(c->weights[1], 2);
  for (int j = 0; j < 8; ++j) EXPECT_EQ(c->knots[j], kCubicKnots[j]);
  ASSERT_TRUE(top[1]->status & kStatusNurbs);
  const PATCH_NURBS* p = static_cast<const PATCH_NURBS*>(rep(top[1])->nurbs);
  // Control point (i, j) from entry i + 2 j of the index list.
  EXPECT_TRUE(same(p->ctrlPts[0][0], kSquare[3]));
  // Entry 1 + 2·0 = 1 of the list is 2. The first subscript runs fastest through the list;
  // swapping the two would exchange this corner with the next one checked.
  EXPECT_TRUE(same(p->ctrlPts[1][0], kSquare[2]));
  EXPECT_TRUE(same(p->ctrlPts[0][1], kSquare[1]));
  EXPECT_TRUE(same(p->ctrlPts[1][1], kSquare[0]));
}

TEST_F(BuilderTest, ViewpointLooksAlongTheTurnedMinusZ) {
  // Fetched once: setViewpoint changes this same view in place, so the pointer shows the result of
  // both calls.
  VIEW3D* view = GET_VIEW();
  ASSERT_NE(view, nullptr);
  const SbRotation none(SbVec3f(0, 1, 0), 0);
  // No turn, so the view runs along -Z. The eye is √(1 + 4 + 9) = √14 ≈ 3.742 from the origin,
  // which puts the target at z ≈ 3 - 3.742 = -0.742 with x and y unchanged.
  b_.setViewpoint(SbVec3f(1, 2, 3), none, float(std::numbers::pi / 4));
  EXPECT_FLOAT_EQ(view->eye.x, 1);
  // The target lies as far ahead as the eye is from the origin.
  EXPECT_FLOAT_EQ(view->target.x, 1);
  EXPECT_FLOAT_EQ(view->target.y, 2);
  EXPECT_FLOAT_EQ(view->target.z, float(3 - std::sqrt(14.0)));
  EXPECT_NEAR(view->lensAngle, std::numbers::pi / 4, 1e-6);
  const SbRotation quarter(SbVec3f(0, 1, 0), float(std::numbers::pi / 2));
  // A quarter turn about Y carries -Z to -X. The eye is at the origin, so its distance there is 0
  // and would put the target on the eye; a distance of 1 is expected instead.
  b_.setViewpoint(SbVec3f(0, 0, 0), quarter, 1);
  EXPECT_NEAR(view->target.x, -1, 1e-6);
  EXPECT_NEAR(view->target.z, 0, 1e-6);
  EXPECT_NEAR(view->rowForward[0], -1, 1e-6) << "the view was recomputed";
}

}  // namespace
}  // namespace sgtest
