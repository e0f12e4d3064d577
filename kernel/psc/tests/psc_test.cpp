// Bodies from a profile, a section and a contour: the densified contour and
// its list, sections fitted to the profile's width, apex fans and caps
// giving closed outward bodies, the rebuild without inserted sections, the
// turns, and the refusals that leave the record and the inputs alone.
#include <cmath>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../../mesh/tests/mesh_fixture.h"
#include "geokern/array.h"
#include "geokern/geom3d.h"
#include "geokern/nurbs.h"
#include "geokern/psc.h"
#include "psc_fixture.h"
#include "shapes.h"
#include "testkit.h"
#include "kyrelhost/host.h"

namespace {

using meshtest::rep;
using testkit::ObjectPtr;
using Points = std::vector<POINT3D>;

GEN3D* curve(const Points& p, bool closed) { return Cree_forme_courbe(p.data(), int(p.size()), closed ? 2 : 1); }

using psctest::hexagon;

// Half-widths along x: 2 at both ends, 3 from x = 3 to x = 7. The two inner points are the ones a
// contour without points at those x receives, so the expected lists and section counts below
// depend on them.
const Points kProfile{{0, 2, 0}, {3, 3, 0}, {7, 3, 0}, {10, 2, 0}};
// Meets the profile's level (z = 0) at both ends.
const Points kDippingContour{{0, 0, 0}, {2, 0, -1}, {8, 0, -1}, {10, 0, 0}};
// Stays below it.
const Points kLowContour{{0, 0, -1}, {10, 0, -1}};

// kProfile's y by linear interpolation, kept apart from the library so that the fit is checked
// against an independent value: x = 2 gives 2 + 2/3 = 2.667, and x = 8 gives 3 - 1/3 = 2.667. It
// holds only for 0 <= x <= 10 and must change together with kProfile.
double profileY(double x) {
  return x <= 3 ? 2 + x / 3 : x <= 7 ? 3 : 3 - (x - 7) / 3;
}

// Owns what the record receives.
struct Record {
  // Value-initialised, so a record that a refused call leaves alone still has null pointers, and
  // the destructor then finds nothing to free.
  PSC_INFO info{};
  ~Record() {
    for (PSC_NODE* n = info.insertedList; n;) {
      // Read before the node is freed, as the link lives inside it.
      PSC_NODE* next = n->next;
      Free(n);
      n = next;
    }
    // The array holds only pointers, so each section is freed before the array itself.
    for (int i = 0, n = arraySize(info.sections); i < n; ++i) Free_GEN3D(static_cast<GEN3D*>(info.sections[i]));
    Free(info.sections);
  }
  // The section numbers in list order, not sorted, so that comparisons check the order of the list
  // as well as its content.
  std::vector<int> listSections() const {
    std::vector<int> out;
    for (PSC_NODE* n = info.insertedList; n; n = n->next) out.push_back(n->section);
    return out;
  }
  // The index is not checked here; callers first assert the size of the array.
  REP3D* section(int i) const { return rep(static_cast<GEN3D*>(info.sections[i])); }
};

class Psc : public ::testing::Test {
 protected:
  // Declared first, so the curves below are built inside the window scope and released before it
  // ends. Each test gets its own fixture and so its own fresh curves.
  testkit::WindowScope window_;
  ObjectPtr profile_{curve(kProfile, false)};
  ObjectPtr section_{curve(hexagon(), true)};
};

// The densified contour has x = 0, 2, 3, 7, 8, 10. Both ends lie on the profile's level and become
// apexes, which leaves four sections numbered 0 to 3, with the inserted ones at 1 and 2.
TEST_F(Psc, EndsMeetingGiveApexFansAndSectionsFitTheProfile) {
  ObjectPtr contour(curve(kDippingContour, false));
  Record r;
  ObjectPtr body(Make_forme_psc(&r.info, rep(profile_.get()), rep(section_.get()), rep(contour.get())));
  ASSERT_TRUE(body);
  EXPECT_TRUE(r.info.startMeets);
  EXPECT_TRUE(r.info.endMeets);
  // The profile's x = 3 and 7 are inserted into the long segment, one unit
  // from its ends; the ends carry no section, so the list counts from x = 2.
  EXPECT_EQ(r.listSections(), (std::vector<int>{1, 2}));
  ASSERT_EQ(arraySize(r.info.sections), 4);
  const float xs[] = {2, 3, 7, 8};
  for (int i = 0; i < 4; ++i) {
    const REP3D* s = r.section(i);
    ASSERT_EQ(s->numPts, 6);
    float ylo = 1e9f, yhi = -1e9f, zlo = 1e9f, zhi = -1e9f;
    // The hexagon's sides at y = +-0.866 are parallel to z, so its extreme y is also its y at the
    // level z = 0, and the extremes can be compared with the profile directly. At x = 2 the fit
    // stretches y by 2.667 / 0.866, about 3.08, while z keeps its range of -1 to 1.
    for (int k = 0; k < 6; ++k) {
      EXPECT_FLOAT_EQ(s->points[k].x, xs[i]);
      ylo = std::min(ylo, s->points[k].y), yhi = std::max(yhi, s->points[k].y);
      zlo = std::min(zlo, s->points[k].z), zhi = std::max(zhi, s->points[k].z);
    }
    // Straddling the level: symmetric about z = 0 from the contour's z.
    EXPECT_NEAR(zlo, -1, 1e-5);
    EXPECT_NEAR(zhi, 1, 1e-5);
    EXPECT_NEAR(yhi, profileY(xs[i]), 1e-4) << i;
    EXPECT_NEAR(ylo, -profileY(xs[i]), 1e-4) << i;
  }
  // 4 sections of 6 points and the two apexes at the contour's ends.
  ASSERT_EQ(rep(body.get())->numPts, 26);
  // The apexes follow the 4 * 6 = 24 section points, the start before the end.
  meshtest::expectPoint(rep(body.get())->points[24], kDippingContour.front());
  meshtest::expectPoint(rep(body.get())->points[25], kDippingContour.back());
  // A value of 2 is that of a sphere: the fans close both ends and leave no hole or handle.
  EXPECT_EQ(testkit::eulerCharacteristic(body.get()), 2);
  testkit::expectClosedSolid(body.get());
}

// With the contour at z = -1 throughout, the ends carry sections too. The low contour becomes x =
// 0, 3, 7, 10, which numbers the inserted sections 1 and 2; the second contour already has these x
// and gives the same four sections with an empty list.
TEST_F(Psc, EndsApartAreCappedAndContourMatchingTheProfileInsertsNothing) {
  struct {
    const char* name;
    Points contour;
    std::vector<int> list;
    int sections;
  } const cases[] = {
      {"insert the profile's inner points", kLowContour, {1, 2}, 4},
      {"contour on the profile's x", {{0, 0, -1}, {3, 0, -1}, {7, 0, -1}, {10, 0, -1}}, {}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectPtr contour(curve(c.contour, false));
    Record r;
    ObjectPtr body(Make_forme_psc(&r.info, rep(profile_.get()), rep(section_.get()), rep(contour.get())));
    ASSERT_TRUE(body);
    EXPECT_FALSE(r.info.startMeets);
    EXPECT_FALSE(r.info.endMeets);
    EXPECT_EQ(r.listSections(), c.list);
    EXPECT_EQ(arraySize(r.info.sections), c.sections);
    // 6 * 4 = 24 points: the caps reuse the end sections' points and add none of their own.
    EXPECT_EQ(rep(body.get())->numPts, 6 * c.sections);
    testkit::expectClosedSolid(body.get());
  }
}

// The distance is to the nearer end of the segment: x = 6 lies 6 from one end and 4 from the
// other, so it gets 4. The list runs from the smallest distance up, and the tie between x = 1 and
// x = 9 keeps contour order.
TEST_F(Psc, DensifiedContourListsByDistance) {
  // Segment 0 -> 10 against profile x 1, 6, 9: distances 1, 4, 1.
  ObjectPtr prof(curve({{0, 1, 0}, {1, 1, 0}, {6, 1, 0}, {9, 1, 0}, {10, 1, 0}}, false));
  ObjectPtr contour(curve({{0, 0, 0}, {10, 0, 2}}, false));
  ObjectPtr out(Init_GEN3D(kKindShape, nullptr));
  PSC_NODE* list = Interpole_X_courbe(rep(prof.get()), rep(contour.get()), rep(out.get()));
  ASSERT_EQ(rep(out.get())->numPts, 5);
  // The points are now x = 0, 1, 6, 9, 10, so index 2 is x = 6, with z interpolated along the
  // segment: 2 * 6 / 10 = 1.2.
  meshtest::expectPoint(rep(out.get())->points[2], POINT3D{6, 0, 1.2f});
  std::vector<std::pair<int, float>> got;
  // The caller owns the nodes of this list, so they are freed while they are read. The numbers
  // count the contour's points from its start at x = 0, not sections.
  for (PSC_NODE* n = list; n;) {
    got.emplace_back(n->section, n->distance);
    PSC_NODE* next = n->next;
    Free(n);
    n = next;
  }
  EXPECT_EQ(got, (std::vector<std::pair<int, float>>{{1, 1.f}, {3, 1.f}, {2, 4.f}}));
}

TEST_F(Psc, RebuildWithoutInsertedSections) {
  ObjectPtr contour(curve(kDippingContour, false));
  Record r;
  ObjectPtr body(Make_forme_psc(&r.info, rep(profile_.get()), rep(section_.get()), rep(contour.get())));
  ASSERT_TRUE(body);
  // The rebuild works from the sections and list that Make_forme_psc left in the record, so that
  // call must come first. A count of 0 leaves out nothing and must give the same points in the
  // same order.
  ObjectPtr same(Regler_maillage(&r.info, 0, rep(section_.get()), rep(contour.get())));
  ASSERT_TRUE(same);
  ASSERT_EQ(rep(same.get())->numPts, rep(body.get())->numPts);
  for (int i = 0; i < rep(body.get())->numPts; ++i)
    meshtest::expectPoint(rep(same.get())->points[i], rep(body.get())->points[i]);
  EXPECT_EQ(testkit::countedLists(rep(same.get())->facets, rep(same.get())->numFacets),
            testkit::countedLists(rep(body.get())->facets, rep(body.get())->numFacets));
  // Only inserted sections can be left out. A count of 2 takes both, and 50 goes past the end of
  // the list and stops at the same result: the sections at x = 2 and x = 8 plus two apexes, 14
  // points.
  for (int count : {2, 50}) {
    ObjectPtr fewer(Regler_maillage(&r.info, count, rep(section_.get()), rep(contour.get())));
    ASSERT_TRUE(fewer);
    ASSERT_EQ(rep(fewer.get())->numPts, 2 * 6 + 2);
    EXPECT_FLOAT_EQ(rep(fewer.get())->points[0].x, 2);
    EXPECT_FLOAT_EQ(rep(fewer.get())->points[6].x, 8);
    testkit::expectClosedSolid(fewer.get());
  }
  // The sections left out of the mesh stay in the record, so a later rebuild can bring them back.
  EXPECT_EQ(arraySize(r.info.sections), 4);
}

TEST_F(Psc, TurnsMoveTheResultNotTheInputs) {
  ObjectPtr contour(curve(kDippingContour, false));
  // Copies of the coordinates, not pointers into the curves, taken before either body is made. The
  // lengths 4, 6 and 4 are the point counts of the three curves.
  const Points before[] = {Points(rep(profile_.get())->points, rep(profile_.get())->points + 4),
                           Points(rep(section_.get())->points, rep(section_.get())->points + 6),
                           Points(rep(contour.get())->points, rep(contour.get())->points + 4)};
  Record plain, turned;
  turned.info.turnFirst = 1;
  turned.info.firstAxis = kAxisZ;
  turned.info.turnSecond = 1;
  turned.info.secondAxis = kAxisX;
  ObjectPtr a(Make_forme_psc(&plain.info, rep(profile_.get()), rep(section_.get()), rep(contour.get())));
  ObjectPtr b(Make_forme_psc(&turned.info, rep(profile_.get()), rep(section_.get()), rep(contour.get())));
  ASSERT_TRUE(a && b);
  ASSERT_EQ(rep(a.get())->numPts, rep(b.get())->numPts);
  // The expected points are the plain body's, turned in place about the origin, first about z and
  // then about x, in the order of the record's two turns.
  Points want(rep(a.get())->points, rep(a.get())->points + rep(a.get())->numPts);
  const POINT3D origin{0, 0, 0};
  Rotation_liste(want.data(), int(want.size()), &origin, -1, 0, kAxisZ);
  Rotation_liste(want.data(), int(want.size()), &origin, -1, 0, kAxisX);
  for (size_t i = 0; i < want.size(); ++i) meshtest::expectPoint(rep(b.get())->points[i], want[i], 1e-4);
  // In the same order as the copies in before; the tolerance of 0 asks for coordinates that have
  // not changed at all.
  GEN3D* inputs[] = {profile_.get(), section_.get(), contour.get()};
  for (int k = 0; k < 3; ++k)
    for (size_t i = 0; i < before[k].size(); ++i) meshtest::expectPoint(rep(inputs[k])->points[i], before[k][i], 0);
}

// Each case spoils one condition and keeps the other inputs usable, so a refusal can be put down
// to the reason named.
TEST_F(Psc, RefusalsWriteNothing) {
  ObjectPtr dipping(curve(kDippingContour, false));
  ObjectPtr low(curve(kLowContour, false));
  ObjectPtr flat(curve({{0, -1, 0}, {0, 1, 0}, {0, 0, 0}}, true));
  ObjectPtr lone(curve({{0, 2, 0}}, false));
  // Meet at both ends with one section between, or none.
  ObjectPtr straightProfile(curve({{0, 2, 0}, {10, 2, 0}}, false));
  // Both ends meet the level and become apexes, leaving only x = 5. The straight profile matters
  // here: kProfile would insert x = 3 and x = 7 and raise the count to three sections.
  ObjectPtr oneSection(curve({{0, 0, 0}, {5, 0, -1}, {10, 0, 0}}, false));
  ObjectPtr noSection(curve({{0, 0, 0}, {10, 0, 0}}, false));
  ObjectPtr pointProfile(curve({{0, 2, 0}, {0, 3, 0}}, false));
  struct {
    const char* why;
    GEN3D* profile;
    GEN3D* section;
    GEN3D* contour;
    int ref;
  } const cases[] = {
      {"section without z extent", profile_.get(), flat.get(), low.get(), 0},
      {"reference below the section", profile_.get(), section_.get(), low.get(), -1},
      {"reference past the section", profile_.get(), section_.get(), low.get(), 6},
      {"profile of one point", lone.get(), section_.get(), low.get(), 0},
      {"contour of one point", profile_.get(), section_.get(), lone.get(), 0},
      {"one section", straightProfile.get(), section_.get(), oneSection.get(), 0},
      {"no section", straightProfile.get(), section_.get(), noSection.get(), 0},
      {"profile without x extent", pointProfile.get(), section_.get(), dipping.get(), 0},
  };
  for (const auto& c : cases) {
    Record r;
    // The hexagon's points are numbered 0 to 5, so -1 and 6 are the first values outside on either
    // side.
    r.info.sectionRef = c.ref;
    // Opened just before the call, so the count is about what the refused call allocated and not
    // about the curves built above.
    testkit::LeakGuard guard;
    EXPECT_EQ(Make_forme_psc(&r.info, rep(c.profile), rep(c.section), rep(c.contour)), nullptr) << c.why;
    EXPECT_EQ(guard.leaked(), 0) << c.why;
    EXPECT_FALSE(r.info.sections) << c.why;
    EXPECT_FALSE(r.info.insertedList) << c.why;
  }
  // A record that no body was made with has no sections to rebuild from, so the result is null.
  Record empty;
  EXPECT_EQ(Regler_maillage(&empty.info, 0, rep(section_.get()), rep(low.get())), nullptr);
}

TEST_F(Psc, NurbsBodyNeedsNurbsCurvesAndTheControlPolygon) {
  Record r;
  // Plain curves carry no NURBS record, so the call is refused. The same record then serves the
  // accepted call below, which relies on the refusal leaving it empty.
  EXPECT_EQ(Make_Forme_Psc_NURBS(&r.info, rep(profile_.get()), rep(section_.get()), rep(profile_.get())), nullptr);
  auto nurbsCurve = [](const Points& p) { return NURBS_2_REP3D(Creer_NURBS(2, p.data(), int(p.size())), 4, nullptr); };
  ObjectPtr prof(nurbsCurve(kProfile));
  ObjectPtr sec(nurbsCurve(hexagon()));
  ObjectPtr contour(nurbsCurve(kDippingContour));
  ASSERT_TRUE(prof && sec && contour);
  // The sections are placed on the control polygon and skinned: a NURBS
  // patch with one control column per section, the sections recorded.
  ObjectPtr body(Make_Forme_Psc_NURBS(&r.info, rep(prof.get()), rep(sec.get()), rep(contour.get())));
  ASSERT_TRUE(body);
  EXPECT_TRUE((body->status & kStatusNurbs) && (body->status & kKindShape));
  // The patch's V direction runs along the contour, so its control columns are counted against the
  // recorded sections rather than against a fixed number.
  EXPECT_EQ(static_cast<const PATCH_NURBS*>(rep(body.get())->nurbs)->numPtsV, arraySize(r.info.sections));
}

}  // namespace
