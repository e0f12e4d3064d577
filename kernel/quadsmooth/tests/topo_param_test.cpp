// Topology parameters of control meshes: the continuation of every edge end
// over the mesh kinds the rule tells apart, and the normals carried through
// the object model's moves.
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <tuple>

#include "geokern/geom3d.h"
#include "geokern/linalg.h"
#include "geokern/objgeom.h"
#include "geokern/orient.h"
#include "geokern/rotate.h"
#include "../../smooth/tests/smooth_fixture.h"
#include "quadsmooth_fixture.h"

namespace {

using namespace quadtest;

TEST_F(QuadTest, ClosedValenceFourMeshContinuesThroughTheOppositeEdge) {
  constexpr int nu = 5, nv = 4;
  // smoothtest::torus: point (i, j) at i nv + j, every vertex of valence 4.
  testkit::ObjectPtr mesh(smoothtest::torus(nu, nv));
  InitTopoParam(rep(mesh.get()));
  const std::vector<int> next = continuations(mesh.get());
  ASSERT_EQ(next.size(), size_t(2 * rep(mesh.get())->numEdges));
  // On the torus lattice the continuation through a of edge a -> b is the
  // point one more step from b beyond a.
  auto beyond = [&](int a, int b) {
    const int ai = a / nv, aj = a % nv, bi = b / nv, bj = b % nv;
    return ((2 * ai - bi + 2 * nu) % nu) * nv + (2 * aj - bj + 2 * nv) % nv;
  };
  for (int e = 0; e < rep(mesh.get())->numEdges; ++e) {
    const EDGE& ed = rep(mesh.get())->edges[e];
    EXPECT_EQ(next[size_t(2 * e)], beyond(ed.first, ed.second)) << "edge " << e;
    EXPECT_EQ(next[size_t(2 * e + 1)], beyond(ed.second, ed.first)) << "edge " << e;
  }
}

TEST_F(QuadTest, ValenceThreeBetweenQuadsIsIrregularEverywhereOnACube) {
  testkit::ObjectPtr cube(testkit::unitCube());
  InitTopoParam(rep(cube.get()));
  const std::vector<int> next = continuations(cube.get());
  ASSERT_EQ(next.size(), 24u);
  for (int c : next) EXPECT_EQ(c, kIrregularContinuation);
}

// One expected pair per listed edge: the continuation through its first
// end point a and through b.
struct Expected {
  int a, b;
  int atA, atB;
};

struct ContinuationCase {
  const char* name;
  std::function<GEN3D*()> mesh;
  std::vector<Expected> edges;
};

// Quad with a missing side: the edge 3 - 0 removed from its edge list.
GEN3D* quadMissingSide() {
  GEN3D* q = shape({P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, 1, 0)}, {4, 0, 1, 2, 3});
  REP3D* r = rep(q);
  const int e = edgeOf(q, 3, 0);
  r->edges[e] = r->edges[r->numEdges - 1];
  --r->numEdges;
  FreeTopoGEN3D(q);
  return q;
}

// A valence-5 inner vertex 0 amid five quads; ring points 1 .. 10, the odd
// ones at the ends of the spokes.
GEN3D* fivefold() {
  std::vector<POINT3D> pts{P(0, 0, 0)};
  for (int k = 0; k < 10; ++k) {
    const double a = 2 * std::numbers::pi * k / 10, r = k % 2 ? 1.6 : 1.0;
    pts.push_back(P(r * std::cos(a), r * std::sin(a), 0));
  }
  std::vector<int> facets;
  for (int k = 0; k < 5; ++k) facets.insert(facets.end(), {4, 0, 1 + 2 * k, 2 + 2 * k, 1 + (2 * k + 2) % 10});
  return shape(pts, facets);
}

const ContinuationCase kContinuations[] = {
    {"ValenceFiveAmidQuads", fivefold, {{0, 1, -2, -2}, {0, 5, -2, -2}}},
    // 3 x 3 points: border edges continue along the border, round the
    // corners too; the inner edge 1 - 4 is irregular at the border
    // vertex 1 and continues to 7 through the centre.
    {"OpenGridBorder", [] { return grid(2, 2); }, {{0, 1, 3, 2}, {1, 2, 0, 5}, {0, 3, 1, 6}, {1, 4, -2, 7}}},
    {"MissingSideEndsTheBorder", quadMissingSide, {{0, 1, -1, 2}, {2, 3, 1, -1}}},
    // Pentagon 0 .. 4 (facet 0) and the quad 1 0 5 6 on its edge 0 - 1: the
    // shared edge follows the pentagon's outline.
    {"PentagonNextToQuad",
     [] {
       return shape({P(0, 0, 0), P(1, 0, 0), P(1.3, 0.9, 0), P(0.5, 1.5, 0), P(-0.3, 0.9, 0), P(0, -1, 0),
                     P(1, -1, 0)},
                    {5, 0, 1, 2, 3, 4, 4, 1, 0, 5, 6});
     },
     {{0, 1, 4, 2}}},
    {"TwoPentagons",
     [] {
       return shape({P(0, 0, 0), P(1, 0, 0), P(1.3, 0.9, 0), P(0.5, 1.5, 0), P(-0.3, 0.9, 0), P(1.3, -0.9, 0),
                     P(0.5, -1.5, 0), P(-0.3, -0.9, 0)},
                    {5, 0, 1, 2, 3, 4, 5, 1, 0, 7, 6, 5});
     },
     {{0, 1, -1, -1}}},
};

class Continuation : public QuadTest, public ::testing::WithParamInterface<ContinuationCase> {};

TEST_P(Continuation, EdgeEnds) {
  testkit::ObjectPtr mesh(GetParam().mesh());
  InitTopoParam(rep(mesh.get()));
  const std::vector<int> next = continuations(mesh.get());
  ASSERT_EQ(next.size(), size_t(2 * rep(mesh.get())->numEdges));
  for (const Expected& x : GetParam().edges) {
    const int e = edgeOf(mesh.get(), x.a, x.b);
    ASSERT_GE(e, 0) << x.a << " - " << x.b;
    const bool forward = rep(mesh.get())->edges[e].first == x.a;
    EXPECT_EQ(next[size_t(2 * e + (forward ? 0 : 1))], x.atA) << "through " << x.a << " of " << x.a << " - " << x.b;
    EXPECT_EQ(next[size_t(2 * e + (forward ? 1 : 0))], x.atB) << "through " << x.b << " of " << x.a << " - " << x.b;
  }
}

INSTANTIATE_TEST_SUITE_P(Meshes, Continuation, ::testing::ValuesIn(kContinuations),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QuadTest, NormalStampsHoldTheMeshNormals) {
  testkit::ObjectPtr cube(testkit::unitCube());
  InitTopoParam(rep(cube.get()));
  const std::vector<POINT3D> facets = stampData<POINT3D>(cube.get(), "smnf", 6);
  const std::vector<POINT3D> vertices = stampData<POINT3D>(cube.get(), "smnv", 8);
  ASSERT_EQ(facets.size(), 6u);
  ASSERT_EQ(vertices.size(), 8u);
  // Corner (1, 1, 1) of the unit cube: the three outward faces' mean.
  const float k = float(1 / std::sqrt(3.0));
  int corner = -1;
  for (int i = 0; i < 8; ++i)
    if (near(rep(cube.get())->points[i], P(1, 1, 1), 1e-6)) corner = i;
  ASSERT_GE(corner, 0);
  EXPECT_TRUE(near(vertices[size_t(corner)], POINT3D{k, k, k}, 1e-6));
  for (const POINT3D& n : facets) EXPECT_NEAR(dist(n, P(0, 0, 0)), 1.0, 1e-6);
}

TEST_F(QuadTest, FreeTopoParamReleasesTablesAndStampsPresent) {
  testkit::ObjectPtr mesh(grid(2, 1));
  REP3D* r = rep(mesh.get());
  GetTopologyREP3D(r, kTopoEdgeFacets);
  FreeTopoParam(r);  // no stamps yet
  EXPECT_EQ(r->topo.edgeFacets, nullptr);
  InitTopoParam(r);
  ASSERT_NE(stampFind(r, fourcc("smtc"), fourcc("smfx")), nullptr);
  FreeTopoParam(r);
  for (const char* name : {"smfx", "smnf", "smnv"})
    EXPECT_EQ(stampFind(r, fourcc("smtc"), FOURCC(name[0], name[1], name[2], name[3])), nullptr) << name;
  EXPECT_EQ(r->topo.edgeFacets, nullptr);
}

// ---- Moves of a quad-smoothed shape ------------------------------------------------------

// A curved open control mesh: a 3 x 2 grid with raised inner points.
GEN3D* curvedGrid() {
  GEN3D* g = grid(3, 2);
  REP3D* r = rep(g);
  for (int i = 0; i < r->numPts; ++i) {
    const POINT3D& p = r->points[i];
    r->points[i].z = float(0.3 * std::sin(1.3 * p.x) + 0.2 * p.y * p.y);
  }
  return g;
}

MAT4x4 matrix(const double (&m)[3][4]) {
  MAT4x4 M{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) M.m[i][j] = m[i][j];
  M.m[3][3] = 1;
  return M;
}

struct MoveCase {
  const char* name;
  std::function<void(GEN3D*)> move;
  bool rigid;  // vertex normals follow exactly
};

const POINT3D kAwayCentre{5, -3, 2};

const MoveCase kMoves[] = {
    {"Rotate", [](GEN3D* t) { Rotate_GEN3D(t, &kAwayCentre, std::sin(0.8), std::cos(0.8), kAxisY); }, true},
    {"OrientAboutAwayCentre",
     [](GEN3D* t) {
       const POINT3D from{0, 0, 1}, to{0.6f, 0, 0.8f};
       Orient_GEN3D(t, &kAwayCentre, &from, &to);
     },
     true},
    {"MatrixWithTranslation",
     [](GEN3D* t) {
       const double c = std::cos(0.6), s = std::sin(0.6);
       const MAT4x4 M = matrix({{c, -s, 0, 7}, {s, c, 0, -4}, {0, 0, 1, 3}});
       ApplyMatrix2GEN3D(t, &M);
     },
     true},
    {"MatrixStretching",
     [](GEN3D* t) {
       const MAT4x4 M = matrix({{2, 0, 0, 1}, {0, 1, 0.5, 0}, {0, 0, 0.5, -2}});
       ApplyMatrix2GEN3D(t, &M);
     },
     false},
};

class MovedStamps : public QuadTest, public ::testing::WithParamInterface<MoveCase> {};

// The stamps carried through the move equal those the moved mesh gives.
TEST_P(MovedStamps, MatchARebuildOnTheMovedMesh) {
  testkit::ObjectPtr obj(quadSmoothed(curvedGrid(), 1));
  REP3D* ctrl = ctrlOf(obj.get());
  InitTopoParam(ctrl);
  const int nf = ctrl->numFacets, nv = ctrl->numPts;

  GetParam().move(obj.get());

  const std::vector<POINT3D> movedF = stampData<POINT3D>(ctrl, "smnf", nf);
  const std::vector<POINT3D> movedV = stampData<POINT3D>(ctrl, "smnv", nv);
  const std::vector<int> movedX = continuations(ctrl);
  InitTopoParam(ctrl);
  const std::vector<POINT3D> freshF = stampData<POINT3D>(ctrl, "smnf", nf);
  const std::vector<POINT3D> freshV = stampData<POINT3D>(ctrl, "smnv", nv);
  ASSERT_EQ(movedF.size(), size_t(nf));
  ASSERT_EQ(freshF.size(), size_t(nf));
  for (int f = 0; f < nf; ++f) EXPECT_TRUE(near(movedF[size_t(f)], freshF[size_t(f)], 1e-6)) << "facet " << f;
  if (GetParam().rigid) {
    for (int v = 0; v < nv; ++v) EXPECT_TRUE(near(movedV[size_t(v)], freshV[size_t(v)], 1e-6)) << "point " << v;
  }
  EXPECT_EQ(movedX, continuations(ctrl));
}

INSTANTIATE_TEST_SUITE_P(Moves, MovedStamps, ::testing::ValuesIn(kMoves),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QuadTest, TransformsLeaveStampsOfAnOlderMeshAlone) {
  testkit::ObjectPtr mesh(curvedGrid());
  REP3D* r = rep(mesh.get());
  InitTopoParam(r);
  const std::vector<POINT3D> before = stampData<POINT3D>(mesh.get(), "smnv", r->numPts);
  // A point appended since: the vertex stamp no longer fits.
  const POINT3D extra = P(9, 9, 9);
  Cree_point_forme(r, &extra);
  RotateTopoParam(r, nullptr, std::sin(0.5), std::cos(0.5), kAxisZ);
  EXPECT_EQ(stampData<POINT3D>(mesh.get(), "smnv", r->numPts - 1).size(), before.size());
  const std::vector<POINT3D> after = stampData<POINT3D>(mesh.get(), "smnv", r->numPts - 1);
  for (size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(near(after[i], before[i], 0)) << i;
}

}  // namespace
