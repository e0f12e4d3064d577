// Ear-clipping triangulation of one polygon given as a point list.
#include "geokern/earclip.h"

#include <cmath>

#include "geokern/box.h"
#include "geokern/geom3d.h"
#include "geokern/memory.h"
#include "geokern/orient.h"
#include "geokern/seglist.h"
#include "geokern/vecmath.h"
#include "scratch.h"

using polygon::Scratch;

namespace {

constexpr double kTol = 0.0001;          // world units, compared strictly
constexpr double kColinearTol = 0.001;   // straight-through points (ColinearVec)
constexpr float kRetryScale = 1000.0f;   // second attempt, about the box centre

// The working copy: points and, once a point was dropped, the input index of
// each one kept.
struct Polygon {
  Scratch<POINT3D> points;
  Scratch<int> kept;
  bool mapped = false;

  int size() const { return points.size(); }
  void erase(int i) {
    const int n = points.size();
    for (int k = i; k + 1 < n; ++k) {
      points[k] = points[k + 1];
      kept[k] = kept[k + 1];
    }
    points.resize(n - 1);
    kept.resize(n - 1);
  }
};

// Q between P and R is degenerate when it repeats P or the path runs
// straight (or doubles back) through it.
bool degenerate(const POINT3D& p, const POINT3D& q, const POINT3D& r) {
  POINT3D u, v;
  Sub3D(&u, &q, &p);
  Sub3D(&v, &r, &q);
  return ColinearVec(&u, &v, kColinearTol) || Egal_POINT3D(&p, &q);
}

// Drops degenerate points in ring order while at least three remain; after
// a drop the same P is examined again.  True when a point was dropped.
bool dropDegenerate(Polygon& poly) {
  bool dropped = false;
  for (int i = 0; i < poly.size() && poly.size() > 3;) {
    const int n = poly.size();
    const int q = (i + 1) % n, r = (i + 2) % n;
    if (degenerate(poly.points[i], poly.points[q], poly.points[r])) {
      poly.erase(q);
      dropped = true;
      if (q < i) --i;
      continue;
    }
    ++i;
  }
  if (dropped) poly.mapped = true;
  return dropped;
}

// Diagonal of a quad through its reflex corner: 1 and 3 on opposite sides of
// the line 0-2 means the diagonal 0-2 is inside.
int splitQuad(const Polygon& poly, int* tri) {
  const POINT3D* p = &poly.points[0];
  bool opposite;
  if (std::fabs(double(p[0].x) - p[2].x) >= kTol) {
    const double k = (double(p[2].y) - p[0].y) / (double(p[2].x) - p[0].x);
    const double g = p[0].y - k * p[0].x;
    opposite = (k * p[3].x - p[3].y + g) * (k * p[1].x - p[1].y + g) < -kTol;
  } else {
    opposite = (double(p[3].x) - p[0].x) * (double(p[1].x) - p[0].x) < -kTol;
  }
  const int a[6] = {0, 1, 2, 0, 2, 3}, b[6] = {0, 1, 3, 1, 2, 3};
  for (int i = 0; i < 6; ++i) tri[i] = opposite ? a[i] : b[i];
  return 2;
}

bool offLine(const POINT3D& a, const POINT3D& b, const POINT3D& c) {
  if (std::fabs(double(a.x) - b.x) >= kTol) {
    const double k = (double(b.y) - a.y) / (double(b.x) - a.x);
    const double g = a.y - k * a.x;
    return std::fabs(c.y - (k * c.x + g)) >= kTol;
  }
  return std::fabs(double(a.x) - c.x) >= kTol;
}

bool crossesPolygon(const POINT3D& s0, const POINT3D& s1, const Polygon& poly) {
  const int n = poly.size();
  for (int j = 0; j < n; ++j) {
    POINT3D x = {0, 0, s0.z};
    if (Intersection_3D(&s0, &s1, &poly.points[j], &poly.points[(j + 1) % n], &x, 0, 1, 1)) return true;
  }
  return false;
}

bool isEar(const POINT3D& a, const POINT3D& b, const POINT3D& c, const Polygon& poly) {
  if (!offLine(a, b, c)) return false;
  const double mx = (double(a.x) + b.x) / 2, my = (double(a.y) + b.y) / 2;
  if (!Inside_seg_list_FLOAT((mx + c.x) / 2, (my + c.y) / 2)) return false;
  if (!Inside_seg_list_FLOAT((double(a.x) + c.x) / 2, (double(a.y) + c.y) / 2)) return false;
  return !crossesPolygon(a, b, poly) && !crossesPolygon(b, c, poly) && !crossesPolygon(a, c, poly);
}

// The ring left from position pos lies on one straight line (by the ear
// test's own measure), so it encloses nothing.
bool restIsFlat(const Polygon& poly, const Scratch<int>& next, int pos) {
  const POINT3D& a = poly.points[pos];
  const POINT3D& b = poly.points[next[pos]];
  for (int c = next[next[pos]]; c != pos; c = next[c])
    if (offLine(a, b, poly.points[c])) return false;
  return true;
}

// One clipping attempt over the whole polygon; the triangles written so far
// are kept only when it finishes.  False when stuck: the scan came back to
// the first vertex of the last ear (or to the start) without a new ear,
// and what is left still encloses an area.
bool clipEars(const Polygon& poly, int* tri, int& count) {
  const int n = poly.size();
  Scratch<int> next(n);
  for (int i = 0; i < n; ++i) next[i] = (i + 1) % n;
  Make_seg_list_POINT3D(&poly.points[0], n);
  count = 0;
  int left = n, pos = 0, mark = 0;
  bool stuck = false;
  while (left >= 3) {
    const int b = next[pos], c = next[b];
    if (isEar(poly.points[pos], poly.points[b], poly.points[c], poly)) {
      int* t = tri + 3 * count++;
      t[0] = pos;
      t[1] = b;
      t[2] = c;
      next[pos] = c;
      --left;
      mark = pos;
      continue;
    }
    pos = next[pos];
    if (pos == mark) {
      stuck = !restIsFlat(poly, next, pos);
      break;
    }
  }
  Release_seg_list();
  return !stuck;
}

bool triangulate(Polygon& poly, int* tri, int& count) {
  for (;;) {
    const int m = poly.size();
    if (m < 3) return false;
    if (m == 3) {
      const POINT3D* p = &poly.points[0];
      if (Egal_POINT3D(&p[0], &p[1]) || Egal_POINT3D(&p[1], &p[2]) || Egal_POINT3D(&p[0], &p[2])) return false;
      tri[0] = 0;
      tri[1] = 1;
      tri[2] = 2;
      count = 1;
      return true;
    }
    if (m == 4) {
      if (!poly.mapped && dropDegenerate(poly)) continue;
      Placer_liste_planXY(&poly.points[0], 4);
      count = splitQuad(poly, tri);
      return true;
    }
    if (!poly.mapped) {
      Placer_liste_planXY(&poly.points[0], m);
      if (dropDegenerate(poly)) continue;
    }
    if (clipEars(poly, tri, count)) return true;
    POINT3D centre;
    Centre_geometrique_liste(&centre, &poly.points[0], m);
    const POINT3D factors = {kRetryScale, kRetryScale, kRetryScale};
    Dilate_liste(&poly.points[0], m, &centre, &factors);
    return clipEars(poly, tri, count);
  }
}

}  // namespace

int* Trianguler(const POINT3D* points, int n, int* count, int** map) {
  if (map) *map = nullptr;
  int* tri = static_cast<int*>(Alloc(n > 3 ? 3 * (n - 2) : 3, sizeof(int)));
  int written = -1;
  if (points && n >= 3) {
    Polygon poly;
    poly.points.resize(n);
    poly.kept.resize(n);
    for (int i = 0; i < n; ++i) {
      poly.points[i] = points[i];
      poly.kept[i] = i;
    }
    if (!triangulate(poly, tri, written)) written = -1;
    if (written >= 0 && poly.mapped && map) {
      *map = static_cast<int*>(Alloc(poly.size(), sizeof(int)));
      for (int i = 0; i < poly.size(); ++i) (*map)[i] = poly.kept[i];
    }
  }
  if (count) *count = written;
  return tri;
}
