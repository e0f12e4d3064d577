// Topology tables: fan order and status codes, progress, copy and release,
// the stand-alone builders, facet-list utilities and manifold conversion.
#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/binding.h"
#include "geokern/memory.h"
#include "geokern/occur.h"
#include "geokern/smooth.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "kyrelhost/host.h"
#include "shapes.h"
#include "testkit.h"

namespace {

using testkit::rep;

// A row holds its length first, so the copy starts one past it and takes `table[i][0]` entries;
// the length itself is not part of the result.
std::vector<int> row(int** table, int i) { return std::vector<int>(table[i] + 1, table[i] + 1 + table[i][0]); }

// Facets lie end to end as a corner count followed by the corners, so reaching facet f means
// stepping over the ones before it. With {3, 0, 1, 2, 3, 1, 0, 3}, facet 1 starts at offset 4. The
// result points at the count, not at the first corner.
const int* facetAt(const REP3D* r, int f) {
  int at = 0;
  for (int i = 0; i < f; ++i) at += r->facets[at] + 1;
  return r->facets + at;
}

// Whether facet f has a side on edge e, and whether that side leaves v.
bool facetHasEdge(const REP3D* r, int f, int e) {
  const int* facet = facetAt(r, f);
  const EDGE& ed = r->edges[e];
  for (int j = 0; j < facet[0]; ++j) {
    // The modulo closes the ring: in a quad, j = 3 pairs the last corner with the first.
    const int a = facet[1 + j], b = facet[1 + (j + 1) % facet[0]];
    if ((a == ed.first && b == ed.second) || (a == ed.second && b == ed.first)) return true;
  }
  return false;
}

// Unlike `facetHasEdge`, this is sensitive to direction: v must be directly followed by the other
// end. For facet {4, 0, 1, 2, 3} and edge 0 - 1 it holds for v = 0 and fails for v = 1. The caller
// must pass an end of e as v.
bool sideLeaves(const REP3D* r, int f, int e, int v) {
  const int* facet = facetAt(r, f);
  const EDGE& ed = r->edges[e];
  const int other = ed.first == v ? ed.second : ed.first;
  for (int j = 0; j < facet[0]; ++j)
    if (facet[1 + j] == v && facet[1 + (j + 1) % facet[0]] == other) return true;
  return false;
}

// The fan order, stated on the tables alone: facet k lies between edge k
// and edge k + 1 (cyclically for an inner point); a border row starts with
// the edge along which its first facet leaves the point.
::testing::AssertionResult inFanOrder(GEN3D* obj) {
  REP3D* r = rep(obj);
  const TOPOLOGY& t = r->topo;
  for (int v = 0; v < r->numPts; ++v) {
    const std::vector<int> facets = row(t.vertexFacets, v), edges = row(t.vertexEdges, v);
    const int g = int(facets.size());
    // An open fan has one edge more than it has facets, a closed one has equally many; other
    // counts cannot form a single fan and fail at once.
    const bool border = int(edges.size()) == g + 1;
    if (!border && int(edges.size()) != g) return ::testing::AssertionFailure() << "point " << v << " counts";
    for (int k = 0; k < g; ++k) {
      // The index wraps only for an inner point, where the last facet lies between the last edge
      // and edge 0. A border row is one longer, so k + 1 stays inside it.
      const int next = edges[(k + 1) % edges.size()];
      if (!facetHasEdge(r, facets[k], edges[k]) || !facetHasEdge(r, facets[k], next))
        return ::testing::AssertionFailure() << "point " << v << " facet " << k << " not between its edges";
    }
    if (border && !sideLeaves(r, facets[0], edges[0], v))
      return ::testing::AssertionFailure() << "point " << v << " does not start with its leaving edge";
  }
  return ::testing::AssertionSuccess();
}

// Points 0 and 1 each have three facets and four edges, the counts of an ordinary border point.
// The fault shows only on edge 0 - 1, which all three triangles use.
GEN3D* threeFacetsOnEdge() {
  return testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}},
                            {3, 0, 1, 2, 3, 1, 0, 3, 3, 0, 1, 4});
}

// Two closed tetrahedra sharing point 0: equal edge and facet counts there,
// but the fan walk comes back to a listed facet.
GEN3D* twoTetrahedraOnOnePoint() {
  return testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
                            {3, 0, 2, 1, 3, 0, 1, 3, 3, 0, 3, 2, 3, 1, 2, 3,
                             3, 0, 5, 4, 3, 0, 4, 6, 3, 0, 6, 5, 3, 4, 5, 6});
}

// Two triangles of a quad whose diagonal edge the edge list lacks, as a
// mesh read from a file may have it: the walk finds no edge to cross.
GEN3D* quadWithoutDiagonal() {
  // Without the diagonal, points 0 and 2 keep two facets and two edges each, which by count alone
  // looks like a closed fan.
  GEN3D* s = testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {3, 0, 1, 2, 3, 0, 2, 3});
  REP3D* r = rep(s);
  for (int e = 0; e < r->numEdges; ++e)
    if ((r->edges[e].first == 2 && r->edges[e].second == 0) || (r->edges[e].first == 0 && r->edges[e].second == 2)) {
      // Closing the gap renumbers the later edges, so this has to happen before any table that
      // stores edge indices is built.
      std::copy(r->edges + e + 1, r->edges + r->numEdges, r->edges + e);
      --r->numEdges;
      break;
    }
  return s;
}

// Each case holds a factory, not a shape, because parameter values are created before the test
// body runs, while the shape has to be made inside the test's window scope and freed by it.
struct FanCase {
  const char* name;
  std::function<GEN3D*()> make;
  int status;
};

class FanOrder : public ::testing::TestWithParam<FanCase> {};

TEST_P(FanOrder, StatusAndOrder) {
  testkit::WindowScope window;
  GEN3D* shape = GetParam().make();
  // The unordered rows, kept when ordering fails.
  GetTopologyREP3D(shape, kTopoVertexEdges | kTopoVertexFacets);
  // The rows are copied out because the next call may rebuild or reorder the tables they are read
  // from.
  std::vector<std::vector<int>> before;
  for (int v = 0; v < rep(shape)->numPts; ++v) before.push_back(row(rep(shape)->topo.vertexEdges, v));
  TOPOLOGY* t = GetTopologyREP3D(shape, 15);
  // The result points into the shape itself, so it is not freed separately and ends with the
  // shape.
  ASSERT_EQ(t, &rep(shape)->topo);
  EXPECT_EQ(t->status, GetParam().status);
  // The flags read the same whether or not the ordering succeeded; only the status tells the two
  // apart.
  EXPECT_EQ(t->flags, 15u);
  if (GetParam().status == kTopoStatusConsistent) {
    EXPECT_TRUE(inFanOrder(shape));
  } else {
    for (int v = 0; v < rep(shape)->numPts; ++v) EXPECT_EQ(row(t->vertexEdges, v), before[v]) << v;
  }
  Free_GEN3D(shape);
}

// The consistent cases mix border points and closed fans. The two cases of disagreeing counts
// reach that status by different routes: a walk that closes too early and a walk that lacks an
// edge.
INSTANTIATE_TEST_SUITE_P(
    Shapes, FanOrder,
    ::testing::Values(
        FanCase{"Quad", [] { return testkit::grid(1, 1); }, kTopoStatusConsistent},
        FanCase{"Cube", [] { return testkit::unitCube(); }, kTopoStatusConsistent},
        FanCase{"OpenBox", [] { return testkit::openBox(); }, kTopoStatusConsistent},
        FanCase{"Grid3x3", [] { return testkit::grid(3, 3); }, kTopoStatusConsistent},
        FanCase{"ThreeFacetsOnEdge", threeFacetsOnEdge, kTopoStatusNonManifoldEdge},
        FanCase{"TwoClosedFansOnOnePoint", twoTetrahedraOnOnePoint, kTopoStatusCountsDisagree},
        FanCase{"MissingEdge", quadWithoutDiagonal, kTopoStatusCountsDisagree}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Topology, QuadRowsStartWithTheLeavingEdge) {
  testkit::WindowScope window;
  GEN3D* quad = testkit::grid(1, 1);
  TOPOLOGY* t = GetTopologyREP3D(quad, 15);
  const REP3D* r = rep(quad);
  // Each corner of a lone quad has one facet and two edges, so all four are border points and the
  // start of each row is fixed by the leaving side.
  for (int v = 0; v < 4; ++v) {
    ASSERT_EQ(t->vertexFacets[v][0], 1);
    ASSERT_EQ(t->vertexEdges[v][0], 2);
    EXPECT_TRUE(sideLeaves(r, 0, t->vertexEdges[v][1], v)) << v;
  }
  // Signed rows: e + 1 along the edge, ~e against it, one per side.
  ASSERT_EQ(t->facetEdges[0][0], 4);
  const int* facet = facetAt(r, 0);
  for (int j = 0; j < 4; ++j) {
    const int entry = t->facetEdges[0][1 + j];
    // Since ~e equals -(e + 1), edge 0 is stored as 1 or -1 and edge 3 as 4 or -4. Zero never
    // occurs, so the sign alone gives the direction.
    const int e = entry > 0 ? entry - 1 : ~entry;
    // Decoded, entry j must begin at corner j: at the edge's first point when run along it, at its
    // second when run against it.
    EXPECT_EQ(entry > 0 ? r->edges[e].first : r->edges[e].second, facet[1 + j]);
  }
  Free_GEN3D(quad);
}

TEST(Topology, CubePointsHaveThreeFacetsAndEdges) {
  testkit::WindowScope window;
  GEN3D* cube = testkit::unitCube();
  TOPOLOGY* t = GetTopologyREP3D(cube, 15);
  for (int v = 0; v < 8; ++v) {
    EXPECT_EQ(t->vertexFacets[v][0], 3);
    EXPECT_EQ(t->vertexEdges[v][0], 3);
  }
  // The cube is closed, so an edge with one facet or three would mean a wrong table.
  for (int e = 0; e < rep(cube)->numEdges; ++e) EXPECT_EQ(t->edgeFacets[e][0], 2);
  Free_GEN3D(cube);
}

TEST(Topology, UnsignedRowsEndWithTheFacetPosition) {
  testkit::WindowScope window;
  GEN3D* box = testkit::openBox();
  TOPOLOGY* t = GetTopologyREP3D(box, 15);
  // Asking for the edge tables without ordering goes back to the unsigned
  // form.
  t = GetTopologyREP3D(box, kTopoEdgeFacets);
  EXPECT_EQ(t->flags & kTopoOrdered, 0u);
  const REP3D* r = rep(box);
  for (int f = 0; f < r->numFacets; ++f) {
    const int* facet = facetAt(r, f);
    // After the edges comes one extra entry, the 1-based place of the facet's count in the facet
    // list. For the box's quads that is 1, 6, 11 and so on.
    EXPECT_EQ(t->facetEdges[f][1 + facet[0]], int(facet - r->facets) + 1);
    for (int j = 0; j < facet[0]; ++j) EXPECT_TRUE(facetHasEdge(r, f, t->facetEdges[f][1 + j]));
  }
  Free_GEN3D(box);
}

// The fourth point belongs to no facet. Building the tables drops it, so the call can change
// `numPts`, and a count read before it may be stale after it.
TEST(Topology, IsolatedPointIsRemovedAndOneRebuildIsConsistent) {
  testkit::WindowScope window;
  GEN3D* shape = testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {3, 0, 1, 2});
  TOPOLOGY* t = GetTopologyREP3D(shape, 15);
  EXPECT_EQ(t->status, kTopoStatusConsistent);
  EXPECT_EQ(t->flags, 15u);
  EXPECT_EQ(rep(shape)->numPts, 3);
  Free_GEN3D(shape);
}

TEST(Topology, ProgressShowsEdgesThenTwicePerFacet) {
  testkit::WindowScope window;
  GEN3D* cube = testkit::unitCube();
  // Clearing comes after the cube is made, so that the log holds only what the table build
  // reports.
  kyrelhost::clearEvents();
  GetTopologyREP3D(cube, kTopoEdgeFacets);
  const auto& ev = kyrelhost::events();
  // Two displays of 14 events each: an opening, twelve steps and a closing. The first steps
  // through the 12 edges, the second through 6 facets twice, which puts its opening at index 14.
  ASSERT_EQ(ev.size(), size_t(1 + 12 + 1 + 1 + 12 + 1));
  EXPECT_EQ(ev[0], "InitWait 8195 1 12 1");
  EXPECT_EQ(ev[12], "DoWait 11");
  EXPECT_EQ(ev[13], "CloseWait");
  EXPECT_EQ(ev[14], "InitWait 8451 1 12 0");
  EXPECT_EQ(ev[26], "DoWait 11");
  EXPECT_EQ(ev[27], "CloseWait");
  Free_GEN3D(cube);
}

TEST(Topology, WithoutProgressSlotsTheTablesAreStillBuilt) {
  testkit::WindowScope window;
  GEN3D* cube = testkit::unitCube();
  // The slots are global, so they are saved here and put back straight after the call; otherwise
  // later tests would run without a progress display.
  const auto init = _KRUN_InitWait;
  const auto step = _KRUN_DoWait;
  const auto close = _KRUN_CloseWait;
  _KRUN_InitWait = nullptr;
  _KRUN_DoWait = nullptr;
  _KRUN_CloseWait = nullptr;
  kyrelhost::clearEvents();
  TOPOLOGY* t = GetTopologyREP3D(cube, 15);
  _KRUN_InitWait = init;
  _KRUN_DoWait = step;
  _KRUN_CloseWait = close;
  EXPECT_TRUE(kyrelhost::events().empty());
  EXPECT_EQ(t->status, kTopoStatusConsistent);
  Free_GEN3D(cube);
}

TEST(Topology, CopiesOwnTheirTablesAndReleaseTheOldOnes) {
  testkit::WindowScope window;
  GEN3D* cube = testkit::unitCube();
  GetTopologyREP3D(cube, 15);
  GEN3D* copy = Copy_GEN3D(cube);
  // The copy's tables are its own: freeing them leaves the source's whole.
  EXPECT_NE(rep(copy)->topo.vertexEdges, rep(cube)->topo.vertexEdges);
  EXPECT_EQ(rep(copy)->topo.flags, 15u);
  FreeTopoGEN3D(copy);
  EXPECT_TRUE(inFanOrder(cube));
  GEN3D* other = testkit::unitCube();
  // This cube gets tables of its own first, so that the copy below has something to release. The
  // guard starts afterwards, and zero then means the new tables are balanced by the old ones given
  // back.
  GetTopologyREP3D(other, 7);
  testkit::LeakGuard guard;
  CopyTopoREP3D(rep(other), rep(cube));
  EXPECT_EQ(guard.leaked(), 0);
  EXPECT_TRUE(inFanOrder(other));
  Free_GEN3D(other);
  Free_GEN3D(copy);
  Free_GEN3D(cube);
}

TEST(Topology, FreeTopoReleasesGroupsRecursively) {
  testkit::WindowScope window;
  GEN3D* a = testkit::unitCube();
  GEN3D* b = testkit::openBox();
  GEN3D* group = testkit::groupOf({a, testkit::groupOf({b})});
  GetTopologyREP3D(a, 15);
  GetTopologyREP3D(b, 7);
  testkit::LeakGuard guard;
  FreeTopoGEN3D(group);
  // The guard was started when the tables already existed, so releasing them without allocating
  // brings the balance below zero.
  EXPECT_LT(guard.leaked(), 0);
  for (GEN3D* s : {a, b}) {
    // Flags and pointers must be cleared together: a flag left set would announce a table that is
    // gone.
    EXPECT_EQ(rep(s)->topo.flags, 0u);
    EXPECT_EQ(rep(s)->topo.vertexEdges, nullptr);
  }
  Free_GEN3D(group);
}

// ---- Stand-alone builders ----------------------------------------------------------

TEST(TopologyBuilders, EdgeFacetPairsCountsAndVertexFlux) {
  testkit::WindowScope window;
  GEN3D* box = testkit::openBox();
  const REP3D* r = rep(box);
  TOPOLOGY* t = GetTopologyREP3D(box, 7);
  int* pairs = Cree_aretes_facettes(box, t->vertexEdges);
  int* counts = NumFacByEdge(box);
  int border = 0;
  for (int e = 0; e < r->numEdges; ++e) {
    EXPECT_EQ(counts[e], t->edgeFacets[e][0]);
    EXPECT_EQ(pairs[2 * e], t->edgeFacets[e][1]);
    // Each edge has two slots in `pairs`; a border edge fills the second with -1.
    EXPECT_EQ(pairs[2 * e + 1], counts[e] == 2 ? t->edgeFacets[e][2] : -1);
    border += counts[e] == 1;
  }
  // The five quads have 20 sides. Eight edges shared by two facets take 16 of them, which leaves 4
  // border edges around the opening.
  EXPECT_EQ(border, 4);
  // A row holds the number of edges at the point, a border mark, and then one pair per edge: the
  // edge index and the point at its other end. Pair j therefore starts at 2 + 2 * j.
  int** flux = Flux_sommets(box, t->edgeFacets);
  for (int v = 0; v < 8; ++v) {
    EXPECT_EQ(flux[v][0], 3);
    // The top ring (y = 1) is the border.
    EXPECT_EQ(flux[v][1], r->points[v].y == 1.0f ? 1 : 0) << v;
    for (int j = 0; j < flux[v][0]; ++j) {
      const EDGE& e = r->edges[flux[v][2 + 2 * j]];
      EXPECT_EQ(flux[v][3 + 2 * j], e.first == v ? e.second : e.first);
    }
  }
  int** entries = Cree_tab_Facettes(box);
  int* sizes = Cree_facettes_nbaretes(box);
  int** signedRows = Cree_fac_aretes(box, t->vertexEdges);
  for (int f = 0; f < r->numFacets; ++f) {
    // These entries are addresses inside the shape's own facet list, so they are valid only as
    // long as that list is.
    EXPECT_EQ(entries[f], facetAt(r, f));
    EXPECT_EQ(sizes[f], 4);
    EXPECT_EQ(signedRows[f][0], 4);
  }
  Free(pairs);
  Free(counts);
  // The rows share one block that begins at row 0, so it is freed through `flux[0]` before the
  // array holding that pointer. The signed rows below go the same way.
  Free(flux[0]);
  Free(flux);
  // Only the array is freed here, since its entries point into the box's facets.
  Free(entries);
  Free(sizes);
  Free(signedRows[0]);
  Free(signedRows);
  Free_GEN3D(box);
}

TEST(FacetUtilities, OffsetsAndCyclicSearch) {
  const int list[] = {3, 0, 1, 2, 4, 3, 4, 5, 6, 3, 7, 8, 9};
  EXPECT_EQ(OffsetFacet(list, 0), 0);
  // Facets 0 and 1 take 4 and 5 places, so facet 2 starts at 9.
  EXPECT_EQ(OffsetFacet(list, 2), 9);
  const int values[] = {5, 6, 7, 8};
  EXPECT_EQ(CyclicIntExiste(6, values, 4, 4, 2), 1);
  // Only two values are looked at, starting from index 2: 7 and 8. The 6 at index 1 would need the
  // wrap, which the call above reaches with four.
  EXPECT_EQ(CyclicIntExiste(6, values, 4, 2, 2), -1);
  // The start is reduced modulo the length, so 7 becomes 3 and the single value looked at is 8.
  EXPECT_EQ(CyclicIntExiste(8, values, 4, 1, 7), 3);
  EXPECT_EQ(CyclicIntExiste(9, values, 4, 4, 0), -1);
  const int facet[] = {4, 10, 11, 12, 11};
  // Positions in a facet count from 1, since place 0 holds the length. That leaves 0 free to mean
  // not found, where the plain search returns -1.
  EXPECT_EQ(CyclicFacExiste(11, facet, 1), 2);
  EXPECT_EQ(CyclicFacExiste(11, facet, 3), 4);
  EXPECT_EQ(CyclicFacExiste(10, facet, 3), 1);
  EXPECT_EQ(CyclicFacExiste(13, facet, 1), 0);
}

TEST(FacetUtilities, SuccessorStepsOverTheBridgeIntoAHole) {
  // Outer ring 0 1 2 3, hole 4 5 6 7 hung on the bridge 0 - 4.
  const int facet[] = {10, 0, 4, 5, 6, 7, 4, 0, 1, 2, 3};
  int next = -1;
  // Position 1 holds point 0, followed by the bridge to 4. The successor is taken from the other
  // occurrence of 0, at position 7, which gives point 1; the return value 1 reports the step over
  // the bridge.
  EXPECT_EQ(SuccPtInFac(1, facet, &next), 1);
  EXPECT_EQ(next, 1);
  EXPECT_EQ(SuccPtInFac(8, facet, &next), 0);
  EXPECT_EQ(next, 2);
  int prev = -1;
  // Position 7 is point 0 again, coming back from the hole. Its predecessor on the outer ring is
  // point 3, not point 4.
  EXPECT_EQ(PrecPtInFac(7, facet, &prev), 1);
  EXPECT_EQ(prev, 3);
  EXPECT_EQ(PrecPtInFac(8, facet, &prev), 0);
  EXPECT_EQ(prev, 0);
  const int repeated[] = {3, 5, 5, 6};
  next = -1;
  // The corner after position 1 is the same point 5, so the call returns 0 and leaves `next` as it
  // was.
  EXPECT_EQ(SuccPtInFac(1, repeated, &next), 0);
  EXPECT_EQ(next, -1);
}

// ---- Manifold conversion ------------------------------------------------------------

TEST(Manifold, TwoQuadsOnOneCornerAreSplit) {
  testkit::WindowScope window;
  GEN3D* shape = testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 0, 0}, {-1, -1, 0}, {0, -1, 0}},
                                    {4, 0, 1, 2, 3, 4, 0, 4, 5, 6});
  // Point 0 has two facets but four edges, more than one fan can have. Giving one quad its own
  // copy of the point raises the count from 7 to 8.
  EXPECT_TRUE(DuplicateManifoldPtREP3D(shape));
  EXPECT_EQ(rep(shape)->numPts, 8);
  EXPECT_TRUE(testkit::isValidMesh(shape));
  EXPECT_EQ(GetTopologyREP3D(shape, 15)->status, kTopoStatusConsistent);
  GEN3D* cube = testkit::unitCube();
  EXPECT_FALSE(DuplicateManifoldPtREP3D(cube));
  // Two closed fans meeting at one point have equal counts: not detected.
  GEN3D* tetrahedra = twoTetrahedraOnOnePoint();
  EXPECT_FALSE(DuplicateManifoldPtREP3D(tetrahedra));
  Free_GEN3D(shape);
  Free_GEN3D(cube);
  Free_GEN3D(tetrahedra);
}

TEST(Manifold, ThirdFacetOnAnEdgeGetsItsOwnPoints) {
  testkit::WindowScope window;
  GEN3D* source = threeFacetsOnEdge();
  // The polyline is there to show that a member without facets is carried over into the result,
  // next to the converted shape.
  GEN3D* group = testkit::groupOf({source, testkit::polyline(3)});
  GEN3D* result = Manifold2NonManifoldGEN3D(group);
  ASSERT_TRUE(result->status & kKindGroup);
  GEN3D* shape = static_cast<GROUP3D*>(result)->child;
  // The third triangle gets copies of both ends of the shared edge, which makes 5 + 2 points. The
  // source keeps its 5, so source and result are freed separately.
  EXPECT_EQ(rep(shape)->numPts, rep(source)->numPts + 2);
  EXPECT_EQ(rep(source)->numPts, 5);
  EXPECT_TRUE(testkit::isValidMesh(shape));
  int* counts = NumFacByEdge(shape);
  for (int e = 0; e < rep(shape)->numEdges; ++e) EXPECT_LE(counts[e], 2);
  Free(counts);
  EXPECT_TRUE(shape->next->status & kKindCurve);
  Free_GEN3D(result);
  Free_GEN3D(group);
}

// ---- Grid fills ------------------------------------------------------------------------------

// A grid of rows x across quads, its rows closing when closedU and its last
// row joining its first when closedV, placed on a torus (or the part of it
// the layout covers) so that no two points coincide.
GEN3D* gridMesh(int rows, int across, bool closedU, bool closedV) {
  // A closed direction needs no repeated last point: 4 x 6 quads closed both ways use 24 points,
  // while 3 x 4 open quads use 5 points in each of 4 rows, 20 in all.
  const int row = closedU ? across : across + 1, count = closedV ? rows : rows + 1;
  std::vector<POINT3D> points;
  for (int r = 0; r < count; ++r)
    for (int c = 0; c < row; ++c) {
      // An open direction covers less than half a turn, so its ends stay apart. The distance 3 +
      // cos(v) from the axis is at least 2, so rows do not collapse either.
      const double u = 2 * kPi * c / (closedU ? row : 2 * row), v = 2 * kPi * r / (closedV ? count : 2 * count);
      points.push_back({float((3 + std::cos(v)) * std::cos(u)), float(std::sin(v)), float((3 + std::cos(v)) * std::sin(u))});
    }
  std::vector<int> facets;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < across; ++c) {
      // The wrap matters only in a closed direction; in an open one the next row or column always
      // exists.
      const int r1 = (r + 1) % count, c1 = (c + 1) % row;
      facets.insert(facets.end(), {4, r * row + c, r1 * row + c, r1 * row + c1, r * row + c1});
    }
  GEN3D* g = kyrelhost::makeMeshShape(points, facets);
  // The fill goes by this row length to recognise a grid.
  rep(g)->gridRow = row;
  return g;
}

// Every row of the four tables.
std::vector<std::vector<int>> tablesOf(const REP3D* r) {
  std::vector<std::vector<int>> out;
  const TOPOLOGY& t = r->topo;
  for (int e = 0; e < r->numEdges; ++e) out.push_back(row(t.edgeFacets, e));
  for (int f = 0; f < r->numFacets; ++f) out.push_back(row(t.facetEdges, f));
  for (int v = 0; v < r->numPts; ++v) {
    out.push_back(row(t.vertexFacets, v));
    out.push_back(row(t.vertexEdges, v));
  }
  return out;
}

// The layout has to repeat the closing choices made in the factory, along the rows first and then
// across them.
struct GridFillCase {
  const char* name;
  std::function<GEN3D*()> make;  // the object handed over
  QUAD_GRID_INFO layout;
};

class GridFill : public ::testing::TestWithParam<GridFillCase> {};

// The fill releases whatever tables the mesh had and gives all four, fans
// ordered, as the general builder gives them.
TEST_P(GridFill, TablesAreTheGeneralBuilders) {
  testkit::WindowScope window;
  GEN3D* obj = GetParam().make();
  ASSERT_TRUE(obj);
  // A smoothed object keeps its control mesh in `ctrl`, and the tables are expected there although
  // the object itself is handed over.
  REP3D* mesh = (rep(obj)->status & kCtrlSmoothing) ? rep(rep(obj)->ctrl) : rep(obj);
  // One table is built beforehand so that the fill meets existing tables.
  GetTopologyREP3D(mesh, kTopoVertexEdges);
  TOPOLOGY* t = FillQuadMeshTopoREP3D(obj, &GetParam().layout);
  ASSERT_EQ(t, &mesh->topo);
  EXPECT_EQ(t->flags, kTopoVertexEdges | kTopoVertexFacets | kTopoEdgeFacets | kTopoOrdered);
  EXPECT_EQ(t->status, kTopoStatusConsistent);
  EXPECT_TRUE(inFanOrder(mesh));
  const auto filled = tablesOf(mesh);
  // Without this release the general builder could find the filled tables in place, and the
  // comparison would prove nothing. The rows were copied out before it for the same reason.
  FreeTopoGEN3D(mesh);
  GetTopologyREP3D(mesh, kTopoVertexEdges | kTopoVertexFacets | kTopoEdgeFacets | kTopoOrdered);
  EXPECT_EQ(filled, tablesOf(mesh));
  Free_GEN3D(obj);
}

INSTANTIATE_TEST_SUITE_P(
    Grids, GridFill,
    ::testing::Values(GridFillCase{"OpenGrid", [] { return gridMesh(3, 4, false, false); }, {0, 0}},
                      GridFillCase{"ClosedRows", [] { return gridMesh(3, 5, true, false); }, {1, 0}},
                      GridFillCase{"Torus", [] { return gridMesh(4, 6, true, true); }, {1, 1}},
                      GridFillCase{"SmoothedGrid",
                                   [] { return NewCatmullClarkSmoothGEN3D(gridMesh(2, 3, false, false), 1); },
                                   {0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// A mesh that is not a grid of the layout keeps its tables.
TEST(GridFill, OtherMeshesAreRefused) {
  testkit::WindowScope window;
  GEN3D* cube = testkit::unitCube();
  GetTopologyREP3D(cube, kTopoVertexEdges);
  // Comparing this address later shows that a refusal left the table in place, not merely rebuilt
  // it with equal contents.
  int** rows = rep(cube)->topo.vertexEdges;
  const QUAD_GRID_INFO open{0, 0};
  EXPECT_EQ(FillQuadMeshTopoREP3D(cube, &open), nullptr);
  rep(cube)->gridRow = 4;
  EXPECT_EQ(FillQuadMeshTopoREP3D(cube, &open), nullptr) << "six quads are not the three cells of two rows";
  EXPECT_EQ(rep(cube)->topo.vertexEdges, rows);
  EXPECT_EQ(rep(cube)->topo.flags, kTopoVertexEdges);
  GEN3D* grid = gridMesh(2, 2, false, false);
  EXPECT_EQ(FillQuadMeshTopoREP3D(grid, nullptr), nullptr);
  const QUAD_GRID_INFO torus{1, 1};
  // Nine points closed both ways would need nine quads, and this open grid has four.
  EXPECT_EQ(FillQuadMeshTopoREP3D(grid, &torus), nullptr);
  Free_GEN3D(grid);
  Free_GEN3D(cube);
}

}  // namespace
