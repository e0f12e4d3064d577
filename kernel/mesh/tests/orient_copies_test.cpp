// Copies turned along paths and stood on facets: pure translations where
// the shape already follows a straight path, the first copy left unturned,
// reversal of the shape or of the path, the plane normal of straight paths,
// the frames along curved paths checked independently (every copy across
// the path's tangent, congruent, in step with the one before), facet
// placement with sizing, the refusals, and the copies welded onto a mesh.
#include <cmath>
#include <functional>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "construct_fixture.h"
#include "geokern/measures.h"
#include "geokern/objnormals.h"
#include "geokern/query.h"
#include "geokern/orientcopy.h"
#include "geokern/scale.h"
#include "geokern/vecmath.h"

namespace {

using construct::pointsOf;
using construct::rep;
using meshtest::expectPoint;

std::vector<GEN3D*> children(GEN3D* group) {
  std::vector<GEN3D*> out;
  for (GEN3D* c = static_cast<GROUP3D*>(group)->child; c; c = c->next) out.push_back(c);
  return out;
}

POINT3D add(POINT3D a, POINT3D b) { return POINT3D{a.x + b.x, a.y + b.y, a.z + b.z}; }
POINT3D sub(POINT3D a, POINT3D b) { return POINT3D{a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(POINT3D a, POINT3D b) { return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z; }
double norm(POINT3D a) { return std::sqrt(dot(a, a)); }

POINT3D centroid(GEN3D* c) {
  POINT3D s{0, 0, 0};
  for (const POINT3D& p : pointsOf(c)) s = add(s, p);
  const float n = float(rep(c)->numPts);
  return POINT3D{s.x / n, s.y / n, s.z / n};
}

std::vector<POINT3D> line(POINT3D step, int n) {
  std::vector<POINT3D> p;
  for (int i = 0; i < n; ++i) p.push_back(POINT3D{step.x * float(i), step.y * float(i), step.z * float(i)});
  return p;
}

class OrientCopies : public ::testing::Test {
 protected:
  testkit::WindowScope window_;
};

// ---- Straight paths: the copies are translations ---------------------------

struct TranslationCase {
  std::string name;
  std::vector<POINT3D> path;
  POINT3D u, v;  // the circle's plane; its normal u x v lies along the path
  int flags, type;
};

void PrintTo(const TranslationCase& c, std::ostream* os) { *os << c.name; }

const TranslationCase kTranslationCases[] = {
    {"AlongZ", line({0, 0, 1.5f}, 4), {1, 0, 0}, {0, 1, 0}, 0, 0},
    // The up vector lies along the default plane normal (0, 1, 0): its
    // projection vanishes and the tangent takes its place.
    {"AlongYTheDefaultPlaneNormal", line({0, 2, 0}, 3), {0, 0, 1}, {1, 0, 0}, 0, 0},
    {"OsculatingFramesWithoutAPlane", line({0, 0, 1}, 5), {1, 0, 0}, {0, 1, 0}, kOrientOsculating, kAxisOsculating},
    {"FirstCopyUnturnedToo", line({0, 0, 1}, 3), {1, 0, 0}, {0, 1, 0}, kOrientFirstUnturned, 0},
};

class OrientTranslations : public OrientCopies, public ::testing::WithParamInterface<TranslationCase> {};

TEST_P(OrientTranslations, CopiesAreTheShapeMovedToEachPoint) {
  const TranslationCase& c = GetParam();
  GEN3D* shape = construct::ring(12, 0.5, {0, 0, 0}, c.u, c.v);
  GEN3D* path = construct::curve(c.path, true);
  const POINT3D origin{0, 0, 0};
  PLACEMENT_REPORT report{};
  GEN3D* out = Orient_On_Curve_REP3D(shape, rep(path), &origin, c.flags, c.type, 0, 1.0, 0, &report);
  ASSERT_NE(out, nullptr);
  const std::vector<GEN3D*> copies = children(out);
  ASSERT_EQ(copies.size(), c.path.size());
  for (size_t i = 0; i < copies.size(); ++i) {
    ASSERT_EQ(rep(copies[i])->numPts, 12);
    for (int k = 0; k < 12; ++k) expectPoint(rep(copies[i])->points[k], add(rep(shape)->points[k], c.path[i]), 1e-5);
  }
  EXPECT_FLOAT_EQ(report.lastScale, 1.0f);
  Free_GEN3D(out);
  Free_GEN3D(path);
  Free_GEN3D(shape);
}

INSTANTIATE_TEST_SUITE_P(Orient, OrientTranslations, ::testing::ValuesIn(kTranslationCases),
                         [](const auto& info) { return info.param.name; });

// ---- Which copy turns, and which way round ------------------------------------

// A quarter circle of radius 5 in the x-y plane, starting along +y.
std::vector<POINT3D> quarterArc(int n) {
  std::vector<POINT3D> p;
  for (int i = 0; i < n; ++i) {
    const double a = std::numbers::pi / 2 * i / (n - 1);
    p.push_back(POINT3D{float(5 * std::cos(a)), float(5 * std::sin(a)), 0});
  }
  return p;
}

TEST_F(OrientCopies, FirstCopyUnturnedFlagTurnsOnlyTheOthers) {
  const std::vector<POINT3D> arc = quarterArc(6);
  GEN3D* shape = construct::ring(8, 0.5, arc[0], {0, 0, 1}, {1, 0, 0});
  GEN3D* path = construct::curve(arc, true);
  POINT3D* tangents = Tangentes(rep(path), 0);
  for (int flags : {0, kOrientFirstUnturned}) {
    GEN3D* out = Orient_On_Curve_REP3D(shape, rep(path), &arc[0], flags, 0, 0, 1.0, 0, nullptr);
    ASSERT_NE(out, nullptr);
    const std::vector<GEN3D*> copies = children(out);
    ASSERT_EQ(copies.size(), arc.size());
    if (flags == kOrientFirstUnturned)
      for (int k = 0; k < 8; ++k) expectPoint(rep(copies[0])->points[k], rep(shape)->points[k]);
    // The turned copies stand across the path's tangent at their point.
    for (size_t i = flags == kOrientFirstUnturned ? 1 : 0; i < copies.size(); ++i)
      for (const POINT3D& p : pointsOf(copies[i]))
        EXPECT_NEAR(dot(sub(p, arc[i]), tangents[i]), 0, 1e-4) << "flags " << flags << " copy " << i;
    Free_GEN3D(out);
  }
  Free(tangents);
  Free_GEN3D(path);
  Free_GEN3D(shape);
}

TEST_F(OrientCopies, ShapeAgainstThePathIsReversedAtIndexZeroThePathElsewhere) {
  // The circle's normal is -z, the path runs along +z.
  GEN3D* shape = construct::ring(6, 0.5, {0, 0, 0}, {0, 1, 0}, {1, 0, 0});
  const std::vector<POINT3D> straight = line({0, 0, 1}, 4);
  GEN3D* path = construct::curve(straight, true);
  const POINT3D origin{0, 0, 0};

  GEN3D* out = Orient_On_Curve_REP3D(shape, rep(path), &origin, 0, 0, 0, 1.0, 0, nullptr);
  ASSERT_NE(out, nullptr);
  std::vector<GEN3D*> copies = children(out);
  ASSERT_EQ(copies.size(), 4u);
  // Reversed: point 0 kept, the others in the opposite order.
  expectPoint(rep(copies[0])->points[0], rep(shape)->points[0]);
  expectPoint(rep(copies[0])->points[1], rep(shape)->points[5]);
  expectPoint(centroid(copies[3]), straight[3]);
  Free_GEN3D(out);

  // The same shape sitting at path point 1.
  GEN3D* atOne = construct::ring(6, 0.5, straight[1], {0, 1, 0}, {1, 0, 0});
  out = Orient_On_Curve_REP3D(atOne, rep(path), &straight[1], 0, 0, 1, 1.0, 0, nullptr);
  ASSERT_NE(out, nullptr);
  copies = children(out);
  ASSERT_EQ(copies.size(), 4u);
  // The path taken the other way: the first copy at its far end, the shape
  // itself not reversed.
  expectPoint(centroid(copies[0]), straight[3]);
  expectPoint(centroid(copies[3]), straight[0]);
  expectPoint(rep(copies[0])->points[1], add(rep(atOne)->points[1], sub(straight[3], straight[1])));
  Free_GEN3D(atOne);
  // The caller's path is untouched.
  expectPoint(rep(path)->points[0], straight[0]);
  Free_GEN3D(out);
  Free_GEN3D(path);
  Free_GEN3D(shape);
}

TEST_F(OrientCopies, StraightPathFramesUseTheYAxisAsPlaneNormal) {
  // A square mesh with x as its up axis along a path running along z: the
  // frame (x, y) goes to (z, y), so y stays and z goes to -x.
  GEN3D* shape = testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {4, 0, 1, 2, 3});
  const std::vector<POINT3D> straight = line({0, 0, 2}, 3);
  GEN3D* path = construct::curve(straight, true);
  const POINT3D origin{0, 0, 0};
  GEN3D* out = Orient_On_Curve_REP3D(shape, rep(path), &origin, 0, kAxisX, 0, 1.0, 0, nullptr);
  ASSERT_NE(out, nullptr);
  const std::vector<GEN3D*> copies = children(out);
  ASSERT_EQ(copies.size(), 3u);
  const POINT3D turned[] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}};
  for (size_t i = 0; i < copies.size(); ++i)
    for (int k = 0; k < 4; ++k) expectPoint(rep(copies[i])->points[k], add(turned[k], straight[i]));
  Free_GEN3D(out);
  Free_GEN3D(path);
  Free_GEN3D(shape);
}

// ---- Frames along curved paths -----------------------------------------------------

struct FrameCase {
  std::string name;
  std::vector<POINT3D> path;
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

std::vector<POINT3D> helix() {
  std::vector<POINT3D> p;
  for (int k = 0; k <= 40; ++k) {
    const double t = 0.25 * k;
    p.push_back(POINT3D{float(2 * std::cos(t)), float(2 * std::sin(t)), float(0.3 * t)});
  }
  return p;
}

// A planar wave with an inflection.
std::vector<POINT3D> planarSpline() {
  std::vector<POINT3D> p;
  for (int k = 0; k <= 30; ++k) {
    const double t = 0.15 * k;
    p.push_back(POINT3D{float(t), float(1.5 * std::sin(t)), 0});
  }
  return p;
}

const FrameCase kFrameCases[] = {{"Helix", helix()}, {"PlanarSpline", planarSpline()}};

class OrientFrames : public OrientCopies, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(OrientFrames, CopiesStandAcrossTheTangentCongruentAndInStep) {
  const FrameCase& c = GetParam();
  constexpr int kRing = 16;
  constexpr double kRadius = 0.3;
  // The profile across the first chord, its normal along the chord.
  POINT3D chord = sub(c.path[1], c.path[0]);
  Normalize_POINT3D(&chord);
  POINT3D u{0, 0, 1};
  if (std::fabs(dot(u, chord)) > 0.9) u = POINT3D{1, 0, 0};
  POINT3D v;
  Cross_POINTS3D(&v, &chord, &u);
  Normalize_POINT3D(&v);
  Cross_POINTS3D(&u, &v, &chord);
  GEN3D* shape = construct::ring(kRing, kRadius, c.path[0], u, v);
  GEN3D* path = construct::curve(c.path, true);
  POINT3D* tangents = Tangentes(rep(path), 0);
  GEN3D* out = Orient_On_Curve_REP3D(shape, rep(path), &c.path[0], kOrientOsculating, kAxisOsculating, 0, 1.0, 0,
                                     nullptr);
  ASSERT_NE(out, nullptr);
  const std::vector<GEN3D*> copies = children(out);
  ASSERT_EQ(copies.size(), c.path.size());
  const std::vector<POINT3D> profile = pointsOf(shape);
  for (size_t i = 0; i < copies.size(); ++i) {
    const std::vector<POINT3D> q = pointsOf(copies[i]);
    ASSERT_EQ(q.size(), size_t(kRing));
    for (int k = 0; k < kRing; ++k) {
      const POINT3D r = sub(q[size_t(k)], c.path[i]);
      EXPECT_NEAR(dot(r, tangents[i]), 0, 1e-4) << "copy " << i << " point " << k;
      EXPECT_NEAR(norm(r), kRadius, 1e-4);
      const size_t next = size_t((k + 1) % kRing);
      EXPECT_NEAR(norm(sub(q[next], q[size_t(k)])), norm(sub(profile[next], profile[size_t(k)])), 1e-4);
    }
    if (i == 0) continue;
    // In step: each point's spoke is nearest to the same point's spoke of
    // the copy before, so a skin through them does not twist.
    const std::vector<POINT3D> p = pointsOf(copies[i - 1]);
    for (int k = 0; k < kRing; ++k) {
      const POINT3D before = sub(p[size_t(k)], c.path[i - 1]);
      int best = 0;
      for (int m = 1; m < kRing; ++m)
        if (dot(before, sub(q[size_t(m)], c.path[i])) > dot(before, sub(q[size_t(best)], c.path[i]))) best = m;
      EXPECT_EQ(best, k) << "copy " << i;
    }
  }
  Free(tangents);
  Free_GEN3D(out);
  Free_GEN3D(path);
  Free_GEN3D(shape);
}

INSTANTIATE_TEST_SUITE_P(Orient, OrientFrames, ::testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return info.param.name; });

// ---- Facets ---------------------------------------------------------------------

GEN3D* box123() {
  GEN3D* cube = testkit::unitCube();
  const POINT3D f{1, 2, 3};
  Expand_GEN3D(cube, &zero3D, &f, 0);
  return cube;
}

GEN3D* smallSquare() {
  return testkit::makeShape({{-0.25f, -0.25f, 0}, {0.25f, -0.25f, 0}, {0.25f, 0.25f, 0}, {-0.25f, 0.25f, 0}},
                            {4, 0, 1, 2, 3});
}

TEST_F(OrientCopies, SizeModeOneGivesEveryCopyItsFacetsAreaAndNormal) {
  GEN3D* target = box123();
  GEN3D* shape = smallSquare();
  const POINT3D origin{0, 0, 0};
  GEN3D* out = Orient_On_GEN3D(shape, target, &origin, 0, 0, kAxisZ, 1.0, kSizeShapeArea, nullptr, nullptr, 0);
  ASSERT_NE(out, nullptr);
  const std::vector<GEN3D*> copies = children(out);
  ASSERT_EQ(copies.size(), 6u);
  for (size_t f = 0; f < copies.size(); ++f) {
    int* facet = meshtest::facetAt(target, int(f));
    POINT3D n, centre, copyNormal;
    Normal_facet_REP3D(&n, rep(target), facet);
    Centre_gravite_facette(&centre, rep(target), facet);
    Normale_GEN3D(&copyNormal, copies[f]);
    EXPECT_NEAR(AireDeveloppeeForme(copies[f]), AireFormeFacette(rep(target), facet), 1e-4) << "facet " << f;
    expectPoint(copyNormal, n, 1e-5);
    expectPoint(centroid(copies[f]), centre, 1e-5);
  }
  Free_GEN3D(out);
  Free_GEN3D(shape);
  Free_GEN3D(target);
}

TEST_F(OrientCopies, ZeroAreaFacetLeavesItsCopyAsPlacedWithoutError) {
  // A square and a facet folded onto a line (no area, no normal).
  GEN3D* target = testkit::makeShape({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}},
                                     {4, 0, 1, 2, 3, 3, 4, 5, 6});
  GEN3D* shape = smallSquare();
  const POINT3D origin{0, 0, 0};
  eventerror[0] = '\0';
  GEN3D* out =
      Orient_On_GEN3D(shape, target, &origin, 0, 0, kAxisZ, 1.0, kSizeSmallestFacet, nullptr, nullptr, 0);
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(eventerror, "");
  const std::vector<GEN3D*> copies = children(out);
  ASSERT_EQ(copies.size(), 2u);
  for (GEN3D* c : copies)
    for (const POINT3D& p : pointsOf(c)) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  // Neither turned nor scaled: the shape moved to the facet's centre.
  const std::vector<POINT3D> folded = pointsOf(copies[1]);
  for (size_t k = 0; k < folded.size(); ++k)
    expectPoint(folded[k], add(rep(shape)->points[k], POINT3D{4, 0, 0}));
  Free_GEN3D(out);
  Free_GEN3D(shape);
  Free_GEN3D(target);
}

struct RefusalCase {
  std::string name;
  std::function<GEN3D*(GEN3D* shape, GEN3D* cube, GEN3D* path, GEN3D* dot)> call;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

const RefusalCase kRefusals[] = {
    {"SizeModeAboveFour",
     [](GEN3D* s, GEN3D* cube, GEN3D*, GEN3D*) { return Orient_On_GEN3D(s, cube, nullptr, 0, 0, kAxisZ, 1, 5, nullptr, nullptr, 0); }},
    {"ReferenceFacetInsideAFacet",
     [](GEN3D* s, GEN3D* cube, GEN3D*, GEN3D*) {
       return Orient_On_GEN3D(s, cube, nullptr, 0, 0, kAxisZ, 1, kSizeGivenFacet, rep(cube)->facets + 1, nullptr, 0);
     }},
    {"ReferenceFacetOfAnotherObject",
     [](GEN3D* s, GEN3D* cube, GEN3D*, GEN3D*) {
       return Orient_On_GEN3D(s, cube, nullptr, 0, 0, kAxisZ, 1, kSizeGivenFacet, rep(s)->facets, nullptr, 0);
     }},
    {"StartIndexBelowMinusOne",
     [](GEN3D* s, GEN3D*, GEN3D* path, GEN3D*) { return Orient_On_Curve_REP3D(s, rep(path), nullptr, 0, 0, -2, 1, 0, nullptr); }},
    {"StartIndexPastThePath",
     [](GEN3D* s, GEN3D*, GEN3D* path, GEN3D*) { return Orient_On_Curve_REP3D(s, rep(path), nullptr, 0, 0, 3, 1, 0, nullptr); }},
    {"PathOfOnePoint",
     [](GEN3D* s, GEN3D*, GEN3D*, GEN3D* dot) { return Orient_On_Curve_REP3D(s, rep(dot), nullptr, 0, 0, 0, 1, 0, nullptr); }},
};

class OrientRefusals : public OrientCopies, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(OrientRefusals, GiveNullAndSayWhy) {
  GEN3D* shape = smallSquare();
  GEN3D* cube = testkit::unitCube();
  GEN3D* path = testkit::polyline(3);
  GEN3D* dot = construct::curve({{1, 1, 1}}, true);
  eventerror[0] = '\0';
  EXPECT_EQ(GetParam().call(shape, cube, path, dot), nullptr);
  EXPECT_STRNE(eventerror, "");
  Free_GEN3D(dot);
  Free_GEN3D(path);
  Free_GEN3D(cube);
  Free_GEN3D(shape);
}

INSTANTIATE_TEST_SUITE_P(Orient, OrientRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return info.param.name; });

// ---- Copies welded onto a mesh ----------------------------------------------------

TEST_F(OrientCopies, CircleWeldedOntoACubeGivesOneValidShape) {
  GEN3D* cube = testkit::unitCube();
  GEN3D* circle = testkit::circle(16, 0.25);
  const POINT3D origin{0, 0, 0};
  GEN3D* out = OrientAndWeldOnGEN3D(circle, cube, &origin, 0, 0, kAxisZ, 1.0, 0, nullptr, nullptr, 0);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(out->status & kKindShape);
  EXPECT_EQ(out->next, nullptr);
  EXPECT_TRUE(testkit::isValidMesh(out));
  EXPECT_GT(rep(out)->numFacets, 6);
  Free_GEN3D(out);
  Free_GEN3D(circle);
  Free_GEN3D(cube);
}

TEST_F(OrientCopies, OneFacetTargetTakesTheGroupShapeAsItsOneCopy) {
  GEN3D* facet = smallSquare();
  GEN3D* pair = testkit::groupOf({testkit::circle(8, 0.1), testkit::circle(8, 0.2)});
  const POINT3D origin{0, 0, 0};
  GEN3D* placed = Orient_On_GEN3D(pair, facet, &origin, 0, 0, kAxisZ, 1.0, 0, nullptr, nullptr, 0);
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(dataGetNumShapes(placed), 2);
  Free_GEN3D(placed);
  // A group copy is not a single curve: it gives no skin, so nothing.
  EXPECT_EQ(OrientAndWeldOnGEN3D(pair, facet, &origin, 0, 0, kAxisZ, 1.0, 0, nullptr, nullptr, 0), nullptr);
  Free_GEN3D(pair);
  Free_GEN3D(facet);
}

}  // namespace
