// Convexification of facets by cuts at reflex corners.
#include "geokern/convexify.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "geokern/binding.h"
#include "geokern/facetholes.h"
#include "geokern/geom3d.h"
#include "geokern/memory.h"
#include "geokern/meshclean.h"
#include "geokern/normals.h"
#include "geokern/occur.h"
#include "geokern/occuraddr.h"
#include "geokern/orient.h"
#include "geokern/smooth.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "layer_foundation.h"
#include "scratch.h"

using geokern::cross;
using geokern::D3;
using geokern::d3;
using geokern::dot;
using geokern::f3;
using geokern::norm;
using geokern::unitOrSelf;

namespace {

// Sides, turns and point distances below this do not count (world units).
constexpr double kCornerEpsilon = kPlanarEpsilon;
// The search of the hit edge starts with the largest float as best distance.
constexpr double kNoHit = std::numeric_limits<float>::max();
// Snap distance of the vertex-snapping pass that follows recorded cuts.
constexpr double kSnapTolerance = 0.001;

using polygon::nextPos;
using polygon::prevPos;

using IntBuffer = polygon::Scratch<int>;

// The point at position p of a count-prefixed ring.
inline D3 at(const POINT3D* points, const int* ring, int p) { return d3(points[ring[p]]); }

void reverseRing(int* ring) {
  const int n = ring[0];
  for (int k = 1; k <= n / 2; ++k) {
    const int t = ring[k];
    ring[k] = ring[n - k + 1];
    ring[n - k + 1] = t;
  }
}

D3 facetNormal(const POINT3D* points, const int* ring) {
  POINT3D n;
  Normal_facet(&n, points, ring);
  return d3(n);
}

// Turns the facet so that it winds positively about N, judged at its
// extreme vertex along an axis lying in its plane; N follows.
void orientFacet(const POINT3D* points, int* ring, D3* N) {
  const int n = ring[0];
  if (n < 3) return;
  int axis = 0;
  if (std::fabs(N->x) - std::fabs(N->y) > kEpsilon) axis = 1;
  if (std::fabs(N->x) - std::fabs(N->z) > kEpsilon) axis = 2;
  int best = 1;
  for (int p = 2; p <= n; ++p)
    if (coord(at(points, ring, p), axis) >= coord(at(points, ring, best), axis) - kEpsilon) best = p;
  for (int step = 0; step < n; ++step) {
    const int q = nextPos(best, n);
    if (std::fabs(coord(at(points, ring, q), axis) - coord(at(points, ring, best), axis)) >= kEpsilon) break;
    best = q;
  }
  const D3 v = at(points, ring, best), p = at(points, ring, prevPos(best, n)), q = at(points, ring, nextPos(best, n));
  if (dot(cross(v - p, q - v), *N) < -kEpsilon) {
    reverseRing(ring);
    *N = -1.0 * *N;
  }
}

// Position of the first reflex vertex of the ring about N, or 0.
int findReflex(const POINT3D* points, const int* ring, const D3& N) {
  const int n = ring[0];
  if (n <= 3) return 0;
  for (int i = 1; i <= n; ++i) {
    const int c = nextPos(i, n);
    const D3 B = at(points, ring, i), C = at(points, ring, c), D = at(points, ring, nextPos(c, n));
    D3 e = C - B, h = D - C;
    if (norm(e) >= kEpsilon) e = (1.0 / norm(e)) * e;
    if (norm(h) >= kEpsilon) h = (1.0 / norm(h)) * h;
    const D3 m = cross(e, h);
    const POINT3D pc = f3(C), pb = f3(B), pd = f3(D);
    if (!PointIntoEdge(&pc, &pb, &pd, kCornerEpsilon) && norm(m) >= kCornerEpsilon && dot(m, N) < 0) return c;
  }
  return 0;
}

// Crossing of the line a + t d with the plane through b with normal n;
// false when the line runs within kEpsilon of parallel to the plane.
bool crossPlane(const D3& a, const D3& d, const D3& b, const D3& n, double* t) {
  const double ln = norm(d) * norm(n);
  if (ln == 0 || std::fabs(dot(d, n)) / ln < kEpsilon) return false;
  *t = dot(b - a, n) / dot(d, n);
  return true;
}

double snap01(double v) {
  if (std::fabs(v) < kEpsilon) return 0;
  if (std::fabs(v - 1) < kEpsilon) return 1;
  return v;
}

// Parameters of the closest points of the lines a + t d and b + s e, each
// found by crossing one line with the plane through the other that holds
// their common perpendicular.  False for parallel lines.
bool closestPoints(const D3& a, const D3& d, const D3& b, const D3& e, double* t, double* s) {
  const D3 w = cross(d, e);
  if (geokern::isZeroVec(w)) return false;
  if (!crossPlane(a, d, b, cross(e, w), t) || !crossPlane(b, e, a, cross(d, w), s)) return false;
  *t = snap01(*t);
  *s = snap01(*s);
  return true;
}

// The edge hit by the ray from position r along dir: its start position, 0
// when none.  *t is the ray parameter, *s the edge parameter.
int findHitEdge(const POINT3D* points, const int* ring, int r, const D3& dir, double* tHit, double* sHit) {
  const int n = ring[0];
  const D3 R = at(points, ring, r);
  double best = kNoHit;
  int hit = 0;
  for (int k = 0, e0 = r; k < n; ++k, e0 = nextPos(e0, n)) {
    const int e1 = nextPos(e0, n);
    if (e0 == r || e1 == r) continue;
    const D3 E0 = at(points, ring, e0), E = at(points, ring, e1) - E0;
    double t, s;
    if (!closestPoints(R, dir, E0, E, &t, &s)) continue;
    const D3 X = R + t * dir, Y = E0 + s * E;
    if (norm(X - Y) >= kCornerEpsilon || t < -kEpsilon || s < -kEpsilon || s > 1 + kEpsilon) continue;
    if (t > best + kEpsilon) continue;
    best = t;
    hit = e0;
    *tHit = t;
    *sHit = s;
    if (std::fabs(t) < kEpsilon) break;
  }
  return hit;
}

bool unitEquals(const D3& v, const D3& N) {
  const POINT3D a = f3(unitOrSelf(v)), b = f3(N);
  return Egal_POINT3D(&a, &b);
}

// Whether the segment from R to the vertex at position v crosses one of the
// edges from position `from` up to the one ending at position `last`.
bool diagonalCrosses(const POINT3D* points, const int* ring, int r, int v, int from, int last) {
  const int n = ring[0];
  const POINT3D& A = points[ring[r]];
  const POINT3D& B = points[ring[v]];
  for (int e0 = from; e0 != last; e0 = nextPos(e0, n)) {
    const int e1 = nextPos(e0, n);
    POINT3D x;
    double t, s;
    if (Intersect_2_Droites(&A, &B, &points[ring[e0]], &points[ring[e1]], &x, &t, &s) && t >= -kEpsilon &&
        t <= 1 + kEpsilon && s >= -kEpsilon && s <= 1 + kEpsilon)
      return true;
  }
  return false;
}

// Mode 2: the vertex the cut from the reflex position r goes to.
int chooseVertex(const POINT3D* points, const int* ring, int r, int hit, const D3& N) {
  const int n = ring[0];
  if (!hit) return 1;
  const int p = prevPos(r, n), s = nextPos(r, n);
  const D3 R = at(points, ring, r), P = at(points, ring, p), S = at(points, ring, s);
  int v = hit;
  const D3 V = at(points, ring, v);
  if (!unitEquals(cross(R - P, V - R), N) && !unitEquals(cross(S - R, V - R), N)) v = nextPos(hit, n);
  if (v == r || v == p || v == s) return v;
  // The edges that share an end with the diagonal cannot cross it.
  if (!diagonalCrosses(points, ring, r, v, s, prevPos(v, n))) return v;
  const int v2 = nextPos(v, n);
  if (v2 != r && v2 != p && !diagonalCrosses(points, ring, r, v2, nextPos(v2, n), p)) return v2;
  return nextPos(s, n);
}

// Output of the cutting: the pieces, the new points and the cuts.
struct CutContext {
  POINT3D** points;
  int* pointCount;
  Occur* pointTags;
  POINT3D** normals;
  int** newEdges;
  int* newEdgeCount;
  int mode;
  D3 N;
};

void appendEdge(CutContext& cx, int a, int b) {
  if (!cx.newEdges) return;
  const int c = *cx.newEdgeCount;
  // The block holds max(16, the next power of two) pairs: grow when full.
  if (c == 0 || (c >= 16 && (c & (c - 1)) == 0))
    *cx.newEdges = static_cast<int*>(Realloc(*cx.newEdges, 2 * (c == 0 ? 16 : 2 * c) * int(sizeof(int))));
  (*cx.newEdges)[2 * c] = a;
  (*cx.newEdges)[2 * c + 1] = b;
  *cx.newEdgeCount = c + 1;
}

// Appends a point on the edge (e0, e1) at parameter s; returns its index.
int appendPoint(CutContext& cx, int e0, int e1, double s) {
  const int i = *cx.pointCount;
  POINT3D* pts = static_cast<POINT3D*>(Realloc(*cx.points, (i + 1) * int(sizeof(POINT3D))));
  const D3 E0 = d3(pts[e0]), E1 = d3(pts[e1]);
  const D3 G = E0 + s * (E1 - E0);
  pts[i] = f3(G);
  if (cx.normals && *cx.normals) {
    POINT3D* nv = static_cast<POINT3D*>(Realloc(*cx.normals, (i + 1) * int(sizeof(POINT3D))));
    const double len = norm(E1 - E0);
    const double w0 = len > 0 ? norm(G - E1) / len : 0.5;
    nv[i] = f3(unitOrSelf(w0 * d3(nv[e0]) + (1 - w0) * d3(nv[e1])));
    *cx.normals = nv;
  }
  *cx.points = pts;
  *cx.pointCount = i + 1;
  if (HasOccur(cx.pointTags)) ReallocOccur(cx.pointTags, i + 1);
  return i;
}

// Appends [k, ...] to out from the vertices, dropping repeats of the vertex
// before (cyclically).
void pushPiece(IntBuffer& out, const int* vertices, int k) {
  const int head = out.size();
  out.push(0);
  for (int i = 0; i < k; ++i) {
    const int v = vertices[i];
    if (out.size() > head + 1 && out[out.size() - 1] == v) continue;
    out.push(v);
  }
  int m = out.size() - head - 1;
  while (m > 1 && out[head + m] == out[head + 1]) {
    out.resize(out.size() - 1);
    --m;
  }
  out[head] = m;
}

// Tries to cut the ring at its reflex position r.  On success the two pieces
// are appended to out (first piece first) and true returned.
bool cutRing(CutContext& cx, const int* ring, int r, IntBuffer& out) {
  const int n = ring[0];
  const POINT3D* pts = *cx.points;
  const int p = prevPos(r, n), s = nextPos(r, n);
  const D3 R = at(pts, ring, r), P = at(pts, ring, p), S = at(pts, ring, s);
  D3 dir;
  if (cx.mode == kConvexifyEdgeExtension) {
    dir = R - P;
  } else {
    POINT3D t, a = f3(P), b = f3(R), c = f3(S);
    Direction(&t, &a, &b, &c);
    dir = cross(cx.N, d3(t));
  }
  double tHit = 0, sHit = 0;
  const int hit = findHitEdge(pts, ring, r, dir, &tHit, &sHit);

  // The cut runs from R to G; the second piece ends on the edge (h, h + 1).
  int g, h;
  if (cx.mode == kConvexifyToVertex) {
    const int v = chooseVertex(pts, ring, r, hit, cx.N);
    if (v == r || v == p || v == s) return false;
    g = ring[v];
    h = prevPos(v, n);
  } else {
    if (!hit) return false;
    h = hit;
    const int e1 = nextPos(hit, n);
    const POINT3D X = f3(at(pts, ring, hit) + sHit * (at(pts, ring, e1) - at(pts, ring, hit)));
    const POINT3D pr = f3(R);
    if (Egal_POINT3D(&X, &pts[ring[hit]]))
      g = ring[hit];
    else if (Egal_POINT3D(&X, &pts[ring[e1]]))
      g = ring[e1];
    else if (Egal_POINT3D(&X, &pr))
      g = ring[r];
    else
      g = appendPoint(cx, ring[hit], ring[e1], sHit);
  }

  IntBuffer a, b;
  a.push(g);
  for (int q = nextPos(h, n);; q = nextPos(q, n)) {
    a.push(ring[q]);
    if (q == r) break;
  }
  for (int q = g == ring[r] ? s : r;; q = nextPos(q, n)) {
    b.push(ring[q]);
    if (q == h) break;
  }
  b.push(g);
  // To an existing vertex the two pieces hold n + 2 corners together, so a
  // piece that would keep the whole ring leaves the other below three.  A
  // new point never gives such a piece.
  const int start = out.size();
  pushPiece(out, a.data(), a.size());
  const int second = out.size();
  pushPiece(out, b.data(), b.size());
  if (out[start] < 3 || out[second] < 3) {
    out.resize(start);
    return false;
  }
  if (g != ring[r]) appendEdge(cx, g, ring[r]);
  return true;
}

void appendInts(IntBuffer& to, const int* values, int k) {
  for (int i = 0; i < k; ++i) to.push(values[i]);
}

// Cuts the ring and its pieces with an explicit work list, writing the
// finished pieces to out.  Returns the number of pieces.
int cutAll(CutContext& cx, const int* ring, IntBuffer& out) {
  // Pending pieces back to back, the last one on top; starts holds where
  // each begins.
  IntBuffer stack, starts, work, pieces;
  appendInts(stack, ring, ring[0] + 1);
  starts.push(0);
  // Every cut settles one reflex corner; the budget only guards against
  // rounding that would undo that.
  int budget = 4 * ring[0] + 16;
  int count = 0;
  while (starts.size()) {
    const int top = starts[starts.size() - 1];
    starts.resize(starts.size() - 1);
    work.clear();
    appendInts(work, stack.data() + top, stack[top] + 1);
    stack.resize(top);
    const int r = budget > 0 ? findReflex(*cx.points, work.data(), cx.N) : 0;
    pieces.clear();
    if (r && cutRing(cx, work.data(), r, pieces)) {
      --budget;
      // The first piece goes on top, so pieces come out depth first.
      const int firstLen = pieces[0] + 1;
      starts.push(stack.size());
      appendInts(stack, pieces.data() + firstLen, pieces.size() - firstLen);
      starts.push(stack.size());
      appendInts(stack, pieces.data(), firstLen);
      continue;
    }
    appendInts(out, work.data(), work.size());
    ++count;
  }
  return count;
}

// ---- Shapes ------------------------------------------------------------------------

struct Progress {
  explicit Progress(int total) {
    if (_KRUN_InitWait) _KRUN_InitWait(0, 1, total, 0);
  }
  ~Progress() {
    if (_KRUN_CloseWait) _KRUN_CloseWait();
  }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  void step(int i) {
    if (_KRUN_DoWait) _KRUN_DoWait(i);
  }
};

// A copy of the points in which the facet's points are laid flat in its own
// plane (z = 0), for the vertex-only cuts of a warped facet.
POINT3D* flattenedCopy(const REP3D* shape, const int* facet) {
  POINT3D* copy = static_cast<POINT3D*>(Alloc(shape->numPts, sizeof(POINT3D)));
  std::memcpy(copy, shape->points, sizeof(POINT3D) * size_t(shape->numPts));
  const int n = facet[0];
  polygon::Scratch<POINT3D> ring(n);
  for (int k = 0; k < n; ++k) ring[k] = copy[facet[k + 1]];
  Placer_liste_planXY(ring.data(), n);
  for (int k = 0; k < n; ++k) {
    ring[k].z = 0;
    copy[facet[k + 1]] = ring[k];
  }
  return copy;
}

void convexifyShape(REP3D* shape, int mode, uint32_t flags, POINT3D** normals) {
  const bool record = flags & kConvexifyRecordEdges;
  const bool holes = flags & kConvexifyHoles;
  const bool someSelected = HasSelectedOccur(&shape->facetOccur);
  IntBuffer list(shape->facetLen), pieces;
  std::memcpy(list.data(), shape->facets, sizeof(int) * size_t(shape->facetLen));
  polygon::Scratch<uint8_t> replaced(shape->numFacets);
  int* edges = nullptr;
  int edgeCount = 0;
  int pieceCount = 0;
  {
    Progress progress(shape->numFacets);
    int* f = list.data();
    for (int i = 0; i < shape->numFacets; f += f[0] + 1, ++i) {
      progress.step(i);
      replaced[i] = 0;
      if (someSelected && !HasTagOccur(&shape->facetOccur, i, kTagSelected)) continue;
      const bool split = holes ? HoledFacet(shape->points, f) : f[0] > 3 && !IsConvexFacet(f, shape->points);
      if (!split) continue;
      int* facet = f;
      int* out = nullptr;
      int got;
      if (mode == kConvexifyToVertex && TypeFacette(shape->points, f) == kFacetWarped) {
        POINT3D* flat = flattenedCopy(shape, f);
        int count = shape->numPts;
        got = ConvexifyFacet(&flat, &count, &shape->ptOccur, &facet, &out, record ? &edges : nullptr, &edgeCount, mode,
                             nullptr);
        Free(flat);
      } else {
        got = ConvexifyFacet(&shape->points, &shape->numPts, &shape->ptOccur, &facet, &out, record ? &edges : nullptr,
                             &edgeCount, mode, normals);
      }
      if (got > 1) {
        replaced[i] = 1;
        const int* q = out;
        for (int k = 0; k < got; q += q[0] + 1, ++k) {}
        const int len = int(q - out);
        appendInts(pieces, out, len);
        pieceCount += got;
      }
      Free(out);
    }
  }
  if (!pieceCount) {
    Free(edges);
    return;
  }

  int length = pieces.size(), count = pieceCount;
  const int* f = list.data();
  for (int i = 0; i < shape->numFacets; f += f[0] + 1, ++i)
    if (!replaced[i] && f[0] >= 3) {
      length += f[0] + 1;
      ++count;
    }
  int* facets = static_cast<int*>(Alloc(length, sizeof(int)));
  int o = 0;
  f = list.data();
  for (int i = 0; i < shape->numFacets; f += f[0] + 1, ++i)
    if (!replaced[i] && f[0] >= 3) {
      std::memcpy(facets + o, f, sizeof(int) * size_t(f[0] + 1));
      o += f[0] + 1;
    }
  std::memcpy(facets + o, pieces.data(), sizeof(int) * size_t(pieces.size()));
  Free(shape->facets);
  shape->facets = facets;
  shape->facetLen = length;
  shape->numFacets = count;
  if (shape->proj) shape->proj = static_cast<PROJ_POINT*>(Realloc(shape->proj, shape->numPts * int(sizeof(PROJ_POINT))));
  FreeAllOccur(shape);
  FreeTopoGEN3D(shape);
  if (record) {
    shape->edges = static_cast<EDGE*>(Realloc(shape->edges, (shape->numEdges + edgeCount) * int(sizeof(EDGE))));
    for (int e = 0; e < edgeCount; ++e) shape->edges[shape->numEdges + e] = {edges[2 * e], edges[2 * e + 1]};
    shape->numEdges += edgeCount;
    Free(edges);
    CleanTopologyGEN3D(shape, false, kSnapTolerance);
  } else {
    Free(edges);
    Cree_aretes_forme(shape);
  }
}

void convexifyTree(GEN3D* obj, int mode, uint32_t flags, POINT3D** normals) {
  if (obj->status & kKindGroup) {
    for (GEN3D* c = static_cast<GROUP3D*>(obj)->child; c; c = c->next) convexifyTree(c, mode, flags, normals);
    return;
  }
  if (!(obj->status & kKindShape)) return;
  REP3D* shape = static_cast<REP3D*>(obj);
  if ((obj->status & kStatusCtrlPoints) && (obj->status & kCtrlSmoothing) && shape->ctrl) {
    convexifyTree(shape->ctrl, mode, flags, normals);
    UpdateSmoothREP3DByCtrl(obj);
    return;
  }
  convexifyShape(shape, mode, flags, normals);
}

}  // namespace

bool IsConvexFacet(int* facet, const POINT3D* points) {
  const int n = facet[0];
  if (n <= 3) return true;
  const D3 N = facetNormal(points, facet);
  double ref = 0;
  bool haveRef = false;
  for (int i = 1; i <= n; ++i) {
    const int j = nextPos(i, n);
    const D3 A = at(points, facet, i), B = at(points, facet, j), C = at(points, facet, nextPos(j, n));
    const D3 u = B - A, v = C - B;
    if (norm(u) < kCornerEpsilon || norm(v) < kCornerEpsilon) continue;
    const D3 w = cross((1.0 / norm(u)) * u, (1.0 / norm(v)) * v);
    if (norm(w) < kCornerEpsilon) continue;
    const double s = dot(w, N);
    if (!haveRef || ref == 0) {
      ref = s;
      haveRef = true;
    } else if (s * ref < 0) {
      return false;
    }
  }
  if (ref < 0) reverseRing(facet);
  return true;
}

int ConvexifyFacet(POINT3D** points, int* pointCount, Occur* pointTags, int** facet, int** pieces, int** newEdges,
                   int* newEdgeCount, int mode, POINT3D** normals) {
  int* ring = *facet;
  CutContext cx{points, pointCount, pointTags, normals, newEdges, newEdgeCount, mode, facetNormal(*points, ring)};
  orientFacet(*points, ring, &cx.N);
  IntBuffer out;
  const int count = cutAll(cx, ring, out);
  *pieces = static_cast<int*>(Alloc(out.size(), sizeof(int)));
  std::memcpy(*pieces, out.data(), sizeof(int) * size_t(out.size()));
  return count;
}

void Convexify_GEN3D(GEN3D* tree, int mode, uint32_t flags, POINT3D** normals) {
  if (tree) convexifyTree(tree, mode, flags, normals);
}
