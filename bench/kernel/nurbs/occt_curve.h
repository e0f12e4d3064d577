// Long curves and large patches of the NURBS benchmarks, and the same
// curves and patches as Open CASCADE's B-spline curves and surfaces, their
// peer.
#pragma once

#include <cmath>
#include <vector>

#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Pnt.hxx>

#include "geokern/nurbs.h"

namespace benchnurbs {

// A curve of the degree through a wavy polygon with clamped integer knots.
inline NURBS* wavyCurve(int degree, int points) {
  std::vector<POINT3D> pts;
  for (int i = 0; i < points; ++i) pts.push_back({float(i), float(std::sin(i * 0.37)), float(std::cos(i * 0.11))});
  return Creer_NURBS(degree, pts.data(), points);
}

// The non-rational curve with clamped integer knots (Creer_NURBS) as Open
// CASCADE's curve.
inline Handle(Geom_BSplineCurve) toOcct(const NURBS* c) {
  const int spans = c->numPts - c->degree;
  TColgp_Array1OfPnt poles(1, c->numPts);
  for (int i = 0; i < c->numPts; ++i) poles.SetValue(i + 1, gp_Pnt(c->ctrlPts[i].x, c->ctrlPts[i].y, c->ctrlPts[i].z));
  TColStd_Array1OfReal knots(1, spans + 1);
  TColStd_Array1OfInteger mults(1, spans + 1);
  for (int k = 0; k <= spans; ++k) {
    knots.SetValue(k + 1, k);
    mults.SetValue(k + 1, k == 0 || k == spans ? c->degree + 1 : 1);
  }
  return new Geom_BSplineCurve(poles, knots, mults, c->degree);
}

// A rational patch of the degree over an n x n wavy net, uniform clamped
// knots on [0, 1].
inline PATCH_NURBS* wavyPatch(int degree, int n) {
  PATCH_NURBS* s = Creer_Patch_NURBS(degree, degree, nullptr, n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      s->ctrlPts[i][j] = {float(i), float(j), float(std::sin(i * 0.37) * std::cos(j * 0.23))};
      s->weights[i][j] = 1.0 + 0.25 * ((i + 2 * j) % 3);
    }
  return s;
}

// The distinct knots of one direction and their multiplicities.
inline void occtKnots(const double* K, int m, TColStd_Array1OfReal*& knots, TColStd_Array1OfInteger*& mults) {
  std::vector<double> values;
  std::vector<int> counts;
  for (int k = 0; k < m; ++k) {
    if (!values.empty() && K[k] == values.back()) {
      ++counts.back();
      continue;
    }
    values.push_back(K[k]);
    counts.push_back(1);
  }
  knots = new TColStd_Array1OfReal(1, int(values.size()));
  mults = new TColStd_Array1OfInteger(1, int(values.size()));
  for (size_t k = 0; k < values.size(); ++k) {
    knots->SetValue(int(k) + 1, values[k]);
    mults->SetValue(int(k) + 1, counts[k]);
  }
}

// The rational patch as Open CASCADE's surface.
inline Handle(Geom_BSplineSurface) toOcct(const PATCH_NURBS* s) {
  TColgp_Array2OfPnt poles(1, s->numPtsU, 1, s->numPtsV);
  TColStd_Array2OfReal weights(1, s->numPtsU, 1, s->numPtsV);
  for (int i = 0; i < s->numPtsU; ++i)
    for (int j = 0; j < s->numPtsV; ++j) {
      const POINT3D& p = s->ctrlPts[i][j];
      poles.SetValue(i + 1, j + 1, gp_Pnt(p.x, p.y, p.z));
      weights.SetValue(i + 1, j + 1, s->weights[i][j]);
    }
  TColStd_Array1OfReal *U, *V;
  TColStd_Array1OfInteger *MU, *MV;
  occtKnots(s->knotsU, s->numKnotsU, U, MU);
  occtKnots(s->knotsV, s->numKnotsV, V, MV);
  Handle(Geom_BSplineSurface) o = new Geom_BSplineSurface(poles, weights, *U, *V, *MU, *MV, s->degreeU, s->degreeV);
  delete U;
  delete V;
  delete MU;
  delete MV;
  return o;
}

// Any curve (knots of any spacing and multiplicity, weights kept) as Open
// CASCADE's curve.
inline Handle(Geom_BSplineCurve) toOcctAny(const NURBS* c) {
  TColgp_Array1OfPnt poles(1, c->numPts);
  TColStd_Array1OfReal weights(1, c->numPts);
  for (int i = 0; i < c->numPts; ++i) {
    poles.SetValue(i + 1, gp_Pnt(c->ctrlPts[i].x, c->ctrlPts[i].y, c->ctrlPts[i].z));
    weights.SetValue(i + 1, c->weights[i]);
  }
  TColStd_Array1OfReal* K;
  TColStd_Array1OfInteger* M;
  occtKnots(c->knots, c->numKnots, K, M);
  Handle(Geom_BSplineCurve) o = new Geom_BSplineCurve(poles, weights, *K, *M, c->degree);
  delete K;
  delete M;
  return o;
}

}  // namespace benchnurbs
