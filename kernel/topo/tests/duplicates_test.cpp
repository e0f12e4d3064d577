// Doubled facets: one copy kept, or every copy dropped with the kept facets
// in centre order and their tags following them.
#include <string>

#include "geokern/meshedit.h"
#include "geokern/normals.h"
#include "geokern/smooth.h"
#include "geokern/topoedit.h"
#include "geokern/vecmath.h"
#include "topo_fixture.h"

namespace {

using namespace topotest;

// Two unit cubes side by side along x, sharing the face x = 1, which each
// cube holds facing out of itself.  Point (x, y, z) is 4x + 2y + z.
GEN3D* gluedCubes() {
  std::vector<POINT3D> points;
  for (int x = 0; x <= 2; ++x)
    for (int y = 0; y <= 1; ++y)
      for (int z = 0; z <= 1; ++z) points.push_back(P(x, y, z));
  // The unit cube's faces, facing out, over its corners (x, y, z).
  const int faces[6][4][3] = {{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}},
                              {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}, {{1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {0, 0, 1}},
                              {{0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {0, 0, 0}}, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}};
  std::vector<int> facets;
  for (int x0 = 0; x0 <= 1; ++x0)
    for (const auto& face : faces) {
      facets.push_back(4);
      for (const auto& c : face) facets.push_back((x0 + c[0]) * 4 + c[1] * 2 + c[2]);
    }
  return kyrelhost::makeMeshShape(points, facets);
}

struct SameRow {
  const char* name;
  std::vector<int> facets;
  int kept;
};

class KillSame : public topotest::TopoTest, public ::testing::WithParamInterface<SameRow> {};

TEST_P(KillSame, KeepsOneOfEachSet) {
  const SameRow& row = GetParam();
  testkit::ObjectPtr obj(kyrelhost::makeMeshShape({P(0, 0, 0), P(1, 0, 0), P(1, 0, 1), P(0, 0, 1)}, row.facets));
  KillSameFacetsREP3D(rep(obj.get()));
  EXPECT_EQ(rep(obj.get())->numFacets, row.kept);
  expectSound(obj.get(), false);
}

INSTANTIATE_TEST_SUITE_P(Cases, KillSame,
                         ::testing::Values(SameRow{"Two", {3, 0, 1, 2, 3, 0, 2, 3, 3, 1, 2, 0}, 2},
                                           SameRow{"Three", {3, 0, 1, 2, 3, 2, 0, 1, 3, 0, 2, 3, 3, 0, 1, 2}, 2},
                                           SameRow{"Reversed", {3, 0, 1, 2, 3, 0, 2, 3, 3, 2, 1, 0}, 2},
                                           SameRow{"NoneEqual", {3, 0, 1, 2, 3, 0, 2, 3}, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

using KillMultiple = topotest::TopoTest;

TEST_F(KillMultiple, GluedCubesLoseBothCopiesOfTheSharedFace) {
  testkit::ObjectPtr obj(gluedCubes());
  REP3D* r = rep(obj.get());
  // Facet 3 (the first cube's z = 1 face) is tagged: the tag must stay on it.
  MarkOccurREP3D(r, kOccurFacet, 3, kTagSelected | kTagHidden);
  const std::vector<int> tagged = facetsOf(obj.get())[3];
  KillMultipleFacetsGEN3D(obj.get());
  ASSERT_EQ(r->numFacets, 10);
  EXPECT_EQ(r->numPts, 12);
  expectSound(obj.get(), true);
  std::vector<POINT3D> centres;
  for (int f = 0; f < r->numFacets; ++f) {
    POINT3D c{};
    Barycentre_Facet(&c, meshtest::facetAt(obj.get(), f), r->points);
    EXPECT_GT(std::fabs(c.x - 1.0f), 0.01f) << "a copy of the shared face stayed";
    if (!centres.empty()) {
      EXPECT_LE(Compare_POINT3D(&centres.back(), &c), 0) << "facet " << f;
    }
    centres.push_back(c);
  }
  int found = -1;
  for (int f = 0; f < r->numFacets; ++f)
    if (facetsOf(obj.get())[size_t(f)] == tagged) found = f;
  ASSERT_GE(found, 0);
  EXPECT_EQ(tagOf(r->facetOccur, found), kTagSelected | kTagHidden);
  EXPECT_EQ(r->facetOccur.selected, 1);
}

TEST_F(KillMultiple, FacetsWithoutPartnersKeepTheirOrder) {
  // Equal centres, different corners: a square and the same square turned
  // by 45 degrees.
  testkit::ObjectPtr obj(testkit::makeShape({P(-1, 0, -1), P(1, 0, -1), P(1, 0, 1), P(-1, 0, 1), P(0, 1, -1.5),
                                             P(1.5, 1, 0), P(0, 1, 1.5), P(-1.5, 1, 0)},
                                            {4, 0, 3, 2, 1, 4, 4, 7, 6, 5}));
  const Facets before = facetsOf(obj.get());
  KillMultipleFacetsGEN3D(obj.get());
  EXPECT_EQ(facetsOf(obj.get()), before);

  testkit::ObjectPtr single(testkit::makeShape({P(0, 0, 0), P(1, 0, 0), P(0, 0, 1)}, {3, 0, 2, 1}));
  KillMultipleFacetsGEN3D(single.get());
  EXPECT_EQ(rep(single.get())->numFacets, 1);
}

TEST_F(KillMultiple, SmoothedObjectIsRegeneratedFromItsCleanedControl) {
  testkit::ObjectPtr obj(NewCatmullClarkSmoothGEN3D(testkit::unitCube(), 1));
  ASSERT_NE(obj, nullptr);
  GEN3D* ctrl = rep(obj.get())->ctrl;
  // A reversed copy of the top face: both copies go, leaving an open box.
  const POINT3D top[] = {P(1, 1, 0), P(1, 1, 1), P(0, 1, 1), P(0, 1, 0)};
  dataAddFaceInRep3D(ctrl, top, 0, 4);
  ASSERT_EQ(rep(ctrl)->numFacets, 7);
  KillMultipleFacetsGEN3D(obj.get());
  EXPECT_EQ(rep(ctrl)->numFacets, 5);
  EXPECT_EQ(rep(obj.get())->numFacets, 20);
  expectSound(ctrl, false);
}

}  // namespace
