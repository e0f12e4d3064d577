// Normals, planarity, centres and lengths of point lists and facets.
#include "geokern/normals.h"

#include <algorithm>
#include <cmath>

#include "geokern/box.h"
#include "geokern/vecmath.h"
#include "layer_foundation.h"

using geokern::D3;
using geokern::d3;
using geokern::f3;

namespace {

D3 zeroSmall(D3 v) {
  auto z = [](double c) { return std::fabs(c) < kEpsilon ? 0.0 : c; };
  return {z(v.x), z(v.y), z(v.z)};
}

D3 triangleProduct(const POINT3D* a, const POINT3D* b, const POINT3D* c) {
  D3 pa = d3(*a);
  return geokern::cross(zeroSmall(d3(*b) - pa), zeroSmall(d3(*c) - pa));
}

// Normalised when a component reaches kEpsilon, else left near zero.
D3 unitIfSizeable(D3 v) { return geokern::hasSizeableComponent(v) ? (1.0 / geokern::norm(v)) * v : v; }

// Newell sum of the closed polygon whose i-th vertex is at(i).
template <class At>
D3 newellSum(int n, At at) {
  D3 sum = {0, 0, 0};
  for (int i = 0; i < n; ++i) {
    D3 a = d3(at(i)), b = d3(at((i + 1) % n));
    sum = sum + D3{(a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y)};
  }
  return sum;
}

// Mean of n vertices; the origin for none.
template <class At>
D3 meanOf(int n, At at) {
  if (n <= 0) return {0, 0, 0};
  D3 sum = {0, 0, 0};
  for (int i = 0; i < n; ++i) sum = sum + d3(at(i));
  return (1.0 / n) * sum;
}

// Largest squared side of the closed polygon whose i-th vertex is at(i):
// the scale of its Newell sum, which is twice its area.
template <class At>
double largestSquaredSide(int n, At at) {
  double largest = 0;
  for (int i = 0; i < n; ++i) {
    const D3 side = d3(at((i + 1) % n)) - d3(at(i));
    largest = std::max(largest, geokern::dot(side, side));
  }
  return largest;
}

// A Newell sum is sizeable when a component reaches kEpsilon, or, for a
// polygon smaller than a unit, when it does so measured in the polygon's
// own squared size: a facet's flatness does not depend on the unit it was
// modelled in, and large polygons keep the absolute test.
template <class At>
D3 unitIfSizeableFor(D3 sum, int n, At at) {
  if (geokern::hasSizeableComponent(sum)) return (1.0 / geokern::norm(sum)) * sum;
  const double scale = largestSquaredSide(n, at);
  if (scale > 0 && scale < 1 && geokern::hasSizeableComponent((1.0 / scale) * sum))
    return (1.0 / geokern::norm(sum)) * sum;
  return sum;
}

// Vertex i of a count-prefixed facet, cyclically.
struct FacetVertices {
  const POINT3D* points;
  const int* facet;
  int count() const { return facet[0]; }
  const POINT3D& operator()(int i) const {
    int k = facet[0];
    return points[facet[1 + ((i % k) + k) % k]];
  }
};

}  // namespace

POINT3D* Normale(POINT3D* out, const POINT3D* a, const POINT3D* b, const POINT3D* c) {
  *out = f3(unitIfSizeable(triangleProduct(a, b, c)));
  return out;
}

POINT3D* ProduitVectorielTriangle(POINT3D* out, const POINT3D* a, const POINT3D* b, const POINT3D* c) {
  *out = f3(triangleProduct(a, b, c));
  return out;
}

POINT3D* Normal_facet(POINT3D* out, const POINT3D* points, const int* facet) {
  FacetVertices v{points, facet};
  *out = f3(unitIfSizeableFor(newellSum(v.count(), v), v.count(), v));
  return out;
}

POINT3D* Normale_liste(POINT3D* out, const POINT3D* points, int n) {
  if (n <= 1) {
    *out = {float(kNoNormal), float(kNoNormal), float(kNoNormal)};
    return out;
  }
  D3 N = {0, 0, 0};
  if (n > 2) {
    N = newellSum(n, [&](int i) -> const POINT3D& { return points[i]; });
    // Scaled by the size of the points so that the degeneracy test does not
    // depend on it; coincident points leave N zero and the scale unused.
    // The sum is an area: a list smaller than a unit is measured in its
    // own squared size, as a facet is (unitIfSizeableFor), so that a
    // polygon modelled in metres a hundredth of a millimetre wide keeps
    // its normal.
    BOX box;
    Limites_3D_liste(&box, points, n);
    D3 diagonal = {double(box.xmax) - box.xmin, double(box.ymax) - box.ymin, double(box.zmax) - box.zmin};
    double size = geokern::norm(diagonal);
    if (size > 0) N = (1.0 / (size * std::min(size, 1.0))) * N;
  }
  if (geokern::hasSizeableComponent(N)) {
    *out = f3((1.0 / geokern::norm(N)) * N);
    return out;
  }
  D3 d = d3(points[1]) - d3(points[0]);
  auto mark = [](double along, double keep) { return float(std::fabs(along) < kEpsilon ? kNoNormal : keep); };
  *out = {mark(d.x, N.x), mark(d.y, N.y), mark(d.z, N.z)};
  return out;
}

int TypeFacette(const POINT3D* points, const int* facet) {
  int k = facet[0];
  if (k <= 2) return kFacetDegenerate;
  if (k == 3 && (facet[1] == facet[2] || facet[2] == facet[3] || facet[1] == facet[3])) return kFacetDegenerate;
  POINT3D n;
  Normal_facet(&n, points, facet);
  if (Norme_POINT3D(&n) < kEpsilon) return kFacetDegenerate;
  if (k == 3) return kFacetPlanar;
  double d0 = Scalaire_POINTS3D(&n, &points[facet[1]]);
  for (int i = 2; i <= k; ++i)
    if (std::fabs(d0 - Scalaire_POINTS3D(&n, &points[facet[i]])) >= kPlanarEpsilon) return kFacetWarped;
  return kFacetPlanar;
}

unsigned char CoplanarFacet(const POINT3D* A, const int* f, const POINT3D* B, const int* g) {
  if (TypeFacette(A, f) != kFacetPlanar || TypeFacette(B, g) != kFacetPlanar) return 0;
  POINT3D nf, ng;
  Normal_facet(&nf, A, f);
  Normal_facet(&ng, B, g);
  double d = Scalaire_POINTS3D(&nf, &ng);
  return std::fabs(d - 1) < kEpsilon || std::fabs(d + 1) < kEpsilon;
}

int Determine_plan_plus_perp(const POINT3D* a, const POINT3D* b, const POINT3D* c, int* code) {
  POINT3D tri[3] = {*a, *b, *c}, n;
  Normale_liste(&n, tri, 3);
  int plane = kPlaneYZ;
  double largest = std::fabs(n.x);
  if (std::fabs(n.y) > largest) plane = kPlaneXZ, largest = std::fabs(n.y);
  if (std::fabs(n.z) > largest) plane = kPlaneXY;
  bool negate = plane == kPlaneXY ? n.z < 0 : plane == kPlaneXZ ? n.y > 0 : n.x < 0;
  int result = negate ? -plane : plane;
  if (code) *code = result;
  return result;
}

POINT3D* Centre_gravite_liste(POINT3D* out, const POINT3D* points, int n) {
  *out = f3(meanOf(n, [&](int i) -> const POINT3D& { return points[i]; }));
  return out;
}

POINT3D* Barycentre_Liste(POINT3D* out, const POINT3D* points, int n) { return Centre_gravite_liste(out, points, n); }

POINT3D* Barycentre_Facet(POINT3D* out, const int* facet, const POINT3D* points) {
  FacetVertices v{points, facet};
  *out = f3(meanOf(v.count(), v));
  return out;
}

POINT3D* Barycenter_Facet_REP3D(POINT3D* out, const POINT3D* points, const int* facet) {
  FacetVertices v{points, facet};
  int k = v.count(), corners = 0;
  D3 sum = {0, 0, 0};
  for (int i = 0; i < k; ++i) {
    POINT3D in, onward;
    Sub3D(&in, &v(i - 1), &v(i));
    Sub3D(&onward, &v(i), &v(i + 1));
    if (ColinearVec(&in, &onward, kEpsilon)) continue;
    sum = sum + d3(v(i));
    ++corners;
  }
  if (corners == 0) return Barycentre_Facet(out, facet, points);
  *out = f3((1.0 / corners) * sum);
  return out;
}

POINT3D* MassCenter_Facet(POINT3D* out, const int* facet, const POINT3D* points) {
  FacetVertices v{points, facet};
  int k = v.count();
  D3 sum = {0, 0, 0};
  double weights = 0;
  for (int i = 0; i < k; ++i) {
    D3 prev = d3(v(i - 1)), cur = d3(v(i)), next = d3(v(i + 1));
    double w = geokern::norm(geokern::cross(cur - prev, next - prev)) / 2;
    sum = sum + w * cur;
    weights += w;
  }
  if (!(weights > 0)) return Barycentre_Facet(out, facet, points);
  *out = f3((1.0 / weights) * sum);
  return out;
}

double Longueur_courbe(const POINT3D* points, int n, unsigned char closed) {
  if (n <= 0) return 0;
  float length = 0;
  for (int i = 0; i + 1 < n; ++i) length += float(Distance3D(&points[i], &points[i + 1]));
  if (closed) length += float(Distance3D(&points[n - 1], &points[0]));
  return length;
}
