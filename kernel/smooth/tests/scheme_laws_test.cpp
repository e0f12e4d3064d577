// Laws every smoothing scheme obeys: an affine map of the control object
// commutes with smoothing, a flat control stays flat, and a partial update
// during an interactive drag gives the full recomputation while keeping
// the points outside its marks exactly.
#include <cstring>
#include <string>
#include <vector>

#include "geokern/control.h"
#include "smooth_fixture.h"

namespace {

using namespace smoothtest;

// Two levels also put points made by the first refinement through the second, which one level
// would not do.
constexpr int kLevels = 2;

struct Affine {
  const char* name;
  // Rows of m meet the point as a column: r[i] is row i times (x, y, z) plus t[i]. TurnAndScale
  // sends (1, 0, 0) to (1, 2, 0.5).
  double m[3][3];
  double t[3];
};

const Affine kMaps[] = {
    {"Translation", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {40, -25, 13}},
    // A quarter turn about y, scaled by 2.5.
    {"TurnAndScale", {{0, 0, 2.5}, {0, 2.5, 0}, {-2.5, 0, 0}}, {1, 2, 3}},
    {"Shear", {{1, 0.7, 0}, {0, 1, 0.3}, {0.2, 0, 1}}, {-3, 0, 5}},
};

POINT3D apply(const Affine& a, const POINT3D& p) {
  const double v[3] = {p.x, p.y, p.z};
  double r[3];
  for (int i = 0; i < 3; ++i) r[i] = a.m[i][0] * v[0] + a.m[i][1] * v[1] + a.m[i][2] * v[2] + a.t[i];
  return P(r[0], r[1], r[2]);
}

// A polygon of 7 points with a notch, in y = 0 when flat.
GEN3D* polygon(bool open, bool flat) {
  // Off the flat case the heights 0.3i - 0.1i² run 0, 0.2, 0.2, 0, -0.4, -1, -1.8, so the polygon
  // lies in no plane.
  const double xs[] = {0, 2, 3, 2.5, 1, 0.8, -0.5}, zs[] = {0, -0.5, 1, 2.5, 2, 1, 1.2};
  std::vector<POINT3D> pts;
  for (int i = 0; i < 7; ++i) pts.push_back(P(xs[i], flat ? 0 : 0.3 * i - 0.1 * i * i, zs[i]));
  REP3D* c = rep(Init_GEN3D(kKindCurve, nullptr));
  c->numPts = 7;
  c->points = static_cast<POINT3D*>(Alloc(7, sizeof(POINT3D)));
  std::copy(pts.begin(), pts.end(), c->points);
  c->proj = static_cast<PROJ_POINT*>(Alloc(7, sizeof(PROJ_POINT)));
  if (open) c->status |= kStatusOpen;
  Cree_aretes_forme(c);
  // Tension that differs per vertex, so that the map meets the weights too.
  NewAlphaBlending(c, kBlendVertices, 0.0);
  // The weight array must exist before it is filled. The loop replaces each starting 0.0 with
  // -0.4, -0.1 or 0.2 in turn, so neighbouring vertices differ in weight.
  double* w = GetAllAlphaBlending(c, kBlendVertices);
  for (int i = 0; i < 7; ++i) w[i] = 0.3 * (i % 3) - 0.4;
  return c;
}

// A bumpy (or flat) grid of n by n cells of two triangles, open on four
// sides.
GEN3D* triangleGrid(bool flat, int n = 4) {
  // Points run row by row, (n + 1)² of them, with point (i, j) at index j * (n + 1) + i. The small
  // shifts in x and z make the cells uneven without leaving the plane y = 0 when flat.
  std::vector<POINT3D> pts;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i)
      pts.push_back(P(i + 0.2 * (j % 2), flat ? 0 : 0.25 * ((i * 7 + j * 3) % 5), j + 0.1 * (i % 3)));
  std::vector<int> facets;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      // For n = 4 the cell i = 1, j = 2 has p = 11 and gives the triangles (11, 16, 17) and (11,
      // 17, 12), both on the diagonal from p to p + n + 2.
      const int p = j * (n + 1) + i;
      facets.insert(facets.end(), {3, p, p + n + 1, p + n + 2, 3, p, p + n + 2, p + 1});
    }
  return shape(pts, facets);
}

GEN3D* flatQuads() {
  GEN3D* g = testkit::grid(4, 3);
  // Only x and z change, so the quads become irregular while y keeps the grid's value.
  for (int i = 0; i < rep(g)->numPts; ++i) {
    rep(g)->points[i].x += 0.15f * float(i % 3);
    rep(g)->points[i].z -= 0.1f * float(i % 4);
  }
  return g;
}

// The rows hold makers, not meshes: a smoothed object takes its control over, so each smoothing
// needs a new one, and objects can be built only while a test's window is open.
struct SchemeRow {
  const char* name;
  uint32_t scheme;
  GEN3D* (*make)();
  GEN3D* (*flat)();
};

// These wrappers fix the arguments, since a function pointer with no parameters can carry neither
// arguments nor defaults.
GEN3D* solid() { return mixedSolid(); }
GEN3D* torus() { return triangleTorus(5, 4); }
GEN3D* bumpyTriangles() { return triangleGrid(false); }
GEN3D* flatTriangles() { return triangleGrid(true); }
GEN3D* closedPolygon() { return polygon(false, false); }
GEN3D* openPolygon() { return polygon(true, false); }
GEN3D* flatPolygon() { return polygon(false, true); }

// PartialDrag picks rows 0, 2 and 4 by index, so a row inserted among the first five changes what
// that test covers.
const SchemeRow kSchemes[] = {
    {"DooSabin", kSchemeDooSabin, solid, flatQuads},
    {"CatmullClark", kSchemeCatmullClark, solid, flatQuads},
    {"LoopClosed", kSchemeLoop, torus, flatTriangles},
    {"LoopOpen", kSchemeLoop, bumpyTriangles, flatTriangles},
    {"ButterflyClosed", kSchemeButterfly, torus, flatTriangles},
    {"ButterflyOpen", kSchemeButterfly, bumpyTriangles, flatTriangles},
    {"ChaikinClosed", kSchemeChaikin, closedPolygon, flatPolygon},
    {"ChaikinOpen", kSchemeChaikin, openPolygon, flatPolygon},
    {"CubicClosed", kSchemeCubic, closedPolygon, flatPolygon},
    {"CubicOpen", kSchemeCubic, openPolygon, flatPolygon},
};

GEN3D* smoothed(GEN3D* control, uint32_t scheme, int levels) {
  // The two curve schemes are built by hand through smoothedCurve; the others go through the mesh
  // constructor.
  if (scheme == kSchemeChaikin || scheme == kSchemeCubic) return smoothedCurve(control, scheme, levels);
  return NewMeshSmoothREP3D(control, scheme, levels, 0, 0);
}

// ---- Affine maps ---------------------------------------------------------------------------------

class AffineMaps : public SmoothTest, public ::testing::WithParamInterface<std::tuple<SchemeRow, Affine>> {};

TEST_P(AffineMaps, CommuteWithSmoothing) {
  // One control is smoothed and then mapped, a second is mapped and then smoothed. The results are
  // compared by index, so both runs must number their points alike.
  const auto& [row, map] = GetParam();
  GEN3D* plain = smoothed(row.make(), row.scheme, kLevels);
  GEN3D* control = row.make();
  for (int i = 0; i < rep(control)->numPts; ++i) rep(control)->points[i] = apply(map, rep(control)->points[i]);
  GEN3D* mapped = smoothed(control, row.scheme, kLevels);
  ASSERT_EQ(rep(plain)->numPts, rep(mapped)->numPts);
  // An empty result would let the loop below pass without testing a point.
  ASSERT_GT(rep(plain)->numPts, 0);
  // The bound leaves room for float rounding, as the two orders round at different steps and
  // Translation moves x by 40.
  for (int i = 0; i < rep(plain)->numPts; ++i)
    ASSERT_LT(dist(apply(map, rep(plain)->points[i]), rep(mapped)->points[i]), 1e-4) << "point " << i;
  Free_GEN3D(plain);
  Free_GEN3D(mapped);
}

INSTANTIATE_TEST_SUITE_P(Smooth, AffineMaps, ::testing::Combine(::testing::ValuesIn(kSchemes), ::testing::ValuesIn(kMaps)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

class FlatControl : public SmoothTest, public ::testing::WithParamInterface<SchemeRow> {};

TEST_P(FlatControl, StaysFlat) {
  // The control has y = 0 throughout, so the bound can be much tighter than for the affine maps.
  GEN3D* obj = smoothed(GetParam().flat(), GetParam().scheme, 3);
  ASSERT_GT(rep(obj)->numPts, 0);
  for (int i = 0; i < rep(obj)->numPts; ++i) ASSERT_LT(std::fabs(rep(obj)->points[i].y), 1e-6) << "point " << i;
  Free_GEN3D(obj);
}

INSTANTIATE_TEST_SUITE_P(Smooth, FlatControl, ::testing::ValuesIn(kSchemes),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Partial updates ----------------------------------------------------------------------------

class PartialDrag : public SmoothTest, public ::testing::WithParamInterface<SchemeRow> {};

TEST_P(PartialDrag, GivesTheFullRecomputationAndKeepsTheRestExactly) {
  constexpr int kSide = 10, kDragLevels = 3;
  const uint32_t scheme = GetParam().scheme;
  // Triangles for the triangle schemes: the fresh level 0 of a moved quad
  // could take the other diagonal.
  GEN3D* source = scheme == kSchemeDooSabin ? testkit::grid(kSide, kSide) : triangleGrid(false, kSide);
  GEN3D* obj = NewMeshSmoothREP3D(source, scheme, kDragLevels, 0, 0);
  const std::vector<POINT3D> before = pointsOf(obj);
  SetBeingModifiedGEN3D(obj);
  // In triangleGrid's numbering this is row 4, column 5 of 11 by 11 points, well inside the
  // border, so that the marks can grow for three levels and still leave points untouched.
  const int moved = 4 * (kSide + 1) + 5;
  // The partial update starts from the selected control points. With none selected, markSlotZero
  // marks every point and nothing would be kept.
  MarkOccurREP3D(ctrl(obj), kOccurPoint, moved, kTagSelected);
  POINT3D& p = ctrl(obj)->points[moved];
  p = P(p.x + 0.2, p.y + 0.7, p.z - 0.1);
  UpdateGEN3DByCtrl(obj, 0);

  // The reference starts from the moved control without its selection and change marks, so it is a
  // plain smoothing built from nothing.
  GEN3D* copy = Copy_GEN3D(ctrl(obj));
  copy->next = nullptr;
  UnmarkAllOccurREP3D(rep(copy), kOccurPoint | kOccurEdge | kOccurFacet, kTagSelected | kTagChanged);
  GEN3D* fresh = NewMeshSmoothREP3D(copy, scheme, kDragLevels, 0, 0);
  const REP3D* r = rep(obj);
  ASSERT_EQ(r->numPts, rep(fresh)->numPts);
  // The marked region: marked points and the corners of marked facets
  // (Doo-Sabin marks the faces of a level, not its points).
  std::vector<bool> marked(size_t(r->numPts), false);
  for (int i = 0; i < r->numPts; ++i) marked[i] = HasTagOccurREP3D(rep(obj), kOccurPoint, i, kTagChanged);
  // Facets are stored as a corner count followed by the corners, so at moves on by count + 1, five
  // places for a quad.
  for (int f = 0, at = 0; f < r->numFacets; at += r->facets[at] + 1, ++f)
    if (HasTagOccurREP3D(rep(obj), kOccurFacet, f, kTagChanged))
      for (int j = 1; j <= r->facets[at]; ++j) marked[r->facets[at + j]] = true;
  int kept = 0;
  for (int i = 0; i < r->numPts; ++i) {
    // Bytes are compared, not distances: a partial step has to repeat the full step's arithmetic
    // exactly, and even 0 against -0 would fail.
    EXPECT_EQ(std::memcmp(&r->points[i], &rep(fresh)->points[i], sizeof(POINT3D)), 0) << "point " << i;
    if (marked[i]) continue;
    ++kept;
    EXPECT_EQ(std::memcmp(&r->points[i], &before[i], sizeof(POINT3D)), 0) << "unmarked point " << i;
  }
  // Without this an update that marked and recomputed everything would pass.
  EXPECT_GT(kept, r->numPts / 4);
  Free_GEN3D(fresh);
  Free_GEN3D(obj);
}

// Only the scheme and the name are read from these rows. The test makes its own open grid, so
// LoopClosed and ButterflyClosed run on an open mesh here.
INSTANTIATE_TEST_SUITE_P(Smooth, PartialDrag,
                         ::testing::Values(kSchemes[0], kSchemes[2], kSchemes[4]),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
