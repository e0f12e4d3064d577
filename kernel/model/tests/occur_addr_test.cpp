// Occurrence addressing: the element view of each object kind, indices and
// addresses, tagging by index and by address, and the life cycle of the
// tag sets.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/memory.h"
#include "geokern/nurbs.h"
#include "geokern/occur.h"
#include "geokern/occuraddr.h"
#include "query_fixture.h"
#include "testkit.h"

using querytest::Keeper;
using querytest::rep;

namespace {

// ---------------------------------------------------------------------------
// Counts by kind

struct CountRow {
  const char* name;
  int lightType;  // the host's answer for lights
  int points, edges, facets;
};

class ViewCounts : public ::testing::TestWithParam<CountRow> {
 protected:
  // Makes the object for a row and leaves ownership to the caller. A misspelt name raises no
  // error: it falls through to the light at the end, as the light_type rows do on purpose, and
  // shows up at best as wrong counts.
  GEN3D* build(const std::string& name) {
    if (name == "cube") return testkit::unitCube();
    if (name == "open_curve") return testkit::polyline(4);
    if (name == "patch_3x4_control_points") return querytest::nurbsPatch(3, 4);
    if (name == "patch_outside_control_point_mode") {
      GEN3D* p = querytest::nurbsPatch(3, 4);
      // Clearing this bit makes the same 3 by 4 patch answer with its display mesh: the table
      // expects 4 points, 4 edges and 1 facet in place of 12, 17 and 6.
      p->status &= ~kStatusCtrlPoints;
      return p;
    }
    if (name == "open_nurbs_curve_6") return querytest::nurbsCurve(6, true);
    if (name == "closed_nurbs_curve_6") return querytest::nurbsCurve(6, false);
    if (name == "camera") return querytest::camera();
    if (name == "group") return testkit::groupOf({testkit::unitCube()});
    // The grid is the controlled object and the cube its control mesh. The counts expected are the
    // cube's 8, 12 and 6, although the grid has 9 points of its own.
    if (name == "smoothed_over_cube") return keeper.link(testkit::grid(2, 2), testkit::unitCube());
    // With kCtrlCoons the control object is a group, and the counts of its curves are added up: 3
    // + 4 points, 2 + 4 edges and no facets.
    if (name == "coons_over_two_curves")
      return keeper.link(testkit::grid(2, 2), testkit::groupOf({testkit::polyline(3), testkit::circle(4, 1)}),
                         kCtrlCoons);
    return querytest::light();
  }
  // Members are destroyed in reverse order, so the keeper goes while the window scope still
  // stands. Keep this order; the tests below declare their locals the same way.
  testkit::WindowScope window;
  Keeper keeper;
};

TEST_P(ViewCounts, ByKind) {
  const CountRow& row = GetParam();
  querytest::LightTypeScope type{row.lightType};
  GEN3D* obj = keeper.keep(build(row.name));
  EXPECT_EQ(occurGetMax(obj, kOccurPoint), row.points);
  EXPECT_EQ(occurGetMaxPoint(obj), row.points);
  EXPECT_EQ(occurGetMax(obj, kOccurEdge), row.edges);
  EXPECT_EQ(occurGetMax(obj, kOccurFacet), row.facets);
  EXPECT_EQ(occurGetMax(obj, 3), 0);
}

// A 3 by 4 net has 3 * 4 = 12 points, 2 * 4 + 3 * 3 = 17 edges and 2 * 3 = 6 facets. The group row
// is zero throughout because occurGetMax does not add up a plain group's members.
const CountRow kCountRows[] = {
    {"cube", 0, 8, 12, 6},
    {"open_curve", 0, 4, 3, 0},
    {"patch_3x4_control_points", 0, 12, 17, 6},
    {"patch_outside_control_point_mode", 0, 4, 4, 1},
    {"open_nurbs_curve_6", 0, 6, 6, 0},
    {"closed_nurbs_curve_6", 0, 6, 7, 0},
    {"light_type_1", 1, 1, 1, 1},
    {"light_type_2", 2, 2, 2, 2},
    {"light_type_3", 3, 4, 4, 4},
    {"camera", 0, 3, 3, 3},
    {"group", 0, 0, 0, 0},
    {"smoothed_over_cube", 0, 8, 12, 6},
    {"coons_over_two_curves", 0, 3 + 4, 2 + 4, 0},
};
INSTANTIATE_TEST_SUITE_P(Occur, ViewCounts, ::testing::ValuesIn(kCountRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Addresses and indices

TEST(Addresses, PatchControlPointsRunAlongUFirst) {
  testkit::WindowScope window;
  Keeper k;
  GEN3D* obj = k.keep(querytest::nurbsPatch(3, 4));
  auto* patch = static_cast<PATCH_NURBS*>(rep(obj)->nurbs);
  // The first subscript runs fastest: 5 % 3 = 2 and 5 / 3 = 1 give ctrlPts[2][1].
  EXPECT_EQ(occurGetPoint(obj, 5), &patch->ctrlPts[2][1]);
  EXPECT_EQ(GetCtrlPtREP3D(obj, 5), &patch->ctrlPts[2][1]);
  // This k hides the Keeper of the same name inside the loop; after the loop k is the Keeper
  // again.
  for (int k = 0; k < 12; ++k) {
    POINT3D* p = occurGetPoint(obj, k);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->x, float(k % 3));
    EXPECT_EQ(p->y, float(k / 3));
    EXPECT_EQ(occurGetPointIndex(obj, p), k);
    EXPECT_EQ(occurPointBelongs(obj, p), k);
  }
  EXPECT_EQ(occurGetPoint(obj, 12), nullptr);
  // The display mesh's points and edges are not addressable meanwhile.
  EXPECT_EQ(occurPointBelongs(obj, &rep(obj)->points[0]), -1);
  // The patch counts 17 edges in this mode, yet edge 0 has no address: an index within occurGetMax
  // does not guarantee a pointer from occurGetObj.
  EXPECT_EQ(occurGetObj(obj, 0, kOccurEdge), nullptr);
  EXPECT_EQ(GetCtrlPtREP3D(k.keep(testkit::unitCube()), 0), nullptr);
}

TEST(Addresses, CurveControlPointsAndPlainElements) {
  testkit::WindowScope window;
  Keeper k;
  GEN3D* curve = k.keep(querytest::nurbsCurve(6, false));
  auto* nurbs = static_cast<NURBS*>(rep(curve)->nurbs);
  EXPECT_EQ(occurGetPoint(curve, 4), &nurbs->ctrlPts[4]);
  EXPECT_EQ(occurGetPointIndex(curve, &nurbs->ctrlPts[4]), 4);

  GEN3D* cube = k.keep(testkit::unitCube());
  REP3D* r = rep(cube);
  EXPECT_EQ(occurGetObj(cube, 3, kOccurPoint), &r->points[3]);
  EXPECT_EQ(occurGetObj(cube, 11, kOccurEdge), &r->edges[11]);
  EXPECT_EQ(occurGetObj(cube, 12, kOccurEdge), nullptr);
  // Facets lie in one int list, a corner count followed by the corners. The cube's quads take 5
  // ints apiece, so facet 2 starts at 2 * 5 = 10.
  EXPECT_EQ(occurGetObj(cube, 2, kOccurFacet), &r->facets[10]);
  EXPECT_EQ(occurGetIndex(cube, &r->facets[10], kOccurFacet), 2);
  // Position 11 is the first corner of facet 2; an address inside a facet's entry is not the
  // facet's address.
  EXPECT_EQ(occurGetIndex(cube, &r->facets[11], kOccurFacet), -1);
  EXPECT_EQ(occurGetIndex(cube, &r->edges[7], kOccurEdge), 7);
  EXPECT_EQ(occurObjBelongs(cube, &r->points[r->numPts], kOccurPoint), -1);
  // Computed as an integer because forming a pointer before the start of an array is undefined in
  // C++.
  const auto before = reinterpret_cast<uintptr_t>(r->points) - sizeof(POINT3D);
  EXPECT_EQ(occurObjBelongs(cube, reinterpret_cast<const void*>(before), kOccurPoint), -1);
  EXPECT_EQ(occurObjBelongs(cube, &r->edges[r->numEdges], kOccurEdge), -1);
  // Half way into a point is no point's address.
  const auto* inside = reinterpret_cast<const POINT3D*>(&r->points[2].y);
  EXPECT_EQ(occurPointBelongs(cube, inside), -1);
  EXPECT_EQ(occurObjBelongs(cube, &r->points[0], 8), -1);
}

TEST(Addresses, LightsAndCameras) {
  testkit::WindowScope window;
  querytest::LightTypeScope twoPoints{2};
  Keeper k;
  SPOT3D* spot = k.keep(querytest::light());
  CAMERA3D* cam = k.keep(querytest::camera());
  EXPECT_EQ(occurGetPoint(spot, 1), &spot->ctrlPts[1]);
  EXPECT_EQ(occurGetPoint(spot, 2), nullptr);
  EXPECT_EQ(occurPointBelongs(spot, &spot->ctrlPts[1]), 1);
  // A slot beyond the light's count is not one of its points.
  EXPECT_EQ(occurPointBelongs(spot, &spot->ctrlPts[3]), -1);
  // For a light, occurGetPointIndex answers 0 even for an address the light does not own, here the
  // camera's eye. To find out whether a point belongs, use occurPointBelongs, which answers -1.
  EXPECT_EQ(occurGetPointIndex(spot, &cam->eye), 0);

  EXPECT_EQ(occurGetPoint(cam, 0), &cam->eye);
  EXPECT_EQ(occurGetPoint(cam, 1), &cam->target);
  EXPECT_EQ(occurGetPoint(cam, 2), &cam->third);
  // An index past the last camera point gives the third point, not null as for a light, so null
  // cannot serve as the end test when walking a camera.
  EXPECT_EQ(occurGetPoint(cam, 9), &cam->third);
  EXPECT_EQ(occurGetPointIndex(cam, &cam->target), 1);
  EXPECT_EQ(occurGetPointIndex(cam, &spot->ctrlPts[0]), 2);
  EXPECT_EQ(occurPointBelongs(cam, &spot->ctrlPts[0]), -1);
  EXPECT_EQ(occurPointBelongs(cam, &cam->third), 2);
}

TEST(Addresses, GroupFlattensItsMembers) {
  testkit::WindowScope window;
  Keeper k;
  GEN3D* a = testkit::unitCube();
  GEN3D* b = testkit::unitCube();
  GEN3D* group = k.keep(testkit::groupOf({a, b}));
  EXPECT_EQ(occurGetMax(group, kOccurPoint), 0);
  // Members are numbered one after the other: a's 8 points take 0 to 7, so 9 is b's point 1, and 8
  // + 8 = 16 is the first number past the end. The group's own count stays 0 all the same.
  EXPECT_EQ(occurGetObj(group, 9, kOccurPoint), &rep(b)->points[1]);
  EXPECT_EQ(occurGetObj(group, 16, kOccurPoint), nullptr);
  EXPECT_EQ(occurPointBelongs(group, &rep(b)->points[1]), 9);
  occurAddByIndex(group, 9);
  EXPECT_TRUE(occurIsPtOccur(b, 1));
  EXPECT_EQ(rep(a)->ptOccur.selected, 0);
  EXPECT_EQ(rep(b)->ptOccur.selected, 1);
  // A group's tag is that of its global point.
  EXPECT_EQ(occurGetPointTag(group, 9), kTagSelected);
  EXPECT_EQ(occurGetPointTag(group, 8), 0);
}

// ---------------------------------------------------------------------------
// Tagging

TEST(Tagging, LightCountFollowsItsTaggedBytes) {
  testkit::WindowScope window;
  querytest::LightTypeScope twoPoints{2};
  Keeper k;
  SPOT3D* spot = k.keep(querytest::light());
  // The repeated call must not count twice: tagged is the number of points with a nonzero byte,
  // not the number of calls.
  Flag_point_by_index(spot, 1, kTagSelected);
  Flag_point_by_index(spot, 1, kTagSelected);
  EXPECT_EQ(spot->tagged, 1);
  EXPECT_TRUE(occurIsPtOccur(spot, 1));
  // A second bit on the same byte tags no further point.
  Flag_point_by_index(spot, 1, kTagHidden);
  EXPECT_EQ(spot->tagged, 1);
  Unflag_point_by_index(spot, 1, kTagSelected);
  EXPECT_EQ(spot->tagged, 1);
  Unflag_point_by_index(spot, 1, kTagHidden);
  EXPECT_EQ(spot->tagged, 0);
  ToggleObjByIndex(spot, kOccurPoint, 0, kTagSelected);
  EXPECT_EQ(spot->tagged, 1);
  ToggleObjByIndex(spot, kOccurPoint, 0, kTagSelected);
  EXPECT_EQ(spot->tagged, 0);
  Flag_point_by_index(spot, -1, kTagSelected);
  Flag_point_by_index(spot, 4, kTagSelected);
  EXPECT_EQ(spot->tagged, 0);

  CAMERA3D* cam = k.keep(querytest::camera());
  Ajoute_point_occur(cam, &cam->target);
  EXPECT_EQ(cam->tags[1], kTagSelected);
  EXPECT_EQ(cam->tagged, 1);
  Supprime_point_occur(cam, &cam->target);
  EXPECT_EQ(cam->tagged, 0);
}

TEST(Tagging, ControlNetSetsAreSizedToTheNet) {
  testkit::WindowScope window;
  Keeper k;
  GEN3D* patch = k.keep(querytest::nurbsPatch(3, 4));
  // The set has to cover the 12 control points; sized to the display mesh's 4 points it would
  // leave index 11 outside.
  Flag_point_by_index(patch, 11, kTagSelected);
  EXPECT_EQ(rep(patch)->ptOccur.count, 12);
  EXPECT_TRUE(occurIsPtOccur(patch, 11));
  EXPECT_EQ(occurGetNumTags(patch, kOccurPoint), 1);

  // An open curve has no coincident ends to bring along: no error.
  GEN3D* curve = k.keep(querytest::nurbsCurve(6, true));
  errSetStrError("");
  Ajoute_point_occur(curve, occurGetPoint(curve, 5));
  EXPECT_STREQ(eventerror, "");
  EXPECT_EQ(rep(curve)->ptOccur.count, 6);
  EXPECT_EQ(rep(curve)->ptOccur.selected, 1);
}

TEST(Tagging, ControlledObjectTagsItsControlMesh) {
  testkit::WindowScope window;
  Keeper k;
  GEN3D* smooth = testkit::grid(2, 2);
  GEN3D* ctrl = testkit::unitCube();
  GEN3D* tree = k.keep(testkit::groupOf({testkit::polyline(2), smooth}));
  k.link(smooth, ctrl);
  // The address is one of ctrl's points although smooth is the object passed. The tag is stored in
  // ctrl and can be read through either object, while smooth's own set stays unmade.
  Ajoute_point_occur(smooth, &rep(ctrl)->points[3]);
  EXPECT_TRUE(occurIsPtOccur(ctrl, 3));
  EXPECT_TRUE(occurIsPtOccur(smooth, 3));
  EXPECT_FALSE(HasOccur(&rep(smooth)->ptOccur));
  // The same through the group, by address and by global number.
  Ajoute_point_occur(tree, &rep(ctrl)->points[4]);
  // The polyline's 2 points come first, so global number 7 is the control mesh's point 5. With 3
  // and 4 already tagged, three are selected.
  occurAddByIndex(tree, 2 + 5);
  EXPECT_EQ(rep(ctrl)->ptOccur.selected, 3);
  Supprime_point_occur(smooth, &rep(ctrl)->points[3]);
  EXPECT_FALSE(occurIsPtOccur(ctrl, 3));
  EXPECT_EQ(rep(ctrl)->ptOccur.selected, 2);
  // Edges and facets by index go to the control mesh as well.
  FlagObjByIndex(smooth, kOccurEdge, 11, kTagCrease);
  EXPECT_TRUE(occurHasTag(smooth, kOccurEdge, 11, kTagCrease));
  EXPECT_EQ(rep(ctrl)->edgeOccur.tagged, 1);
  AddObjOccurFlag(smooth, kOccurFacet, occurGetObj(ctrl, 5, kOccurFacet), kTagHidden);
  EXPECT_TRUE(occurIsTag(ctrl, kOccurFacet, 5, kTagHidden));
  SubObjOccurFlag(smooth, kOccurFacet, occurGetObj(ctrl, 5, kOccurFacet), kTagHidden);
  EXPECT_FALSE(occurHasTag(smooth, kOccurFacet, 5, kTagHidden));
  EXPECT_FALSE(HasOccur(&rep(smooth)->edgeOccur));
}

TEST(Tagging, EdgePredicatesReadBothEnds) {
  testkit::WindowScope window;
  Keeper k;
  GEN3D* curve = k.keep(testkit::polyline(3));
  // These edges are not the curve's own: the predicates take the point numbers from them and read
  // the curve's point tags.
  const EDGE first{0, 1}, second{1, 2};
  Flag_point_by_index(curve, 1, kTagSelected);
  Flag_point_by_index(curve, 2, kTagSelected | kTagHidden);
  // IsOccurEdge needs both ends selected, Is_in_Occur just one. Point 0 is untagged and point 1
  // selected, so the first edge fails here and passes the next check.
  EXPECT_FALSE(IsOccurEdge(&first, curve));
  EXPECT_TRUE(Is_in_Occur(&first, curve));
  EXPECT_TRUE(IsOccurEdge(&second, curve));
  EXPECT_FALSE(IsOccurEdgeFlag(&second, curve, kTagHidden));
  EXPECT_TRUE(Is_in_Occur_Flag(&second, curve, kTagHidden));
  EXPECT_FALSE(Is_in_Occur_Flag(&first, curve, kTagHidden));
  EXPECT_TRUE(occurIsTag(curve, kOccurPoint, 2, kTagSelected | kTagHidden));
  EXPECT_FALSE(occurIsTag(curve, kOccurPoint, 1, kTagSelected | kTagHidden));
  // There is no such element, and the answer is -1, not 0. All bits of -1 are set, so a caller
  // must check for it before masking.
  EXPECT_EQ(occurGetTag(k.keep(querytest::camera()), 0, 3), -1);
  ToggleObjByIndex(curve, kOccurPoint, 2, kTagHidden);
  EXPECT_EQ(occurGetPointTag(curve, 2), kTagSelected);
}

// A group's members that do not own the address are left alone.
TEST(Tagging, GroupPassesAnAddressToItsOwner) {
  testkit::WindowScope window;
  Keeper k;
  GEN3D* a = testkit::unitCube();
  GEN3D* b = testkit::polyline(3);
  GEN3D* group = k.keep(testkit::groupOf({a, testkit::groupOf({b})}));
  AddObjOccurFlag(group, kOccurEdge, &rep(b)->edges[1], kTagSelected);
  EXPECT_TRUE(occurIsTag(b, kOccurEdge, 1, kTagSelected));
  EXPECT_FALSE(HasOccur(&rep(a)->edgeOccur));
  // Removing through a group is not done.
  SubObjOccurFlag(group, kOccurEdge, &rep(b)->edges[1], kTagSelected);
  EXPECT_TRUE(occurIsTag(b, kOccurEdge, 1, kTagSelected));
}

// ---------------------------------------------------------------------------
// Life cycle

TEST(LifeCycle, ReleasingSetsThroughoutATree) {
  testkit::WindowScope window;
  Keeper k;
  GEN3D* cube = testkit::unitCube();
  GEN3D* curve = testkit::polyline(3);
  CAMERA3D* cam = querytest::camera();
  GEN3D* tree = k.keep(testkit::groupOf({cube, testkit::groupOf({curve, cam})}));
  // Started after the objects are built, so it measures just the tag sets made and released below.
  testkit::LeakGuard guard;
  for (GEN3D* obj : {cube, curve, static_cast<GEN3D*>(cam)}) {
    Flag_point_by_index(obj, 1, kTagSelected);
    FlagObjByIndex(obj, kOccurEdge, 0, kTagCrease);
  }
  FlagObjByIndex(cube, kOccurFacet, 2, kTagHidden);

  // Releases the point sets and the camera's tags down through the nested groups but leaves the
  // edge sets alone; FreeAllOccur further down takes those too.
  Libere_occur(tree);
  EXPECT_FALSE(HasOccur(&rep(cube)->ptOccur));
  EXPECT_FALSE(HasOccur(&rep(curve)->ptOccur));
  EXPECT_TRUE(HasOccur(&rep(cube)->edgeOccur));
  EXPECT_EQ(cam->tagged, 0);
  EXPECT_EQ(cam->tags[0] | cam->tags[1], 0);

  FreeAllOccur(tree);
  for (GEN3D* obj : {cube, curve})
    for (const Occur* s : {&rep(obj)->ptOccur, &rep(obj)->edgeOccur, &rep(obj)->facetOccur})
      EXPECT_FALSE(HasOccur(s));
  EXPECT_EQ(guard.leaked(), 0);
}

// The callback below captures nothing, so it hands over its findings through this global, which
// has to be cleared before use.
std::vector<const void*> gValidated;

TEST(LifeCycle, DuplicateValidateAndInit) {
  testkit::WindowScope window;
  Keeper k;
  GEN3D* src = k.keep(testkit::unitCube());
  GEN3D* dst = k.keep(testkit::unitCube());
  Flag_point_by_index(src, 5, kTagSelected);
  FlagObjByIndex(src, kOccurFacet, 1, kTagHidden);
  Dupliquer_occur(dst, src);
  EXPECT_NE(rep(dst)->ptOccur.tags, rep(src)->ptOccur.tags);
  EXPECT_TRUE(occurIsPtOccur(dst, 5));
  EXPECT_TRUE(occurHasTag(dst, kOccurFacet, 1, kTagHidden));

  gValidated.clear();
  Validate_Occur(dst, [](const void* block) { gValidated.push_back(block); });
  EXPECT_EQ(gValidated, (std::vector<const void*>{rep(dst)->ptOccur.tags, rep(dst)->facetOccur.tags}));

  // Init_occur detaches without releasing: the tags stay the caller's.
  uint8_t* tags = rep(dst)->ptOccur.tags;
  // A copy of the whole struct keeps the pointer and counts reachable once Init_occur has dropped
  // them.
  Occur facets = rep(dst)->facetOccur;
  Init_occur(dst);
  EXPECT_FALSE(HasOccur(&rep(dst)->ptOccur));
  // Rebuilt by hand with count 8 for the cube's points, then tagged 1 and selected 1, since
  // FreeOccur takes a set and not a bare pointer.
  Occur points{8, 1, 1, tags};
  FreeOccur(&points);
  FreeOccur(&facets);
}

}  // namespace
