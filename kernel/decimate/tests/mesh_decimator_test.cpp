// The decimator's front object: input, limits, attributes and read-back.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "decim_fixture.h"
#include "testkit.h"

using namespace decim;

namespace {

class MeshDecimatorTest : public DecimTest {};

// One row of the ratio table; name becomes the suffix of the generated test, and expected is the
// triangle target for count times ratio.
struct TargetCase {
  const char* name;
  int count;
  float ratio;
  int expected;
};

// 999 * 0.5 is 499.5 and has to come out as 499, so the product is truncated, not rounded. The
// 1e30 rows give products far outside int, which must be clamped before any conversion. NaN fails
// every ordered comparison, so it needs a defined outcome of its own: keep all triangles.
const TargetCase kTargets[] = {
    {"Half", 1000, 0.5f, 500},
    {"TowardsZero", 999, 0.5f, 499},
    {"One", 1000, 1.0f, 1000},
    {"Zero", 1000, 0.0f, 0},
    {"Negative", 1000, -2.0f, 0},
    {"PastIntRange", 1000, 1e30f, 1000},
    {"NegativePastIntRange", 1000, -1e30f, 0},
    {"NaNKeepsAll", 1000, std::numeric_limits<float>::quiet_NaN(), 1000},
    {"InfinityKeepsAll", 1000, std::numeric_limits<float>::infinity(), 1000},
};

class RatioTarget : public testing::TestWithParam<TargetCase> {};

TEST_P(RatioTarget, ClampsTheProductToTheCount) {
  EXPECT_EQ(ratioTarget(GetParam().count, GetParam().ratio), GetParam().expected);
}

// googletest requires parameter names to be unique and free of spaces and punctuation, so a new
// row needs a plain name of its own.
INSTANTIATE_TEST_SUITE_P(Decim, RatioTarget, testing::ValuesIn(kTargets),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeshDecimatorTest, DecimateToOutsideTheLiveCountChangesNothing) {
  // 32 is the live count itself and 33 is one above it; both must be no-ops, as must zero and a
  // negative target. Each target gets a fresh decimator so that no case can hide behind another.
  for (int target : {0, -1, 33, 32}) {
    MeshDecimator d;
    feed(d, flatGrid(4));
    d.prepare();
    d.decimateTo(target);
    EXPECT_EQ(d.numTriangles(), 32) << target;
    // A 4 by 4 grid has 2 * 4 * 5 = 40 grid edges and one diagonal in each of its 16 cells. The
    // heap still holds one entry per edge, so no collapse was taken from it.
    EXPECT_EQ(d.model().heap.count(), 40 + 16) << target;
  }
}

TEST_F(MeshDecimatorTest, RepeatedDecimationsKeepTheModelConsistent) {
  MeshDecimator d;
  feed(d, icosphere(3));
  d.prepare();
  // The targets run on one object, so each pass starts from the heap and adjacency the previous
  // pass left behind.
  for (int target : {640, 200, 60}) {
    d.decimateTo(target);
    EXPECT_LE(d.numTriangles(), target);
    // A collapse on a closed surface normally removes two triangles, so a pass may overshoot by
    // one: 61 live triangles become 59 for a target of 60.
    EXPECT_GE(d.numTriangles(), target - 1);
    EXPECT_EQ(checkAllVertices(d.model()), 0) << target;
  }
  // The ratio applies to what is left, not to the input: 60 live triangles give a target of 30,
  // and 59 give 29.
  d.decimateRatioOfLive(0.5f);
  EXPECT_LE(d.numTriangles(), 30);
  EXPECT_EQ(checkAllVertices(d.model()), 0);
}

TEST_F(MeshDecimatorTest, BoundaryWeightZeroIsIgnored) {
  MeshDecimator d;
  d.setBoundaryWeight(0);
  d.setBoundaryWeight(-3);
  // 10 is the weight before any call, so neither zero nor the negative value replaced it.
  EXPECT_EQ(d.model().boundaryWeight, 10.0f);
  d.setBoundaryWeight(2.5f);
  EXPECT_EQ(d.model().boundaryWeight, 2.5f);
  feed(d, flatGrid(2));
  d.prepare();
  EXPECT_EQ(d.model().boundaryConstraint, 1);
}

TEST_F(MeshDecimatorTest, AddPointWeldsExactPositionsOnly) {
  MeshDecimator d;
  const POINT3D a{1, 0, 0};
  EXPECT_EQ(d.addPoint(a), 0);
  // The bulk call does not weld: it appends a second vertex at the same position, and later single
  // adds still find the first one, index 0.
  EXPECT_EQ(d.addPoints(1, &a), 1);
  EXPECT_EQ(d.addPoint({2, 0, 0}), 2);
  EXPECT_EQ(d.addPoint(a), 0);
  // Equal as floats, but -0.0 hashes elsewhere.
  EXPECT_EQ(d.addPoint({1, -0.0f, 0}), 3);
  EXPECT_EQ(d.numVertices(), 4);
}

TEST_F(MeshDecimatorTest, IndicesOutsideTheVerticesAreRefused) {
  MeshDecimator d;
  const POINT3D pts[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  d.addPoints(3, pts);
  d.setColor(5, 0xffffffff);
  d.setColor(-1, 0xffffffff);
  d.setNormal(7, {0, 0, 1});
  const float v = 1;
  // The channel has to exist before setData, or the refusal below would not be tested on the index
  // alone.
  d.setDataCount(1);
  d.setData(1 << 30, &v);
  d.addTriangle(0, 1, 3);
  d.addTriangle(0, 1, -1);
  d.anchorVertex(3, 1);
  // A count of zero shows that a refused index did not grow the array either, which matters most
  // for the index 1 << 30.
  EXPECT_EQ(d.model().colors.count(), 0);
  EXPECT_EQ(d.model().normals.count(), 0);
  EXPECT_EQ(d.model().data[0]->count(), 0);
  // The two refused triangles took no slot, so this one gets index 0 and index 1 is already out of
  // range.
  d.addTriangle(0, 1, 2);
  d.prepare();
  EXPECT_EQ(d.numTriangles(), 1);
  EXPECT_FALSE(d.hasColors());
  EXPECT_FALSE(d.hasNormals());
  EXPECT_FALSE(d.hasData());
  EXPECT_EQ(d.getVertex(3), nullptr);
  EXPECT_EQ(d.getColorf(0), nullptr);
  int a, b, c;
  EXPECT_EQ(d.getTriangle(1, &a, &b, &c), -1);
  EXPECT_EQ(d.getTriangle(0, &a, &b, &c), 0);
  EXPECT_EQ(c, 2);
}

TEST_F(MeshDecimatorTest, PackedColourRoundTrips) {
  MeshDecimator d;
  const POINT3D p{0, 0, 0};
  d.addPoints(1, &p);
  d.setColor(0, 0x11223344);
  d.prepare();
  EXPECT_TRUE(d.hasColors());
  EXPECT_EQ(d.getColor(0), 0x11223344u);
  const float* f = d.getColorf(0);
  // The bytes map from the top down: 0x11 is 17 and lands in f[0], 0x44 is 68 and lands in f[3].
  EXPECT_FLOAT_EQ(f[0], 17 / 255.0f);
  EXPECT_FLOAT_EQ(f[1], 34 / 255.0f);
  EXPECT_FLOAT_EQ(f[2], 51 / 255.0f);
  EXPECT_FLOAT_EQ(f[3], 68 / 255.0f);
}

TEST_F(MeshDecimatorTest, PartsIndexFromTheirOwnFirstPoint) {
  MeshDecimator d;
  const TriMesh tet = tetrahedron();
  feed(d, tet);
  // The four tetrahedron vertices are already stored, so the new part starts at 4 and its local
  // corners 0, 1, 2 become 4, 5, 6.
  EXPECT_EQ(d.beginPart(), 4);
  const POINT3D moved[] = {{10, 0, 0}, {11, 0, 0}, {10, 1, 0}};
  d.addPoints(3, moved);
  d.addTriangle(0, 1, 2);
  d.prepare();
  int a, b, c;
  // The tetrahedron's own faces hold indices 0 to 3.
  d.getTriangle(4, &a, &b, &c);
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, 5);
  EXPECT_EQ(c, 6);
}

TEST_F(MeshDecimatorTest, EmptyDecimatorHasColoursAndNormalsButNoData) {
  MeshDecimator d;
  d.prepare();
  EXPECT_TRUE(d.hasColors());
  EXPECT_TRUE(d.hasNormals());
  EXPECT_FALSE(d.hasData());
  // Channels requested before a reset must not make the emptied decimator report data.
  d.setDataCount(2);
  d.reset();
  d.prepare();
  EXPECT_FALSE(d.hasData());
}

// Attributes stay with their vertices through collapses and compaction: on
// a flat grid the normal stays +z and a channel holding x keeps matching
// the vertex's x to within the blend of neighbours.
TEST_F(MeshDecimatorTest, AttributesFollowTheirVertices) {
  MeshDecimator d;
  const TriMesh g = flatGrid(12);
  feed(d, g);
  d.setDataCount(2);
  for (int i = 0; i < int(g.points.size()); ++i) {
    d.setNormal(i, {0, 0, 1});
    const float values[2] = {g.points[i].x, g.points[i].y};
    d.setData(i, values);
    // The top byte holds x * 20, so an x of 12 gives 240 and still fits in eight bits, while 13
    // would give 260.
    d.setColor(i, uint32_t(g.points[i].x * 20) << 24);
  }
  d.prepare();
  // The loop below dereferences the attribute pointers unchecked, so a missing attribute has to
  // stop the test here.
  ASSERT_TRUE(d.hasNormals() && d.hasData() && d.hasColors());
  d.decimateTo(60);
  ASSERT_LE(d.numTriangles(), 60);
  for (int i = 0; i < d.numVertices(); ++i) {
    const POINT3D& p = *d.getVertex(i);
    EXPECT_FLOAT_EQ(d.getNormal(i)->z, 1.0f);
    const float* v = d.getData(i);
    EXPECT_NEAR(v[0], p.x, 1.0) << i;
    EXPECT_NEAR(v[1], p.y, 1.0) << i;
    EXPECT_NEAR(double(d.getColor(i) >> 24), p.x * 20, 20.0) << i;
  }
  EXPECT_EQ(checkAllVertices(d.model()), 0);
}

// Normals computed after preparation are carried by the collapses too: on a
// sphere each stays close to its vertex's direction.
TEST_F(MeshDecimatorTest, ComputedNormalsStayAligned) {
  MeshDecimator d;
  feed(d, icosphere(3));
  d.prepare();
  d.computeNormals(1);
  d.decimateTo(300);
  ASSERT_EQ(d.model().normals.count(), d.numVertices());
  for (int i = 0; i < d.numVertices(); ++i) {
    const POINT3D& p = *d.getVertex(i);
    const DecimVec3& n = *d.getNormal(i);
    // Only the position's length is divided out, so a normal that shrank fails as well as one that
    // tilted. For a unit normal, 0.9 allows about 26 degrees.
    EXPECT_GT(dot(n, toVec(p)) / length(toVec(p)), 0.9f) << i;
  }
}

}  // namespace
