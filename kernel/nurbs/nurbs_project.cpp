// Orthogonal projection of points onto NURBS curves and patches: Newton
// iteration on the orthogonality of the offset to the tangents.

#include <cmath>

#include "geokern/memory.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_solve.h"
#include "geokern/vecmath.h"
#include "nurbs_internal.h"

using namespace geokern::nurbs;

namespace {

constexpr int kCurveSteps = 30;
constexpr int kPatchFromParamSteps = 6;
constexpr int kPatchSteps = 30;

double dot(const POINT3D& a, const POINT3D& b) { return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z; }
float dotf(const POINT3D& a, const POINT3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

bool perpendicular(const POINT3D& tangent, const POINT3D& e) {
  return std::fabs(cosRAngle(&tangent, &e)) < kSolverTolerance;
}

int projectOnCurve(const NURBS* c, const POINT3D* pt, double* t, int i, POINT3D* out) {
  for (int k = 0; k < kCurveSteps; ++k) {
    POINT3D C[3];
    CalculDerivSegmentNURBS(c, i, *t, 2, C);
    const POINT3D E = {C[0].x - pt->x, C[0].y - pt->y, C[0].z - pt->z};
    if (nearZero(E) || perpendicular(C[1], E)) {
      *out = C[0];
      return 1;
    }
    const double den = dot(C[2], E) + dot(C[1], C[1]);
    if (std::fabs(den) < kSolverTolerance) return 0;
    *t -= dot(C[1], E) / den;
    clampParam(c->knots, c->degree, c->numPts, *t, i);
  }
  return 0;
}

int projectOnPatch(const PATCH_NURBS* p, const POINT3D* pt, double* u, double* v, POINT3D* out, int steps) {
  int iu = startSpan(p->knotsU, p->degreeU, p->numPtsU, *u);
  int iv = startSpan(p->knotsV, p->degreeV, p->numPtsV, *v);
  auto** D = static_cast<POINT3D**>(Alloc(3, sizeof(POINT3D*)));
  D[0] = static_cast<POINT3D*>(Alloc(9, sizeof(POINT3D)));
  D[1] = D[0] + 3;
  D[2] = D[0] + 6;
  int found = 0;
  for (int k = 0; k < steps; ++k) {
    CalculDerivPatchNURBS(p, iu, iv, *u, *v, 2, D);
    const POINT3D &S = D[0][0], &Su = D[1][0], &Sv = D[0][1], &Suu = D[2][0], &Suv = D[1][1], &Svv = D[0][2];
    const POINT3D E = {S.x - pt->x, S.y - pt->y, S.z - pt->z};
    if (nearZero(E) || (perpendicular(Su, E) && perpendicular(Sv, E))) {
      *out = S;
      found = 1;
      break;
    }
    const float j00 = dotf(Su, Su) + dotf(E, Suu), j01 = dotf(Su, Sv) + dotf(E, Suv),
                j11 = dotf(Sv, Sv) + dotf(E, Svv), r0 = dotf(E, Su), r1 = dotf(E, Sv);
    const float det = j00 * j11 - j01 * j01;
    if (std::fabs(det) < kSolverTolerance) break;
    *u += (j01 * r1 - j11 * r0) / det;
    *v += (j01 * r0 - j00 * r1) / det;
    clampParam(p->knotsU, p->degreeU, p->numPtsU, *u, iu);
    clampParam(p->knotsV, p->degreeV, p->numPtsV, *v, iv);
  }
  Free(D[0]);
  Free(D);
  return found;
}

}  // namespace

int ProjPtOnCurveNURBSFromParam(const NURBS* c, const POINT3D* pt, double* t, POINT3D* out) {
  const int i = startSpan(c->knots, c->degree, c->numPts, *t);
  return projectOnCurve(c, pt, t, i, out);
}

int ProjPtOnCurveNURBS(const NURBS* c, const POINT3D* pt, POINT3D* out) {
  double t = c->knots[0];
  return projectOnCurve(c, pt, &t, c->degree, out);
}

POINT3D* ProjPtOnCurveNURBS_2(POINT3D* out, const NURBS* c, const POINT3D* pt, double* t) {
  double best = 1e99;
  bool found = false;
  for (int i = c->degree; i < c->numPts; ++i) {
    double s = (c->knots[i] + c->knots[i + 1]) / 2;
    POINT3D foot;
    if (!ProjPtOnCurveNURBSFromParam(c, pt, &s, &foot)) continue;
    const double d = Distance3D(&foot, pt);
    if (d < best - kSolverTolerance) {
      best = d;
      *out = foot;
      *t = s;
      found = true;
    }
  }
  return found ? out : nullptr;
}

int ProjPtOnPatchNURBSFromParam(const PATCH_NURBS* p, const POINT3D* pt, double* u, double* v, POINT3D* out) {
  return projectOnPatch(p, pt, u, v, out, kPatchFromParamSteps);
}

int ProjPtOnPatchNURBS(const PATCH_NURBS* p, const POINT3D* pt, POINT3D* out) {
  double u = p->knotsU[0], v = p->knotsV[0];
  return projectOnPatch(p, pt, &u, &v, out, kPatchSteps);
}
