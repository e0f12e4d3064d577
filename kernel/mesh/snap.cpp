// Snapping of vertices onto edges: a vertex lying on the edge of a facet it
// is not a corner of is inserted into that facet's ring (T-junctions
// closed), and points that coincide within a tolerance are merged.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "geokern/meshclean.h"
#include "geokern/occur.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "layer_mesh.h"
#include "meshclean_internal.h"

using namespace geokern;

namespace {

// A corner this close to the edge's start corner is taken as that corner.
constexpr double kSameCorner = 0.0001;

// Position (from 1) of point v in a count-prefixed facet; 0 when absent.
int positionOf(const int* facet, int v) {
  for (int j = 1; j <= facet[0]; ++j)
    if (facet[j] == v) return j;
  return 0;
}

// The old edges that received a vertex, with their tags, so that the pieces
// of a split edge keep the tags of the edge they lie on.
struct SplitEdges {
  const REP3D* rep;
  double tolerance;
  IntList ends;    // pairs of point indices
  IntList tags;

  static bool onSegment(const REP3D* r, int p, int a, int b, double tol) {
    return p == a || p == b || PointIntoEdge(&r->points[p], &r->points[a], &r->points[b], tol);
  }

  static uint8_t lookup(void* user, int x, int y) {
    const SplitEdges* self = static_cast<const SplitEdges*>(user);
    for (int i = 0; i < self->tags.size(); ++i) {
      const int a = self->ends[2 * i], b = self->ends[2 * i + 1];
      if (onSegment(self->rep, x, a, b, self->tolerance) && onSegment(self->rep, y, a, b, self->tolerance))
        return uint8_t(self->tags[i]);
    }
    return 0;
  }
};

struct Snap {
  REP3D* rep;
  double tolerance;
  int** facets;
  int** edgeFacets;
  Scratch<int> order;       // point indices in tolerant sorted order
  Scratch<int> classOf;     // class of each point
  Scratch<int> classStart;  // first sorted position of each class, and the end
  int classes = 0;
  IntList duplicates, representatives;
  IntList candidates;       // triples (edge, point, facet) in edge order
  Scratch<int*> copies;     // modified facets, count-prefixed
  Scratch<int> room;        // corners each copy has room for
  int length;

  Snap(REP3D* r, double tol)
      : rep(r),
        tolerance(tol),
        facets(Cree_tab_Facettes(r)),
        edgeFacets(GetTopologyREP3D(r, kTopoEdgeFacets)->edgeFacets),
        order(r->numPts),
        classOf(r->numPts),
        classStart(r->numPts + 1),
        copies(r->numFacets),
        room(r->numFacets),
        length(r->facetLen) {}
  ~Snap() {
    for (int f = 0; f < rep->numFacets; ++f) Free(copies[f]);
    Free(facets);
  }
  Snap(const Snap&) = delete;
  Snap& operator=(const Snap&) = delete;

  // Classes along the tolerant order; a point joins a class only when it
  // equals the class's first point, so no merge exceeds the tolerance.
  void classify() {
    const int n = rep->numPts;
    const POINT3D* p = rep->points;
    const double tol = tolerance;
    for (int i = 0; i < n; ++i) order[i] = i;
    safeMergeSort(order.get(), n, [p, tol](int a, int b) { return Compare_POINT3D_xx(&p[a], &p[b], tol) < 0; });
    int head = -1;
    for (int i = 0; i < n; ++i) {
      const int k = order[i];
      if (head >= 0 && Egal_POINT3D_xx(&p[head], &p[k], tol)) {
        classOf[k] = classes - 1;
        duplicates.push(k);
        representatives.push(head);
        continue;
      }
      head = k;
      classStart[classes] = i;
      classOf[k] = classes++;
    }
    classStart[classes] = n;
  }

  // A point on an edge's end is a copy of that corner, for the classes to
  // merge (the tolerant order may have put another point between them), not
  // a point to insert next to it.
  bool atEnd(int k, int end) const { return Distance3D(&rep->points[k], &rep->points[end]) < kSameCorner; }

  // Whether facet f runs from a to b.
  static bool runs(const int* f, int a, int b) {
    for (int j = 1; j <= f[0]; ++j)
      if (f[j] == a && f[j % f[0] + 1] == b) return true;
    return false;
  }

  // Whether edge e lies between two facets that run it opposite ways and
  // point k is farther from it than rounding leaves a T-junction's corner:
  // the edge is closed, and k is the far corner of a sliver narrower than
  // the tolerance, not a point of the edge.  Put into the edge's first
  // facet only, k would open the edge.  A corner this close to a closed edge
  // still joins it: a facet folded flat along the edge goes at clean-up.
  bool closedAgainst(int e, int k) const {
    const int* on = edgeFacets[e];
    if (on[0] != 2) return false;
    const int a = rep->edges[e].first, b = rep->edges[e].second;
    const int* f = facets[on[1]];
    const int* g = facets[on[2]];
    if (!((runs(f, a, b) && runs(g, b, a)) || (runs(f, b, a) && runs(g, a, b)))) return false;
    return !PointIntoEdge(&rep->points[k], &rep->points[a], &rep->points[b], kSameCorner);
  }

  // Every point of a class between the edge ends' classes that lies on the
  // edge, offered to the edge's first facet, in the tolerant order.  The
  // classes between the ends span a slab across the whole mesh, so a short
  // edge looks only at the grid cells its box (widened by the on-edge
  // reach) meets, unless the slab holds fewer points than those cells.
  void findCandidates() {
    const POINT3D* p = rep->points;
    Scratch<int> rank(rep->numPts);
    for (int i = 0; i < rep->numPts; ++i) rank[order[i]] = i;
    const PointGrid grid(rep);
    std::vector<int> near;
    for (int e = 0; e < rep->numEdges; ++e) {
      const int a = rep->edges[e].first, b = rep->edges[e].second;
      if (!isPointIndex(rep, a) || !isPointIndex(rep, b) || edgeFacets[e][0] == 0) continue;
      const int ca = classOf[a], cb = classOf[b];
      const int lo = ca < cb ? ca : cb, hi = ca < cb ? cb : ca;
      const int first = classStart[lo], end = classStart[hi + 1];
      auto offer = [&](int k) {
        if (classOf[k] == ca || classOf[k] == cb || !PointIntoEdge(&p[k], &p[a], &p[b], tolerance)) return;
        if (closedAgainst(e, k) || atEnd(k, a) || atEnd(k, b)) return;
        candidates.push(e);
        candidates.push(k);
        candidates.push(edgeFacets[e][1]);
      };
      int box[6];
      if (!grid.cellsAround(p[a], p[b], tolerance, box) || PointGrid::cellCount(box) >= end - first) {
        for (int i = first; i < end; ++i) offer(order[i]);
        continue;
      }
      near.clear();
      grid.collect(box, [&](int k) {
        if (rank[k] >= first && rank[k] < end) near.push_back(rank[k]);
      });
      std::sort(near.begin(), near.end());
      for (int i : near) offer(order[i]);
    }
  }

  // The points bucketed in a uniform grid of about as many cells as points.
  struct PointGrid {
    float lo[3] = {0, 0, 0};
    double cell = 0;
    int dims[3] = {0, 0, 0};
    std::vector<int> start;  // first entry of each cell in points, and the end
    std::vector<int> points;

    explicit PointGrid(const REP3D* r) {
      const int n = r->numPts;
      if (n == 0) return;
      float hi[3];
      for (int k = 0; k < 3; ++k) lo[k] = hi[k] = coord(r->points[0], k);
      for (int i = 1; i < n; ++i)
        for (int k = 0; k < 3; ++k) {
          lo[k] = std::min(lo[k], coord(r->points[i], k));
          hi[k] = std::max(hi[k], coord(r->points[i], k));
        }
      const double extent = std::max({double(hi[0]) - lo[0], double(hi[1]) - lo[1], double(hi[2]) - lo[2]});
      if (!(extent > 0) || !std::isfinite(extent)) return;
      cell = extent / std::cbrt(double(n));
      for (;;) {
        long long total = 1;
        for (int k = 0; k < 3; ++k) {
          dims[k] = int((double(hi[k]) - lo[k]) / cell) + 1;
          total *= dims[k];
        }
        if (total <= 2LL * n + 8) break;
        cell *= 1.25;
      }
      start.assign(size_t(dims[0]) * size_t(dims[1]) * size_t(dims[2]) + 1, 0);
      std::vector<int> at(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) {
        at[size_t(i)] = index(r->points[i]);
        ++start[size_t(at[size_t(i)]) + 1];
      }
      for (size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
      points.resize(static_cast<size_t>(n));
      std::vector<int> fill(start.begin(), start.end() - 1);
      for (int i = 0; i < n; ++i) points[size_t(fill[size_t(at[size_t(i)])]++)] = i;
    }

    static float coord(const POINT3D& q, int k) { return k == 0 ? q.x : (k == 1 ? q.y : q.z); }
    int slot(double v, int k) const {
      const double c = std::floor((v - lo[k]) / cell);
      if (!(c >= 0)) return 0;  // below the grid, or not a number
      return c >= dims[k] ? dims[k] - 1 : int(c);
    }
    int index(const POINT3D& q) const {
      return (slot(q.z, 2) * dims[1] + slot(q.y, 1)) * dims[0] + slot(q.x, 0);
    }
    // The cells of the edge's box widened by what PointIntoEdge accepts: the
    // tolerance across, kEpsilon of the length beyond either end.
    bool cellsAround(const POINT3D& a, const POINT3D& b, double tolerance, int box[6]) const {
      if (!(cell > 0)) return false;
      const double reach = tolerance + kEpsilon * Distance3D(&a, &b) + 1e-6;
      for (int k = 0; k < 3; ++k) {
        const double u = coord(a, k), v = coord(b, k);
        box[k] = slot(std::min(u, v) - reach, k);
        box[k + 3] = slot(std::max(u, v) + reach, k);
      }
      return true;
    }
    static long long cellCount(const int box[6]) {
      return (long long)(box[3] - box[0] + 1) * (box[4] - box[1] + 1) * (box[5] - box[2] + 1);
    }
    template <class Fn>
    void collect(const int box[6], Fn&& fn) const {
      for (int z = box[2]; z <= box[5]; ++z)
        for (int y = box[1]; y <= box[4]; ++y)
          for (int x = box[0]; x <= box[3]; ++x) {
            const size_t c = size_t((z * dims[1] + y) * dims[0] + x);
            for (int j = start[c]; j < start[c + 1]; ++j) fn(points[size_t(j)]);
          }
    }
  };

  int* facet(int f) const { return copies[f] ? copies[f] : facets[f]; }

  int* editableCopy(int f, int extra) {
    const int* src = facet(f);
    const int need = src[0] + extra;
    if (!copies[f]) {
      // Room for two more corners the first time, one more at a time later.
      room[f] = src[0] + 2;
      copies[f] = static_cast<int*>(Alloc(room[f] + 1, int(sizeof(int))));
      std::memcpy(copies[f], src, size_t(src[0] + 1) * sizeof(int));
    } else if (need > room[f]) {
      room[f] = need;
      copies[f] = static_cast<int*>(Realloc(copies[f], (room[f] + 1) * int(sizeof(int))));
    }
    return copies[f];
  }

  // Whether the corners of F from position s on to position e (from 1,
  // round the ring) lie on the segment between those two: the side from s
  // to e, whole or in the pieces earlier snaps made of it.
  bool runsAlong(const int* F, int s, int e) const {
    const int n = F[0];
    const POINT3D* p = rep->points;
    for (int pos = s % n + 1; pos != e; pos = pos % n + 1)
      if (!PointIntoEdge(&p[F[pos]], &p[F[s]], &p[F[e]], tolerance)) return false;
    return true;
  }

  // Snaps vertex k into facet f along the edge (a, b); returns 1 when the
  // facet grew, 2 when a corner was overwritten, 0 when nothing changed.
  // k goes before the first corner along the side, in the ring's sense,
  // that lies farther from the side's start than k: earlier points on the
  // side stay in order whichever end of it the ring reaches first.
  int snapInto(int f, int k, int a, int b) {
    int* F = facet(f);
    const int n = F[0];
    if (positionOf(F, k)) return 0;
    int c0 = positionOf(F, a), c1 = positionOf(F, b);
    if (!c0 || !c1) return 0;
    if (!runsAlong(F, c0, c1)) {
      std::swap(c0, c1);
      if (!runsAlong(F, c0, c1)) return 0;
    }
    const POINT3D* p = rep->points;
    const POINT3D& start = p[F[c0]];
    const float toK = float(Distance3D(&start, &p[k]));
    int best = 0;
    for (int pos = c0 % n + 1;; pos = pos % n + 1) {
      if (float(Distance3D(&start, &p[F[pos]])) > toK) {
        best = pos;
        break;
      }
      if (pos == c1) break;
    }
    if (!best) return 0;
    if (Distance3D(&p[F[best]], &start) < kSameCorner) {
      F[best] = k;
      return 2;
    }
    F = editableCopy(f, 1);
    std::memmove(F + best + 1, F + best, size_t(F[0] - best + 1) * sizeof(int));
    F[best] = k;
    ++F[0];
    ++length;
    return 1;
  }

  void rebuildFacets(SplitEdges& splits) {
    int* list = static_cast<int*>(Alloc(length, int(sizeof(int))));
    int w = 0;
    for (int f = 0; f < rep->numFacets; ++f) {
      const int* F = facet(f);
      std::memcpy(list + w, F, size_t(F[0] + 1) * sizeof(int));
      w += F[0] + 1;
    }
    const EdgeTagCarry carry(rep, nullptr);
    Free(rep->facets);
    rep->facets = list;
    rep->facetLen = w;
    Cree_aretes_forme(rep);
    carry.restore(rep, SplitEdges::lookup, &splits);
  }

  void run(bool onlyTagged) {
    classify();
    findCandidates();
    SplitEdges splits{rep, tolerance, {}, {}};
    const Occur& edgeTags = rep->edgeOccur;
    bool changed = false;
    for (int i = 0; i < candidates.size(); i += 3) {
      const int e = candidates[i], k = candidates[i + 1], f = candidates[i + 2];
      const int a = rep->edges[e].first, b = rep->edges[e].second;
      if (onlyTagged && !HasTagOccurREP3D(rep, kOccurPoint, a, kTagWork)) continue;
      if (!snapInto(f, k, a, b)) continue;
      changed = true;
      splits.ends.push(a);
      splits.ends.push(b);
      splits.tags.push(edgeTags.tags && e < edgeTags.count ? edgeTags.tags[e] : 0);
    }
    // An overwritten corner changes the sides as well: the edges follow
    // whenever a facet changed.
    if (changed) rebuildFacets(splits);
    const int pairs = duplicates.size();
    if (pairs > 0) KillPtsREP3D(rep, duplicates.data(), representatives.data(), pairs);
  }
};

void snapShapes(GEN3D* node, bool onlyTagged, double tolerance) {
  if (isGroup(node)) {
    for (GEN3D* c = asGroup(node)->child; c; c = c->next) snapShapes(c, onlyTagged, tolerance);
    return;
  }
  if (!isShape(node) || asRep(node)->numPts == 0 || asRep(node)->numFacets == 0) return;
  Snap(asRep(node), tolerance).run(onlyTagged);
}

}  // namespace

void CleanTopologyGEN3D(GEN3D* tree, bool onlyTagged, double tolerance) {
  if (tree) snapShapes(tree, onlyTagged, tolerance);
}
