// Rational B-spline surfaces.
#include "iges/entities/surfaces.h"

#include <climits>
#include <cstring>
#include <vector>

#include "iges/entities/entity_layout.h"
#include "iges/iges_geometry.h"
#include "iges/nurbs/nurbs_surf.h"

namespace iges {

namespace {

EntityClass gBSplineSurfaceClass;
BSplineSurface gBSplineSurfacePrototype;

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
  OwnedObject<NurbsSurf> s(newNurbsSurf());
  surfSetAll(s.get(), b->k1 + b->m1 + 2, b->s, b->k2 + b->m2 + 2, b->t, countU, countV, points.data(),
             weights.data());
  if (turnedFlip(self, flip)) surfReverseU(s.get());
  surfHomogenize(s.get());
  surfFinish(s.get(), m);
  return s.release();
}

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

}  // namespace

void registerSurfaceClasses() { registerBSplineSurface(); }

}  // namespace iges
