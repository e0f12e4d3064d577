// Normals, centres and measures of curve and shape objects, the starting
// point of a curve and its tangents.
#include <cmath>
#include <cstring>

#include "geokern/geom3d.h"
#include "geokern/memory.h"
#include "geokern/normals.h"
#include "geokern/objnormals.h"
#include "geokern/vecmath.h"
#include "objgeom_internal.h"

namespace {

bool sizeable(const POINT3D& v) { return !geokern::isNullVector(v); }

// Sum of p_i x p_(i+1) round the facet, in double.
void crossSum(const REP3D* shape, const int* facet, double s[3]) {
  // For a flat facet the sum is a vector along the normal with twice the area as its length: a
  // unit square in the XY plane gives (0, 0, 2). The modulo closes the outline, and double limits
  // the cancellation between large products.
  s[0] = s[1] = s[2] = 0;
  const int k = facet[0];
  for (int i = 0; i < k; ++i) {
    const POINT3D& a = shape->points[facet[1 + i]];
    const POINT3D& b = shape->points[facet[1 + (i + 1) % k]];
    s[0] += double(a.y) * b.z - double(a.z) * b.y;
    s[1] += double(a.z) * b.x - double(a.x) * b.z;
    s[2] += double(a.x) * b.y - double(a.y) * b.x;
  }
}

double dot(const POINT3D& n, const double s[3]) { return n.x * s[0] + n.y * s[1] + n.z * s[2]; }

// The perpendicular a straight curve from p0 along d gets at every point.
POINT3D straightNormal(const POINT3D& d) {
  // The first component of d that is not negligible, tried in the order y, z, x, selects a formula
  // whose dot product with d is zero or negligible. The result is not normalised: d = (2, 0, 0)
  // gives (0, 0, -2).
  if (std::fabs(d.y) >= kEpsilon) return POINT3D{-d.y, d.x, 0};
  if (std::fabs(d.z) >= kEpsilon) return POINT3D{0, -d.z, d.y};
  if (std::fabs(d.x) >= kEpsilon) return POINT3D{d.z, 0, -d.x};
  return zero3D;
}

// Zero vectors on straight stretches take the first non-zero vector at the
// start, the unnormalised midpoint of their neighbours inside, and the
// vector before them at the end.
void fillStraightRuns(POINT3D* v, int n) {
  int first = 0;
  while (first < n && !sizeable(v[first])) ++first;
  // Without a single usable vector there is nothing to copy from, and the array stays as it is.
  if (first == n) return;
  for (int i = 0; i < first; ++i) v[i] = v[first];
  for (int i = first + 1; i < n;) {
    if (sizeable(v[i])) {
      ++i;
      continue;
    }
    int end = i;
    while (end < n && !sizeable(v[end])) ++end;
    // v[i - 1] is already settled, because earlier runs are filled before this one. Vectors A, 0,
    // 0, B become A, M, M, B with M halfway between A and B.
    POINT3D fill = v[i - 1];
    if (end < n) MiddlePOINT3D(&fill, &v[i - 1], &v[end]);
    for (int j = i; j < end; ++j) v[j] = fill;
    i = end;
  }
}

// Follows next as well as children, so an object that is passed in brings along the siblings
// chained after it. Points are added to what sum and count already hold.
void addPoints(GEN3D* node, double sum[3], int* count) {
  for (; node; node = node->next) {
    if (geokern::isGroup(node)) {
      addPoints(geokern::firstChild(node), sum, count);
    } else if (geokern::isRep(node)) {
      REP3D* rep = geokern::asRep(node);
      for (int i = 0; i < rep->numPts; ++i) {
        sum[0] += rep->points[i].x;
        sum[1] += rep->points[i].y;
        sum[2] += rep->points[i].z;
      }
      *count += rep->numPts;
    }
  }
}

}  // namespace

POINT3D* Normal_facet_REP3D(POINT3D* out, REP3D* shape, const int* facet) {
  POINT3D n;
  Normal_facet(&n, shape->points, facet);
  // A facet without a usable normal gets the no-normal mark on the axes along which its first side
  // has no extent: a first side along x marks y and z. With fewer than two corners there is no
  // side to measure, and all three axes are marked.
  if (!sizeable(n) && facet[0] >= 2) {
    const POINT3D& a = shape->points[facet[1]];
    const POINT3D& b = shape->points[facet[2]];
    if (std::fabs(double(a.x) - b.x) < kEpsilon) n.x = float(kNoNormal);
    if (std::fabs(double(a.y) - b.y) < kEpsilon) n.y = float(kNoNormal);
    if (std::fabs(double(a.z) - b.z) < kEpsilon) n.z = float(kNoNormal);
  } else if (!sizeable(n)) {
    n = POINT3D{float(kNoNormal), float(kNoNormal), float(kNoNormal)};
  }
  *out = n;
  return out;
}

POINT3D* Centre_gravite_facette(POINT3D* out, REP3D* shape, const int* facet) {
  const int k = facet[0];
  if (k <= 0) {
    *out = zero3D;
    return out;
  }
  // The corners are scattered in the point array, so they are gathered into a temporary list for
  // Centre_gravite_liste. A facet without corners has returned the origin before this.
  auto* corners = static_cast<POINT3D*>(Alloc(k, sizeof(POINT3D)));
  for (int i = 0; i < k; ++i) corners[i] = shape->points[facet[1 + i]];
  Centre_gravite_liste(out, corners, k);
  Free(corners);
  return out;
}

// Projecting the cross sum on the unit normal gives twice the area: (0, 0, 1) with (0, 0, 2)
// yields 1. The absolute value makes the corner order irrelevant, and a facet without a normal
// counts as 0.
float AireFormeFacette(REP3D* shape, const int* facet) {
  POINT3D n;
  Normal_facet_REP3D(&n, shape, facet);
  if (geokern::hasNoNormal(n)) return 0;
  double s[3];
  crossSum(shape, facet, s);
  return float(std::fabs(dot(n, s)) / 2);
}

float AireDeveloppeeForme(GEN3D* shape) {
  if (!geokern::isShape(shape)) return 0;
  REP3D* rep = geokern::asRep(shape);
  float total = 0;
  const int* facet = rep->facets;
  for (int f = 0; f < rep->numFacets; ++f, facet += facet[0] + 1) total += AireFormeFacette(rep, facet);
  return total;
}

// Adds signed pyramids from the origin to each facet, area times height over 3. For a unit cube
// with a corner at the origin, three faces contribute 0 and three contribute 1, so the volume is 3
// / 3 = 1. This holds for a closed shape whose facets are all oriented alike; the absolute value
// accepts either orientation.
float VolumeForme(GEN3D* shape) {
  if (!geokern::isShape(shape)) return 0;
  REP3D* rep = geokern::asRep(shape);
  double sum = 0;
  const int* facet = rep->facets;
  for (int f = 0; f < rep->numFacets; ++f, facet += facet[0] + 1) {
    // An empty facet has no first corner from which to take the height.
    if (facet[0] < 1) continue;
    POINT3D n;
    Normal_facet_REP3D(&n, rep, facet);
    if (geokern::hasNoNormal(n)) continue;
    sum += double(AireFormeFacette(rep, facet)) * Scalaire_POINTS3D(&n, &rep->points[facet[1]]);
  }
  return float(std::fabs(sum) / 3);
}

// Returns one plane normal per curve point, in a block the caller must free, or null for a curve
// without points. Each normal comes from the point and its two neighbours.
POINT3D* OsculatorPlanes(REP3D* curve) {
  const int n = curve->numPts;
  if (n <= 0) return nullptr;
  const POINT3D* p = curve->points;
  auto* v = static_cast<POINT3D*>(Alloc(n, sizeof(POINT3D)));
  POINT3D m;
  Normale_liste(&m, p, n);
  // A curve whose points span no plane gets the same perpendicular to its first side everywhere; a
  // single point gets the zero vector.
  if (!sizeable(m) || geokern::hasNoNormal(m)) {
    POINT3D d = zero3D;
    if (n >= 2) Sub3D(&d, &p[1], &p[0]);
    const POINT3D w = straightNormal(d);
    for (int i = 0; i < n; ++i) v[i] = w;
    return v;
  }
  // A sizeable polygon normal needs at least three points.
  const bool open = curve->status & kStatusOpen;
  for (int i = 0; i < n; ++i) {
    int a = (i - 1 + n) % n, b = i, c = (i + 1) % n;
    // The ends of an open curve borrow the plane of the nearest three points: with five points,
    // point 0 uses 0 1 2 and point 4 uses 2 3 4. A closed curve wraps round instead.
    if (open && i == 0) a = 0, b = 1, c = 2;
    if (open && i == n - 1) a = n - 3, b = n - 2, c = n - 1;
    Normale(&v[i], &p[a], &p[b], &p[c]);
  }
  // The side of m on which v[0] lies is the reference, and the other normals are flipped to match
  // it. This has to precede fillStraightRuns, where opposite neighbours would cancel in the
  // midpoint.
  const bool reference = Scalaire_POINTS3D(&m, &v[0]) >= 0;
  for (int i = 1; i < n; ++i)
    if ((Scalaire_POINTS3D(&m, &v[i]) >= 0) != reference) Neg3D(&v[i], &v[i]);
  fillStraightRuns(v, n);
  return v;
}

// sum and count are read as well as written, so several objects can be averaged by successive
// calls; both must be zero before the first. With sum (2, 0, 0) and count 1, adding a point at (4,
// 0, 0) gives sum (6, 0, 0), count 2 and centre (3, 0, 0).
POINT3D* Centre_gravite_liste_GEN3D(POINT3D* out, GEN3D* obj, POINT3D* sum, int* count) {
  double total[3] = {sum->x, sum->y, sum->z};
  addPoints(obj, total, count);
  *sum = POINT3D{float(total[0]), float(total[1]), float(total[2])};
  // A tree without curves or shapes has no vertex to average.
  if (*count <= 0) {
    *out = zero3D;
    return out;
  }
  *out = POINT3D{float(total[0] / *count), float(total[1] / *count), float(total[2] / *count)};
  return out;
}

// Rotates the points so that point k comes first: A B C D with k 1 becomes B C D A. The copy is
// needed because the loop overwrites points it still has to read. A k of 0 or less, or of n or
// more, changes nothing.
void Change_ordre(REP3D* curve, int k) {
  const int n = curve->numPts;
  if (k <= 0 || k >= n) return;
  auto* copy = static_cast<POINT3D*>(Alloc(n, sizeof(POINT3D)));
  std::memcpy(copy, curve->points, sizeof(POINT3D) * n);
  for (int i = 0; i < n; ++i) curve->points[i] = copy[(i + k) % n];
  Free(copy);
}

// Returns one tangent per point in a block the caller must free, or null when there are no points.
// The first and last tangents stay as Tangente_POINT3D gives them; only inner ones are replaced.
POINT3D* Tangentes(REP3D* curve, int parabolic) {
  const int n = curve->numPts;
  if (n <= 0) return nullptr;
  const POINT3D* p = curve->points;
  const unsigned char open = (curve->status & kStatusOpen) ? 1 : 0;
  auto* t = static_cast<POINT3D*>(Alloc(n, sizeof(POINT3D)));
  for (int i = 0; i < n; ++i) Tangente_POINT3D(&t[i], p, n, i, open, parabolic ? 1 : 0);
  // Coincident inner points have no direction of their own: the run takes
  // the chord from its first point to the next point with one.
  for (int i = 1; i < n - 1;) {
    if (sizeable(t[i])) {
      ++i;
      continue;
    }
    int j = i;
    while (j < n - 1 && !sizeable(t[j])) ++j;
    POINT3D chord;
    Vecteur_norme3D(&chord, Sub3D(&chord, &p[j], &p[i]));
    for (int r = i; r < j; ++r) t[r] = chord;
    i = j;
  }
  return t;
}
