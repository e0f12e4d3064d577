// The strip stage: what every point of a shape becomes in the result (the
// point itself, or the ends of the strips that round its marked edges), and
// the three-edge corners where a sphere of the edge radius rolls against
// the three facet planes.
//
// Links follow the vertex fans: facet k lies between edges k and k + 1.  A
// corner's arcs are chained into a loop (each run's second index is the
// next run's first point) that the corner stage closes with a patch.
#include <cmath>
#include <utility>

#include "fillet_internal.h"
#include "geokern/geom3d.h"
#include "geokern/objnormals.h"
#include "geokern/linalg.h"
#include "geokern/memory.h"
#include "geokern/normals.h"
#include "geokern/occur.h"
#include "geokern/vecmath.h"
#include "layer_model.h"

using geokern::asRep;

namespace {

// Normals this close to parallel (cosine to 1) make two facets coplanar.
constexpr double kCoplanarCos = 0.0001;
// A point inside a facet corner lies this far inside both of its sides.
constexpr double kInsideCorner = 0.0001;
// A triangle normal with no component this large has no direction.
constexpr double kNormalComponent = 0.0001;
// sin h below this: two edges leave the vertex in one direction, the mixed
// corner's frame distance r sqrt(1 / sin^2 h - 1) has no value.
constexpr double kFlatCorner = 1e-6;


POINT3D add(const POINT3D& a, const POINT3D& b, double s = 1) {
  return {float(a.x + s * b.x), float(a.y + s * b.y), float(a.z + s * b.z)};
}

POINT3D mirror(const POINT3D& v, const POINT3D& q) { return {2 * v.x - q.x, 2 * v.y - q.y, 2 * v.z - q.z}; }

// Where each facet starts in the shape's count-prefixed list.
struct FacetIndex {
  int* starts = nullptr;
  explicit FacetIndex(const REP3D* s) {
    starts = static_cast<int*>(Alloc(s->numFacets > 0 ? s->numFacets : 1, sizeof(int)));
    for (int f = 0, pos = 0; f < s->numFacets && pos < s->facetLen; ++f) {
      starts[f] = pos;
      pos += s->facets[pos] + 1;
    }
  }
  ~FacetIndex() { Free(starts); }
  FacetIndex(const FacetIndex&) = delete;
  FacetIndex& operator=(const FacetIndex&) = delete;
};

struct Stage {
  REP3D* src;
  REP3D* res;
  FacetIndex facets;
  int e;

  const int* facet(int f) const { return src->facets + facets.starts[f]; }
  const POINT3D& P(int i) const { return src->points[i]; }
  int farEnd(int edge, int i) const {
    const EDGE& ed = src->edges[edge];
    return ed.first == i ? ed.second : ed.first;
  }
  POINT3D towardsFar(int edge, int i) const {
    POINT3D u;
    Sub3D(&u, &P(farEnd(edge, i)), &P(i));
    Normalize_POINT3D(&u);
    return u;
  }
  int runLength() const { return e > 0 ? 2 * e : 1; }
};

int positionIn(const int* facet, int i) {
  for (int k = 1; k <= facet[0]; ++k)
    if (facet[k] == i) return k;
  return 1;
}

void appendRun(Stage& st, FILLET_LINK* link, const POINT3D* arc) { AddFilletRun(st.res, link, arc, st.runLength(), false); }

// Chains a loop of runs: each run's second index is the next one's first.
void closeLoop(FILLET_LINK* const* runs, int n) {
  for (int k = 0; k < n; ++k) runs[k]->second = runs[(k + 1) % n]->first;
}

}  // namespace

POINT3D Normal_Coin_Facette(const POINT3D* points, int i, const int* facet) {
  POINT3D n{};
  if (TypeFacette(points, facet) != kFacetWarped) return *Normal_facet(&n, points, facet);
  const int count = facet[0];
  const int at = positionIn(facet, i);
  const int prev = facet[at == 1 ? count : at - 1];
  for (int k = 1; k <= count; ++k) {
    const int next = facet[(at - 1 + k) % count + 1];
    Normale(&n, &points[prev], &points[i], &points[next]);
    if (std::fabs(n.x) >= kNormalComponent || std::fabs(n.y) >= kNormalComponent || std::fabs(n.z) >= kNormalComponent)
      return n;
  }
  return *Normal_facet(&n, points, facet);
}

bool Dans_Coin_Facette(const POINT3D* points, const int* facet, const POINT3D* Q, int i) {
  const int count = facet[0];
  const int at = positionIn(facet, i);
  const POINT3D& prev = points[facet[at == 1 ? count : at - 1]];
  const POINT3D& next = points[facet[at == count ? 1 : at + 1]];
  const POINT3D& V = points[i];
  const POINT3D n = Normal_Coin_Facette(points, i, facet);
  POINT3D in, out, q, a, b;
  Sub3D(&in, &V, &prev);
  Sub3D(&out, &next, &V);
  Sub3D(&q, Q, &V);
  Cross_POINTS3D(&a, &n, &in);
  Cross_POINTS3D(&b, &n, &out);
  return Scalaire_POINTS3D(&a, &q) > kInsideCorner && Scalaire_POINTS3D(&b, &q) > kInsideCorner;
}

double* Sphere_Coin_Fillet(const POINT3D* V, double r, const POINT3D* N0, const POINT3D* N1, const POINT3D* N2) {
  constexpr int n = 12;
  double A[n * n] = {};
  double b[n] = {};
  const POINT3D* N[3] = {N0, N1, N2};
  for (int k = 0; k < 3; ++k) {
    const double c[3] = {N[k]->x, N[k]->y, N[k]->z};
    const double v[3] = {V->x, V->y, V->z};
    // The tangent point k lies on facet plane k through V.
    for (int j = 0; j < 3; ++j) {
      A[k * n + 3 * k + j] = c[j];
      b[k] += c[j] * v[j];
    }
    // It lies r from the centre D along the facet's normal.
    for (int j = 0; j < 3; ++j) {
      const int row = 3 + 3 * k + j;
      A[row * n + 3 * k + j] = 1;
      A[row * n + 9 + j] = -1;
      b[row] = r * c[j];
    }
  }
  if (!Triangularise_matrice(A, b, n)) return nullptr;
  unsigned char ok = 0;
  double* x = Resoud_matrice(A, b, n, &ok);
  return ok ? x : nullptr;
}

void FilletKeepPointREP3D(GEN3D* source, GEN3D* result, FILLET_POINT* record, int i) {
  REP3D* s = asRep(source);
  REP3D* r = asRep(result);
  record->flags |= kFilletKept;
  const int at = r->numPts;
  AddFilletPoints(r, &s->points[i], 1);
  for (int k = 0; k < record->facetCount; ++k) SetFilletLink(&record->facetLinks[k], kLinkPoint, at, -1);
  for (int k = 0; k < record->edgeCount; ++k) SetFilletLink(&record->edgeLinks[k], kLinkPoint, at, -1);
}

namespace {

void rotateElements(FILLET_LINK* links, int odd) {
  // The odd facet becomes link 1: a turn of the three elements.
  const int e0 = links[0].element, e1 = links[1].element, e2 = links[2].element;
  if (odd == 0) {
    links[0].element = e2, links[1].element = e0, links[2].element = e1;
  } else if (odd == 2) {
    links[0].element = e1, links[1].element = e2, links[2].element = e0;
  }
}

void ensureCorner(FILLET_POINT* p) {
  if (!p->corner) p->corner = static_cast<POINT3D*>(Alloc(4, sizeof(POINT3D)));
}

}  // namespace

namespace {

void FilletCornerFrameREP3D(Stage& st, FILLET_POINT* p, int i) {
  const POINT3D* pts = st.src->points;
  const POINT3D& V = pts[i];
  POINT3D N[3];
  for (int k = 0; k < 3; ++k) N[k] = Normal_Coin_Facette(pts, i, st.facet(p->facetLinks[k].element));
  for (int k = 0; k < 3; ++k)
    if (std::fabs(Scalaire_POINTS3D(&N[k], &N[(k + 1) % 3]) - 1) < kCoplanarCos) return;
  POINT3D sum, s;
  Add3D(&sum, &N[0], &N[1]);
  AddSelf3D(&sum, &N[2]);
  Vecteur_norme3D(&s, &sum);
  const double r = p->radius;
  const double* x = Sphere_Coin_Fillet(&V, r, &N[0], &N[1], &N[2]);
  if (!x) return;
  POINT3D Q[3], D{float(x[9]), float(x[10]), float(x[11])};
  for (int k = 0; k < 3; ++k) Q[k] = {float(x[3 * k]), float(x[3 * k + 1]), float(x[3 * k + 2])};
  bool ok1[3], ok2[3];
  for (int k = 0; k < 3; ++k) ok1[k] = Dans_Coin_Facette(pts, st.facet(p->facetLinks[k].element), &Q[k], i);
  if (!(ok1[0] && ok1[1] && ok1[2])) {
    POINT3D R[3];
    for (int k = 0; k < 3; ++k) {
      R[k] = mirror(V, Q[k]);
      ok2[k] = Dans_Coin_Facette(pts, st.facet(p->facetLinks[k].element), &R[k], i);
    }
    const bool any1 = ok1[0] || ok1[1] || ok1[2], any2 = ok2[0] || ok2[1] || ok2[2];
    if (ok2[0] && ok2[1] && ok2[2]) {
      for (int k = 0; k < 3; ++k) Q[k] = R[k];
      D = mirror(V, D);
      s = {-s.x, -s.y, -s.z};
    } else if (any1 || any2) {
      const uint32_t flag = any1 ? kFilletMixedDirect : kFilletMixedReflected;
      if (!any1) {
        for (int k = 0; k < 3; ++k) Q[k] = R[k];
        D = mirror(V, D);
      }
      int odd = 0;
      while (!(ok1[odd] || ok2[odd])) ++odd;
      rotateElements(p->edgeLinks, odd);
      rotateElements(p->facetLinks, odd);
      const int order[3][3] = {{0, 2, 1}, {1, 0, 2}, {2, 0, 1}};
      const POINT3D X = Q[order[odd][0]], Y = Q[order[odd][1]], Z = Q[order[odd][2]];
      const POINT3D ua = st.towardsFar(p->edgeLinks[1].element, i);
      const POINT3D ub = st.towardsFar(p->edgeLinks[2].element, i);
      const POINT3D ug = st.towardsFar(p->edgeLinks[0].element, i);
      const double sinh = std::sin(RAngle(&ua, &ub) / 2);
      // Two edges in one direction: no frame, the corner stays unclassified.
      if (std::fabs(sinh) < kFlatCorner) return;
      const double d = r * std::sqrt(1 / (sinh * sinh) - 1);
      if (!p->frame) p->frame = static_cast<POINT3D*>(Alloc(8, sizeof(POINT3D)));
      POINT3D* W = p->frame;
      W[1] = add(V, ua, d);
      W[0] = add(Y, ua, 2 * d);
      W[2] = add(X, ua, 2 * d);
      W[3] = X;
      W[5] = add(V, ub, d);
      W[6] = add(Z, ub, 2 * d);
      W[4] = add(X, ub, 2 * d);
      W[7] = add(V, ug, (Distance3D(&W[0], &W[1]) + Distance3D(&W[6], &W[5])) / 2);
      ensureCorner(p);
      p->corner[0] = W[2], p->corner[1] = W[0], p->corner[2] = W[6], p->corner[3] = W[4];
      p->sphereCentre = D;
      p->flags |= flag;
      return;
    }
  }
  // Also when neither set of tangent points is valid: the direct ones.
  p->flags |= kFilletSphere;
  p->sphereCentre = D;
  ensureCorner(p);
  for (int k = 0; k < 3; ++k) p->corner[k] = Q[k];
  p->corner[3] = add(D, s, r);
}

void FilletThreeEdgesREP3D(Stage& st, FILLET_POINT* p, int i) {
  const int e = st.e;
  const int n = 2 * e + 1;
  if (p->flags & kFilletSphere) {
    p->flags |= kFilletCornerPatch;
    FILLET_LINK* runs[3];
    for (int k = 0; k < 3; ++k) {
      const int c = (k + 2) % 3;
      POINT3D* arc = Arc_Centre_Poles(&p->sphereCentre, &p->corner[c], &p->corner[k], p->radius, n, nullptr);
      appendRun(st, &p->edgeLinks[k], arc);
      Free(arc);
      SetFilletLink(&p->facetLinks[c], kLinkPoint, p->edgeLinks[k].first, -1);
      runs[k] = &p->edgeLinks[k];
    }
    closeLoop(runs, 3);
    return;
  }
  if (p->flags & (kFilletMixedDirect | kFilletMixedReflected)) {
    p->flags |= kFilletCornerPatch;
    const POINT3D* W = p->frame;
    struct Piece {
      FILLET_LINK* link;
      int from, corner, to;
    } pieces[4] = {{&p->facetLinks[1], 2, 3, 4}, {&p->edgeLinks[2], 4, 5, 6}, {&p->edgeLinks[0], 6, 7, 0},
                   {&p->edgeLinks[1], 0, 1, 2}};
    FILLET_LINK* runs[4];
    for (int k = 0; k < 4; ++k) {
      POINT3D* arc = Arc_Coin_Poles(&W[pieces[k].from], &W[pieces[k].corner], &W[pieces[k].to], e, nullptr);
      appendRun(st, pieces[k].link, arc);
      Free(arc);
      runs[k] = pieces[k].link;
    }
    closeLoop(runs, 4);
    SetFilletLink(&p->facetLinks[2], kLinkPoint, p->edgeLinks[0].first, -1);
    SetFilletLink(&p->facetLinks[0], kLinkPoint, p->edgeLinks[1].first, -1);
    return;
  }
  FilletKeepPointREP3D(st.src, st.res, p, i);
}

// ---- Vertices of two or three facets with one or two marked edges ---------------------------

int keptArcCount(int e) { return e > 0 ? 2 * e + 1 : 2; }

bool edgeMarked(const Stage& st, const FILLET_POINT* p, int k) {
  return HasTagOccurREP3D(st.src, kOccurEdge, p->edgeLinks[k].element, kTagFilletMark);
}

POINT3D toFar(const Stage& st, int edge, int i) {
  POINT3D t;
  Sub3D(&t, &st.P(st.farEnd(edge, i)), &st.P(i));
  return t;
}

POINT3D scaled(const POINT3D& a, double s) { return {float(a.x * s), float(a.y * s), float(a.z * s)}; }

// The arc kept in edge link j, read backwards by edge link j1.
void keepShared(Stage& st, FILLET_POINT* p, int j, int j1, const POINT3D* arc) {
  FILLET_LINK* lj = &p->edgeLinks[j];
  AddFilletKeptArc(st.res, lj, arc, keptArcCount(st.e));
  SetFilletLink(&p->edgeLinks[j1], kLinkArcRun, lj->second, lj->first);
}

// The loop of a mixed three-edge corner with two marked edges, through its
// frame points.
void FilletMixedCornerREP3D(Stage& st, FILLET_POINT* p, int i) {
  p->flags |= kFilletCornerPatch;
  const POINT3D* W = p->frame;
  const POINT3D& V = st.P(i);
  auto w = [&](int k) { return W[k % 8]; };
  int s = 6, c = 7, t = 0, prevFacet = 2;
  bool prevMarked = edgeMarked(st, p, 2);
  FILLET_LINK* head = nullptr;
  FILLET_LINK* last = nullptr;
  auto chain = [&](FILLET_LINK* link, const POINT3D& a, const POINT3D& corner, const POINT3D& b) {
    POINT3D* arc = Arc_Coin_Poles(&a, &corner, &b, st.e, nullptr);
    appendRun(st, link, arc);
    Free(arc);
    if (last) last->second = link->first;
    if (!head) head = link;
    last = link;
  };
  for (int k = 0; k < 3; ++k) {
    const bool marked = edgeMarked(st, p, k);
    if (marked) {
      chain(&p->edgeLinks[k], w(s), w(c), w(t));
      if (prevMarked) SetFilletLink(&p->facetLinks[prevFacet], kLinkPoint, p->edgeLinks[k].first, -1);
    } else {
      POINT3D C = w(c);
      if (prevFacet == 1) MiddlePOINT3D(&C, &W[s % 8], &W[c % 8]);
      chain(&p->facetLinks[prevFacet], w(s), C, V);
      POINT3D C2 = w(c + 2);
      if (k == 1) MiddlePOINT3D(&C2, &W[(c + 2) % 8], &W[(t + 2) % 8]);
      chain(&p->facetLinks[k], V, C2, w(t + 2));
      t += 2;
    }
    prevMarked = marked;
    s = t, c = t + 1, t = t + 2;
    prevFacet = k;
  }
  if (last && head) last->second = head->first;
}

// The average of the two sphere arcs ending at the corner point between
// the marked edges, each moved along its edge onto the plane through V, the
// unmarked edge and that corner point.
POINT3D* sphereBlend(const Stage& st, const FILLET_POINT* p, int i, int jm, int j, int j1) {
  const int n = 2 * st.e + 1;
  const POINT3D& V = st.P(i);
  const POINT3D* Q = p->corner;
  POINT3D* arc = Arc_Centre_Poles(&p->sphereCentre, &Q[jm % 3], &Q[j % 3], p->radius, n, nullptr);
  POINT3D* arc2 = Arc_Centre_Poles(&p->sphereCentre, &Q[j1 % 3], &Q[j % 3], p->radius, n, nullptr);
  POINT3D a = toFar(st, p->edgeLinks[jm].element, i), b, K;
  Sub3D(&b, &Q[j % 3], &V);
  Cross_POINTS3D(&K, &a, &b);
  auto along = [&](int edge) {
    const EDGE& ed = st.src->edges[edge];
    POINT3D d;
    Sub3D(&d, &st.P(ed.second), &st.P(ed.first));
    return d;
  };
  const POINT3D dj = along(p->edgeLinks[j].element), dj1 = along(p->edgeLinks[j1].element);
  for (int k = 0; k < keptArcCount(st.e); ++k) {
    POINT3D x = arc[k], y = arc2[k];
    // A direction along the plane leaves the sample where it is.
    Intersect_droite_plan(&dj, &K, &arc[k], &V, &x);
    Intersect_droite_plan(&dj1, &K, &arc2[k], &V, &y);
    MiddlePOINT3D(&arc[k], &x, &y);
  }
  Free(arc2);
  return arc;
}

// Facet link k of a fan; a border vertex has one edge more than facets, so
// an edge index may name one past the last facet.
FILLET_LINK* facetLink(FILLET_POINT* p, int k) { return &p->facetLinks[k % p->facetCount]; }

void FilletLowValenceREP3D(Stage& st, FILLET_POINT* p, int i) {
  const int ne = p->edgeCount, nf = p->facetCount, m = p->marked;
  if (m != 1 && m != 2) return;
  const POINT3D& V = st.P(i);
  const double r = p->radius;
  const int e = st.e;
  int j = 0;
  while (!edgeMarked(st, p, j)) ++j;
  int j1 = (j + 1) % ne, jm = j == 0 ? ne - 1 : j - 1;
  const bool mixed = p->flags & (kFilletMixedDirect | kFilletMixedReflected);
  POINT3D* arc = nullptr;
  if (nf == 2 || m == 1) {
    if (ne == 2) {
      POINT3D Na, Nb;
      Normal_facet_REP3D(&Na, st.src, st.facet(p->facetLinks[j].element));
      Normal_facet_REP3D(&Nb, st.src, st.facet(p->facetLinks[j1].element));
      const POINT3D ta = scaled(Na, -r), tb = scaled(Nb, -r);
      arc = CreerArcPoles(&V, r, &ta, &tb, e, nullptr);
      keepShared(st, p, j, j1, arc);
      SetFilletLink(facetLink(p, j1), kLinkPoint, p->edgeLinks[j].first, -1);
      SetFilletLink(facetLink(p, j), kLinkPoint, p->edgeLinks[j].second, -1);
    } else {
      POINT3D ta = toFar(st, p->edgeLinks[j1].element, i), tb = toFar(st, p->edgeLinks[jm].element, i);
      FILLET_LINK* lj = &p->edgeLinks[j];
      if (nf == 2) {
        arc = CreerArcPoles(&V, r, &tb, &ta, e, nullptr);
        AddFilletKeptArc(st.res, lj, arc, keptArcCount(e));
        SetFilletLink(&p->facetLinks[0], kLinkPoint, lj->first, -1);
        SetFilletLink(&p->facetLinks[1], kLinkPoint, lj->second, -1);
      } else {
        if (mixed && j == 1) {
          ta = scaled(ta, -1);
        } else if (mixed && jm == 1) {
          tb = scaled(tb, -1);
        }
        arc = CreerArcPoles(&V, r, &tb, &ta, e, nullptr);
        AddFilletKeptArc(st.res, lj, arc, keptArcCount(e));
        SetFilletLink(facetLink(p, j1), kLinkArcRun, lj->first, lj->second);
        SetFilletLink(facetLink(p, j), kLinkPoint, lj->second, -1);
        SetFilletLink(facetLink(p, jm), kLinkPoint, lj->first, -1);
      }
    }
    Free(arc);
    return;
  }
  // The two marked edges become E_j and E_j1.
  if (!edgeMarked(st, p, j1)) {
    const int oldJ = j, oldJ1 = j1;
    j = jm, j1 = oldJ, jm = oldJ1;
  }
  const int fA = jm % 3, fB = (jm + 1) % 3, fC = (jm + 2) % 3;
  const double sign = (p->flags & kFilletMixedReflected) ? -1 : 1;
  const POINT3D NA = scaled(Normal_Coin_Facette(st.src->points, i, st.facet(p->facetLinks[fA].element)), sign);
  const POINT3D NB = scaled(Normal_Coin_Facette(st.src->points, i, st.facet(p->facetLinks[fB].element)), sign);
  const POINT3D NC = scaled(Normal_Coin_Facette(st.src->points, i, st.facet(p->facetLinks[fC].element)), sign);
  if (mixed) {
    // The odd facet sits at facet link 1 after the corner's rotation.
    if (fA == 1 || fC == 1) {
      FilletMixedCornerREP3D(st, p, i);
      return;
    }
    const POINT3D u = st.towardsFar(p->edgeLinks[jm].element, i);
    const POINT3D G = add(V, u, r);
    arc = Arc_Coin_Poles(&G, &V, &p->frame[3], e, nullptr);
  } else if (ColinearVec(&NC, &NA, kCoplanarCos)) {
    const POINT3D ta = scaled(NB, -r), tb = scaled(NA, -r);
    arc = CreerArcPoles(&V, r, &ta, &tb, e, nullptr);
  } else if (p->flags & kFilletSphere) {
    arc = sphereBlend(st, p, i, jm, j, j1);
  } else {
    FilletKeepPointREP3D(st.src, st.res, p, i);
    return;
  }
  keepShared(st, p, j, j1, arc);
  const FILLET_LINK& lj = p->edgeLinks[j];
  SetFilletLink(facetLink(p, fA), kLinkPoint, lj.first, -1);
  SetFilletLink(facetLink(p, j1), kLinkPoint, lj.first, -1);
  SetFilletLink(facetLink(p, j), kLinkPoint, lj.second, -1);
  Free(arc);
}

// ---- Rounded vertices and vertices of four or more edges --------------------------------------

// The point r from V along edge link k.
POINT3D alongEdge(const Stage& st, const FILLET_POINT* p, int i, int k, double r) {
  return Point_A_Distance(&st.P(i), &st.P(st.farEnd(p->edgeLinks[k].element, i)), r);
}

POINT3D towardsMiddle(const Stage& st, const FILLET_POINT* p, int i, int a, int b, double r) {
  POINT3D mid;
  MiddlePOINT3D(&mid, &st.P(st.farEnd(p->edgeLinks[a].element, i)), &st.P(st.farEnd(p->edgeLinks[b].element, i)));
  return Point_A_Distance(&st.P(i), &mid, r);
}

// A run of the first 2e points of an arc (one when e is 0).
void runOf(Stage& st, FILLET_LINK* link, POINT3D* arc) {
  appendRun(st, link, arc);
  Free(arc);
}

// A tagged vertex without marked edges: a loop of arcs of the vertex radius,
// one in the corner of every facet.
void FilletVertexREP3D(Stage& st, FILLET_POINT* p, int i) {
  p->flags |= kFilletCornerPatch | kFilletFacetRuns;
  const int n = p->facetCount;
  const POINT3D& V = st.P(i);
  POINT3D t = toFar(st, p->edgeLinks[0].element, i);
  int prevEdge = 0;
  for (int k = n - 1; k >= 0; --k) {
    const POINT3D t2 = toFar(st, p->edgeLinks[k].element, i);
    FILLET_LINK* link = &p->facetLinks[k];
    runOf(st, link, CreerArcPoles(&V, p->vertexRadius, &t, &t2, st.e, link->poles));
    SetFilletLink(&p->edgeLinks[prevEdge], kLinkPoint, link->first, -1);
    if (k < n - 1) p->facetLinks[k + 1].second = link->first;
    prevEdge = k;
    t = t2;
  }
  p->facetLinks[0].second = p->facetLinks[n - 1].first;
}

// Where the two strips' boundaries beside edges k and k + 1 cross inside
// facet k; false when they are parallel.
bool stripCorner(const Stage& st, const FILLET_POINT* p, int i, const POINT3D* R, int k, POINT3D* C) {
  const int n = p->edgeCount;
  POINT3D N;
  Normal_facet_REP3D(&N, st.src, st.facet(p->facetLinks[k].element));
  const POINT3D& V = st.P(i);
  const POINT3D a = Offset_Perp_Arete(&R[k], &V, &N, p->radius);
  const POINT3D b = Offset_Perp_Arete(&R[(k + 1) % n], &V, &N, p->radius);
  double t = 0, u = 0;
  return Intersect_2_Droites(&R[k], &a, &R[(k + 1) % n], &b, C, &t, &u) != 0;
}

void giveUp(Stage& st, FILLET_POINT* p, int i) {
  p->flags &= ~kFilletCornerPatch;
  FilletKeepPointREP3D(st.src, st.res, p, i);
}

// Every edge of an interior vertex marked: a loop of arcs, each across one
// edge r from the vertex between the strip corners of its two facets.
void FilletAllEdgesREP3D(Stage& st, FILLET_POINT* p, int i) {
  const int n = p->edgeCount;
  p->flags |= kFilletCornerPatch;
  POINT3D* R = static_cast<POINT3D*>(Alloc(n, sizeof(POINT3D)));
  POINT3D* C = static_cast<POINT3D*>(Alloc(n, sizeof(POINT3D)));
  bool ok = true;
  for (int k = 0; k < n && ok; ++k) R[k] = alongEdge(st, p, i, k, p->radius);
  for (int k = 0; k < n && ok; ++k) ok = stripCorner(st, p, i, R, k, &C[k]);
  if (ok) {
    for (int k = 0; k < n; ++k) {
      FILLET_LINK* link = &p->edgeLinks[k];
      runOf(st, link, Arc_Coin_Poles(&C[(k + n - 1) % n], &R[k], &C[k], st.e, link->poles));
      SetFilletLink(&p->facetLinks[(k + n - 1) % n], kLinkPoint, link->first, -1);
      if (k > 0) p->edgeLinks[k - 1].second = link->first;
    }
    p->edgeLinks[n - 1].second = p->edgeLinks[0].first;
  } else {
    giveUp(st, p, i);
  }
  Free(R);
  Free(C);
}

bool markedAt(const Stage& st, const FILLET_POINT* p, int k) {
  const int n = p->edgeCount;
  return edgeMarked(st, p, ((k % n) + n) % n);
}

// Four edges and four facets, one to three of the edges marked.
void FilletFourEdgesREP3D(Stage& st, FILLET_POINT* p, int i) {
  const int m = p->marked;
  if (m < 1 || m > 3) return;
  p->flags |= kFilletCornerPatch;
  int j = 0;
  while (!(markedAt(st, p, j) && !markedAt(st, p, j - 1))) ++j;
  const int jm = (j + 3) % 4, j1 = (j + 1) % 4, j2 = (j + 2) % 4;
  const POINT3D& V = st.P(i);
  const double r = p->radius;
  const int e = st.e;
  FILLET_LINK* lj = &p->edgeLinks[j];
  if (m == 1 || (m == 2 && markedAt(st, p, j2))) {
    const POINT3D A = alongEdge(st, p, i, jm, r), B = alongEdge(st, p, i, j1, r);
    POINT3D* arc = Arc_Conique_Points(&A, &V, &B, r, e);
    AddFilletKeptArc(st.res, lj, arc, keptArcCount(e));
    Free(arc);
    SetFilletLink(&p->facetLinks[jm], kLinkPoint, lj->first, -1);
    SetFilletLink(&p->facetLinks[j], kLinkPoint, lj->second, -1);
    if (m == 2) {
      SetFilletLink(&p->edgeLinks[j2], kLinkArcRun, lj->second, lj->first);
      SetFilletLink(&p->facetLinks[j1], kLinkPoint, lj->second, -1);
      SetFilletLink(&p->facetLinks[j2], kLinkPoint, lj->first, -1);
    } else {
      SetFilletLink(&p->facetLinks[j1], kLinkPair, lj->first + e, lj->second);
      SetFilletLink(&p->facetLinks[j2], kLinkPair, lj->first, lj->first + e);
    }
  } else if (m == 2) {
    const POINT3D A = towardsMiddle(st, p, i, j2, jm, r), B = towardsMiddle(st, p, i, j, j1, r);
    POINT3D* arc = Arc_Conique_Points(&A, &V, &B, r, e);
    AddFilletKeptArc(st.res, lj, arc, keptArcCount(e));
    Free(arc);
    SetFilletLink(&p->edgeLinks[j1], kLinkArcRun, lj->second, lj->first);
    SetFilletLink(&p->facetLinks[j], kLinkPoint, lj->second, -1);
    for (int f : {j1, j2, jm}) SetFilletLink(&p->facetLinks[f], kLinkPoint, lj->first, -1);
  } else {
    const POINT3D A = alongEdge(st, p, i, jm, r);
    const POINT3D B = towardsMiddle(st, p, i, j, j1, r), C = towardsMiddle(st, p, i, j1, j2, r);
    FILLET_LINK* l1 = &p->edgeLinks[j1];
    FILLET_LINK* l2 = &p->edgeLinks[j2];
    runOf(st, lj, Arc_Coin_Poles(&A, &V, &B, e, lj->poles));
    SetFilletLink(&p->facetLinks[j2], kLinkPoint, lj->first, -1);
    SetFilletLink(&p->facetLinks[jm], kLinkPoint, lj->first, -1);
    runOf(st, l1, Arc_Coin_Poles(&B, &V, &C, e, l1->poles));
    lj->second = l1->first;
    SetFilletLink(&p->facetLinks[j], kLinkPoint, l1->first, -1);
    runOf(st, l2, Arc_Coin_Poles(&C, &V, &A, e, l2->poles));
    l1->second = l2->first;
    l2->second = lj->first;
    SetFilletLink(&p->facetLinks[j1], kLinkPoint, l2->first, -1);
  }
}

// An interior vertex of five or more edges, some marked: arcs across the
// marked edges, straight runs across the facets between unmarked ones.
void FilletManyEdgesREP3D(Stage& st, FILLET_POINT* p, int i) {
  const int n = p->edgeCount;
  const double r = p->radius;
  const int e = st.e;
  POINT3D* R = static_cast<POINT3D*>(Alloc(n, sizeof(POINT3D)));
  POINT3D* C = static_cast<POINT3D*>(Alloc(n, sizeof(POINT3D)));
  for (int k = 0; k < n; ++k) R[k] = alongEdge(st, p, i, k, r);
  bool ok = true;
  for (int k = 0; k < n && ok; ++k) {
    const bool a = markedAt(st, p, k), b = markedAt(st, p, k + 1);
    if (a && b) {
      ok = stripCorner(st, p, i, R, k, &C[k]);
    } else if (a) {
      C[k] = R[(k + 1) % n];
    } else if (b) {
      C[k] = R[k];
    }
  }
  if (!ok) {
    giveUp(st, p, i);
    Free(R);
    Free(C);
    return;
  }
  FILLET_LINK* last = nullptr;
  FILLET_LINK* waiting = nullptr;
  auto closeLast = [&](int at) {
    if (last && last->kind % 2 == 0) last->second = at;
  };
  auto pointIfNone = [](FILLET_LINK* l, int at) {
    if (l && l->kind == kLinkNone) SetFilletLink(l, kLinkPoint, at, -1);
  };
  for (int k = 0; k < n; ++k) {
    const int km = (k + n - 1) % n, k1 = (k + 1) % n;
    const bool before = markedAt(st, p, km), here = markedAt(st, p, k), after = markedAt(st, p, k1);
    FILLET_LINK* edge = &p->edgeLinks[k];
    if (here) {
      const POINT3D& end = after ? C[k] : R[k1];
      runOf(st, edge, Arc_Coin_Poles(&C[km], &R[k], &end, e, edge->poles));
      const int at = edge->first;
      SetFilletLink(&p->facetLinks[km], kLinkPoint, at, -1);
      if (after && before) {
        if (last) last->second = at;
      } else if (!before) {
        SetFilletLink(&p->edgeLinks[km], kLinkPoint, at, -1);
        pointIfNone(waiting, at);
        closeLast(at);
      } else {
        closeLast(at);
      }
      last = edge;
    } else if (after) {
      waiting = &p->facetLinks[km];
    } else {
      FILLET_LINK* facet = &p->facetLinks[k];
      const int samples = (e ? 2 * e : 1) + 1;
      POINT3D* run = Segment_Poles(&R[k], &R[k1], samples, facet->poles);
      AddFilletRun(st.res, facet, run, samples - 1, true);
      Free(run);
      const int at = facet->first;
      pointIfNone(&p->facetLinks[km], at);
      SetFilletLink(edge, kLinkPoint, at, -1);
      closeLast(at);
      last = facet;
    }
  }
  const int head = p->edgeLinks[0].first;
  if (last) last->second = head;
  if (!markedAt(st, p, 0)) pointIfNone(&p->facetLinks[n - 1], head);
  pointIfNone(waiting, head);
  p->flags |= kFilletCornerPatch | kFilletNSided;
  Free(R);
  Free(C);
}

// The strip end of a point with marked edges, or tagged.
void FilletStripEndREP3D(Stage& st, FILLET_POINT* p, int i, bool pt) {
  const int nf = p->facetCount, ne = p->edgeCount, m = p->marked;
  if (pt && m == 0 && nf == ne) {
    FilletVertexREP3D(st, p, i);
  } else if (pt) {
    FilletKeepPointREP3D(st.src, st.res, p, i);
  } else if (nf == 2 || nf == 3) {
    FilletLowValenceREP3D(st, p, i);
  } else if (nf < 2) {
    // A lone facet's corner has nothing to round.
  } else if (nf == m) {
    FilletAllEdgesREP3D(st, p, i);
  } else if (nf == 4 && ne == 4) {
    FilletFourEdgesREP3D(st, p, i);
  } else if (nf == ne) {
    FilletManyEdgesREP3D(st, p, i);
  } else {
    FilletKeepPointREP3D(st.src, st.res, p, i);
  }
}

}  // namespace

bool FilletEdgesREP3D(GEN3D* source, GEN3D* result, FILLET_POINT* records, int e) {
  Stage st{asRep(source), asRep(result), FacetIndex(asRep(source)), e < 0 ? 0 : e};
  for (int i = 0; i < st.src->numPts; ++i) {
    FILLET_POINT* p = &records[i];
    p->marked = 0;
    for (int k = 0; k < p->edgeCount; ++k)
      p->marked += HasTagOccurREP3D(st.src, kOccurEdge, p->edgeLinks[k].element, kTagFilletMark);
    const bool pt = HasTagOccurREP3D(st.src, kOccurPoint, i, kTagFilletMark);
    const int nf = p->facetCount, ne = p->edgeCount, m = p->marked;
    if (nf == 3 && ne == 3 && m > 0) FilletCornerFrameREP3D(st, p, i);
    if (!pt && nf == 3 && ne == 3 && m == 3) {
      FilletThreeEdgesREP3D(st, p, i);
    } else if (pt || m > 0) {
      FilletStripEndREP3D(st, p, i, pt);
    } else if (p->flags != kTagFilletRadiusPick) {
      const int at = st.res->numPts;
      AddFilletPoints(st.res, &st.src->points[i], 1);
      for (int k = 0; k < nf; ++k) SetFilletLink(&p->facetLinks[k], kLinkPoint, at, -1);
    }
  }
  return true;
}
