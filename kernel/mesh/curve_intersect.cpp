// Curves split at their mutual crossings, points snapped or merged within a
// distance, a common point of two objects, and curves chained end to end.
#include <cmath>
#include <utility>

#include "geokern/array.h"
#include "geokern/curvecut.h"
#include "geokern/geom3d.h"
#include "geokern/group.h"
#include "geokern/invert.h"
#include "geokern/query.h"
#include "geokern/vecmath.h"
#include "mesh_internal.h"

namespace {

// ---- Splitting at crossings -------------------------------------------------------------

// Flag of a station where a curve is cut.
constexpr int kCut = 0x100;

struct Crossing {
  POINT3D point;
  double t;  // along the edge, 0 at its first point
};

// Crossings of one edge, by increasing parameter.
struct CrossingList {
  Crossing* items;
  int count;
};

// One tree's points and edges (pairs of global point numbers), with the
// crossings found on each edge.
struct Side {
  POINT3D* points = nullptr;
  int numPoints = 0;
  int* edges = nullptr;
  int numEdges = 0;
  int* startFlags = nullptr;  // kCut when a crossing lies on the edge's first point
  CrossingList* crossings = nullptr;
  int numCrossings = 0;

  explicit Side(GEN3D* tree) {
    points = dataGetAllVertex(tree, &numPoints);
    edges = dataGetAllEdges(tree, &numEdges);
    startFlags = static_cast<int*>(Alloc(numEdges, sizeof(int)));
    crossings = static_cast<CrossingList*>(Alloc(numEdges, sizeof(CrossingList)));
  }
  ~Side() {
    for (int e = 0; e < numEdges; ++e) Free(crossings[e].items);
    Free(crossings);
    Free(startFlags);
    Free(edges);
    Free(points);
  }
  Side(const Side&) = delete;
  Side& operator=(const Side&) = delete;

  const POINT3D& first(int e) const { return points[edges[2 * e]]; }
  const POINT3D& second(int e) const { return points[edges[2 * e + 1]]; }

  // A crossing at parameter t of edge e: on its first point a flag, else a
  // record before the first one whose parameter is not smaller.
  void add(int e, double t, const POINT3D& x) {
    if (t < kEpsilon) {
      startFlags[e] = kCut;
      return;
    }
    CrossingList& l = crossings[e];
    l.items = static_cast<Crossing*>(Realloc(l.items, (l.count + 1) * int(sizeof(Crossing))));
    int at = 0;
    while (at < l.count && l.items[at].t < t) ++at;
    for (int k = l.count; k > at; --k) l.items[k] = l.items[k - 1];
    l.items[at] = Crossing{x, t};
    ++l.count;
    ++numCrossings;
  }
};

// [0, 1) widened by kEpsilon at 0 and narrowed by kEpsilon at 1.
bool onEdge(double t) { return (t > kEpsilon || std::fabs(t) < kEpsilon) && 1 - t > kEpsilon; }

void findCrossings(Side& a, Side& b) {
  for (int i = 0; i < a.numEdges; ++i) {
    for (int j = 0; j < b.numEdges; ++j) {
      POINT3D x;
      double t, s;
      if (!Intersect_2_Droites(&a.first(i), &a.second(i), &b.first(j), &b.second(j), &x, &t, &s)) continue;
      if (!onEdge(t) || !onEdge(s)) continue;
      a.add(i, t, x);
      b.add(j, s, x);
    }
  }
}

struct Station {
  POINT3D point;
  int flag;
};

// Cuts one chain of stations into new curves appended to *pieces.
class ChainCutter {
 public:
  ChainCutter(const Station* s, int n, POINT3D* scratch, ARRAY* pieces)
      : s_(s), n_(n), scratch_(scratch), pieces_(pieces) {}

  void open() {
    for (int start = 0, k = 1; k < n_; ++k) {
      if (!(s_[k].flag & kCut)) continue;
      emit(start, k - start + 1, 1);
      start = k;
    }
  }

  void closed() {
    int firstCut = -1;
    for (int k = 0; k < n_ && firstCut < 0; ++k)
      if (s_[k].flag & kCut) firstCut = k;
    if (firstCut < 0) {
      emit(0, n_, 2);
      return;
    }
    // From each cut to the next, round the chain back to the first cut.
    for (int start = firstCut, step = 1; step <= n_; ++step) {
      const int k = (firstCut + step) % n_;
      if (!(s_[k].flag & kCut)) continue;
      // A single cut gives one piece all the way round, back to it.
      const int span = (k - start + n_) % n_;
      emit(start, (span ? span : n_) + 1, 1);
      start = k;
    }
  }

 private:
  // A curve of the count stations from first on, wrapping round the chain.
  void emit(int first, int count, int type) {
    for (int k = 0; k < count; ++k) scratch_[k] = s_[(first + k) % n_].point;
    *pieces_ = arrayAddEntry(*pieces_, Cree_forme_courbe(scratch_, count, type));
  }

  const Station* s_;
  int n_;
  POINT3D* scratch_;
  ARRAY* pieces_;
};

// The side's pieces: its edges in order, a chain running on while each
// edge starts where the one before ends.
ARRAY cutSide(const Side& side) {
  if (side.numEdges == 0) return nullptr;
  // Room for every edge's start, every crossing and every chain's end.
  const int room = 2 * side.numEdges + side.numCrossings;
  Station* stations = static_cast<Station*>(Alloc(room, sizeof(Station)));
  POINT3D* scratch = static_cast<POINT3D*>(Alloc(room + 1, sizeof(POINT3D)));
  ARRAY pieces = nullptr;
  int n = 0;
  for (int e = 0; e < side.numEdges; ++e) {
    stations[n++] = Station{side.first(e), side.startFlags[e]};
    const CrossingList& l = side.crossings[e];
    for (int k = 0; k < l.count; ++k) stations[n++] = Station{l.items[k].point, kCut};
    const bool ends = e + 1 == side.numEdges || side.edges[2 * e + 1] != side.edges[2 * (e + 1)];
    if (!ends) continue;
    // A chain whose last edge runs up the point numbers is open.
    const bool open = side.edges[2 * e] < side.edges[2 * e + 1];
    if (open) stations[n++] = Station{side.second(e), kCut};
    ChainCutter cutter(stations, n, scratch, &pieces);
    if (open)
      cutter.open();
    else
      cutter.closed();
    n = 0;
  }
  Free(scratch);
  Free(stations);
  return pieces;
}

GEN3D* groupOf(ARRAY objects) {
  if (!objects) return nullptr;
  GEN3D* group = Group_GEN3D(objects, false);
  Free(objects);
  return group;
}

// ---- Merging within a distance ----------------------------------------------------------

struct Cluster {
  POINT3D centre;
  int count;  // members; -1 once absorbed
  int head, tail;
  int owner;  // curve of its first point, -1 when owners do not matter
  bool merged;
};

// The passes shared by the snapping and the merging: every point starts as
// its own cluster; a pass lets each cluster absorb the first later one
// within the tolerance (of another owner) that has not merged in the pass,
// until a pass merges nothing.  The points then move to their clusters'
// centres.
class Merger {
 public:
  Merger(POINT3D** points, const int* owners, int n) : points_(points), n_(n) {
    clusters_ = static_cast<Cluster*>(Alloc(n, sizeof(Cluster)));
    next_ = static_cast<int*>(Alloc(n, sizeof(int)));
    for (int i = 0; i < n; ++i) {
      clusters_[i] = Cluster{*points[i], 1, i, i, owners ? owners[i] : -1, false};
      next_[i] = -1;
    }
  }
  ~Merger() {
    Free(next_);
    Free(clusters_);
  }
  Merger(const Merger&) = delete;
  Merger& operator=(const Merger&) = delete;

  void run(double tolerance) {
    while (pass(tolerance)) {
    }
    for (int i = 0; i < n_; ++i) {
      if (clusters_[i].count < 2) continue;
      for (int m = clusters_[i].head; m >= 0; m = next_[m]) *points_[m] = clusters_[i].centre;
    }
  }

 private:
  bool pass(double tolerance) {
    for (int i = 0; i < n_; ++i) clusters_[i].merged = false;
    bool any = false;
    for (int i = 0; i < n_; ++i) {
      Cluster& ci = clusters_[i];
      if (ci.count < 0 || ci.merged) continue;
      for (int j = i + 1; j < n_; ++j) {
        Cluster& cj = clusters_[j];
        if (cj.count < 0 || cj.merged || (ci.owner >= 0 && ci.owner == cj.owner)) continue;
        if (Distance3D(&ci.centre, &cj.centre) > tolerance) continue;
        absorb(ci, cj);
        any = true;
        break;
      }
    }
    return any;
  }

  // j's members join i one by one, the centre kept as their running mean.
  void absorb(Cluster& ci, Cluster& cj) {
    ci.merged = cj.merged = true;
    for (int m = cj.head; m >= 0;) {
      const int after = next_[m];
      next_[ci.tail] = m;
      next_[m] = -1;
      ci.tail = m;
      ++ci.count;
      const POINT3D& p = *points_[m];
      const double k = ci.count;
      ci.centre = POINT3D{float(ci.centre.x + (p.x - double(ci.centre.x)) / k),
                          float(ci.centre.y + (p.y - double(ci.centre.y)) / k),
                          float(ci.centre.z + (p.z - double(ci.centre.z)) / k)};
      m = after;
    }
    cj.count = -1;
  }

  POINT3D** points_;
  int n_;
  Cluster* clusters_;
  int* next_;
};

// ---- Common point ------------------------------------------------------------------------

struct CommonSearch {
  POINT3D* centre;  // the top-level a's centre field
  int ia = -1, ib = -1;
  POINT3D* found = nullptr;
};

bool commonOfLeaves(GEN3D* a, GEN3D* b, CommonSearch& s) {
  const int nb = occurGetMaxPoint(b), na = occurGetMaxPoint(a);
  for (int i = 0; i < nb; ++i) {
    const POINT3D* q = occurGetPoint(b, i);
    if (Egal_POINT3D(s.centre, q)) {
      s.ib = i, s.ia = -2, s.found = s.centre;
      return true;
    }
    for (int j = 0; j < na; ++j) {
      POINT3D* p = occurGetPoint(a, j);
      if (Egal_POINT3D(p, q)) {
        s.ib = i, s.ia = j, s.found = p;
        return true;
      }
    }
  }
  return false;
}

bool common(GEN3D* a, GEN3D* b, CommonSearch& s) {
  if (!geokern::isGroup(a) && !geokern::isGroup(b)) return commonOfLeaves(a, b, s);
  if (!geokern::isGroup(a)) {
    for (GEN3D* cb = geokern::firstChild(b); cb; cb = cb->next)
      if (common(a, cb, s)) return true;
    return false;
  }
  if (!geokern::isGroup(b)) {
    for (GEN3D* ca = geokern::firstChild(a); ca; ca = ca->next)
      if (common(ca, b, s)) return true;
    return false;
  }
  for (GEN3D* cb = geokern::firstChild(b); cb; cb = cb->next)
    for (GEN3D* ca = geokern::firstChild(a); ca; ca = ca->next)
      if (common(ca, cb, s)) return true;
  return false;
}

// ---- Chaining ------------------------------------------------------------------------------

const POINT3D* firstPoint(GEN3D* c) { return geokern::isRep(c) && geokern::asRep(c)->numPts > 0 ? &geokern::asRep(c)->points[0] : nullptr; }

const POINT3D* lastPoint(GEN3D* c) {
  return geokern::isRep(c) && geokern::asRep(c)->numPts > 0 ? &geokern::asRep(c)->points[geokern::asRep(c)->numPts - 1] : nullptr;
}

bool endsAt(const POINT3D* p, const POINT3D* e) { return p && Egal_POINT3D(p, e); }

void reverseArray(POINT3D* a, int n) {
  for (int i = 0, j = n - 1; i < j; ++i, --j) std::swap(a[i], a[j]);
}

}  // namespace

GEN3D* IntersectCurvesGEN3D(GEN3D* a, GEN3D* b, int mode) {
  if (!a || !b || mode < 0 || mode > 2) return nullptr;
  Side sa(a), sb(b);
  findCrossings(sa, sb);
  GEN3D* first = mode != 1 ? groupOf(cutSide(sa)) : nullptr;
  GEN3D* second = mode != 0 ? groupOf(cutSide(sb)) : nullptr;
  if (mode != 2) return first ? first : second;
  ARRAY both = arrayAddEntry(arrayAddEntry(nullptr, first), second);
  return groupOf(both);
}

void AutoSnapREP3D(REP3D** curves, int count, double tolerance) {
  int total = 0;
  for (int c = 0; c < count; ++c)
    if (curves[c]) total += curves[c]->numPts;
  if (total == 0) return;
  POINT3D** points = static_cast<POINT3D**>(Alloc(total, sizeof(POINT3D*)));
  int* owners = static_cast<int*>(Alloc(total, sizeof(int)));
  int n = 0;
  for (int c = 0; c < count; ++c) {
    if (!curves[c]) continue;
    for (int i = 0; i < curves[c]->numPts; ++i, ++n) {
      points[n] = &curves[c]->points[i];
      owners[n] = c;
    }
  }
  {
    Merger merger(points, owners, n);
    merger.run(tolerance);
  }
  Free(owners);
  Free(points);
}

void MergePoints(POINT3D** points, int count, double tolerance) {
  if (count <= 0) return;
  Merger merger(points, nullptr, count);
  merger.run(tolerance);
}

GEN3D* MergePointsGEN3D(GEN3D* obj, double tolerance) {
  if (!obj) return nullptr;
  GEN3D* copy = Copy_GEN3D(obj);
  int n = 0;
  POINT3D** points = dataGetAllVertexOccur(copy, nullptr, &n);
  MergePoints(points, n, tolerance);
  Free(points);
  GEN3D* cleaned = CleanUp_forme(copy, 0);
  Free_GEN3D(copy);
  return cleaned;
}

POINT3D* CommonPtGEN3D(GEN3D* a, GEN3D* b, int* ia, int* ib) {
  CommonSearch s;
  if (a && b) {
    s.centre = &a->centre;
    common(a, b, s);
  }
  *ia = s.found ? s.ia : -1;
  *ib = s.found ? s.ib : -1;
  return s.found;
}

bool ConnectedCurves(GEN3D** curves, int count, POINT3D** arrays) {
  if (count < 2) return false;
  const bool withArrays = arrays && arrays[0];
  auto bringTo = [&](int from, int to) {
    if (from == to) return;
    std::swap(curves[from], curves[to]);
    if (withArrays) std::swap(arrays[from], arrays[to]);
  };
  bool broken = false;
  for (int i = 0; i + 1 < count; ++i) {
    const POINT3D* e = lastPoint(curves[i]);
    int found = -1;
    for (int k = i + 1; e && k < count && found < 0; ++k)
      if (endsAt(firstPoint(curves[k]), e)) found = k;
    if (found < 0) {
      for (int k = i + 1; e && k < count && found < 0; ++k)
        if (endsAt(lastPoint(curves[k]), e)) found = k;
      if (found >= 0) {
        Inverser_courbe(curves[found]);
        if (withArrays) reverseArray(arrays[found], geokern::asRep(curves[found])->numPts);
      }
    }
    if (found < 0) {
      broken = true;
      continue;
    }
    bringTo(found, i + 1);
  }
  const POINT3D* start = firstPoint(curves[0]);
  return !broken && start && endsAt(lastPoint(curves[count - 1]), start);
}
