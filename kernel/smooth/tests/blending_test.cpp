// Blending weights: the accessors and their priorities, stamps that no
// longer fit their mesh, growth after insertions, clamping, and the user
// operation that sets or shifts weights and recomputes the shape.
#include <string>
#include <vector>

#include "geokern/stamps.h"
#include "smooth_fixture.h"

namespace {

using namespace smoothtest;

using Weights = SmoothTest;

// Pass a single bit in which: any value other than kBlendVertices takes the edge count as the
// length, while the accessor returns the vertex array when both bits are set. A missing array
// gives an empty vector.
std::vector<double> weights(GEN3D* obj, int which) {
  const double* w = GetAllAlphaBlending(obj, which);
  const int n = which == kBlendVertices ? rep(obj)->numPts : rep(obj)->numEdges;
  return w ? std::vector<double>(w, w + n) : std::vector<double>{};
}

TEST_F(Weights, AccessorsAndTheirPriorities) {
  GEN3D* cube = testkit::unitCube();
  // An empty mask asks for no weights, so it holds even on a cube without any.
  EXPECT_TRUE(HasAlphaBlending(cube, 0));
  EXPECT_FALSE(HasAlphaBlending(cube, kBlendEdges));
  EXPECT_EQ(GetAllAlphaBlending(cube, kBlendVertices), nullptr);
  // Missing weights read as 0.
  EXPECT_EQ(GetAlphaBlending(cube, kBlendEdges, 2), 0.0);
  NewAlphaBlending(cube, kBlendVertices, 0.25);
  NewAlphaBlending(cube, kBlendEdges, 0.75);
  EXPECT_TRUE(HasAlphaBlending(cube, kBlendVertices | kBlendEdges));
  EXPECT_EQ(weights(cube, kBlendVertices), std::vector<double>(8, 0.25));
  // Both bits: the vertex array wins here, the edge weight in the single read.
  EXPECT_EQ(GetAllAlphaBlending(cube, kBlendVertices | kBlendEdges), GetAllAlphaBlending(cube, kBlendVertices));
  EXPECT_EQ(GetAlphaBlending(cube, kBlendVertices | kBlendEdges, 3), 0.75);
  // The cube's edges run from 0 to 11, so index 12 is one past the end and reads as 0 instead of
  // 0.75.
  EXPECT_EQ(GetAlphaBlending(cube, kBlendEdges, 12), 0.0);
  FreeAlphaBlending(cube);
  EXPECT_FALSE(HasAlphaBlending(cube, kBlendVertices));
  EXPECT_FALSE(HasAlphaBlending(cube, kBlendEdges));
  Free_GEN3D(cube);
}

TEST_F(Weights, AStampThatNoLongerFitsItsMeshCountsAsMissing) {
  GEN3D* cube = testkit::unitCube();
  // Weights of a mesh with one edge fewer, as after an edit.
  const std::vector<double> stale(11, 0.5);
  // Written straight into the stamp, because NewAlphaBlending would size it to the mesh: 11
  // doubles here against the cube's 12 edges.
  stampInsert(cube, fourcc("subc"), fourcc("bler"), stale.data(), int(stale.size() * sizeof(double)));
  EXPECT_FALSE(HasAlphaBlending(cube, kBlendEdges));
  EXPECT_EQ(GetAllAlphaBlending(cube, kBlendEdges), nullptr);
  // Entry 10 exists in the stale array and holds 0.5; reading 0 shows that the size mismatch rules
  // out the whole stamp, not just the indices beyond it.
  EXPECT_EQ(GetAlphaBlending(cube, kBlendEdges, 10), 0.0);
  // Growth after an insertion reads the old entries that are there.
  EXPECT_EQ(AppendAlphaBlending(cube, kBlendEdges, 1.0, 11), 1);
  // The last argument above, 11, is the first index to fill: entries 0 to 10 keep 0.5 and entry 11
  // becomes 1.0.
  std::vector<double> grown(11, 0.5);
  grown.push_back(1.0);
  EXPECT_EQ(weights(cube, kBlendEdges), grown);
  Free_GEN3D(cube);
}

TEST_F(Weights, AppendAndReallocFollowTheElementCount) {
  GEN3D* cube = testkit::unitCube();
  // With no weights to extend, the call reports 0.
  EXPECT_EQ(AppendAlphaBlending(cube, kBlendEdges, 0.5, 10), 0);
  NewAlphaBlending(cube, kBlendEdges, 0.0);
  for (int i = 0; i < 12; ++i) GetAllAlphaBlending(cube, kBlendEdges)[i] = i;
  // The edge count is still 12, so nothing grows; entries 10 and 11 are overwritten from the given
  // start.
  EXPECT_EQ(AppendAlphaBlending(cube, kBlendEdges, 0.5, 10), 1);
  EXPECT_EQ(weights(cube, kBlendEdges), (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0.5, 0.5}));
  NewAlphaBlending(cube, kBlendVertices, 2.0);
  const POINT3D extra{5, 5, 5};
  Cree_point_forme(cube, &extra);
  // The ninth point has no old entry to copy, so its weight becomes 0 while the first eight keep
  // 2.
  EXPECT_EQ(ReallocAlphaBlending(cube, kBlendVertices), 1);
  EXPECT_EQ(weights(cube, kBlendVertices), (std::vector<double>{2, 2, 2, 2, 2, 2, 2, 2, 0}));
  Free_GEN3D(cube);
}

struct ClipRow {
  // Becomes the suffix of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  double w;
  int scheme;
  double expected;
};

class Clip : public ::testing::TestWithParam<ClipRow> {};

TEST_P(Clip, BoundsEdgeWeightsByScheme) {
  EXPECT_EQ(ClipAlphaBlending(GetParam().w, GetParam().scheme), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Smooth, Clip,
                         ::testing::Values(ClipRow{"QuadHigh", 3.0, kSchemeQuad, 2.0},
                                           ClipRow{"QuadLow", -4.0, kSchemeQuad, -1.0},
                                           ClipRow{"DooSabinHigh", 1.4, kSchemeDooSabin, 1.0},
                                           ClipRow{"DooSabinWithMeshBit", 1.4, kSchemeDooSabin | kSmoothMeshSource, 1.0},
                                           ClipRow{"CatmullClarkFree", 1.4, kSchemeCatmullClark, 1.4},
                                           ClipRow{"LoopFree", -3.0, kSchemeLoop, -3.0}),
                         [](const auto& info) { return std::string(info.param.name); });

using UpdateWeights = SmoothTest;

TEST_F(UpdateWeights, NothingTaggedChangesEveryWeightAndRecomputes) {
  GEN3D* obj = NewCatmullClarkSmoothGEN3D(testkit::unitCube(), 2);
  // A last argument of 0 adds to the weights, 1 sets them. They start at 0 when the cache is
  // built, so two shifts give 0.7 + 0.7 = 1.4.
  UpdateAlphaBlendingGEN3D(obj, 0.7, 0);
  UpdateAlphaBlendingGEN3D(obj, 0.7, 0);
  // Catmull-Clark does not clamp edge weights.
  for (double w : weights(ctrl(obj), kBlendEdges)) EXPECT_DOUBLE_EQ(w, 1.4);
  for (double w : weights(ctrl(obj), kBlendVertices)) EXPECT_DOUBLE_EQ(w, 1.4);
  EXPECT_EQ(ctrl(obj)->ptOccur.selected, 0);
  UpdateAlphaBlendingGEN3D(obj, 1.0, 1);
  // Every vertex pinned: the level-2 vertex points are the cube's corners.
  const int at = slot(obj, 1)->numFacets + slot(obj, 1)->numEdges + slot(obj, 0)->numFacets + slot(obj, 0)->numEdges;
  // Each refinement numbers facet points first, then edge points, then vertex points. Slot 1 has
  // 24 facets and 48 edges, slot 0 has 6 and 12, so the corners start at 24 + 48 + 6 + 12 = 90.
  for (int v = 0; v < 8; ++v) EXPECT_EQ(dist(rep(obj)->points[at + v], ctrl(obj)->points[v]), 0.0) << v;
  Free_GEN3D(obj);
}

TEST_F(UpdateWeights, TaggedPointsChangeOnlyTheirVertexWeights) {
  GEN3D* obj = NewCatmullClarkSmoothGEN3D(testkit::unitCube(), 1);
  constexpr uint8_t kTension = 0x08;
  MarkOccurREP3D(ctrl(obj), kOccurPoint, 4, kTension);
  UpdateAlphaBlendingGEN3D(obj, 1.0, 1);
  std::vector<double> expected(8, 0.0);
  expected[4] = 1.0;
  EXPECT_EQ(weights(ctrl(obj), kBlendVertices), expected);
  EXPECT_EQ(weights(ctrl(obj), kBlendEdges), std::vector<double>(12, 0.0));
  // After one level, vertex 4 follows 6 facet points and 12 edge points, at index 22; its weight
  // of 1 keeps it on the control point.
  EXPECT_EQ(dist(rep(obj)->points[6 + 12 + 4], ctrl(obj)->points[4]), 0.0);
  Free_GEN3D(obj);
}

TEST_F(UpdateWeights, MissingVertexWeightsAreMadeNotWrittenPast) {
  GEN3D* obj = NewCatmullClarkSmoothGEN3D(testkit::unitCube(), 1);
  // Drops the vertex weights made with the cache but keeps the edge weights, so the update has to
  // create one array and change the other.
  stampFree(ctrl(obj), fourcc("subc"), fourcc("blvr"));
  UpdateAlphaBlendingGEN3D(obj, 0.5, 1);
  EXPECT_EQ(weights(ctrl(obj), kBlendVertices), std::vector<double>(8, 0.5));
  EXPECT_EQ(weights(ctrl(obj), kBlendEdges), std::vector<double>(12, 0.5));
  Free_GEN3D(obj);
}

}  // namespace
