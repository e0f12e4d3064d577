// Welding NURBS objects through the real pairwise joins: curves are put into
// one chain before they are joined, patches are joined in the order given,
// and a pair that does not join starts a new result.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "construct_fixture.h"
#include "geokern/move.h"
#include "geokern/nurbs.h"
#include "geokern/vecmath.h"
#include "geokern/weld.h"

namespace {

using construct::rep;

// Takes the points by value because the constructor is handed a pointer to non-const data and the
// tables are const. The tests rely on the display points being exactly the points given here.
GEN3D* nurbsCurve(std::vector<POINT3D> points) {
  return NURBS_2_REP3D(Creer_NURBS(1, points.data(), int(points.size())), 1, nullptr);
}

struct CurveCase {
  std::string name;
  std::vector<std::vector<POINT3D>> curves;
  std::vector<std::vector<POINT3D>> results;  // display points of each result
};

// GoogleTest finds this by argument lookup and prints the case name in its messages instead of the
// raw bytes of the struct.
void PrintTo(const CurveCase& c, std::ostream* os) { *os << c.name; }

// kA, kB and kC meet end to end at (1, 0, 0) and (2, 1, 0), and kFar touches none of them. They
// must stay above the table, which copies them while it is being initialized.
const std::vector<POINT3D> kA{{0, 0, 0}, {1, 0, 0}};
const std::vector<POINT3D> kB{{1, 0, 0}, {2, 1, 0}};
const std::vector<POINT3D> kC{{2, 1, 0}, {3, 1, 0}};
const std::vector<POINT3D> kFar{{9, 9, 0}, {9, 10, 0}};

// A joint keeps its shared point once: three curves of 2 points join into 4 points, not 6. The
// joined curve runs the way kA does, whatever the order or direction of the others.
const CurveCase kCurveCases[] = {
    {"SingleCurveGivesItsCopy", {kA}, {kA}},
    {"ChainInOrderJoinsIntoOne", {kA, kB, kC}, {{{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 0}}}},
    {"OnlyTheFirstTwoJoin", {kA, kB, kFar}, {{{0, 0, 0}, {1, 0, 0}, {2, 1, 0}}, kFar}},
    {"OutOfOrderIsChainedFirst", {kA, kC, kB}, {{{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 0}}}},
    {"OutOfOrderOneReversedIsChainedFirst",
     {kA, kC, {{2, 1, 0}, {1, 0, 0}}},
     {{{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 0}}}},
};

class WeldNurbsCurves : public ::testing::TestWithParam<CurveCase> {};

TEST_P(WeldNurbsCurves, ResultsAreRunsOfTheChain) {
  const CurveCase& c = GetParam();
  std::vector<GEN3D*> inputs;
  for (const auto& points : c.curves) inputs.push_back(nurbsCurve(points));
  ARRAY out = Weld_REP3D(inputs.data(), int(inputs.size()));
  // Must hold before the loop, which uses the same index for the results and the expected lists.
  ASSERT_EQ(arraySize(out), int(c.results.size()));
  for (int i = 0; i < arraySize(out); ++i) {
    GEN3D* r = static_cast<GEN3D*>(out[i]);
    EXPECT_TRUE((r->status & kStatusNurbs) && (r->status & kKindCurve));
    // Even a lone curve comes back as a new object. An input returned as a result would be freed
    // twice at the end.
    for (GEN3D* in : inputs) EXPECT_NE(r, in);
    ASSERT_EQ(rep(r)->numPts, int(c.results[size_t(i)].size())) << "result " << i;
    for (int k = 0; k < rep(r)->numPts; ++k) meshtest::expectPoint(rep(r)->points[k], c.results[size_t(i)][size_t(k)]);
  }
  // The inputs stay as they were given.
  for (size_t i = 0; i < inputs.size(); ++i) {
    // Chaining reorders and turns curves, but not in the caller's objects: the reversed input must
    // still start at (2, 1, 0).
    ASSERT_EQ(rep(inputs[i])->numPts, int(c.curves[i].size()));
    meshtest::expectPoint(rep(inputs[i])->points[0], c.curves[i][0]);
  }
  construct::freeAll(out);
  for (GEN3D* in : inputs) Free_GEN3D(in);
}

INSTANTIATE_TEST_SUITE_P(Weld, WeldNurbsCurves, ::testing::ValuesIn(kCurveCases),
                         [](const auto& info) { return info.param.name; });

struct PatchCase {
  std::string name;
  std::vector<float> shifts;  // x of each patch (each spans 3 in x)
  // Two entries per result, so the number of results is half the length.
  std::vector<float> resultSpans;  // xmin, xmax of each result
};

void PrintTo(const PatchCase& c, std::ostream* os) { *os << c.name; }

// Patches at 0 and 3 share the side x = 3 and merge into 0 to 6. With the one at 10 between them,
// each pair of neighbours in the list is apart, and three results remain.
const PatchCase kPatchCases[] = {
    {"AdjacentInOrderJoin", {0, 3, 10}, {0, 6, 10, 13}},
    // No reordering: the patch in between keeps the first two apart.
    {"GivenOrderIsKept", {0, 10, 3}, {0, 3, 10, 13, 3, 6}},
};

class WeldNurbsPatches : public ::testing::TestWithParam<PatchCase> {};

TEST_P(WeldNurbsPatches, JoinsConsecutivePatchesOnly) {
  const PatchCase& c = GetParam();
  std::vector<GEN3D*> inputs;
  for (float x : c.shifts) {
    GEN3D* p = testkit::bicubicPatch(2);
    POINT3D by{x, 0, 0};
    Move_GEN3D(p, &by);
    inputs.push_back(p);
  }
  ARRAY out = Weld_REP3D(inputs.data(), int(inputs.size()));
  ASSERT_EQ(arraySize(out) * 2, int(c.resultSpans.size()));
  for (int i = 0; i < arraySize(out); ++i) {
    GEN3D* r = static_cast<GEN3D*>(out[i]);
    // Result i reads entries 2i and 2i + 1: in the first row, result 1 is checked against 10 and
    // 13.
    EXPECT_FLOAT_EQ(r->box.xmin, c.resultSpans[size_t(2 * i)]);
    EXPECT_FLOAT_EQ(r->box.xmax, c.resultSpans[size_t(2 * i + 1)]);
  }
  // The results are separate from the inputs, so both sets are freed.
  construct::freeAll(out);
  for (GEN3D* in : inputs) Free_GEN3D(in);
}

INSTANTIATE_TEST_SUITE_P(Weld, WeldNurbsPatches, ::testing::ValuesIn(kPatchCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
