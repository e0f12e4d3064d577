// Rational B-spline surfaces and parametric spline surfaces.
#include "iges/entities/surfaces.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "iges/entities/entity_layout.h"
#include "iges/iges_geometry.h"
#include "iges/iges_messages.h"
#include "iges/iges_settings.h"
#include "iges/nurbs/nurbs_curve.h"
#include "iges/nurbs/nurbs_surf.h"

namespace iges {

namespace {

EntityClass gBSplineSurfaceClass, gSplineSurfaceClass;
BSplineSurface gBSplineSurfacePrototype;
SplineSurface gSplineSurfacePrototype;

using SurfPtr = OwnedObject<NURBSSurf>;

constexpr int kPatchCoefficients = kSplineOrder * kSplineOrder;
constexpr int kPatchValues = 3 * kPatchCoefficients;

// The record holds a net the toolkit takes: degree 1 or more in each
// direction, at least degree + 1 points, every row, knots not decreasing
// over a domain that is not empty, positive weights.  Anything else is no
// surface rather than the error exit: one bad patch must not end the import.
bool bsplineSurfaceUsable(const BSplineSurface* b) {
  if (b->m1 < 1 || b->m2 < 1 || b->k1 < b->m1 || b->k2 < b->m2) return false;
  if (!b->s || !b->t || !b->w || !b->ctrl) return false;
  const long long knotsU = (long long)b->k1 + b->m1 + 2, knotsV = (long long)b->k2 + b->m2 + 2;
  const long long points = ((long long)b->k1 + 1) * ((long long)b->k2 + 1);
  if (knotsU > INT_MAX || knotsV > INT_MAX || points > INT_MAX / 4) return false;
  if (!knotsNonDecreasing(int(knotsU), b->s) || !(b->s[b->m1] < b->s[b->k1 + 1])) return false;
  if (!knotsNonDecreasing(int(knotsV), b->t) || !(b->t[b->m2] < b->t[b->k2 + 1])) return false;
  for (int j = 0; j <= b->k2; ++j) {
    if (!b->w[j] || !b->ctrl[j]) return false;
    for (int i = 0; i <= b->k1; ++i)
      if (!(b->w[j][i] > 0.0f)) return false;
  }
  return true;
}

IgesObject* bsplineSurfaceMakeSurface(Entity* self, const float parentMatrix[16], int flip) {
  const auto* b = static_cast<BSplineSurface*>(self);
  if (!bsplineSurfaceUsable(b)) return nullptr;
  float m[kMatrixSize];
  composeMatrix(self, m, parentMatrix);
  const int countU = b->k1 + 1, countV = b->k2 + 1;
  std::vector<float> points(size_t(countU) * size_t(countV) * 3), weights(size_t(countU) * size_t(countV));
  for (int j = 0; j < countV; ++j) {
    std::memcpy(points.data() + size_t(j) * size_t(countU) * 3, b->ctrl[j], sizeof(float) * 3 * size_t(countU));
    std::memcpy(weights.data() + size_t(j) * size_t(countU), b->w[j], sizeof(float) * size_t(countU));
  }
  OwnedObject<NURBSSurf> s(newNURBSSurf());
  surfSetAll(s.get(), b->k1 + b->m1 + 2, b->s, b->k2 + b->m2 + 2, b->t, countU, countV, points.data(),
             weights.data());
  if (turnedFlip(self, flip)) surfReverseU(s.get());
  surfHomogenize(s.get());
  surfFinish(s.get(), m);
  return s.release();
}

// ---- Parametric spline surface ------------------------------------------

// Every break point list and every row of patches present, the break
// points not decreasing over a domain that is not empty, and a net whose
// size an int counts.
bool splineSurfaceUsable(const SplineSurface* s, int order) {
  if (s->m < 1 || s->n < 1 || !s->tu || !s->tv || !s->coeff) return false;
  if ((long long)order * s->m * order * s->n > INT_MAX / kHomogeneous) return false;
  if (!knotsNonDecreasing(s->m + 1, s->tu) || !(s->tu[0] < s->tu[s->m])) return false;
  if (!knotsNonDecreasing(s->n + 1, s->tv) || !(s->tv[0] < s->tv[s->n])) return false;
  for (int i = 0; i < s->m; ++i)
    if (!s->coeff[i]) return false;
  return true;
}

// The power-basis coefficients of patch (i, j) over [0, 1]^2: the patch
// runs over s in [0, hu] and t in [0, hv], so coefficient (a, b) takes
// hu^a hv^b.  Coefficient (a, b) of axis c is value c x 16 + a + 4 b.
void unitPatch(const SplineSurface* s, int i, int j, float out[kPatchValues]) {
  const float* patch = s->coeff[i] + size_t(j) * kPatchValues;
  const double hu = double(s->tu[i + 1]) - s->tu[i], hv = double(s->tv[j + 1]) - s->tv[j];
  for (int b = 0; b < kSplineOrder; ++b)
    for (int a = 0; a < kSplineOrder; ++a)
      for (int c = 0; c < 3; ++c) {
        const int k = a + kSplineOrder * b;
        out[3 * k + c] = float(patch[c * kPatchCoefficients + k] * std::pow(hu, a) * std::pow(hv, b));
      }
}

IgesObject* splineSurfaceMakeSurface(Entity* self, const float parentMatrix[16], int flip) {
  const auto* s = static_cast<SplineSurface*>(self);
  const int limit = igesMaxOrder(entityClass(self).name, self->name);
  const int k = limit < kSplineOrderLimit ? limit : kSplineOrder;
  if (!splineSurfaceUsable(s, k)) return nullptr;
  float m[kMatrixSize];
  composeMatrix(self, m, parentMatrix);
  // The patches' Bezier nets side by side: every patch keeps its own k x k
  // points, so the break points become knots of multiplicity k.
  const int countU = k * s->m, countV = k * s->n;
  std::vector<float> net(size_t(countU) * size_t(countV) * 3);
  for (int i = 0; i < s->m; ++i)
    for (int j = 0; j < s->n; ++j) {
      float coefficients[kPatchValues];
      unitPatch(s, i, j, coefficients);
      float* bezier = nullptr;
      int cu = 0, cv = 0;
      powerToBezierSurface(kSplineOrder, kSplineOrder, coefficients, nullptr, k, &cu, &cv, &bezier);
      igesAssert(cu == k && cv == k);
      for (int b = 0; b < k; ++b)
        std::memcpy(&net[(size_t(j * k + b) * size_t(countU) + size_t(i * k)) * 3], bezier + size_t(b) * size_t(k) * 3,
                    sizeof(float) * 3 * size_t(k));
      igesFree(bezier);
    }
  SurfPtr surface(newNURBSSurf());
  surfAllocate(surface.get(), k * (s->m + 1), k * (s->n + 1), countU, countV);
  for (size_t p = 0; p < net.size(); p += 3) surfPushPoint(surface.get(), net[p], net[p + 1], net[p + 2], 1.0f);
  for (int i = 0; i <= s->m; ++i) surfPushKnotU(surface.get(), k, s->tu[i]);
  for (int j = 0; j <= s->n; ++j) surfPushKnotV(surface.get(), k, s->tv[j]);
  surfFinish(surface.get(), m);
  if (turnedFlip(self, flip)) surfReverseU(surface.get());
  return surface.release();
}

// ---- Registration ---------------------------------------------------------

void registerBSplineSurface() {
  deriveEntityClass(&gBSplineSurfaceClass, &gBSplineSurfacePrototype, sizeof(BSplineSurface), "BSplineSurface",
                    kBSplineSurfaceType);
  Record* r = newEntityLayout(20);
  const int k1 = memberOffset(&BSplineSurface::k1), k2 = memberOffset(&BSplineSurface::k2);
  const int m1 = memberOffset(&BSplineSurface::m1), m2 = memberOffset(&BSplineSurface::m2);
  addInteger(r, k1, "K1");
  addInteger(r, k2, "K2");
  addInteger(r, m1, "M1");
  addInteger(r, m2, "M2");
  static const char* const kProps[] = {"Prop1", "Prop2", "Prop3", "Prop4", "Prop5"};
  for (int i = 0; i < 5; ++i)
    addInteger(r, memberOffset(&BSplineSurface::prop) + int(sizeof(int32_t)) * i, kProps[i]);
  addMember(r, newList2(memberOffset(&BSplineSurface::s), "S", gRealPrototype, k1, m1, 2));
  addMember(r, newList2(memberOffset(&BSplineSurface::t), "T", gRealPrototype, k2, m2, 2));
  addMember(r, newRowList(memberOffset(&BSplineSurface::w), "W", gRealPrototype, k2, k1, 1, 1));
  addMember(r, newRowList(memberOffset(&BSplineSurface::ctrl), "Ctrl", gRealPrototype, k2, k1, 3, 3));
  addReal(r, memberOffset(&BSplineSurface::u), "U[0]");
  addReal(r, memberOffset(&BSplineSurface::u) + int(sizeof(float)), "U[1]");
  addReal(r, memberOffset(&BSplineSurface::v), "V[0]");
  addReal(r, memberOffset(&BSplineSurface::v) + int(sizeof(float)), "V[1]");
  gBSplineSurfaceClass.parameterLayout = r;
  gBSplineSurfaceClass.convert = convertsAsSurface;
  gBSplineSurfaceClass.makeSurface = bsplineSurfaceMakeSurface;
}

void registerSplineSurface() {
  deriveEntityClass(&gSplineSurfaceClass, &gSplineSurfacePrototype, sizeof(SplineSurface), "SplineSurface",
                    kSplineSurfaceType);
  Record* r = newEntityLayout(8);
  const int m = memberOffset(&SplineSurface::m), n = memberOffset(&SplineSurface::n);
  addInteger(r, memberOffset(&SplineSurface::ctype), "CType");
  addInteger(r, memberOffset(&SplineSurface::ptype), "PType");
  addInteger(r, m, "M");
  addInteger(r, n, "N");
  addMember(r, newList(memberOffset(&SplineSurface::tu), "TU", gRealPrototype, m, 1, 1));
  addMember(r, newList(memberOffset(&SplineSurface::tv), "TV", gRealPrototype, n, 1, 1));
  addMember(r, newRowList(memberOffset(&SplineSurface::coeff), "Coeff", gRealPrototype, m, n, kPatchValues,
                          kPatchValues));
  gSplineSurfaceClass.parameterLayout = r;
  gSplineSurfaceClass.convert = convertsAsSurface;
  gSplineSurfaceClass.makeSurface = splineSurfaceMakeSurface;
}

}  // namespace

void registerSurfaceClasses() {
  registerPlane();
  registerSplineSurface();
  registerSweptSurfaceClasses();
  registerBSplineSurface();
  registerOffsetSurface();
}

}  // namespace iges
