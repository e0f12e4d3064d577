/*
 * Exercises scene objects from creation to release: ids, times, colours, status bits, edge and
 * facet adders, deep and partial copies, the window's object list and the garbage sets used by
 * tools. Cases build small meshes with the test kit, run a kernel operation and compare the arrays
 * with lists worked out by hand or with a plain model kept beside them. Where a window scope is
 * open, new objects join its list and take colours from its palette. An object that borrows a
 * control object is detached from it before either is freed, and leak counts start after module
 * buffers have been warmed up.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/array.h"
#include "geokern/bounds.h"
#include "geokern/layer.h"
#include "geokern/memory.h"
#include "geokern/meshedit.h"
#include "geokern/nurbs.h"
#include "geokern/occur.h"
#include "geokern/stamps.h"
#include "geokern/topology.h"
#include "geokern/window.h"
#include "shapes.h"
#include "testkit.h"

namespace {

using testkit::rep;
using testkit::group;

// Order and orientation are kept, because several tests fix both and not just the set of edges.
std::vector<std::pair<int, int>> edgesOf(GEN3D* obj) {
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < rep(obj)->numEdges; ++i) out.emplace_back(rep(obj)->edges[i].first, rep(obj)->edges[i].second);
  return out;
}

std::vector<int> facetsOf(GEN3D* obj) { return std::vector<int>(rep(obj)->facets, rep(obj)->facets + rep(obj)->facetLen); }

// Makes obj a smoothed object in control-point mode over ctrl, as the
// smoothing constructors will (the test detaches it again before freeing).
void controlBy(GEN3D* obj, GEN3D* ctrl) {
  obj->status |= kCtrlSmoothing | kStatusCtrlPoints;
  rep(obj)->ctrl = ctrl;
}

// Hands the control object back to the caller, who frees it on its own. Clearing the pointer and
// both status bits together keeps the object from claiming a control object it no longer has.
GEN3D* detachControl(GEN3D* obj) {
  GEN3D* ctrl = rep(obj)->ctrl;
  rep(obj)->ctrl = nullptr;
  obj->status &= ~(kCtrlSmoothing | kStatusCtrlPoints);
  return ctrl;
}

// A vertex-to-edges table [1, i] per point, built as the topology builder
// builds its tables (untracked, one block of rows).
void giveTopology(GEN3D* obj) {
  REP3D* r = rep(obj);
  garbyEnterSafe();
  int** rows = static_cast<int**>(Alloc(r->numPts, sizeof(int*)));
  // One block holds all rows, two ints for each point: the row of point 3 starts at block + 6 and
  // holds 1, 3. Since each row names its own point, a later test can tell whether a copied row is
  // the right one.
  int* block = static_cast<int*>(Alloc(2 * r->numPts, sizeof(int)));
  garbyGoOutSafe();
  for (int i = 0; i < r->numPts; ++i) {
    rows[i] = block + 2 * i;
    rows[i][0] = 1;
    rows[i][1] = i;
  }
  r->topo.vertexEdges = rows;
  r->topo.flags = kTopoVertexEdges;
  r->topo.status = 0;
}

class ObjectsTest : public ::testing::Test {
 protected:
  // Colour indices start at 16 and advance by 8 over four steps, which gives the 16, 24, 32, 40,
  // 16 expected further down.
  testkit::WindowScope window{kyrelhost::WindowSettings{16, 4, 8, "A"}};
};

// ---- Ids, times, colours ---------------------------------------------------------

TEST_F(ObjectsTest, IdsAndCreationTimesAreUniqueAndIncreasing) {
  GEN3D* a = Init_GEN3D(0, nullptr);
  GEN3D* b = Init_GEN3D(0, nullptr);
  EXPECT_EQ(b->id, a->id + 1);
  EXPECT_GT(b->created, a->created);  // also within one tick
  EXPECT_EQ(a->modified, a->created);
  GEN3D* copy = Copy_GEN3D(a);
  EXPECT_GT(copy->id, b->id);
  EXPECT_GT(copy->created, b->created);
  GEN3D* mirror = Mirror_Copy_GEN3D(b);
  EXPECT_GT(mirror->id, copy->id);
  // A mirror copy gets an id of its own but keeps both times of its source, whereas a plain copy
  // is stamped anew.
  EXPECT_EQ(mirror->created, b->created);
  EXPECT_EQ(mirror->modified, b->modified);
  for (GEN3D* o : {a, b, copy, mirror}) Free_GEN3D(o);
}

// Two touches within one clock tick still give two modification times, so
// caches keyed on (id, time) cannot keep a stale entry.
TEST_F(ObjectsTest, ModificationTimesStrictlyIncrease) {
  GEN3D* a = testkit::unitCube();
  const uint32_t t0 = a->modified;
  Touch_GEN3D(a, false);
  const uint32_t t1 = a->modified;
  Touch_GEN3D(a, false);
  EXPECT_GT(t1, t0);
  EXPECT_GT(a->modified, t1);
  Free_GEN3D(a);
}

TEST_F(ObjectsTest, WholeTouchReachesControlTreeAndTheObjectItself) {
  GEN3D* c = testkit::unitCube();
  GEN3D* a = testkit::unitCube();
  GEN3D* b = testkit::polyline(3);
  controlBy(a, c);
  GEN3D* g = testkit::groupOf({a, b});
  // All four times are saved before the touch, since each of them has to move on its own.
  const uint32_t ta = a->modified, tb = b->modified, tc = c->modified, tg = g->modified;
  Touch_GEN3D(g, true);
  EXPECT_GT(g->modified, tg);
  EXPECT_GT(c->modified, tc);
  EXPECT_GT(a->modified, ta);
  EXPECT_GT(b->modified, tb);
  // The control object is stamped first, so the object made from it is always the newer of the two
  // after a whole touch.
  EXPECT_GT(a->modified, c->modified);  // after its control tree
  // Must come before the control object is freed, or the shape would still point at it while the
  // group is released.
  detachControl(a);
  Free_GEN3D(c);
  Free_GEN3D(g);
}

// Each window's cycle starts at its first colour: a scene shown in a new
// window takes the colours it took in the first, whatever was made before.
TEST_F(ObjectsTest, ColourCycleStepsThroughThePaletteFromEachWindowsStart) {
  std::vector<GEN3D*> made;
  std::vector<int> indices;
  for (int i = 0; i < 5; ++i) {
    made.push_back(Init_GEN3D(0, nullptr));
    indices.push_back(made.back()->colourIndex);
    // The colour is a copy of the palette entry, three bytes long, and not a reference to it.
    EXPECT_EQ(0, std::memcmp(made.back()->rgb, window->palette[made.back()->colourIndex], 3));
  }
  EXPECT_EQ(indices, (std::vector<int>{16, 24, 32, 40, 16}));
  // A copy takes the next step but shows the source's colour.
  GEN3D* src = made.back();  // index 16
  // Changed away from the palette, so the copy's first byte shows whether the colour came from the
  // source or from the cycle.
  src->rgb[0] = 1;
  GEN3D* copy = Copy_GEN3D(src);
  EXPECT_EQ(copy->colourIndex, 16);
  EXPECT_EQ(copy->rgb[0], 1);
  made.push_back(copy);
  // Another window starts its own cycle; this one's goes on where it was.
  {
    testkit::WindowScope other{kyrelhost::WindowSettings{16, 4, 8, "A"}};
    GEN3D* first = Init_GEN3D(0, nullptr);
    EXPECT_EQ(first->colourIndex, 16);
    Free_GEN3D(first);
  }
  GEN3D* next = Init_GEN3D(0, nullptr);
  // Index 24 was used up by the copy, although the copy shows 16. The other window's object took
  // nothing from this cycle, so the next one here is 32.
  EXPECT_EQ(next->colourIndex, 32);
  made.push_back(next);
  for (GEN3D* o : made) Free_GEN3D(o);
}

TEST(ObjectsNoWindow, CreationWorksWithoutAWindow) {
  // The test means something only if no window is current, so it stops here when an earlier one
  // was left behind.
  ASSERT_EQ(gWindow, nullptr);
  GEN3D* a = Init_GEN3D(kKindCurve, nullptr);
  EXPECT_EQ(a->colourIndex, 0);
  EXPECT_EQ(a->rgb[0] + a->rgb[1] + a->rgb[2], 0);
  EXPECT_EQ(layerGetName(a), nullptr);
  EXPECT_EQ(winGetScene(0), nullptr);
  Free_GEN3D(a);
}

// ---- Kinds and status --------------------------------------------------------------

struct KindRow {
  const char* name;
  uint32_t bits;
  uint32_t status;
};

class InitKinds : public ::testing::TestWithParam<KindRow> {
 protected:
  testkit::WindowScope window;
};

TEST_P(InitKinds, StatusAfterCreation) {
  GEN3D* obj = Init_GEN3D(GetParam().bits, nullptr);
  EXPECT_EQ(obj->status, GetParam().status);
  Free_GEN3D(obj);
}

// Bits that a new curve or shape carries besides its kind. Groups, spots and cameras get only the
// visible bit, and a group also drops the open bit it was asked for.
constexpr uint32_t kNewRep = kStatusVisible | kStatusOpenGridU | kStatusOpenGridV;
INSTANTIATE_TEST_SUITE_P(
    Rows, InitKinds,
    ::testing::Values(KindRow{"no_kind_is_shape", 0, kKindShape | kNewRep},
                      KindRow{"group_ignores_other_bits", kKindGroup | kStatusOpen, kKindGroup | kStatusVisible},
                      KindRow{"open_curve", kKindCurve | kStatusOpen, kKindCurve | kStatusOpen | kNewRep},
                      KindRow{"spot", kKindSpot, kKindSpot | kStatusVisible},
                      KindRow{"camera", kKindCamera | kStatusLocked, kKindCamera | kStatusLocked | kStatusVisible}),
    [](const auto& info) { return info.param.name; });

TEST_F(ObjectsTest, SpotGetsTheHostLightType) {
  auto* spot = static_cast<SPOT3D*>(Init_GEN3D(kKindSpot, nullptr));
  EXPECT_EQ(spot->lightType, _KRUN_getLightTypeFromTypeNum(1));
  EXPECT_EQ(spot->intParams[0], 5);
  EXPECT_EQ(spot->params2[2], 1.0f);
  Free_GEN3D(spot);
}

// One change of status bits with the kind and visibility expected afterwards.
struct StatusRow {
  const char* name;
  uint32_t kind;
  uint32_t bits;
  bool on;
  uint32_t objectKind;     // kind bit afterwards
  bool membersVisible;     // group rows: members keep 0x20
};

class StatusChange : public ::testing::TestWithParam<StatusRow> {
 protected:
  testkit::WindowScope window;
};

TEST_P(StatusChange, KindAndPropagationRules) {
  const StatusRow& row = GetParam();
  // The line lies two levels down, inside a group within the group, so a change that reached only
  // direct members would not pass.
  GEN3D* obj = row.kind == kKindGroup ? testkit::groupOf({testkit::unitCube(), testkit::groupOf({testkit::polyline(2)})})
                                      : Init_GEN3D(row.kind, nullptr);
  obj->status |= kStatusLocked;
  // The object is locked by the line above, so each row also shows that the lock does not hold a
  // status change back.
  dataSetGEN3DStatus(obj, row.bits, row.on);
  EXPECT_EQ(obj->status & kKindBits, row.objectKind);
  if (row.kind == kKindGroup) {
    EXPECT_EQ((obj->status & kStatusVisible) != 0, row.on);
    GEN3D* inner = group(obj)->child->next;
    EXPECT_EQ((group(inner)->child->status & kStatusVisible) != 0, row.membersVisible);
  }
  Free_GEN3D(obj);
}

// The first two rows differ only in the mask. The visible bit 0x20 alone is passed down to all
// members, while 0x60, which holds it together with another bit, changes the group and leaves the
// members visible. In the last two rows one kind bit turns a shape into a curve and back.
INSTANTIATE_TEST_SUITE_P(
    Rows, StatusChange,
    ::testing::Values(StatusRow{"group_combination_changes_group_only", kKindGroup, 0x60, false, kKindGroup, true},
                      StatusRow{"group_hide_reaches_every_descendant", kKindGroup, 0x20, false, kKindGroup, false},
                      StatusRow{"shape_becomes_curve", kKindShape, kKindCurve, true, kKindCurve, true},
                      StatusRow{"curve_becomes_shape", kKindCurve, kKindCurve, false, kKindShape, true}),
    [](const auto& info) { return info.param.name; });

// A change after which the record would need another body is refused.
TEST_F(ObjectsTest, StatusChangeNeedingAnotherBodyIsRefused) {
  GEN3D* shape = testkit::unitCube();
  const uint32_t before = shape->status;
  EXPECT_DEBUG_DEATH(dataSetGEN3DStatus(shape, kKindGroup, true), "another body");
  // Matters most in builds without debug checks: there the call runs in this process and has to
  // return with the status as it was. In a debug build it ends a child process instead.
  EXPECT_EQ(shape->status, before);
  Free_GEN3D(shape);
}

// ---- Edges and adders ---------------------------------------------------------------

TEST_F(ObjectsTest, ShapeEdgesFollowTheFirstFacetThatHasThem) {
  // The first triangle gives 0-1, 1-2 and 2-0. The second one's side 0-2 is the stored 2-0 and is
  // skipped, so only 2-3 and 3-0 follow.
  GEN3D* two = testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {3, 0, 1, 2, 3, 0, 2, 3});
  EXPECT_EQ(edgesOf(two), (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 0}}));
  EXPECT_TRUE(testkit::isValidMesh(two));
  Free_GEN3D(two);

  GEN3D* degenerate = Init_GEN3D(kKindShape, nullptr);
  POINT3D p{0, 0, 0};
  // The points lie a full unit apart, well beyond the merging tolerance, so six separate points
  // result.
  for (int i = 0; i < 6; ++i, p.x += 1) Cree_point_forme(degenerate, &p);
  // The adder would drop the repeated index: the list is written directly.
  REP3D* r = rep(degenerate);
  r->facets = static_cast<int*>(Alloc(4, sizeof(int)));
  const int facet[] = {3, 4, 4, 5};
  std::memcpy(r->facets, facet, sizeof facet);
  r->facetLen = 4;
  r->numFacets = 1;
  // The side 4-4 is dropped, 4-5 is stored, and the closing side 5-4 is the same edge again, which
  // leaves one.
  Cree_aretes_forme(degenerate);
  EXPECT_EQ(edgesOf(degenerate), (std::vector<std::pair<int, int>>{{4, 5}}));
  Free_GEN3D(degenerate);
}

std::vector<std::pair<int, int>> drawnEdgesOf(GEN3D* obj) {
  std::vector<std::pair<int, int>> out;
  // The callback is a plain function pointer, so the lambda captures nothing and reaches the
  // vector through the user argument.
  ForEachDrawnEdge(
      obj, [](int a, int b, void* user) { static_cast<std::vector<std::pair<int, int>>*>(user)->emplace_back(a, b); },
      &out);
  return out;
}

// A mesh handed on without edges is drawn by its facet sides, each once,
// and keeps having none; an object's own edges, however few, are what it
// is drawn with.
TEST_F(ObjectsTest, DrawnEdgesAreTheEdgesElseTheFacetSidesOnce) {
  GEN3D* two = testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {3, 0, 1, 2, 3, 0, 2, 3});
  // Saved first, because the edge array is freed next and the facet sides must come out in this
  // same order.
  const std::vector<std::pair<int, int>> sides = edgesOf(two);
  Free(rep(two)->edges);
  rep(two)->edges = nullptr;
  rep(two)->numEdges = 0;
  EXPECT_EQ(drawnEdgesOf(two), sides);
  // Drawing works out the sides without storing them: count and pointer are still empty
  // afterwards.
  EXPECT_EQ(rep(two)->numEdges, 0);
  EXPECT_EQ(rep(two)->edges, nullptr);
  // The diagonal 1-3 is no facet side. Once it is stored it is the only edge drawn, which shows
  // that stored edges replace the sides and are not added to them.
  Cree_arete_forme(two, 1, 3);
  EXPECT_EQ(drawnEdgesOf(two), (std::vector<std::pair<int, int>>{{1, 3}}));
  Free_GEN3D(two);

  const POINT3D line[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  GEN3D* open = Cree_forme_courbe(line, 3, 1);
  EXPECT_EQ(drawnEdgesOf(open), edgesOf(open));
  EXPECT_EQ(drawnEdgesOf(open).size(), 2u);
  Free_GEN3D(open);
  // Without an object there is nothing to draw, and the callback fails the test if it is called at
  // all.
  ForEachDrawnEdge(nullptr, [](int, int, void*) { ADD_FAILURE(); }, nullptr);
}

TEST_F(ObjectsTest, FacetAdderDropsRepeatedIndices) {
  GEN3D* obj = Init_GEN3D(kKindShape, nullptr);
  const int idx[] = {1, 1, 2, 3};
  // The second 1 is dropped and the stored count falls from 4 to 3, so count and indices still
  // agree. The shape has no points here, so only the index lists are under test.
  Cree_facette_forme(obj, 4, idx);
  EXPECT_EQ(facetsOf(obj), (std::vector<int>{3, 1, 2, 3}));
  EXPECT_EQ(rep(obj)->numFacets, 1);
  EXPECT_EQ(edgesOf(obj), (std::vector<std::pair<int, int>>{{1, 2}, {2, 3}, {3, 1}}));
  Free_GEN3D(obj);
}

// The edges a facet adds, found by scanning the list: what the facet
// adder must reproduce, order and orientation included.
void addFacetByScan(std::vector<std::pair<int, int>>& edges, const std::vector<int>& corners) {
  std::vector<int> kept;
  // Only neighbouring repeats are dropped: 1, 1, 2 becomes 1, 2, while an index that comes back
  // later in the facet stays.
  for (int c : corners)
    if (kept.empty() || kept.back() != c) kept.push_back(c);
  auto add = [&](int a, int b) {
    // A side counts as present in either direction. The one stored keeps the direction in which it
    // was first met.
    for (const auto& e : edges)
      if ((e.first == a && e.second == b) || (e.first == b && e.second == a)) return;
    edges.emplace_back(a, b);
  };
  // Written as j + 1 < size because the size is unsigned, and size - 1 would wrap around for an
  // empty list.
  for (size_t j = 0; j + 1 < kept.size(); ++j) add(kept[j], kept[j + 1]);
  // The closing side is added without comparing its ends, so the corner lists passed in must not
  // begin and end with the same index.
  if (!kept.empty()) add(kept.back(), kept.front());
}

// A grid of quads, both windings, with repeated corners and a degenerate
// side, built facet by facet: the same edge list as the scan gives.
TEST_F(ObjectsTest, FacetAdderMatchesTheScanOnAGrid) {
  GEN3D* obj = Init_GEN3D(kKindShape, nullptr);
  std::vector<std::pair<int, int>> expected;
  // Forty cells in a row need 41 points, so the cell at row 1, column 2 has its first corner at
  // 43.
  constexpr int kSide = 40, kRow = kSide + 1;
  for (int j = 0; j < kSide; ++j)
    for (int i = 0; i < kSide; ++i) {
      const int p = j * kRow + i;
      std::vector<int> corners = {p, p + kRow, p + kRow + 1, p + 1};
      // The same four corners the other way round, so shared sides are met in both the same and
      // the opposite direction.
      if ((i + j) % 3 == 0) corners = {p + 1, p + kRow + 1, p + kRow, p};
      // Doubles the second corner beside itself, which the adder has to drop again.
      if ((i + j) % 7 == 0) corners.insert(corners.begin() + 1, corners[1]);
      // Goes out along one side and straight back, then does the same along another. The four
      // sides come down to two edges, p to p + 1 and p to p + 41.
      if ((i * j) % 11 == 5) corners = {p, p + 1, p, p + kRow};
      Cree_facette_forme(obj, int(corners.size()), corners.data());
      addFacetByScan(expected, corners);
    }
  EXPECT_EQ(edgesOf(obj), expected);
  Free_GEN3D(obj);
}

// Changes made to the edges between two facets are seen by the next one.
struct EdgeChange {
  const char* name;
  void (*change)(GEN3D* obj);
};

class FacetAdderAfterChange : public testing::TestWithParam<EdgeChange> {};

TEST_P(FacetAdderAfterChange, AddsWhatTheListLacks) {
  testkit::ScopedGarbage garbage;
  GEN3D* obj = Init_GEN3D(kKindShape, nullptr);
  // The first quad stores 1-2 and the second meets it as 2-1. That shared side is the one the
  // changes below remove, rewrite or leave alone.
  const std::vector<int> first = {0, 1, 2, 3}, second = {1, 4, 5, 2};
  Cree_facette_forme(obj, 4, first.data());
  GetParam().change(obj);
  // Read after the change, so the scan starts from the list as the adder will find it and not from
  // what the first facet left.
  std::vector<std::pair<int, int>> expected = edgesOf(obj);
  Cree_facette_forme(obj, 4, second.data());
  addFacetByScan(expected, second);
  EXPECT_EQ(edgesOf(obj), expected);
  Free_GEN3D(obj);
}

// Each case would mislead an adder that remembered edges from the call before. The in-place
// rewrite is the hardest to notice, because array and count stay the same while entry 1 turns from
// 1-2 into 7-8.
INSTANTIATE_TEST_SUITE_P(
    Changes, FacetAdderAfterChange,
    testing::Values(
        EdgeChange{"SharedSideRemoved", [](GEN3D* obj) { Supprime_arete_forme(obj, 2, 1); }},
        EdgeChange{"EdgesRebuilt",
                   [](GEN3D* obj) {
                     // A rebuild comes first, then the shared side is removed from the fresh list,
                     // so the second facet has to bring it back.
                     Cree_aretes_forme(obj);
                     Supprime_arete_forme(obj, 1, 2);
                   }},
        EdgeChange{"SideRewrittenInPlace", [](GEN3D* obj) { rep(obj)->edges[1] = EDGE{7, 8}; }},
        EdgeChange{"OtherShapeBuilt",
                   [](GEN3D*) {
                     // The other shape also has a side 1-2. Anything remembered from it must not
                     // be taken for an edge of the shape under test.
                     GEN3D* other = Init_GEN3D(kKindShape, nullptr);
                     const int corners[] = {1, 2, 9};
                     Cree_facette_forme(other, 3, corners);
                     Free_GEN3D(other);
                   }},
        EdgeChange{"EdgesReplaced",
                   [](GEN3D* obj) {
                     // The new array holds the single edge 0-1, so all four sides of the second
                     // quad are missing and have to be added.
                     Free(rep(obj)->edges);
                     rep(obj)->edges = static_cast<EDGE*>(Alloc(1, sizeof(EDGE)));
                     rep(obj)->edges[0] = EDGE{0, 1};
                     rep(obj)->numEdges = 1;
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ObjectsTest, PointAdderMergesWithinTolerance) {
  GEN3D* obj = Init_GEN3D(kKindShape, nullptr);
  // The offsets are 0.00005 and 0.0002 along x. The first falls within the tolerance and gives
  // back index 0, the second lies beyond it and makes point 1.
  const POINT3D a{1, 2, 3}, near{1.00005f, 2, 3}, far{1.0002f, 2, 3};
  EXPECT_EQ(Cree_point_forme(obj, &a), 0);
  EXPECT_EQ(Cree_point_forme(obj, &near), 0);
  EXPECT_EQ(Cree_point_forme(obj, &far), 1);
  EXPECT_EQ(rep(obj)->numPts, 2);
  Free_GEN3D(obj);
}

TEST_F(ObjectsTest, ClosingACurveAddsTheClosingEdge) {
  GEN3D* curve = testkit::polyline(5);
  EXPECT_EQ(edgesOf(curve), (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 3}, {3, 4}}));
  // The open bit is cleared before the edges are rebuilt, since it decides whether the edge from
  // the last point back to the first, 4-0, is made.
  dataSetGEN3DStatus(curve, kStatusOpen, false);
  Cree_aretes_courbe(curve);
  EXPECT_EQ(rep(curve)->numEdges, 5);
  EXPECT_EQ(edgesOf(curve).back(), (std::pair<int, int>{4, 0}));
  EXPECT_TRUE(testkit::isValidMesh(curve));
  Free_GEN3D(curve);
}

TEST_F(ObjectsTest, RebuildingEdgesResetsEdgeTagsAndTopology) {
  GEN3D* cube = testkit::unitCube();
  MarkOccurREP3D(rep(cube), kOccurEdge, 3, kTagCrease);
  giveTopology(cube);
  dataUpdateEdges(cube);
  // The set now covers all 12 edges with none tagged. Old tags go by edge number and would say
  // nothing about a rebuilt list.
  EXPECT_EQ(rep(cube)->edgeOccur.count, 12);
  EXPECT_EQ(rep(cube)->edgeOccur.tagged, 0);
  EXPECT_EQ(rep(cube)->topo.vertexEdges, nullptr);
  EXPECT_TRUE(testkit::isValidMesh(cube));
  EXPECT_TRUE(testkit::isClosedMesh(cube));
  // Eight points less twelve edges plus six facets give 2, the value for a closed surface without
  // holes.
  EXPECT_EQ(testkit::eulerCharacteristic(cube), 2);
  Free_GEN3D(cube);
}

TEST_F(ObjectsTest, TestKitShapesAreValid) {
  GEN3D* box = testkit::openBox();
  GEN3D* g = testkit::grid(3, 2);
  GEN3D* c = testkit::circle(12, 5);
  EXPECT_TRUE(testkit::isValidMesh(box));
  EXPECT_FALSE(testkit::isClosedMesh(box));
  EXPECT_EQ(testkit::eulerCharacteristic(box), 1);
  EXPECT_TRUE(testkit::isValidMesh(g));
  // Three by two cells have 12 points, 17 edges and 6 facets, so 12 - 17 + 6 gives 1, as for a
  // sheet with one border.
  EXPECT_EQ(testkit::eulerCharacteristic(g), 1);
  EXPECT_TRUE(testkit::isValidMesh(c));
  EXPECT_FLOAT_EQ(c->box.xmax, 5);
  EXPECT_FLOAT_EQ(g->centre.x, 1.5f);
  EXPECT_EQ(0, std::memcmp(&g->box, &g->classBox, sizeof(BOX)));
  for (GEN3D* o : {box, g, c}) Free_GEN3D(o);
}

// ---- Copy and release ------------------------------------------------------------------

// Builds one object of each kind, fully dressed.
GEN3D* dressedObject(const std::string& kind) {
  if (kind == "shape") {
    GEN3D* cube = testkit::unitCube();
    // Marking is what creates a tag set. One facet and one point are enough for the copy to have
    // two sets to duplicate, while the edge set stays empty.
    MarkOccurREP3D(rep(cube), kOccurFacet, 2, kTagSelected);
    MarkOccurREP3D(rep(cube), kOccurPoint, 5, kTagHidden);
    giveTopology(cube);
    return cube;
  }
  if (kind == "nurbs_curve") {
    GEN3D* curve = testkit::polyline(4);
    curve->status |= kStatusNurbs;
    rep(curve)->nurbs = Creer_NURBS(3, rep(curve)->points, 4);
    return curve;
  }
  if (kind == "nurbs_patch") {
    GEN3D* g = testkit::grid(2, 2);
    g->status |= kStatusNurbs;
    rep(g)->nurbs = Creer_Patch_NURBS(2, 2, nullptr, 3, 3);
    return g;
  }
  if (kind == "spot") return Init_GEN3D(kKindSpot, nullptr);
  if (kind == "camera") return Init_GEN3D(kKindCamera, nullptr);
  // Any other name gives a nested group. The recursion ends there, because the names passed on
  // have branches of their own above.
  return testkit::groupOf({dressedObject("shape"), testkit::groupOf({testkit::circle(6, 1), dressedObject("spot")})});
}

void expectSameRep(GEN3D* a, GEN3D* b) {
  REP3D* ra = rep(a);
  REP3D* rb = rep(b);
  // Has to hold before the arrays are compared, because the length of the comparison comes from
  // the first object alone.
  ASSERT_EQ(ra->numPts, rb->numPts);
  EXPECT_NE(ra->points, rb->points);
  EXPECT_EQ(0, std::memcmp(ra->points, rb->points, sizeof(POINT3D) * size_t(ra->numPts)));
  EXPECT_EQ(edgesOf(a), edgesOf(b));
  if (ra->facets) {
    EXPECT_EQ(facetsOf(a), facetsOf(b));
  }
  EXPECT_EQ(ra->ptOccur.tagged, rb->ptOccur.tagged);
  EXPECT_EQ(ra->facetOccur.selected, rb->facetOccur.selected);
  if (ra->ptOccur.tags) {
    EXPECT_NE(ra->ptOccur.tags, rb->ptOccur.tags);
  }
  if (ra->topo.vertexEdges) {
    EXPECT_NE(ra->topo.vertexEdges, rb->topo.vertexEdges);
    // Goes through the copy's own row pointer to the last point. If a row still led into the
    // source's block, comparing the copies after the source is freed would read released memory.
    EXPECT_EQ(rb->topo.vertexEdges[ra->numPts - 1][1], ra->numPts - 1);
    EXPECT_EQ(rb->topo.flags, ra->topo.flags);
  }
  if (a->status & kStatusNurbs) {
    EXPECT_NE(ra->nurbs, rb->nurbs);
    // The nurbs pointer has no type of its own, so the kind bit decides whether it is read as a
    // curve or as a patch.
    const uint8_t same = (a->status & kKindCurve)
                             ? Equal_NURBS(static_cast<NURBS*>(ra->nurbs), static_cast<NURBS*>(rb->nurbs))
                             : Equal_PATCH_NURBS(static_cast<PATCH_NURBS*>(ra->nurbs), static_cast<PATCH_NURBS*>(rb->nurbs));
    EXPECT_EQ(same, 1);
  }
}

void expectSameTree(GEN3D* a, GEN3D* b) {
  ASSERT_EQ(a->status, b->status);
  EXPECT_NE(a->id, b->id);
  EXPECT_STREQ(a->name, b->name);
  if (a->status & kKindGroup) {
    GEN3D* cb = group(b)->child;
    for (GEN3D* ca = group(a)->child; ca; ca = ca->next, cb = cb->next) {
      // Stops when the second tree has fewer members. The check after the loop catches the
      // opposite case, where it has more.
      ASSERT_NE(cb, nullptr);
      EXPECT_NE(ca, cb);
      expectSameTree(ca, cb);
    }
    EXPECT_EQ(cb, nullptr);
  } else if (a->status & (kKindCurve | kKindShape)) {
    expectSameRep(a, b);
  }
}

class CopyRelease : public ::testing::TestWithParam<const char*> {
 protected:
  testkit::WindowScope window;
};

// A copy owns all its blocks: it outlives its source, and releasing both
// leaves no block behind.
TEST_P(CopyRelease, DeepCopyAndFullRelease) {
  Free_GEN3D(dressedObject(GetParam()));  // warm up module buffers
  testkit::LeakGuard guard;
  GEN3D* src = dressedObject(GetParam());
  strcpy(src->name, "source");
  GEN3D* copy = Copy_GEN3D(src);
  expectSameTree(src, copy);
  GEN3D* again = Copy_GEN3D(src);
  // Freed while two copies remain. Comparing them with each other afterwards shows that neither
  // depended on the source.
  Free_GEN3D(src);
  expectSameTree(copy, again);
  Free_GEN3D(copy);
  Free_GEN3D(again);
  // The window's list has to be empty too, group members included, since each of them was entered
  // there when it was made.
  EXPECT_EQ(arraySize(window->allObjects), 0);
  EXPECT_EQ(guard.leaked(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CopyRelease,
                         ::testing::Values("shape", "nurbs_curve", "nurbs_patch", "spot", "camera", "group"));

TEST_F(ObjectsTest, InitFromASourceTakesItsLooksAndOpenBit) {
  GEN3D* src = testkit::polyline(3);
  strcpy(src->name, "rail");
  src->rgb[1] = 77;
  src->ownColour = 1;
  layerSetName(src, "B");
  GEN3D* shape = Init_REP3D2(src, "a name longer than twenty");
  // The first 20 characters are kept and the rest is cut off.
  EXPECT_STREQ(shape->name, "a name longer than t");
  EXPECT_EQ(shape->rgb[1], 77);
  EXPECT_EQ(shape->ownColour, 1);
  // The open bit comes from the curve but the kind does not: the new object is a shape.
  EXPECT_TRUE(shape->status & kStatusOpen);
  EXPECT_TRUE(shape->status & kKindShape);
  EXPECT_STREQ(layerGetName(shape), "B");
  Free_GEN3D(shape);
  Free_GEN3D(src);
}

TEST_F(ObjectsTest, WindowListFollowsCreationAndRelease) {
  GEN3D* a = testkit::unitCube();
  GEN3D* b = testkit::groupOf({testkit::polyline(2)});
  // The cube, the group and the line inside it: members have entries of their own and can be found
  // by id. Releasing the group takes its member out as well, so 3 becomes 1.
  EXPECT_EQ(arraySize(window->allObjects), 3);
  EXPECT_EQ(Find_GEN3DById(a->id), a);
  EXPECT_EQ(Find_GEN3DById(group(b)->child->id), group(b)->child);
  Free_GEN3D(b);
  EXPECT_EQ(arraySize(window->allObjects), 1);
  const int gone = a->id;
  Free_GEN3D(a);
  // An unknown id does not return a null pointer. The search leaves through the host's jump
  // target, which the wrapper reports as true.
  EXPECT_TRUE(kyrelhost::runWithJumpTarget([&] { Find_GEN3DById(gone); }));
}

// The window's list against a plain model: after every release it holds the
// others in creation order, null-terminated, with its count beside it, and it
// is gone when the last object goes.  Enough objects that the room grows and
// shrinks several times, released from the front, the back, the middle and
// at random.
std::vector<int> creationOrder(int n) {
  std::vector<int> order(size_t(n), 0);
  for (int i = 0; i < n; ++i) order[size_t(i)] = i;
  return order;
}

std::vector<int> reverseOrder(int n) {
  std::vector<int> order = creationOrder(n);
  std::reverse(order.begin(), order.end());
  return order;
}

// Starts in the middle and takes one from each side in turn. For n = 5 the order is 2, 3, 1, 4, 0,
// and the test on d keeps the middle from being entered twice.
std::vector<int> middleOutOrder(int n) {
  std::vector<int> order;
  for (int d = 0; int(order.size()) < n; ++d) {
    if (n / 2 + d < n) order.push_back(n / 2 + d);
    if (d > 0 && n / 2 - d >= 0) order.push_back(n / 2 - d);
  }
  return order;
}

std::vector<int> randomOrder(int n) {
  std::vector<int> order = creationOrder(n);
  // A fixed start value gives the same order on every run, so a failure can be repeated. The
  // unsigned product wraps by definition.
  uint32_t state = 7;
  for (int i = n - 1; i > 0; --i) {
    state = state * 1103515245u + 12345u;
    std::swap(order[size_t(i)], order[size_t(state % uint32_t(i + 1))]);
  }
  return order;
}

struct ReleaseOrder {
  const char* name;
  std::vector<int> (*order)(int n);
};

const ReleaseOrder kReleaseOrders[] = {
    {"creation", creationOrder}, {"reverse", reverseOrder}, {"middle_out", middleOutOrder}, {"random", randomOrder}};

class WindowListOrder : public ::testing::TestWithParam<ReleaseOrder> {
 protected:
  testkit::WindowScope window;
};

TEST_P(WindowListOrder, KeepsCreationOrderThroughAnyRelease) {
  constexpr int kObjects = 300;
  std::vector<GEN3D*> model;
  for (int i = 0; i < kObjects; ++i) model.push_back(Init_GEN3D(kKindShape, nullptr));
  // An ASSERT in here leaves only the lambda, so the release loop goes on after a mismatch.
  const auto expectModel = [&] {
    ASSERT_EQ(window->allObjectsCount, int(model.size()));
    if (model.empty()) {
      EXPECT_EQ(window->allObjects, nullptr);
      // The last release must clear both the list and the block it lies in, or the next object
      // would be entered into freed memory.
      EXPECT_EQ(window->allObjectsBlock, nullptr);
      return;
    }
    ASSERT_EQ(arraySize(window->allObjects), int(model.size()));
    EXPECT_TRUE(std::equal(model.begin(), model.end(), window->allObjects));
  };
  expectModel();
  // The release order counts in creation numbers, while model shrinks with each step, so the full
  // list is kept for looking objects up.
  const std::vector<GEN3D*> made = model;
  for (int i : GetParam().order(kObjects)) {
    Free_GEN3D(made[size_t(i)]);
    model.erase(std::find(model.begin(), model.end(), made[size_t(i)]));
    expectModel();
    // True once, with 150 objects left: the size falls by one in each round, and the late object
    // is gone again before the next.
    if (model.size() == kObjects / 2) {
      // Creation goes on at the back of a list released from either end.
      GEN3D* late = Init_GEN3D(kKindShape, nullptr);
      model.push_back(late);
      expectModel();
      Free_GEN3D(late);
      model.pop_back();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, WindowListOrder, ::testing::ValuesIn(kReleaseOrders),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ObjectsTest, FindByTimeSearchesTheVisibleScene) {
  GEN3D* c = testkit::unitCube();
  GEN3D* a = testkit::unitCube();
  controlBy(a, c);
  GEN3D* g = testkit::groupOf({a, testkit::polyline(2)});
  GEN3D* hidden = testkit::circle(5, 1);
  dataSetGEN3DStatus(hidden, kStatusVisible, false);
  kyrelhost::addToScene(window.get(), g);
  kyrelhost::addToScene(window.get(), hidden);
  // The control object is not a member of the scene itself. The search reaches it through the
  // shape that uses it.
  EXPECT_EQ(Find_GEN3DByTime(c->created), c);
  EXPECT_EQ(Find_GEN3DByTime(a->created), a);
  EXPECT_EQ(Find_GEN3DByTime(group(g)->child->next->created), group(g)->child->next);
  // A hidden object is passed over although it is in the scene.
  EXPECT_EQ(Find_GEN3DByTime(hidden->created), nullptr);
  setNewCreatedTimeToShape(g);
  EXPECT_GT(a->created, c->created);
  detachControl(a);
  Free_GEN3D(c);
}

TEST_F(ObjectsTest, ReleasingTheSceneFreesItsObjects) {
  kyrelhost::addToScene(window.get(), testkit::unitCube());
  testkit::LeakGuard guard;
  kyrelhost::addToScene(window.get(), testkit::groupOf({testkit::grid(2, 2), testkit::circle(8, 2)}));
  // Set to something other than zero, so that the reset is visible.
  window->sceneState = 5;
  Libere_scene();
  EXPECT_EQ(window->scene, nullptr);
  EXPECT_EQ(window->sceneState, 0);
  EXPECT_EQ(window->allObjects, nullptr);
  EXPECT_LT(guard.leaked(), 0);  // the cube went too
}

TEST_F(ObjectsTest, DroppingNurbsKeepsThePolygons) {
  GEN3D* curve = dressedObject("nurbs_curve");
  GEN3D* patch = dressedObject("nurbs_patch");
  // Given a non-zero value first, otherwise the zero checked below would prove nothing.
  rep(patch)->uDisc = rep(patch)->vDisc = 4;
  GEN3D* g = testkit::groupOf({curve, patch});
  Libere_nurbs(g);
  EXPECT_FALSE(curve->status & kStatusNurbs);
  EXPECT_EQ(rep(patch)->nurbs, nullptr);
  EXPECT_EQ(rep(patch)->vDisc, 0);
  // The 3 by 3 points of the grid remain: only the description behind them goes, not the polygons.
  EXPECT_EQ(rep(patch)->numPts, 9);
  Free_GEN3D(g);
}

// ---- Selected parts ----------------------------------------------------------------------

TEST_F(ObjectsTest, SelectedPointsGiveACurveAndOnePointNothing) {
  GEN3D* cube = testkit::unitCube();
  MarkOccurREP3D(rep(cube), kOccurPoint, 6, kTagSelected);
  // A single point makes no curve, so the result is null and there is nothing to free.
  EXPECT_EQ(CopyPartGEN3D(cube, false), nullptr);
  MarkOccurREP3D(rep(cube), kOccurPoint, 1, kTagSelected);
  MarkOccurREP3D(rep(cube), kOccurPoint, 3, kTagSelected);
  GEN3D* curve = CopyPartGEN3D(cube, false);
  ASSERT_NE(curve, nullptr);
  EXPECT_TRUE(curve->status & kKindCurve);
  EXPECT_FALSE(curve->status & kStatusOpen);
  EXPECT_EQ(rep(curve)->numPts, 3);
  // Marked in the order 6, 1, 3 but copied in the order 1, 3, 6. The curve is closed, so its three
  // points have three edges.
  EXPECT_EQ(rep(curve)->points[2].x, 1);  // point 6 comes last, in point order
  EXPECT_EQ(rep(curve)->numEdges, 3);
  Free_GEN3D(curve);
  Free_GEN3D(cube);
}

TEST_F(ObjectsTest, SelectedFacetsGiveAShapeOfThem) {
  GEN3D* cube = testkit::unitCube();
  GEN3D* light = Init_GEN3D(kKindSpot, nullptr);
  GEN3D* g = testkit::groupOf({cube, light, testkit::polyline(3)});
  // Nothing is selected yet, so no shape comes out.
  EXPECT_EQ(CopyPartGEN3D(cube, false), nullptr);
  MarkOccurREP3D(rep(cube), kOccurFacet, 5, kTagSelected);  // the top
  MarkOccurREP3D(rep(cube), kOccurFacet, 0, kTagSelected);  // the bottom
  GEN3D* part = CopyPartGEN3D(g, false);
  ASSERT_NE(part, nullptr);
  ASSERT_TRUE(part->status & kKindGroup);  // the shape and the light's copy
  GEN3D* shape = group(part)->child;
  // Opposite faces share neither points nor edges, so twice four of each are expected. The line
  // has no selection and leaves no member behind.
  EXPECT_EQ(rep(shape)->numPts, 8);
  EXPECT_EQ(rep(shape)->numFacets, 2);
  EXPECT_EQ(rep(shape)->numEdges, 8);
  EXPECT_TRUE(testkit::isValidMesh(shape));
  EXPECT_TRUE(shape->next->status & kKindSpot);
  EXPECT_EQ(shape->next->next, nullptr);
  EXPECT_EQ(rep(cube)->ptOccur.tagged, 0);  // work marks cleared
  Free_GEN3D(part);
  Free_GEN3D(g);
}

// ---- Garbage sets ---------------------------------------------------------------------------

TEST_F(ObjectsTest, ValidMovesEveryBlockOfTheTree) {
  // Blocks made from here on are entered in this set until they are moved out of it.
  testkit::ScopedGarbage set;
  GEN3D* cube = dressedObject("shape");
  GEN3D* curve = dressedObject("nurbs_curve");
  GEN3D* g = testkit::groupOf({cube, curve});
  ASSERT_TRUE(testkit::isRegistered(set.set(), rep(cube)->points));
  garbyValidGEN3D(g, set.set(), nullptr);
  // Checks a block from each layer of the tree: the objects themselves, their arrays, a tag set
  // and the knots inside the curve's description.
  for (const void* block : {static_cast<const void*>(g), static_cast<const void*>(cube), static_cast<const void*>(rep(cube)->points),
                            static_cast<const void*>(rep(cube)->facets), static_cast<const void*>(rep(cube)->facetOccur.tags),
                            static_cast<const void*>(static_cast<NURBS*>(rep(curve)->nurbs)->knots)})
    EXPECT_FALSE(testkit::isRegistered(set.set(), block));
  // Moving blocks must leave the current set as it was.
  EXPECT_EQ(gGarbage, set.set());
  GARBY* other = garbyNew();
  garbyValidGEN3D(curve, nullptr, other);
  EXPECT_TRUE(testkit::isRegistered(other, rep(curve)->edges));
  // Takes the blocks out again before the set is removed, because the curve still uses them and is
  // freed later with its group.
  garbyValidGEN3D(curve, other, nullptr);
  garbyRemove(other);
  // The tree's blocks are in no set by now, so it is freed with none current. The set is put back
  // for the scope that made it.
  gGarbage = nullptr;
  Free_GEN3D(g);
  gGarbage = set.set();
}

// An object of the window edited inside a tool (a point added, a tag set
// grown) is whole after the tool, and one the tool made stays too.
TEST_F(ObjectsTest, ObjectsEditedInsideAToolOutliveIt) {
  GEN3D* cube = testkit::unitCube();
  kyrelhost::addToScene(window.get(), cube);
  GEN3D* made = nullptr;
  const int tool = kyrelhost::registerTool("edit", "", nullptr);
  const auto outcome = kyrelhost::runTool(tool, [&] {
    for (int i = 0; i < 100; ++i) {
      // The x values run from 2 to 101, clear of the cube and of each other, so nothing merges: 8
      // + 100 makes 108 points, and number 107 is at 101.
      const POINT3D p{2.0f + float(i), 0, 0};
      Cree_point_forme(cube, &p);
    }
    // The cube has only six facets, so marking number 40 forces the tag set to grow while the tool
    // runs.
    MarkOccurREP3D(rep(cube), kOccurFacet, 40, kTagSelected);
    made = Copy_GEN3D(cube);
    Cree_aretes_forme(made);
  });
  ASSERT_EQ(outcome, kyrelhost::ToolOutcome::Completed);
  EXPECT_EQ(rep(cube)->numPts, 108);
  EXPECT_EQ(rep(cube)->points[107].x, 101);
  EXPECT_EQ(rep(cube)->facetOccur.tags[40], kTagSelected);
  EXPECT_TRUE(IsValidOccurREP3D(cube));
  // Copying reads the arrays of the object made in the tool, so a block released at the tool's end
  // would show up here.
  GEN3D* again = Copy_GEN3D(made);
  expectSameRep(made, again);
  Free_GEN3D(again);
  Free_GEN3D(made);
}

// Memory running out at any point of a copy inside a tool leaves the source
// whole, and the half-made copy the window kept can be released.
TEST_F(ObjectsTest, CopyFailingAtAnyAllocationLeavesTheSourceWhole) {
  GEN3D* src = dressedObject("shape");
  const int tool = kyrelhost::registerTool("copy", "", nullptr);
  Free_GEN3D(Copy_GEN3D(src));  // warm up module buffers
  testkit::LeakGuard guard;
  bool completed = false;
  // Round n makes the n-th allocation fail, until a copy gets through without reaching the
  // failure. The limit of 200 only keeps a copy that never completes from looping for good.
  for (long n = 1; n < 200 && !completed; ++n) {
    const auto outcome = kyrelhost::runTool(tool, [&] {
      testkit::ScopedAllocFailure failure(n);
      Free_GEN3D(Copy_GEN3D(src));
    });
    completed = outcome == kyrelhost::ToolOutcome::Completed;
    // Runs backwards, because each release takes its entry out and moves the later ones down.
    for (int i = arraySize(window->allObjects) - 1; i >= 0; --i)
      if (window->allObjects[i] != src) Free_GEN3D(static_cast<GEN3D*>(window->allObjects[i]));
    ASSERT_EQ(arraySize(window->allObjects), 1);
    ASSERT_TRUE(testkit::isValidMesh(src));
    // Point 7 is the last of the cube's eight, so its row also shows that the end of the table is
    // intact.
    ASSERT_EQ(rep(src)->topo.vertexEdges[7][1], 7);
  }
  // Completion shows that the rounds before it covered the allocations of a copy one after the
  // other.
  EXPECT_TRUE(completed);
  EXPECT_EQ(guard.leaked(), 0);
  Free_GEN3D(src);
}

}  // namespace
