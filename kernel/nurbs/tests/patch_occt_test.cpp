// Patch degree elevation, sub-patches and line crossings against Open
// CASCADE on the same random rational patches: the raised net equals
// IncreaseDegree's and a sub-patch Segment's (both are unique for their
// knots), and the crossings of lines with a gently curved patch, hits at
// cell edges merged, are GeomAPI_IntCS's.
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <GeomAPI_IntCS.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Line.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <gp_Dir.hxx>
#include <gp_Lin.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include "geokern/memory.h"
#include "geokern/nurbs_patch_edit.h"
#include "kernel/nurbs/occt_curve.h"
#include "nurbs_reference.h"

namespace {

using benchnurbs::toOcct;

// The same knot sequences, weights and poles (the poles to float precision).
::testing::AssertionResult sameNet(const PATCH_NURBS* s, const Handle(Geom_BSplineSurface) & o) {
  if (o->NbUPoles() != s->numPtsU || o->NbVPoles() != s->numPtsV)
    return ::testing::AssertionFailure() << o->NbUPoles() << " x " << o->NbVPoles() << " poles, ours " << s->numPtsU
                                         << " x " << s->numPtsV;
  if (o->UDegree() != s->degreeU || o->VDegree() != s->degreeV) return ::testing::AssertionFailure() << "degrees";
  TColStd_Array1OfReal KU(1, s->numKnotsU), KV(1, s->numKnotsV);
  o->UKnotSequence(KU);
  o->VKnotSequence(KV);
  for (int k = 0; k < s->numKnotsU; ++k)
    if (std::fabs(KU.Value(k + 1) - s->knotsU[k]) > 1e-9) return ::testing::AssertionFailure() << "u knot " << k;
  for (int k = 0; k < s->numKnotsV; ++k)
    if (std::fabs(KV.Value(k + 1) - s->knotsV[k]) > 1e-9) return ::testing::AssertionFailure() << "v knot " << k;
  // Open CASCADE may scale all weights by one factor; compare ratios.
  const double scale = s->weights[0][0] / o->Weight(1, 1);
  for (int i = 0; i < s->numPtsU; ++i)
    for (int j = 0; j < s->numPtsV; ++j) {
      const gp_Pnt p = o->Pole(i + 1, j + 1);
      const POINT3D& q = s->ctrlPts[i][j];
      const double size = 1 + std::fabs(p.X()) + std::fabs(p.Y()) + std::fabs(p.Z());
      if (std::fabs(p.X() - q.x) + std::fabs(p.Y() - q.y) + std::fabs(p.Z() - q.z) > 2e-5 * size)
        return ::testing::AssertionFailure() << "pole " << i << ", " << j;
      if (std::fabs(o->Weight(i + 1, j + 1) * scale - s->weights[i][j]) > 1e-9 * (1 + s->weights[i][j]))
        return ::testing::AssertionFailure() << "weight " << i << ", " << j;
    }
  return ::testing::AssertionSuccess();
}

TEST(OcctPatch, ElevationMatchesIncreaseDegree) {
  std::mt19937 rng(2341);
  for (int trial = 0; trial < 100; ++trial) {
    PATCH_NURBS* s = nurbsref::randomPatch(rng);
    Handle(Geom_BSplineSurface) o = toOcct(s);
    const bool inU = trial % 2 == 0;
    ASSERT_TRUE(inU ? Augmenter_Degre_Patch_En_U(s) : Augmenter_Degre_Patch_En_V(s));
    o->IncreaseDegree(s->degreeU, s->degreeV);
    EXPECT_TRUE(sameNet(s, o)) << "trial " << trial << (inU ? " in u" : " in v");
    Free_Patch_NURBS(s);
  }
}

::testing::AssertionResult cutMatchesSegment(const PATCH_NURBS* s, double u0, double u1, double v0, double v1) {
  Handle(Geom_BSplineSurface) o = toOcct(s);
  PATCH_NURBS* piece = Cut_Piece_Patch_NURBS(s, u0, u1, v0, v1);
  if (!piece) return ::testing::AssertionFailure() << "no sub-patch";
  o->Segment(u0, u1, v0, v1);
  const auto same = sameNet(piece, o);
  Free_Patch_NURBS(piece);
  return same;
}

TEST(OcctPatch, SubPatchMatchesSegment) {
  std::mt19937 rng(2351);
  for (int trial = 0; trial < 100; ++trial) {
    PATCH_NURBS* s = nurbsref::randomPatch(rng);
    int k;
    double u0 = nurbsref::insideSpan(rng, s->knotsU, s->degreeU, s->numPtsU, 0.01, &k);
    double u1 = nurbsref::insideSpan(rng, s->knotsU, s->degreeU, s->numPtsU, 0.01, &k);
    double v0 = nurbsref::insideSpan(rng, s->knotsV, s->degreeV, s->numPtsV, 0.01, &k);
    double v1 = nurbsref::insideSpan(rng, s->knotsV, s->degreeV, s->numPtsV, 0.01, &k);
    if (u0 > u1) std::swap(u0, u1);
    if (v0 > v1) std::swap(v0, v1);
    if (u1 - u0 >= 0.01 && v1 - v0 >= 0.01) {
      EXPECT_TRUE(cutMatchesSegment(s, u0, u1, v0, v1)) << "trial " << trial;
    }
    Free_Patch_NURBS(s);
  }
  // The benchmark's case: the middle of a 50 x 50 rational bicubic net, the
  // ends inside spans.
  PATCH_NURBS* wide = benchnurbs::wavyPatch(3, 50);
  EXPECT_TRUE(cutMatchesSegment(wide, 0.231, 0.769, 0.231, 0.769));
  Free_Patch_NURBS(wide);
}

// A rational bicubic hill over [0, 9] x [0, 9], steep enough for a line to
// cross it twice.
PATCH_NURBS* hill() {
  PATCH_NURBS* s = Creer_Patch_NURBS(3, 3, nullptr, 10, 10);
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j) {
      s->ctrlPts[i][j] = {float(i), float(j), float(3 * std::sin(i * 0.5) * std::cos(j * 0.4))};
      s->weights[i][j] = 1 + 0.2 * ((i + 2 * j) % 3);
    }
  return s;
}

// A crossing at a grazing angle: the refinement stops when the line and
// surface points agree within kSolverTolerance, which leaves the crossing
// itself far less sharply placed than that along the line.
bool grazing(const Handle(Geom_BSplineSurface) & o, const GeomAPI_IntCS& inter, const gp_Dir& dir) {
  constexpr double kMinSine = 0.3;
  for (int k = 1; k <= inter.NbPoints(); ++k) {
    double u, v, w;
    inter.Parameters(k, u, v, w);
    gp_Pnt p;
    gp_Vec du, dv;
    o->D1(u, v, p, du, dv);
    const gp_Vec n = du.Crossed(dv);
    if (std::fabs(n.Normalized().Dot(gp_Vec(dir))) < kMinSine) return true;
  }
  return false;
}

TEST(OcctPatch, LineCrossingsMatchIntCS) {
  PATCH_NURBS* s = hill();
  Handle(Geom_BSplineSurface) o = toOcct(s);
  std::mt19937 rng(2382);
  std::uniform_real_distribution<double> xy(1, 8), slope(-3, 3);
  int crossings = 0, twice = 0;
  for (int trial = 0; trial < 100; ++trial) {
    const double x = xy(rng), y = xy(rng), dx = slope(rng), dy = slope(rng);
    const POINT3D line[2] = {{float(x), float(y), 0}, {float(x + dx), float(y + dy), 1}};
    PATCH_HIT* hits = nullptr;
    const int n = Intersection_Patch_Line(s, line, &hits, 0);
    // Ours with duplicates merged.
    std::vector<nurbsref::Vec3> ours;
    for (int k = 0; k < n; ++k) {
      const nurbsref::Vec3 p = {hits[k].x, hits[k].y, hits[k].z};
      bool known = false;
      for (const auto& q : ours) known = known || nurbsref::gap(p, q) < 1e-3;
      if (!known) ours.push_back(p);
    }
    Free(hits);
    const gp_Pnt origin(line[0].x, line[0].y, line[0].z);
    const gp_Dir dir(line[1].x - line[0].x, line[1].y - line[0].y, line[1].z - line[0].z);
    GeomAPI_IntCS inter(new Geom_Line(gp_Lin(origin, dir)), o);
    ASSERT_TRUE(inter.IsDone());
    if (grazing(o, inter, dir)) continue;
    ASSERT_EQ(int(ours.size()), inter.NbPoints()) << "trial " << trial;
    for (int k = 1; k <= inter.NbPoints(); ++k) {
      const gp_Pnt p = inter.Point(k);
      bool matched = false;
      for (const auto& q : ours) matched = matched || nurbsref::gap(q, {p.X(), p.Y(), p.Z()}) < 2e-4;
      EXPECT_TRUE(matched) << "trial " << trial << " point " << k;
    }
    crossings += inter.NbPoints();
    twice += inter.NbPoints() >= 2;
  }
  EXPECT_GT(crossings, 50);
  EXPECT_GT(twice, 5);
  Free_Patch_NURBS(s);
}

}  // namespace
