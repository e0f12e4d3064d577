// Mesh building and element removal: the welded builder, the single-facet
// adders, facet, point and edge removal with their tags, unused points,
// selected points and the walk along edges.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/memory.h"
#include "geokern/meshedit.h"
#include "geokern/occur.h"
#include "geokern/topology.h"
#include "shapes.h"
#include "testkit.h"

namespace {

using testkit::rep;

// Facets sit in one flat array, each as its corner count followed by its indices, so facetLen
// counts ints and not facets. The quad 4, 0, 1, 2, 2 takes five entries.
std::vector<int> facetList(const GEN3D* obj) {
  const REP3D* r = static_cast<const REP3D*>(obj);
  return std::vector<int>(r->facets, r->facets + r->facetLen);
}

// Keeps stored order and orientation, so a comparison fails if an edge moves in the list or has
// its ends swapped.
std::vector<std::pair<int, int>> edgeList(const GEN3D* obj) {
  const REP3D* r = static_cast<const REP3D*>(obj);
  std::vector<std::pair<int, int>> out;
  for (int e = 0; e < r->numEdges; ++e) out.emplace_back(r->edges[e].first, r->edges[e].second);
  return out;
}

// Every tag set in use covers its elements with consistent counts.
::testing::AssertionResult tagsFollow(GEN3D* obj) {
  REP3D* r = rep(obj);
  const Occur* sets[] = {&r->ptOccur, &r->edgeOccur, &r->facetOccur};
  const int counts[] = {r->numPts, r->numEdges, r->numFacets};
  for (int i = 0; i < 3; ++i) {
    // A set without a tag array is legal, since tags exist only once something was marked. Its
    // count is then not looked at.
    if (!sets[i]->tags) continue;
    if (sets[i]->count != counts[i]) return ::testing::AssertionFailure() << "set " << i << " count " << sets[i]->count;
    if (!IsValidOccur(sets[i])) return ::testing::AssertionFailure() << "set " << i << " counts";
  }
  return ::testing::AssertionSuccess();
}

// Writing the last screen record: under the address sanitizer this catches
// an array shorter than the point count.
void touchLastScreenRecord(GEN3D* obj) {
  // Needs at least one point: with numPts at 0 the index would be -1. The ASSERT leaves only this
  // helper, which is enough to skip the write.
  REP3D* r = rep(obj);
  ASSERT_NE(r->proj, nullptr);
  r->proj[r->numPts - 1].clip = 1;
}

class MeshBuild : public ::testing::Test {
 protected:
  testkit::WindowScope window_;
};

TEST_F(MeshBuild, WeldedTwoTrianglesShareOneEdge) {
  GEN3D* shape = Init_GEN3D(kKindShape, nullptr);
  // The builder runs as begin, any number of adds, then close. The mesh is read only after the
  // close, which hands back the shape given to begin.
  FACE_BUILD* build = dataBeginAddFaces(shape);
  const FACE_VERTEX first[] = {{{0, 0, 0}, 10}, {{1, 0, 0}, 11}, {{0, 1, 0}, 12}};
  // Two records equal to earlier ones within the tolerance; the shared
  // side comes as (1, 2), then (2, 1).
  const FACE_VERTEX second[] = {{{1.00001f, 0, 0}, 21}, {{1, 1, 0}, 22}, {{0, 1.00001f, 0}, 23}};
  // The returned pointer addresses the new facet at its corner count. It is read before the next
  // add.
  int* f1 = dataAddFaces(build, first, 3);
  EXPECT_EQ(f1[0], 3);
  dataAddFaces(build, second, 3);
  int* tags = nullptr;
  EXPECT_EQ(dataCloseAddFaces(build, &tags), shape);
  EXPECT_EQ(rep(shape)->numPts, 4);
  EXPECT_EQ(rep(shape)->numEdges, 5);
  EXPECT_EQ(facetList(shape), (std::vector<int>{3, 0, 1, 2, 3, 1, 3, 2}));
  EXPECT_EQ(rep(shape)->numFacets, 2);
  // The first record that made a point gives its tag.
  EXPECT_EQ(std::vector<int>(tags, tags + 4), (std::vector<int>{10, 11, 12, 22}));
  EXPECT_TRUE(testkit::isValidMesh(shape));
  touchLastScreenRecord(shape);
  // The tag array belongs to the caller, who frees it apart from the shape.
  Free(tags);
  Free_GEN3D(shape);
}

TEST_F(MeshBuild, WeldedCornersStayInTheFacetWithoutAnEdge) {
  GEN3D* shape = Init_GEN3D(kKindShape, nullptr);
  FACE_BUILD* build = dataBeginAddFaces(shape);
  // The last corner is 0.00001 above the third and welds to point 2. The facet keeps its count of
  // 4 with index 2 twice, while the side 2-2 gives no edge, leaving 0-1, 1-2 and 2-0.
  const FACE_VERTEX quad[] = {{{0, 0, 0}, 0}, {{1, 0, 0}, 0}, {{1, 1, 0}, 0}, {{1, 1, 0.00001f}, 0}};
  dataAddFaces(build, quad, 4);
  dataCloseAddFaces(build, nullptr);
  EXPECT_EQ(facetList(shape), (std::vector<int>{4, 0, 1, 2, 2}));
  EXPECT_EQ(edgeList(shape), (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 0}}));
  Free_GEN3D(shape);
}

TEST_F(MeshBuild, BuildingIntoAShapeWithPointsReleasesTheOldMesh) {
  GEN3D* shape = testkit::unitCube();
  MarkAllOccurREP3D(rep(shape), kOccurPoint | kOccurFacet, kTagSelected);
  // Tags and topology tables are made before the guard starts, so that their release by the
  // builder shows up as a negative count.
  GetTopologyREP3D(shape, 15);
  testkit::LeakGuard guard;
  FACE_BUILD* build = dataBeginAddFaces(shape);
  const FACE_VERTEX tri[] = {{{0, 0, 0}, 0}, {{1, 0, 0}, 0}, {{0, 1, 0}, 0}};
  dataAddFaces(build, tri, 3);
  dataCloseAddFaces(build, nullptr);
  EXPECT_EQ(facetList(shape), (std::vector<int>{3, 0, 1, 2}));
  EXPECT_TRUE(testkit::isValidMesh(shape));
  EXPECT_TRUE(tagsFollow(shape));
  EXPECT_EQ(rep(shape)->topo.flags, 0u);
  // Cube points, edges, facets, screen records, two tag sets, 8 table
  // blocks gone; 4 arrays of the triangle made.
  EXPECT_EQ(guard.leaked(), -(4 + 2 + 8) + 4);
  Free_GEN3D(shape);
}

TEST_F(MeshBuild, SingleFacetAdders) {
  GEN3D* shape = Init_GEN3D(kKindShape, nullptr);
  // The first point is a decoy: the call starts at offset 1 and takes three points, so (9, 9, 9)
  // must not turn up in the shape.
  const POINT3D pts[] = {{9, 9, 9}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  int* f = dataAddFaceInRep3D(shape, pts, 1, 3);
  EXPECT_EQ(f, rep(shape)->facets);
  EXPECT_EQ(facetList(shape), (std::vector<int>{3, 0, 1, 2}));
  EXPECT_EQ(rep(shape)->numEdges, 3);
  // One mark on a point and one on an edge bring both tag sets into being. The next facet then has
  // to grow them, from 3 to 4 points and from 3 to 5 edges.
  MarkOccurREP3D(rep(shape), kOccurPoint, 0, kTagSelected);
  MarkOccurREP3D(rep(shape), kOccurEdge, 0, kTagSelected);
  const POINT3D second[] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  dataAddFaceInRep3D(shape, second, 0, 3);
  EXPECT_EQ(rep(shape)->numPts, 4);
  EXPECT_EQ(rep(shape)->numEdges, 5);
  EXPECT_TRUE(testkit::isValidMesh(shape));
  EXPECT_TRUE(tagsFollow(shape));
  const POINT3D loose[] = {{5, 5, 5}, {6, 5, 5}, {5, 6, 5}};
  // This adder stores points and facet but no edges, so numEdges stays at 5 while the points go
  // from 4 to 7. The mesh check is left out here, and only the tags are verified.
  int* added = dataAddFaceInRep3D2(shape, loose, 0, 3);
  EXPECT_EQ(std::vector<int>(added, added + 4), (std::vector<int>{3, 4, 5, 6}));
  EXPECT_EQ(rep(shape)->numPts, 7);
  EXPECT_EQ(rep(shape)->numEdges, 5);
  EXPECT_TRUE(tagsFollow(shape));
  touchLastScreenRecord(shape);
  Free_GEN3D(shape);
}

TEST_F(MeshBuild, RemovingTheOnlyFacetEmptiesTheShape) {
  GEN3D* shape = testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {3, 0, 1, 2});
  MarkAllOccurREP3D(rep(shape), kOccurPoint | kOccurEdge | kOccurFacet, kTagSelected);
  GetTopologyREP3D(shape, 15);
  testkit::LeakGuard guard;
  // Facets are numbered from 1, so 1 names the first one.
  dataSubFaceInRep3D(shape, 1);
  REP3D* r = rep(shape);
  // Counts are not negative, so a sum of zero means that each of the four is zero.
  EXPECT_EQ(r->numPts + r->numEdges + r->numFacets + r->facetLen, 0);
  EXPECT_EQ(r->points, nullptr);
  EXPECT_EQ(r->ptOccur.tags, nullptr);
  EXPECT_EQ(r->topo.vertexEdges, nullptr);
  // Four mesh arrays, three tag sets and eight table blocks go, 15 in all, and nothing is made in
  // their place.
  EXPECT_EQ(guard.leaked(), -(4 + 3 + 8));
  Free_GEN3D(shape);
}

struct SubFaceCase {
  const char* name;
  int removed;      // facet number, from 1
  bool reversed;    // the shared side stored in the other orientation
};

// MeshBuild is already a gtest Test, so only the parameter interface is added. TestWithParam would
// bring in a second Test base.
class SubFace : public MeshBuild, public ::testing::WithParamInterface<SubFaceCase> {};

// Two triangles sharing side 1-2, each point, edge and facet tagged with a
// value of its own so that the tags can be followed.
TEST_P(SubFace, RemovesTheLonePointAndItsEdgesKeepsTheSharedSide) {
  GEN3D* shape = testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {3, 0, 1, 2, 3, 2, 1, 3});
  REP3D* r = rep(shape);
  // Swapping the ends changes only the stored orientation, not the order of the edges or the
  // facets. The remover has to find a side whichever way round it is stored.
  if (GetParam().reversed)
    for (int e = 0; e < r->numEdges; ++e) std::swap(r->edges[e].first, r->edges[e].second);
  // The values are 0x10, 0x20, 0x40 and 0x80, one bit for each point, so a tag that lands on the
  // wrong point is noticed.
  for (int i = 0; i < 4; ++i) MarkOccurREP3D(r, kOccurPoint, i, uint8_t(0x10 << (i % 4)));
  // Adding one keeps the first edge's tag from being zero, which would look like an untagged edge.
  for (int e = 0; e < r->numEdges; ++e) MarkOccurREP3D(r, kOccurEdge, e, uint8_t(e + 1));
  MarkOccurREP3D(r, kOccurFacet, 0, 0x01);
  MarkOccurREP3D(r, kOccurFacet, 1, 0x02);
  // Tags by point position and by edge ends, to find them after renumbering.
  std::vector<std::pair<POINT3D, uint8_t>> pointTags;
  // Taken before the removal, because the indices change with it.
  for (int i = 0; i < 4; ++i) pointTags.push_back({r->points[i], r->ptOccur.tags[i]});
  const int removed = GetParam().removed;
  // Points 1 and 2 lie on the shared side. Facet 1 alone uses point 0 and facet 2 alone uses point
  // 3, so that point leaves with its two edges, and five edges become three.
  const int lone = removed == 1 ? 0 : 3;
  dataSubFaceInRep3D(shape, removed);
  EXPECT_EQ(r->numPts, 3);
  EXPECT_EQ(r->numEdges, 3);
  EXPECT_EQ(r->numFacets, 1);
  EXPECT_TRUE(testkit::isValidMesh(shape));
  EXPECT_TRUE(tagsFollow(shape));
  // Here i counts the old points and j the new ones. It relies on survivors keeping their order:
  // with point 0 gone, old 1, 2, 3 are found at 0, 1, 2.
  for (int i = 0, j = 0; i < 4; ++i) {
    if (i == lone) continue;
    EXPECT_EQ(r->points[j].x, pointTags[i].first.x);
    EXPECT_EQ(r->ptOccur.tags[j], pointTags[i].second) << i;
    ++j;
  }
  EXPECT_EQ(r->facetOccur.tags[0], removed == 1 ? 0x02 : 0x01);
  touchLastScreenRecord(shape);
  Free_GEN3D(shape);
}

INSTANTIATE_TEST_SUITE_P(Cases, SubFace,
                         ::testing::Values(SubFaceCase{"FirstStoredItsWay", 1, false},
                                           SubFaceCase{"FirstStoredTheOtherWay", 1, true},
                                           SubFaceCase{"SecondStoredItsWay", 2, false},
                                           SubFaceCase{"SecondStoredTheOtherWay", 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeshBuild, RemovingFacetsOfAGridOneByOneKeepsItValid) {
  GEN3D* g = testkit::grid(4, 3);
  MarkAllOccurREP3D(rep(g), kOccurPoint | kOccurEdge | kOccurFacet, kTagSelected);
  // The numbers apply to the list as it stands after each removal, so the two 4s take away two
  // different facets.
  for (int number : {6, 1, 9, 4, 4, 2}) {
    dataSubFaceInRep3D(g, number);
    ASSERT_TRUE(testkit::isValidMesh(g)) << number;
    ASSERT_TRUE(tagsFollow(g)) << number;
    EXPECT_EQ(rep(g)->edgeOccur.selected, rep(g)->numEdges);
  }
  // Both numbers lie outside 1 to 6 and are ignored: the 12 facets less the six removed above are
  // still there.
  dataSubFaceInRep3D(g, 0);
  dataSubFaceInRep3D(g, 99);
  EXPECT_EQ(rep(g)->numFacets, 6);
  Free_GEN3D(g);
}

TEST_F(MeshBuild, PointAndEdgeRemovers) {
  GEN3D* curve = testkit::polyline(3);
  // Indices above the removed point drop by one and 0 stays 0, so the edges 0-1 and 1-2 become 0-0
  // and 0-1. Removing the point takes no edge out of the list.
  Supprime_point_forme(curve, 0);
  EXPECT_EQ(rep(curve)->numPts, 2);
  EXPECT_EQ(rep(curve)->points[0].x, 1.0f);
  EXPECT_EQ(edgeList(curve), (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}}));
  MarkOccurREP3D(rep(curve), kOccurEdge, 1, kTagSelected);
  // The edge is stored as 0-1 and named here as 1-0, so its ends match in either order. Its
  // selection leaves the count with it.
  Supprime_arete_forme(curve, 1, 0);
  EXPECT_EQ(edgeList(curve), (std::vector<std::pair<int, int>>{{0, 0}}));
  EXPECT_EQ(rep(curve)->edgeOccur.selected, 0);
  // An edge that is not in the list changes nothing.
  Supprime_arete_forme(curve, 5, 6);
  EXPECT_EQ(rep(curve)->numEdges, 1);
  Free_GEN3D(curve);
}

TEST_F(MeshBuild, UnusedPointsGo) {
  GEN3D* curve = testkit::polyline(4);
  // Lowering the count drops the last edge, 2-3, and leaves point 3 without a use.
  rep(curve)->numEdges = 2;
  RemoveUnusedVerticesREP3D(curve);
  EXPECT_EQ(rep(curve)->numPts, 3);
  touchLastScreenRecord(curve);
  GEN3D* used = testkit::polyline(3);
  POINT3D* before = rep(used)->points;
  // With every point in use the array stays where it is, so pointers into it remain good.
  RemoveUnusedVerticesREP3D(used);
  EXPECT_EQ(rep(used)->points, before);
  GEN3D* shape = testkit::makeShape({{0, 0, 0}, {7, 7, 7}, {1, 0, 0}, {0, 1, 0}}, {3, 0, 2, 3});
  GEN3D* tree = testkit::groupOf({shape, Init_GEN3D(kKindCamera, nullptr)});
  // The tree version works on a copy: the source shape keeps its four points, and both trees have
  // to be freed. In the copy point 1 goes and indices 2 and 3 become 1 and 2.
  GEN3D* cleaned = RemoveUnusedVerticesGEN3D(tree);
  GEN3D* cleanedShape = static_cast<GROUP3D*>(cleaned)->child;
  EXPECT_EQ(rep(cleanedShape)->numPts, 3);
  EXPECT_EQ(facetList(cleanedShape), (std::vector<int>{3, 0, 1, 2}));
  EXPECT_TRUE(testkit::isValidMesh(cleanedShape));
  EXPECT_TRUE(cleanedShape->next->status & kKindCamera);
  EXPECT_EQ(rep(shape)->numPts, 4);
  for (GEN3D* o : {curve, used, tree, cleaned}) Free_GEN3D(o);
}

TEST_F(MeshBuild, DeletingSelectedPoints) {
  GEN3D* curve = testkit::polyline(4);
  MarkOccurREP3D(rep(curve), kOccurPoint, 1, kTagSelected);
  GEN3D* small = testkit::polyline(2);
  MarkOccurREP3D(rep(small), kOccurPoint, 0, kTagSelected);
  GEN3D* tree = testkit::groupOf({curve, small});
  // Works in place, so curve and small are still the group's members. The curve goes from x = 0,
  // 1, 2, 3 to 0, 2, 3. The two-point line would be left with a single point, so it stays whole
  // and loses only its tags.
  DeleteVertexGEN3D(tree);
  EXPECT_EQ(rep(curve)->numPts, 3);
  EXPECT_EQ(rep(curve)->points[1].x, 2.0f);
  EXPECT_TRUE(testkit::isValidMesh(curve));
  EXPECT_EQ(rep(curve)->ptOccur.tags, nullptr);
  EXPECT_EQ(rep(small)->numPts, 2);
  EXPECT_EQ(rep(small)->ptOccur.tags, nullptr);
  // A shape with one selected point takes the several-points path: the
  // point's three quads lose that corner.
  GEN3D* cube = testkit::unitCube();
  MarkOccurREP3D(rep(cube), kOccurPoint, 5, kTagSelected);
  DeleteVertexGEN3D(cube);
  EXPECT_EQ(rep(cube)->numPts, 7);
  EXPECT_EQ(rep(cube)->numFacets, 6);
  EXPECT_TRUE(testkit::isValidMesh(cube));
  Free_GEN3D(tree);
  Free_GEN3D(cube);
}

TEST_F(MeshBuild, WalkAlongEdges) {
  GEN3D* curve = testkit::polyline(4);
  TOPOLOGY* t = GetTopologyREP3D(curve, kTopoVertexEdges);
  // The last argument is the neighbour to leave out, usually the point one comes from. At point 1,
  // leaving out none gives 0 and leaving out 0 gives 2. An end point has no other neighbour and
  // gives -1.
  EXPECT_EQ(Autre_voisin(curve, 1, t->vertexEdges, -1), 0);
  EXPECT_EQ(Autre_voisin(curve, 1, t->vertexEdges, 0), 2);
  EXPECT_EQ(Autre_voisin(curve, 0, t->vertexEdges, 1), -1);
  // The work tag marks a point as visited. From point 2, coming from 1, only point 3 is left and
  // the tag rules it out, so the walk ends.
  MarkOccurREP3D(rep(curve), kOccurPoint, 3, kTagWork);
  EXPECT_EQ(Autre_voisin(curve, 2, t->vertexEdges, 1), -1);
  Free_GEN3D(curve);
}

}  // namespace
