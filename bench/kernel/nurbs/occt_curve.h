// Long curves of the NURBS benchmarks and the same curves as Open CASCADE's
// B-spline curves, their peer.
#pragma once

#include <cmath>
#include <vector>

#include <Geom_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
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

}  // namespace benchnurbs
