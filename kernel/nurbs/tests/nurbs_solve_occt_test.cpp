// Projections and intersections against Open CASCADE's.

#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <Geom2dAPI_InterCurveCurve.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TColgp_Array2OfPnt.hxx>

#include "geokern/memory.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_solve.h"
#include "geokern/vecmath.h"

namespace {

// Distinct knots and multiplicities of a clamped integer vector.
void knotsOf(const double* U, int m, TColStd_Array1OfReal*& K, TColStd_Array1OfInteger*& M) {
  // k and mult grow in step, one entry per distinct knot. Eight points of degree 3 give 0 0 0 0 1
  // 2 3 4 5 5 5 5, which becomes knots 0 to 5 with multiplicities 4 1 1 1 1 4.
  std::vector<double> k;
  std::vector<int> mult;
  for (int i = 0; i < m; ++i) {
    // Only a neighbour is compared, and exactly, so the vector must be sorted and its repeats
    // bit-equal.
    if (!k.empty() && U[i] == k.back()) {
      ++mult.back();
      continue;
    }
    k.push_back(U[i]);
    mult.push_back(1);
  }
  // Open CASCADE counts from 1 here, hence the shifted indices below. The caller owns both arrays
  // and deletes them.
  K = new TColStd_Array1OfReal(1, int(k.size()));
  M = new TColStd_Array1OfInteger(1, int(k.size()));
  for (size_t i = 0; i < k.size(); ++i) {
    K->SetValue(int(i) + 1, k[i]);
    M->SetValue(int(i) + 1, mult[i]);
  }
}

// The weights of c are not passed on, so the result is the same curve only while all of them are
// equal.
Handle(Geom_BSplineCurve) curve3d(const NURBS* c) {
  TColStd_Array1OfReal* K;
  TColStd_Array1OfInteger* M;
  knotsOf(c->knots, c->numKnots, K, M);
  TColgp_Array1OfPnt poles(1, c->numPts);
  for (int i = 0; i < c->numPts; ++i) poles.SetValue(i + 1, gp_Pnt(c->ctrlPts[i].x, c->ctrlPts[i].y, c->ctrlPts[i].z));
  Handle(Geom_BSplineCurve) o = new Geom_BSplineCurve(poles, *K, *M, c->degree);
  // The curve holds its own copy of the knots and multiplicities, so both arrays can go now.
  delete K;
  delete M;
  return o;
}

float coord(const POINT3D& p, int k) { return k == 0 ? p.x : k == 1 ? p.y : p.z; }

// The curve lying in the plane of coordinates (a, b), as a planar curve.
Handle(Geom2d_BSplineCurve) curve2d(const NURBS* c, int a, int b) {
  // Dropping the third coordinate loses nothing as long as it is constant along the curve. Weights
  // are ignored, as in curve3d.
  TColStd_Array1OfReal* K;
  TColStd_Array1OfInteger* M;
  knotsOf(c->knots, c->numKnots, K, M);
  TColgp_Array1OfPnt2d poles(1, c->numPts);
  for (int i = 0; i < c->numPts; ++i) poles.SetValue(i + 1, gp_Pnt2d(coord(c->ctrlPts[i], a), coord(c->ctrlPts[i], b)));
  Handle(Geom2d_BSplineCurve) o = new Geom2d_BSplineCurve(poles, *K, *M, c->degree);
  delete K;
  delete M;
  return o;
}

double distance(const POINT3D& p, const gp_Pnt& q) {
  return std::sqrt((p.x - q.X()) * (p.x - q.X()) + (p.y - q.Y()) * (p.y - q.Y()) + (p.z - q.Z()) * (p.z - q.Z()));
}

// Each query point is a curve point pushed off by a random offset. The foot found must coincide
// with one of the peer's orthogonal projections, not necessarily the nearest.
TEST(OcctSolve, CurveFeetAreAmongOpenCascadesFeet) {
  std::mt19937 rng(37);
  std::uniform_real_distribution<float> x(-3, 3), near(-0.5f, 0.5f);
  int converged = 0;
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<POINT3D> pts;
    for (int i = 0; i < 8; ++i) pts.push_back({float(2 * i), x(rng), x(rng)});
    NURBS* c = Creer_NURBS(3, pts.data(), 8);
    Handle(Geom_BSplineCurve) o = curve3d(c);
    for (int k = 0; k < 10; ++k) {
      // Eight points of degree 3 leave five unit spans, so the parameter runs from 0 to 5.
      const double t = std::uniform_real_distribution<double>(0, 5)(rng);
      POINT3D on, foot;
      Calcul_Point_Segment_NURBS(&on, c, Indice_Segment(c->knots, t, 3, 8), t);
      const POINT3D pt = {on.x + near(rng), on.y + near(rng), on.z + near(rng)};
      double tf;
      // A projection that does not converge is skipped here; the count after the loops limits how
      // often that may happen.
      if (!ProjPtOnCurveNURBS_2(&foot, c, &pt, &tf)) continue;
      ++converged;
      GeomAPI_ProjectPointOnCurve peer(gp_Pnt(pt.x, pt.y, pt.z), o);
      // If the peer finds no foot, best stays huge and the check below fails.
      double best = 1e9;
      for (int i = 1; i <= peer.NbPoints(); ++i) best = std::min(best, distance(foot, peer.Point(i)));
      // The cosine test of convergence leaves the foot within 1e-4 of the
      // distance along the tangent.
      EXPECT_LT(best, 1e-4 * std::max(1.0, Distance3D(&foot, &pt))) << trial << " " << k;
    }
    Free_NURBS(c);
  }
  // Out of 20 x 10 = 200 queries.
  EXPECT_GT(converged, 150);
}

TEST(OcctSolve, PatchFeetAreAmongOpenCascadesFeet) {
  std::mt19937 rng(38);
  std::uniform_real_distribution<float> h(-1, 1), near(-0.3f, 0.3f);
  // Patch parameters run from 0 to 1 in both directions, unlike the curve's 0 to 5.
  std::uniform_real_distribution<double> param(0, 1);
  int converged = 0;
  for (int trial = 0; trial < 10; ++trial) {
    PATCH_NURBS* p = Creer_Patch_NURBS(3, 3, nullptr, 6, 6);
    TColgp_Array2OfPnt poles(1, 6, 1, 6);
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j) {
        // Only the height is random: x and y stay on a regular grid, so the patch cannot fold over
        // itself.
        p->ctrlPts[i][j] = {float(2 * i), float(2 * j), h(rng)};
        p->weights[i][j] = 1;
        poles.SetValue(i + 1, j + 1, gp_Pnt(2 * i, 2 * j, p->ctrlPts[i][j].z));
      }
    TColStd_Array1OfReal *Ku, *Kv;
    TColStd_Array1OfInteger *Mu, *Mv;
    knotsOf(p->knotsU, p->numKnotsU, Ku, Mu);
    knotsOf(p->knotsV, p->numKnotsV, Kv, Mv);
    Handle(Geom_BSplineSurface) o = new Geom_BSplineSurface(poles, *Ku, *Kv, *Mu, *Mv, 3, 3);
    delete Ku, delete Kv, delete Mu, delete Mv;
    for (int k = 0; k < 10; ++k) {
      double u = param(rng), v = param(rng);
      POINT3D on, foot;
      Calcul_Point_Patch_NURBS(&on, p, Indice_Segment(p->knotsU, u, 3, 6), Indice_Segment(p->knotsV, v, 3, 6), u, v);
      const POINT3D pt = {on.x + near(rng), on.y + near(rng), on.z + near(rng)};
      // u and v go in as the parameters of the point before its offset, so the search starts close
      // to the foot, and they are overwritten with the result.
      if (!ProjPtOnPatchNURBSFromParam(p, &pt, &u, &v, &foot)) continue;
      ++converged;
      GeomAPI_ProjectPointOnSurf peer(gp_Pnt(pt.x, pt.y, pt.z), o);
      double best = 1e9;
      for (int i = 1; i <= peer.NbPoints(); ++i) best = std::min(best, distance(foot, peer.Point(i)));
      // Offsets stay below 0.3 per coordinate, about 0.52 in all, so a fixed tolerance does
      // without the distance scaling of the curve test.
      EXPECT_LT(best, 1e-4) << trial << " " << k;
    }
    Free_Patch_NURBS(p);
  }
  EXPECT_GT(converged, 50);
}

// Plane 5 has y = 0, plane 6 has x = 0, and any other value gives z = 0.
POINT3D inPlane(int plane, float a, float b) {
  if (plane == 5) return {a, 0, b};
  if (plane == 6) return {0, a, b};
  return {a, b, 0};
}

TEST(OcctSolve, PlanarCrossingsMatchOpenCascadeInEveryPlane) {
  std::mt19937 rng(39);
  std::uniform_real_distribution<float> x(-2, 2);
  for (int plane : {4, 5, 6}) {
    // The two coordinates that vary in the plane: (0, 1) for 4, (0, 2) for 5 and (1, 2) for 6,
    // matching inPlane.
    const int a = plane == 6 ? 1 : 0, b = plane == 4 ? 1 : 2;
    for (int trial = 0; trial < 5; ++trial) {
      // A trace of 503 means plane 5, trial 3.
      SCOPED_TRACE(plane * 100 + trial);
      std::vector<POINT3D> pa, pb;
      for (int i = 0; i < 9; ++i) {
        pa.push_back(inPlane(plane, float(i), 2 * std::sin(i * 1.3f) + x(rng) * 0.2f));
        pb.push_back(inPlane(plane, float(i) + x(rng) * 0.2f, 0.5f * i - 2 + x(rng) * 0.3f));
      }
      NURBS* ca = Creer_NURBS(3, pa.data(), 9);
      NURBS* cb = Creer_NURBS(3, pb.data(), 9);
      POINT5D* hits = nullptr;
      const int count = Intersection_NURBS(ca, cb, &hits);
      // A wave crossed by a gentle slope: transversal crossings only.  Crossings
      // at polyline vertices come twice: merge them.
      std::vector<POINT3D> ours;
      for (int k = 0; k < count; ++k) {
        const POINT3D q = {hits[k].x, hits[k].y, hits[k].z};
        bool seen = false;
        // The merge distance must stay above the scatter of a crossing reported twice and below
        // the gap between two real crossings, or the counts would differ.
        for (const POINT3D& s : ours) seen = seen || Distance3D(&s, &q) < 1e-3;
        if (!seen) ours.push_back(q);
      }
      Free(hits);
      Geom2dAPI_InterCurveCurve peer(curve2d(ca, a, b), curve2d(cb, a, b));
      // The loop below only looks for a partner to each peer crossing; equal counts are what rule
      // out extra ones on our side.
      ASSERT_EQ(int(ours.size()), peer.NbPoints());
      for (int i = 1; i <= peer.NbPoints(); ++i) {
        double best = 1e9;
        for (const POINT3D& s : ours)
          best = std::min(best, std::hypot(coord(s, a) - peer.Point(i).X(), coord(s, b) - peer.Point(i).Y()));
        // Refinement stops once the two curve points agree within 1e-4 per
        // coordinate, which leaves the crossing a few 1e-4 away at shallow angles.
        EXPECT_LT(best, 5e-4);
      }
      Free_NURBS(ca);
      Free_NURBS(cb);
    }
  }
}

}  // namespace
