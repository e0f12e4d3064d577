/*
 * Checks which facets count as facing the viewer and how those turned away are reversed. In a
 * parallel view the direction comes from the view code, in perspective from the eye point. The
 * cases change the current view, then query two coincident squares wound in opposite directions.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/facetview.h"
#include "geokern/measures.h"
#include "geokern/views.h"
#include "geokern/window.h"
#include "mesh_fixture.h"

namespace {

using meshtest::rep;

// A square in the plane y = 0 facing +y, and the same facing -y.
GEN3D* squares() {
  // A facet is its corner count followed by point indices. The first two edges, +z then +x, have
  // the cross product +y, so 0 1 2 3 faces +y.
  return testkit::makeShape({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}}, {4, 0, 1, 2, 3, 4, 0, 3, 2, 1});
}

struct ParallelRow {
  const char* name;
  int viewCode;
  bool upFacing;  // the +y facet faces the viewer
};

class FacingParallel : public ::testing::TestWithParam<ParallelRow> {};

TEST_P(FacingParallel, DirectionComesFromTheViewCode) {
  testkit::WindowScope window;
  VIEW3D* v = GET_VIEW();
  v->perspective = 0;
  v->viewCode = GetParam().viewCode;
  GEN3D* s = squares();
  // This point lies below the square and would favour the -y facet, so the expected results show
  // that a parallel view ignores it.
  const POINT3D eye{0, -100, 0};
  EXPECT_EQ(Facette_vers(&eye, rep(s), meshtest::facetAt(s, 0)), GetParam().upFacing);
  EXPECT_EQ(Facette_vers(&eye, rep(s), meshtest::facetAt(s, 1)), 0);
  Free_GEN3D(s);
}

const ParallelRow kParallelRows[] = {
    {"FromAbove11", 11, true}, {"FromAbove14", 14, true}, {"Front1", 1, false}, {"Side4", 4, false},
};
INSTANTIATE_TEST_SUITE_P(Views, FacingParallel, ::testing::ValuesIn(kParallelRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Facing, PerspectiveLooksFromTheFacetToTheEyePoint) {
  testkit::WindowScope window;
  GET_VIEW()->perspective = 1;
  GEN3D* s = squares();
  const POINT3D above{0.5f, 10, 0.5f}, below{0.5f, -10, 0.5f};
  EXPECT_EQ(Facette_vers(&above, rep(s), meshtest::facetAt(s, 0)), 1);
  EXPECT_EQ(Facette_vers(&below, rep(s), meshtest::facetAt(s, 0)), 0);
  EXPECT_EQ(Facette_vers(&below, rep(s), meshtest::facetAt(s, 1)), 1);
  Free_GEN3D(s);
}

TEST(TurnToEye, ReversesOnlyFacetsTurnedAway) {
  testkit::WindowScope window;
  VIEW3D* v = GET_VIEW();
  v->eye = POINT3D{0.5f, 50, 0.5f};
  v->perspective = 1;
  GEN3D* s = squares();
  Oriente_facette_vers_oeil(rep(s), meshtest::facetAt(s, 0));
  Oriente_facette_vers_oeil(rep(s), meshtest::facetAt(s, 1));
  const std::vector<int> list(rep(s)->facets, rep(s)->facets + rep(s)->facetLen);
  // Only the second facet changes, and it keeps its first corner: 0 3 2 1 becomes 0 1 2 3.
  EXPECT_EQ(list, (std::vector<int>{4, 0, 1, 2, 3, 4, 0, 1, 2, 3}));
  Free_GEN3D(s);
}

TEST(TurnToEye, WithoutAViewNothingChanges) {
  WINDOW3D* saved = gWindow;
  gWindow = nullptr;
  GEN3D* s = squares();
  Oriente_facette_vers_oeil(rep(s), meshtest::facetAt(s, 1));
  // Entry 2 is the second corner; a reversal would have made it 1.
  EXPECT_EQ(meshtest::facetAt(s, 1)[2], 3);
  Free_GEN3D(s);
  gWindow = saved;
}

}  // namespace
