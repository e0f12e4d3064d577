// Warped polygons of polygon solids: the flatness test, the triangulation
// that replaces a warped polygon before it is cut, and the normals of
// vertices that a split adds.
#include <cmath>
#include <cstring>
#include <vector>

#include "boolsolid.h"
#include "geokern/earclip.h"
#include "geokern/memory.h"

namespace {

bool nearZero(const double v[3]) {
  for (int k = 0; k < 3; ++k)
    if (!(std::fabs(v[k]) < EPS)) return false;
  return true;
}

bool normalSet(const BOOL_VERTEX* v) { return !nearZero(v->normal); }

// Twice the vector area of the ring (its Newell vector, unnormalised).
void twiceArea(const std::vector<const BOOL_VERTEX*>& ring, double out[3]) {
  out[0] = out[1] = out[2] = 0;
  for (size_t i = 0; i < ring.size(); ++i) {
    double c[3];
    BoolCross(c, ring[i]->point, ring[(i + 1) % ring.size()]->point);
    for (int k = 0; k < 3; ++k) out[k] += c[k];
  }
}

// The triangles of the ear clipping cover the ring when their summed vector
// area equals the ring's: the diagonals cancel, whatever the ring's shape.
// A dropped sliver of base at most the ring's box diagonal D and height
// under the sliver height lacks at most D * height of twice its area, and a
// ring of n vertices has at most n - 2 ears.
bool coversRing(const std::vector<const BOOL_VERTEX*>& ring, const int* tris, int count) {
  double want[3], got[3] = {0, 0, 0}, lo[3], hi[3];
  twiceArea(ring, want);
  for (int k = 0; k < 3; ++k) lo[k] = hi[k] = ring[0]->point[k];
  for (const BOOL_VERTEX* v : ring)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::fmin(lo[k], v->point[k]);
      hi[k] = std::fmax(hi[k], v->point[k]);
    }
  for (int t = 0; t < count; ++t) {
    const int* e = tris + 4 * t;
    double u[3], w[3], c[3];
    for (int k = 0; k < 3; ++k) {
      u[k] = ring[size_t(e[2])]->point[k] - ring[size_t(e[1])]->point[k];
      w[k] = ring[size_t(e[3])]->point[k] - ring[size_t(e[1])]->point[k];
    }
    BoolCross(c, u, w);
    for (int k = 0; k < 3; ++k) got[k] += c[k];
  }
  double d[3], diag[3];
  for (int k = 0; k < 3; ++k) {
    d[k] = got[k] - want[k];
    diag[k] = hi[k] - lo[k];
  }
  const double allowed = double(ring.size() - 2) * BoolLength(diag) * GEOKERN_EAR_SLIVER_HEIGHT + EPS * EPS;
  return BoolLength(d) <= allowed;
}

}  // namespace

int IsBoolPolygonWarped(BOOL_POLYGON* p) {
  BOOL_VERTEX* ring = p->ring;
  if (!ring || !ring->next || !ring->next->next || !ring->next->next->next) return 0;
  const double* n = p->plane;
  for (BOOL_VERTEX* a = ring; a->next->next != ring; a = a->next) {
    const BOOL_VERTEX* b = a->next;
    const BOOL_VERTEX* c = b->next;
    double ab[3], ac[3], r[3];
    for (int k = 0; k < 3; ++k) {
      ab[k] = b->point[k] - a->point[k];
      ac[k] = c->point[k] - a->point[k];
    }
    BoolCross(r, ab, ac);
    for (double& x : r)
      if (std::fabs(x) < EPS) x = 0;
    NormalizeBoolVector(r);
    double sum[3], diff[3];
    for (int k = 0; k < 3; ++k) {
      sum[k] = n[k] + r[k];
      diff[k] = n[k] - r[k];
    }
    if (nearZero(sum) || nearZero(r)) continue;  // a reflex or a straight corner
    if (!nearZero(diff)) return 1;
  }
  return 0;
}

BOOL_POLYGON* TriangulateBoolPolygon(BOOL_POLYGON* p) {
  std::vector<const BOOL_VERTEX*> ring;
  const BOOL_VERTEX* v = p->ring;
  do {
    ring.push_back(v);
    v = v->next;
  } while (v && v != p->ring);
  const int n = int(ring.size());
  std::vector<POINT3D> points(static_cast<size_t>(n));
  std::vector<int> facet(size_t(n) + 1);
  facet[0] = n;
  for (int i = 0; i < n; ++i) {
    BoolPoint_2_POINT3D(ring[size_t(i)]->point, &points[size_t(i)]);
    facet[size_t(i) + 1] = i;
  }
  int count = 0;
  int* tris = LaTriangulation(facet.data(), 1, points.data(), &count);
  if (!tris || count <= 0 || !coversRing(ring, tris, count)) {
    Free(tris);
    return nullptr;
  }
  // The corners keep the ring's own doubles: a round trip through floats
  // would move them off the neighbours' edges.
  BOOL_POLYGON* list = nullptr;
  for (int t = 0; t < count; ++t) {
    const int* e = tris + 4 * t;
    double corners[3][3];
    for (int j = 0; j < 3; ++j) std::memcpy(corners[j], ring[size_t(e[j + 1])]->point, sizeof corners[j]);
    list = BoolPolygonFromPoints(corners, 3, list, 1);
    BOOL_VERTEX* c = list->ring;
    for (int j = 0; j < 3; ++j, c = c->next) std::memcpy(c->normal, ring[size_t(e[j + 1])]->normal, sizeof c->normal);
  }
  Free(tris);
  return list;
}

// ---- normals of new vertices -------------------------------------------------

void InterpolateBoolNormals(BOOL_POLYGON* pieces, BOOL_POLYGON* source) {
  for (BOOL_POLYGON* p = pieces; p; p = p->next) {
    BOOL_VERTEX* v = p->ring;
    if (v) do {
        if (!normalSet(v)) InterpolateVertexNormal(v, source);
        v = v->next;
      } while (v && v != p->ring);
  }
}

void InterpolateVertexNormal(BOOL_VERTEX* v, BOOL_POLYGON* source) {
  BOOL_VERTEX* a = source->ring;
  if (a) do {
      if (!a->next) break;
      if (IsOnBoolSegment(a, v, a->next)) {
        BlendVertexNormal(v, a, a->next);
        return;
      }
      a = a->next;
    } while (a != source->ring);
  std::memcpy(v->normal, source->plane, sizeof v->normal);
}

int IsOnBoolSegment(const BOOL_VERTEX* a, const BOOL_VERTEX* p, const BOOL_VERTEX* b) {
  double pa[3], pb[3];
  for (int k = 0; k < 3; ++k) {
    pa[k] = a->point[k] - p->point[k];
    pb[k] = p->point[k] - b->point[k];
  }
  double toA[3] = {-pa[0], -pa[1], -pa[2]}, toB[3] = {-pb[0], -pb[1], -pb[2]};
  if (nearZero(toA) || nearZero(toB)) return 1;
  for (int k = 0; k < 3; ++k)
    if (pa[k] * pb[k] < -EPS) return 0;
  double c[3];
  BoolCross(c, pa, pb);
  return BoolLength(c) < EPS;
}

void BlendVertexNormal(BOOL_VERTEX* v, const BOOL_VERTEX* a, const BOOL_VERTEX* b) {
  BlendNormalAt(v->point, v->normal, a, b);
}

void BlendNormalAt(const double p[3], double out[3], const BOOL_VERTEX* a, const BOOL_VERTEX* b) {
  const double dA = BoolDistance(p, a->point), dB = BoolDistance(p, b->point);
  for (int k = 0; k < 3; ++k) out[k] = dB * a->normal[k] + dA * b->normal[k];
  NormalizeBoolVector(out);
}
