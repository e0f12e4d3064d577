// Poles and Gregory tangent rows of quad-smoothed control meshes.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "geokern/control.h"
#include "geokern/geom3d.h"
#include "../../smooth/tests/smooth_fixture.h"
#include "quadsmooth_fixture.h"

namespace {

using namespace quadtest;

// A curved closed control mesh of quads, triangles and a pentagon (a
// pentagonal prism under a fan of five triangles), every point nudged off
// any symmetry.
GEN3D* mixedSolid() {
  GEN3D* m = smoothtest::mixedSolid();
  for (int i = 0; i < rep(m)->numPts; ++i) {
    POINT3D& p = rep(m)->points[i];
    // The nudge depends only on the point index, so two calls build identical meshes. The weight
    // and stale-stamp tests rely on that: they compare shapes made from separate calls, edge by
    // edge.
    p = P(p.x * (1 + 0.07 * (i % 5)), p.y + 0.05 * i, p.z + 0.03 * (i % 3));
  }
  return m;
}

// A curved open 3 x 3 grid.
GEN3D* bumpyGrid() {
  GEN3D* g = grid(3, 3);
  for (int i = 0; i < rep(g)->numPts; ++i) {
    POINT3D& p = rep(g)->points[i];
    // Only z changes, after the edges were made, so the point and edge numbering of the flat grid
    // still holds and edgeOf can be used with j * 4 + i indices.
    p.z = float(0.4 * std::sin(1.1 * p.x + 0.3) * std::cos(0.9 * p.y));
  }
  return g;
}

// A quad-smoothed shape over the mesh with its crease records and poles.
GEN3D* withPoles(GEN3D* mesh) {
  // The object takes the mesh over. Callers own only the result, and a mesh pointer they keep is
  // valid no longer than that object.
  GEN3D* obj = quadSmoothed(mesh, 1);
  Put_cassures(rep(obj));
  QuarnSmoothPolesREP3D(rep(obj));
  return obj;
}

// Linear interpolation that does not clamp t. Besides the thirds it serves for midpoints (0.5),
// for a handle drawn out to twice its length (2.0) and for one collapsed onto its base (0.0).
POINT3D third(const POINT3D& a, const POINT3D& b, double t) {
  return P(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z));
}

TEST_F(QuadTest, StraightEdgeHasItsPolesAtTheThirds) {
  testkit::ObjectPtr obj(quadSmoothed(bumpyGrid(), 1));
  const int e = edgeOf(ctrlOf(obj.get()), 5, 6);
  // The record is written by hand, at the edge's own stride, after the object was set up and
  // before the poles are computed. Put_cassures is not called here, so the value comes from this
  // line and not from a tag.
  record(obj.get())->creases[kCreaseRecordBytes * e] = kEdgeStraight;
  QuarnSmoothPolesREP3D(rep(obj.get()));
  const POINT3D* p = record(obj.get())->poles[e].poles;
  EXPECT_TRUE(near(p[1], third(p[0], p[3], 1 / 3.0), 1e-6));
  EXPECT_TRUE(near(p[2], third(p[0], p[3], 2 / 3.0), 1e-6));
  // Without this check four coincident poles would pass both comparisons above. Points 5 and 6 are
  // one unit apart in x, so a real chord is longer than 0.5.
  EXPECT_GT(dist(p[0], p[3]), 0.5);
}

TEST_F(QuadTest, FlatGridEdgesHaveChordPoles) {
  // Every continuation of a flat regular grid lies on the edge's line, or
  // the edge ends at an irregular border vertex whose normal is the grid's.
  // Only the border turns round the corners (points 0, 3, 12 and 15).
  testkit::ObjectPtr obj(withPoles(grid(3, 3)));
  REP3D* ctrl = ctrlOf(obj.get());
  auto corner = [](int v) { return v == 0 || v == 3 || v == 12 || v == 15; };
  for (int e = 0; e < ctrl->numEdges; ++e) {
    // Of the 24 edges, the eight that touch a corner are skipped, two at each corner, which leaves
    // 16 to compare with their chords.
    if (corner(ctrl->edges[e].first) || corner(ctrl->edges[e].second)) continue;
    const POINT3D* p = record(obj.get())->poles[e].poles;
    EXPECT_TRUE(near(p[1], third(p[0], p[3], 1 / 3.0), 1e-5)) << e;
    EXPECT_TRUE(near(p[2], third(p[0], p[3], 2 / 3.0), 1e-5)) << e;
  }
}

TEST_F(QuadTest, FreeStartTakesTheEndTangentMirrored) {
  // The edge 0 -> 1 of a quad, its start made free by hand; its end
  // continues to point 2, below point 1: the end tangent leaves 1 at 45
  // degrees between "back along the edge" and "up".
  GEN3D* quad = shape({P(0, 0, 0), P(2, 0, 0), P(2, -2, 0), P(0, -2, 0)}, {4, 0, 3, 2, 1});
  testkit::ObjectPtr obj(quadSmoothed(quad, 1));
  REP3D* ctrl = ctrlOf(obj.get());
  // The stamps have to exist before they can be edited, and the poles must be computed after the
  // edit. That is why this test does not use withPoles, which would compute them too early.
  InitTopoParam(ctrl);
  const int e = edgeOf(quad, 0, 1);
  // The edge may be stored as 0 -> 1 or as 1 -> 0. The continuation slots and the poles both
  // follow the stored direction, so each access below picks its side through this flag.
  const bool forward = ctrl->edges[e].first == 0;
  int* next = reinterpret_cast<int*>(stampFind(ctrl, fourcc("smtc"), fourcc("smfx"))->data);
  // The stamp holds two entries per edge, 2 e for the first point's end and 2 e + 1 for the
  // second's. Whichever slot belongs to point 0 is made free, and the other one continues to point
  // 2.
  next[2 * e + (forward ? 0 : 1)] = kNoContinuation;
  next[2 * e + (forward ? 1 : 0)] = 2;
  NewAlphaBlending(ctrl, kBlendEdges, 1.0);
  QuarnSmoothPolesREP3D(rep(obj.get()));

  const POINT3D P0 = P(0, 0, 0), Q = P(2, 0, 0);
  const float k = float(1 / std::sqrt(2.0));
  const POINT3D atQ{-k, k, 0};
  // d = P0 - Q, cosine 1/sqrt 2: unit(atQ |d| / 2 cos - d) = unit(1.5, 0.5).
  const float s = float(1 / std::sqrt(2.5));
  // Here |d| / 2 is 1 and is multiplied by the cosine 0.7071. That scales atQ to (-0.5, 0.5), and
  // subtracting d = (-2, 0) leaves (1.5, 0.5), whose length is sqrt 2.5.
  const POINT3D atP{1.5f * s, 0.5f * s, 0};
  const POINT3D* p = record(obj.get())->poles[e].poles;
  const POINT3D& startHandle = forward ? p[1] : p[2];
  const POINT3D& endHandle = forward ? p[2] : p[1];
  // Weight 1 doubles the start's handle; the end's stays unweighted.
  const double ls = 2 * Tangente_arc(&P0, &Q, &atP), le = Tangente_arc(&Q, &P0, &atQ);
  // P0 is the origin, so the scaled tangent is already the handle's position. The end handle has
  // to add Q's x of 2.
  EXPECT_TRUE(near(startHandle, P(atP.x * ls, atP.y * ls, 0), 1e-5));
  EXPECT_TRUE(near(endHandle, P(2 + atQ.x * le, atQ.y * le, 0), 1e-5));
}

// One weight and the ratio expected between weighted and plain handle lengths. In both cases used
// the ratio is 1 + weight; the name becomes the suffix of the generated test.
struct WeightCase {
  const char* name;
  double weight;
  double handleFactor;
};

class EdgeWeight : public QuadTest, public ::testing::WithParamInterface<WeightCase> {};

TEST_P(EdgeWeight, ScalesBothHandles) {
  testkit::ObjectPtr plain(withPoles(mixedSolid()));
  GEN3D* weightedMesh = mixedSolid();
  // The weight goes onto the control mesh before the poles are computed from it. The plain shape
  // comes from an identical mesh without weights, so edge e means the same edge in both.
  NewAlphaBlending(weightedMesh, kBlendEdges, GetParam().weight);
  testkit::ObjectPtr weighted(withPoles(weightedMesh));
  for (int e = 0; e < ctrlOf(plain.get())->numEdges; ++e) {
    const POINT3D* a = record(plain.get())->poles[e].poles;
    const POINT3D* b = record(weighted.get())->poles[e].poles;
    for (int end : {0, 1}) {
      const POINT3D& tip = end ? a[2] : a[1];
      const POINT3D& base = end ? a[3] : a[0];
      // The plain handle is scaled about its own end of the edge. Factor 2 gives base + 2 (tip -
      // base), and factor 0 gives the base itself, so the inner pole falls onto the end pole.
      const POINT3D expected = third(base, tip, GetParam().handleFactor);
      EXPECT_TRUE(near(end ? b[2] : b[1], expected, 1e-5)) << "edge " << e << " end " << end;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Weights, EdgeWeight,
                         ::testing::Values(WeightCase{"Double", 1.0, 2.0}, WeightCase{"Collapse", -1.0, 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QuadTest, DuringAnEditOnlyChangedEdgesAreRecomputed) {
  testkit::ObjectPtr obj(withPoles(bumpyGrid()));
  REP3D* ctrl = ctrlOf(obj.get());
  SMOOTHING* s = record(obj.get());
  const int changed = edgeOf(ctrl, 5, 6), kept = edgeOf(ctrl, 9, 10), unsmoothed = edgeOf(ctrl, 0, 1);
  // The mesh lies within 0 to 3 in x and y and the tangents have unit length, so no computed value
  // comes near this point. Finding it afterwards means the entry was not written.
  const POINT3D sentinel = P(99, 99, 99);
  for (int e : {changed, kept, unsmoothed}) {
    for (int k = 0; k < 4; ++k) s->poles[e].poles[k] = sentinel;
    for (int k = 0; k < 4; ++k) s->tangents[e][k] = sentinel;
    s->poles[e].index = 5;
  }
  tagEdge(ctrl, changed, kTagChanged);
  UnmarkOccurREP3D(ctrl, kOccurEdge, unsmoothed, kTagSmoothEdge);
  // The tags alone do not limit the work: this status puts the object into an edit, and only then
  // are edges without the changed tag passed over.
  obj->status |= kStatusBeingModified;
  QuarnSmoothPolesREP3D(rep(obj.get()));

  EXPECT_FALSE(near(s->poles[changed].poles[1], sentinel, 1));
  EXPECT_FALSE(near(s->tangents[changed][0], sentinel, 1));
  for (int k = 0; k < 4; ++k) {
    // Tolerance 0 demands the exact sentinel, because a recomputed pole would be the true one and
    // not 99.
    EXPECT_TRUE(near(s->poles[kept].poles[k], sentinel, 0)) << k;
    EXPECT_TRUE(near(s->tangents[kept][k], sentinel, 0)) << k;
    EXPECT_TRUE(near(s->poles[unsmoothed].poles[k], sentinel, 0)) << k;
  }
  EXPECT_EQ(s->poles[kept].index, 5);
  // An edge that is not smoothed keeps its old poles, yet its index is still reset, whereas the
  // kept edge retains the 5 written above.
  EXPECT_EQ(s->poles[unsmoothed].index, kNoPoleIndex);
}

TEST_F(QuadTest, TangentRowsPointIntoTheirFacets) {
  testkit::ObjectPtr obj(withPoles(bumpyGrid()));
  REP3D* ctrl = ctrlOf(obj.get());
  const TOPOLOGY* t = GetTopologyREP3D(ctrl, kTopoEdgeFacets);
  auto centre = [&](int f) {
    const int* c = ctrl->facets;
    // Facets are stored back to back, each as a corner count followed by its point indices.
    // Reaching facet f means stepping over the f records before it.
    for (int i = 0; i < f; ++i) c += c[0] + 1;
    POINT3D s{0, 0, 0};
    for (int j = 1; j <= c[0]; ++j) s = P(s.x + ctrl->points[c[j]].x / c[0], s.y + ctrl->points[c[j]].y / c[0],
                                          s.z + ctrl->points[c[j]].z / c[0]);
    return s;
  };
  auto inward = [&](const POINT3D& v, int e, int f) {
    const POINT3D mid = third(ctrl->points[ctrl->edges[e].first], ctrl->points[ctrl->edges[e].second], 0.5);
    const POINT3D c = centre(f);
    // A positive dot product with the direction from the edge's midpoint to the facet's centre
    // puts the vector on that facet's side of the edge.
    return v.x * (c.x - mid.x) + v.y * (c.y - mid.y) + v.z * (c.z - mid.z) > 0;
  };
  for (int e = 0; e < ctrl->numEdges; ++e) {
    const POINT3D* row = record(obj.get())->tangents[e];
    const int* facets = t->edgeFacets[e];
    for (int k = 0; k < 2; ++k) {
      EXPECT_NEAR(dist(row[k], P(0, 0, 0)), 1, 1e-5) << e;
      EXPECT_TRUE(inward(row[k], e, facets[1])) << "edge " << e << " vector " << k;
      // Entry 0 is the number of facets at the edge. Vectors 0 and 1 of the row belong to the
      // first facet, 2 and 3 to the second, so on a border edge the last two are not checked.
      if (facets[0] == 2) {
        EXPECT_TRUE(inward(row[2 + k], e, facets[2])) << "edge " << e << " vector " << 2 + k;
      }
    }
  }
}

TEST_F(QuadTest, StaleStampsAreRebuiltBeforeTheyAreRead) {
  testkit::ObjectPtr fresh(withPoles(mixedSolid()));
  testkit::ObjectPtr obj(quadSmoothed(mixedSolid(), 1));
  REP3D* ctrl = ctrlOf(obj.get());
  // Stamps of a mesh with fewer points and edges.
  const POINT3D few[2] = {P(0, 0, 1), P(0, 1, 0)};
  const int fewNext[2] = {3, 4};
  // Both stamps are planted before the first step that could read them. They hold two normals and
  // the two continuations of a single edge, too few for this mesh.
  stampInsert(ctrl, fourcc("smtc"), fourcc("smnv"), few, sizeof few);
  stampInsert(ctrl, fourcc("smtc"), fourcc("smfx"), fewNext, sizeof fewNext);
  Put_cassures(rep(obj.get()));
  QuarnSmoothPolesREP3D(rep(obj.get()));
  // The helper returns an empty vector when the stamp has another size, so this equality shows
  // that it was rebuilt with two entries per edge.
  EXPECT_EQ(continuations(ctrl).size(), size_t(2 * ctrl->numEdges));
  for (int e = 0; e < ctrl->numEdges; ++e)
    for (int k = 0; k < 4; ++k)
      EXPECT_TRUE(near(record(obj.get())->poles[e].poles[k], record(fresh.get())->poles[e].poles[k], 0)) << e;
}

TEST_F(QuadTest, MirroringCommutesWithThePoles) {
  // The mirror image in x = 0 with every facet reversed and the same edges:
  // poles and tangent rows are the mirror images of the original's.
  GEN3D* original = mixedSolid();
  GEN3D* mirror = Copy_GEN3D(original);
  mirror->next = nullptr;
  REP3D* m = rep(mirror);
  for (int i = 0; i < m->numPts; ++i) m->points[i].x = -m->points[i].x;
  // Negating x turns every facet inside out, and reversing the corners turns it back. Only the
  // corners move, not the count before them, and the edges are not rebuilt, so edge e is the same
  // in both meshes.
  for (int at = 0; at < m->facetLen; at += m->facets[at] + 1)
    std::reverse(m->facets + at + 1, m->facets + at + 1 + m->facets[at]);
  FreeTopoGEN3D(mirror);
  testkit::ObjectPtr a(withPoles(original));
  testkit::ObjectPtr b(withPoles(mirror));
  auto flip = [](POINT3D p) { return P(-p.x, p.y, p.z); };
  // Continuations are point indices, not positions, so they must agree without any flipping.
  EXPECT_EQ(continuations(ctrlOf(a.get())), continuations(ctrlOf(b.get())));
  for (int e = 0; e < rep(original)->numEdges; ++e) {
    for (int k = 0; k < 4; ++k) {
      EXPECT_TRUE(near(record(b.get())->poles[e].poles[k], flip(record(a.get())->poles[e].poles[k]), 1e-5))
          << "edge " << e << " pole " << k;
      EXPECT_TRUE(near(record(b.get())->tangents[e][k], flip(record(a.get())->tangents[e][k]), 1e-5))
          << "edge " << e << " tangent " << k;
    }
  }
}

TEST_F(QuadTest, RecordSurvivesCopyAndReleaseWithoutLeak) {
  // The source is made before the guard: the normals' progress caption
  // enters the message cache, which keeps growing until it is full.
  testkit::ObjectPtr source(withPoles(mixedSolid()));
  testkit::LeakGuard guard;
  {
    testkit::ObjectPtr obj(Copy_GEN3D(source.get()));
    obj->next = nullptr;
    // The copy gets a crease the source lacks, and its creases and poles are computed again, so
    // the guarded block covers recomputation over existing records as well as copying.
    tagEdge(ctrlOf(obj.get()), 3, kTagCrease);
    Put_cassures(rep(obj.get()));
    QuarnSmoothPolesREP3D(rep(obj.get()));
    testkit::ObjectPtr copy(Copy_GEN3D(obj.get()));
    copy->next = nullptr;
    const SMOOTHING* s = record(obj.get());
    const SMOOTHING* c = record(copy.get());
    const int edges = ctrlOf(obj.get())->numEdges;
    // Separate blocks are required because each object releases its own. With a shared block the
    // contents would match below, but the second release would free it again.
    ASSERT_NE(c->poles, s->poles);
    ASSERT_NE(c->creases, s->creases);
    ASSERT_NE(c->tangents, s->tangents);
    EXPECT_EQ(std::vector<uint8_t>(c->creases, c->creases + 3 * edges),
              std::vector<uint8_t>(s->creases, s->creases + 3 * edges));
    for (int e = 0; e < edges; ++e) {
      EXPECT_EQ(c->poles[e].index, s->poles[e].index);
      for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(near(c->poles[e].poles[k], s->poles[e].poles[k], 0));
        EXPECT_TRUE(near(c->tangents[e][k], s->tangents[e][k], 0));
      }
    }
    // Dropping the control releases the record with its blocks.
    FreeCtrlGEN3D(copy.get());
    EXPECT_EQ(rep(copy.get())->ctrlInfo, nullptr);
  }
  // Read after the inner scope has ended, when both objects are gone. The source is still alive
  // but was allocated before the guard.
  EXPECT_EQ(guard.leaked(), 0);
}

TEST_F(QuadTest, PolesRefusedWithoutTheRecordsTheyFill) {
  testkit::ObjectPtr cube(testkit::unitCube());
  errSetStrError("");
  QuarnSmoothPolesREP3D(rep(cube.get()));
  EXPECT_STRNE(errGetLongError(), "");
  testkit::ObjectPtr obj(quadSmoothed(testkit::unitCube(), 1));
  FreePOLES_N_INDEX(record(obj.get())->poles);
  // The object releases its record later, so the freed pointer must not stay in it.
  record(obj.get())->poles = nullptr;
  errSetStrError("");
  QuarnSmoothPolesREP3D(rep(obj.get()));
  EXPECT_STRNE(errGetLongError(), "");
}

}  // namespace
