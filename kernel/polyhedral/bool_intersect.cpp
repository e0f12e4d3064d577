// Intersection of two polygon solids: the segments along which the polygons
// of T cross each polygon of S, found by a sweep.
//
// Each pass sorts both polygon lists by the lower bound of their boxes
// along one axis (x, y, z in turn, a module-wide counter) and pairs every
// polygon A of S with the polygons B of T whose boxes overlap A's.  T's
// boxes are filed in a uniform grid; A visits the polygons of the cells
// its box touches, in T's order and up to the first that starts beyond
// A's end, which are the pairs of a scan of T from its first polygon less
// those whose boxes cannot meet.  A pair in one plane is flagged; otherwise B's crossing of A's
// plane, clipped to A, becomes one cut on A.  A warped polygon met in a
// pass is triangulated; once one triangulation has succeeded the pass only
// collects replacements, its cuts are dropped, and a new pass runs on the
// flat triangles.  A warped polygon whose triangulation fails is cut whole.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "boolsolid.h"
#include "geokern/binding.h"
#include "geokern/messages.h"

int gBoolSweepCounter = 0;
int gBoolFullScan = 0;

namespace {

constexpr const char* kProgressText = "Intersection";
constexpr double kHuge = 1e300;
// Grid cells are at least this wide, and a grid has at most this many
// cells per polygon of T (cells double in size until it fits).
constexpr double kMinCell = 64 * kBoolTolerance;
constexpr int kCellsPerPolygon = 8;

// d > EPS or |d| < EPS: the boxes reach each other along one direction.
bool reaches(double d) { return d > EPS || std::fabs(d) < EPS; }

bool boxesOverlap(const double aMin[3], const double aMax[3], const double bMin[3], const double bMax[3]) {
  for (int k = 0; k < 3; ++k)
    if (!reaches(aMax[k] - bMin[k]) || !reaches(bMax[k] - aMin[k])) return false;
  return true;
}

bool boxesOverlap(const BOOL_POLYGON* a, const BOOL_POLYGON* b) {
  return boxesOverlap(a->boxMin, a->boxMax, b->boxMin, b->boxMax);
}

// A copy of a polygon's box, kept side by side with the others'.
struct Box {
  double lo[3], hi[3];
};

double planeAt(const double plane[4], const double p[3]) { return BoolDot(plane, p) + plane[3]; }

using PolygonList = BoolScratch<BOOL_POLYGON*>;

// A sort key: the box's lower bound as an unsigned integer of the same
// order (zeros of either sign alike, NaN last) and the polygon's place in
// the list, so that the order is total and that of a stable sort.
struct SortKey {
  uint64_t key;
  uint32_t index;
  bool operator<(const SortKey& o) const { return key != o.key ? key < o.key : index < o.index; }
};

uint64_t orderedBits(double x) {
  if (std::isnan(x)) return UINT64_MAX;
  if (x == 0) x = 0;  // -0 sorts with +0
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits >> 63 ? ~bits : bits | (uint64_t(1) << 63);
}

// Clears kBoolCoplanar, computes the boxes and sorts the list by
// boxMin[axis]; answers the polygons in their new order.
PolygonList sortPolygons(BOOL_SOLID* s, int axis) {
  size_t n = 0;
  for (BOOL_POLYGON* p = s->polygons; p; p = p->next) ++n;
  if (n > UINT32_MAX) BoolFail(msgGetMessage(kBoolFailMessage));
  PolygonList in;
  in.reserve(n);
  BoolScratch<SortKey> keys;
  keys.reserve(n);
  for (BOOL_POLYGON* p = s->polygons; p; p = p->next) {
    p->flags &= uint8_t(~kBoolCoplanar);
    BoolPolygonBox(p);
    keys.push_back({orderedBits(p->boxMin[axis]), uint32_t(in.size())});
    in.push_back(p);
  }
  std::sort(keys.begin(), keys.end());
  PolygonList out;
  out.reserve(n);
  for (const SortKey& k : keys) out.push_back(in[k.index]);
  for (size_t i = 0; i + 1 < n; ++i) out[i]->next = out[i + 1];
  if (n) out.back()->next = nullptr;
  s->polygons = n ? out.front() : nullptr;
  return out;
}

enum Warp : uint8_t { kUnknown, kFlat, kReplaced, kKeptWhole };

// One pass over the sorted lists.
class Pass {
 public:
  // as and bs: the polygons of s and t in list order.
  Pass(BOOL_SOLID* s, BOOL_SOLID* t, int axis, PolygonList as, PolygonList bs)
      : s_(s), t_(t), as_(std::move(as)), bs_(std::move(bs)), warpA_(as_.size(), kUnknown),
        warpB_(bs_.size(), kUnknown), axis_(axis) {
    boxes_.reserve(bs_.size());
    for (const BOOL_POLYGON* b : bs_) {
      Box box;
      std::memcpy(box.lo, b->boxMin, sizeof box.lo);
      std::memcpy(box.hi, b->boxMax, sizeof box.hi);
      boxes_.push_back(box);
    }
  }

  // 1 when some polygon of S got a cut; replaced() tells whether the pass
  // only collected replacements.
  int run() {
    const BoolProgress progress(kProgressText, int(as_.size()), 1);
    int result = 0;
    const bool grid = !gBoolFullScan && buildGrid();
    std::vector<uint32_t> found;
    for (size_t i = 0; i < as_.size(); ++i) {
      progress.step(int(i));
      BOOL_POLYGON* a = as_[i];
      a->cuts = nullptr;
      const double end = a->boxMax[axis_];
      if (!grid) {
        for (size_t j = 0; j < bs_.size() && bs_[j]->boxMin[axis_] <= end; ++j) pair(i, j);
      } else {
        // The polygons sharing a cell with A, in T's order, up to the first
        // that starts beyond A's end: the full scan's pairs less those whose
        // boxes cannot meet.
        candidates(a, uint32_t(i), found);
        for (const uint32_t j : found) {
          if (boxes_[j].lo[axis_] > end) break;
          pair(i, j);
        }
      }
      if (a->cuts) result = 1;
    }
    return result;
  }
  bool replaced() const { return replaced_; }

 private:
  // A uniform grid over T's boxes, cells about as large as its polygons;
  // false when its entries would overflow their 32-bit indices (the pass
  // then scans).
  bool buildGrid() {
    double mean = 0;
    for (int k = 0; k < 3; ++k) {
      lo_[k] = kHuge;
      hi_[k] = -kHuge;
    }
    for (const Box& b : boxes_)
      for (int k = 0; k < 3; ++k) {
        lo_[k] = std::fmin(lo_[k], b.lo[k]);
        hi_[k] = std::fmax(hi_[k], b.hi[k]);
        mean += (b.hi[k] - b.lo[k]) / 3;
      }
    mean /= double(bs_.size());
    // Cells no smaller than the polygons (each is filed in a few cells) and
    // no more of them than a few per polygon.
    double cell = std::fmax(mean, kMinCell);
    const double cap = double(kCellsPerPolygon) * double(bs_.size()) + 1;
    auto cellsFor = [&](double c) {
      double n = 1;
      for (int k = 0; k < 3; ++k) n *= std::floor((hi_[k] - lo_[k]) / c) + 1;
      return n;
    };
    while (cellsFor(cell) > cap) cell *= 2;
    scale_ = 1 / cell;
    for (int k = 0; k < 3; ++k) dims_[k] = size_t(std::floor((hi_[k] - lo_[k]) * scale_)) + 1;
    // Counting sort of the (cell, polygon) entries: start_[c + 1] counts
    // cell c, then start_[c] runs as the fill cursor of cell c and ends at
    // its successor's start, and a shift by one restores the starts.
    start_.assign(dims_[0] * dims_[1] * dims_[2] + 1, 0);
    size_t total = 0;
    for (const Box& b : boxes_)
      forCells(b.lo, b.hi, 0, [&](size_t c) {
        ++start_[c + 1];
        ++total;
      });
    if (total > UINT32_MAX) return false;
    for (size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
    entries_.resize(total);
    for (size_t j = 0; j < bs_.size(); ++j)
      forCells(boxes_[j].lo, boxes_[j].hi, 0, [&](size_t c) { entries_[start_[c]++] = uint32_t(j); });
    for (size_t c = start_.size() - 1; c > 0; --c) start_[c] = start_[c - 1];
    start_[0] = 0;
    seen_.assign(bs_.size(), UINT32_MAX);
    return true;
  }

  size_t cellIndex(double x, int k) const {
    const double f = std::floor((x - lo_[k]) * scale_);
    if (!(f > 0)) return 0;
    return f >= double(dims_[k]) ? dims_[k] - 1 : size_t(f);
  }

  template <class Fn>
  void forCells(const double lo[3], const double hi[3], double margin, Fn&& fn) const {
    size_t from[3], to[3];
    for (int k = 0; k < 3; ++k) {
      from[k] = cellIndex(lo[k] - margin, k);
      to[k] = cellIndex(hi[k] + margin, k);
    }
    for (size_t z = from[2]; z <= to[2]; ++z)
      for (size_t y = from[1]; y <= to[1]; ++y)
        for (size_t x = from[0]; x <= to[0]; ++x) fn((z * dims_[1] + y) * dims_[0] + x);
  }

  // Polygons of T filed in a cell A's box (widened by twice EPS) touches
  // whose boxes meet A's, each once, in T's order.
  void candidates(const BOOL_POLYGON* a, uint32_t i, std::vector<uint32_t>& out) {
    out.clear();
    double lo[3], hi[3];
    std::memcpy(lo, a->boxMin, sizeof lo);
    std::memcpy(hi, a->boxMax, sizeof hi);
    forCells(lo, hi, 2 * EPS, [&](size_t c) {
      for (uint32_t e = start_[c]; e < start_[c + 1]; ++e) {
        const uint32_t j = entries_[e];
        if (seen_[j] == i) continue;
        seen_[j] = i;
        if (boxesOverlap(lo, hi, boxes_[j].lo, boxes_[j].hi)) out.push_back(j);
      }
    });
    std::sort(out.begin(), out.end());
  }

  void pair(size_t i, size_t j) {
    BOOL_POLYGON* a = as_[i];
    BOOL_POLYGON* b = bs_[j];
    if (!boxesOverlap(a, b)) return;
    settle(a, warpA_[i]);
    settle(b, warpB_[j]);
    if (!replaced_) BoolCutPolygons(a, b);
  }

  // Decides once per pass whether a polygon is flat; a warped one whose
  // triangulation succeeds holds its triangles in `cuts` until the pass
  // ends.  Cuts are dropped only once a replacement exists, so a failed
  // triangulation never costs the cuts already found.
  void settle(BOOL_POLYGON* p, uint8_t& state) {
    if (state != kUnknown) return;
    if (!IsBoolPolygonWarped(p)) {
      state = kFlat;
      return;
    }
    BOOL_POLYGON* triangles = TriangulateBoolPolygon(p);
    if (!triangles) {
      state = kKeptWhole;
      return;
    }
    if (!replaced_) {
      ClearBoolCuts(s_->polygons);
      ClearBoolCuts(t_->polygons);
      replaced_ = true;
    }
    p->cuts = triangles;
    state = kReplaced;
  }

  BOOL_SOLID* s_;
  BOOL_SOLID* t_;
  PolygonList as_, bs_;
  BoolScratch<Box> boxes_;  // of bs_
  std::vector<uint8_t> warpA_, warpB_;
  int axis_;
  bool replaced_ = false;
  // The grid: origin, cell scale, cells per axis, and per cell the range
  // of entries_ (polygon indices) from start_[c] to start_[c + 1].
  double lo_[3], hi_[3], scale_ = 1;
  size_t dims_[3] = {1, 1, 1};
  BoolScratch<uint32_t> start_, entries_, seen_;
};

// Records a hit of the cut line with A's boundary: at most two, the second
// only when it differs from the first.
struct Hits {
  int count = 0;
  double point[2][3];
  double t[2];
  BOOL_VERTEX* edge[2];
  void add(const double p[3], double s, BOOL_VERTEX* v) {
    if (count == 2 || (count == 1 && BoolSamePoint(point[0], p))) return;
    std::memcpy(point[count], p, sizeof point[count]);
    t[count] = s;
    edge[count] = v;
    ++count;
  }
};

void unlinkAcross(BOOL_POLYGON* a, BOOL_VERTEX* v) {
  BOOL_POLYGON* other = v->across;
  BOOL_VERTEX* w = other->ring;
  if (w) do {
      if (w->across == a) {
        w->across = nullptr;
        break;
      }
      w = w->next;
    } while (w && w != other->ring);
  v->across = nullptr;
}

bool onEdge(const double p[3], const BOOL_VERTEX* v) { return BoolPointOnSegment(p, v->point, v->next->point) != 0; }

}  // namespace

// ---- sorting and replacement ---------------------------------------------------

void SortBoolPolygons(BOOL_SOLID* s, int axis) { sortPolygons(s, axis); }

void ClearBoolCuts(BOOL_POLYGON* list) {
  for (BOOL_POLYGON* p = list; p; p = p->next) {
    FreeBoolCuts(static_cast<BOOL_CUT*>(p->cuts));
    p->cuts = nullptr;
  }
}

void ReplaceBoolPolygons(BOOL_SOLID* s) {
  BOOL_POLYGON** link = &s->polygons;
  while (BOOL_POLYGON* p = *link) {
    auto* triangles = static_cast<BOOL_POLYGON*>(p->cuts);
    if (!triangles) {
      link = &p->next;
      continue;
    }
    BOOL_POLYGON* last = LastBoolPolygon(triangles);
    last->next = p->next;
    *link = triangles;
    link = &last->next;
    p->cuts = nullptr;
    FreeBoolPolygon(p);
  }
}

// ---- the intersection ----------------------------------------------------------

int IntersectBoolSolids(BOOL_SOLID* s, BOOL_SOLID* t) {
  for (;;) {
    const int axis = gBoolSweepCounter++ % 3;
    PolygonList as = sortPolygons(s, axis);
    PolygonList bs = sortPolygons(t, axis);
    Pass pass(s, t, axis, std::move(as), std::move(bs));
    const int result = pass.run();
    if (!pass.replaced()) return result;
    ReplaceBoolPolygons(s);
    ReplaceBoolPolygons(t);
    LinkBoolEdges(s);
  }
}

void BoolCutPolygons(BOOL_POLYGON* a, BOOL_POLYGON* b) {
  bool coplanar = true, opposite = true;
  for (int k = 0; k < 4; ++k) {
    coplanar = coplanar && std::fabs(a->plane[k] - b->plane[k]) < EPS;
    opposite = opposite && std::fabs(a->plane[k] + b->plane[k]) < EPS;
  }
  if (coplanar || opposite) {
    a->flags |= kBoolCoplanar;
    b->flags |= kBoolCoplanar;
    return;
  }
  double seg[2][3];
  int hits = 0;
  BOOL_VERTEX* v = b->ring;
  if (v) do {
      if (!v->next) break;
      double d[3], p[3], t;
      for (int k = 0; k < 3; ++k) d[k] = v->next->point[k] - v->point[k];
      if (BoolSegmentPlane(v->point, d, a->plane, p, &t) && (hits == 0 || !BoolSamePoint(seg[0], p))) {
        std::memcpy(seg[hits], p, sizeof seg[hits]);
        ++hits;
      }
      v = v->next;
    } while (hits < 2 && v != b->ring);
  if (hits != 2) return;
  BOOL_CUT* cut = BoolClipToPolygon(a, b, seg);
  if (!cut) return;
  if (cut->edgeA && cut->edgeA == cut->edgeB) {
    FreeBoolCuts(cut);
    return;
  }
  double centre[3];
  for (int k = 0; k < 3; ++k) centre[k] = (b->boxMin[k] + b->boxMax[k]) / 2;
  const bool plus = planeAt(a->plane, centre) > 0;
  for (auto* c = static_cast<BOOL_CUT*>(a->cuts); c; c = c->next) {
    if ((BoolSamePoint(c->a, cut->a) && BoolSamePoint(c->b, cut->b)) || (BoolSamePoint(c->a, cut->b) && BoolSamePoint(c->b, cut->a))) {
      ++(plus ? c->plusCount : c->minusCount);
      FreeBoolCuts(cut);
      return;
    }
  }
  cut->plusCount = plus ? 1 : 0;
  cut->minusCount = plus ? 0 : 1;
  cut->next = static_cast<BOOL_CUT*>(a->cuts);
  a->cuts = cut;
}

BOOL_CUT* BoolClipToPolygon(BOOL_POLYGON* a, BOOL_POLYGON* b, const double seg[2][3]) {
  double d[3];
  for (int k = 0; k < 3; ++k) d[k] = seg[1][k] - seg[0][k];
  // The closest-points test calls lines parallel when the cross product of
  // their directions is below EPS.  A cut line shorter than unit length
  // (B crossing A's plane right by a vertex of B, a fraction of a
  // thousandth off it) would pass for parallel to every edge of A and the
  // cut would be lost, leaving a gap in the curve: it is tested along its
  // unit direction, and its parameters are brought back to the segment's.
  const double length = BoolLength(d);
  const double unit = length > 0 && length < 1 ? length : 1;
  double u[3];
  for (int k = 0; k < 3; ++k) u[k] = d[k] / unit;
  Hits hits;
  BOOL_VERTEX* along = nullptr;  // an edge of A on the cut line
  BOOL_VERTEX* v = a->ring;
  if (v) do {
      BOOL_VERTEX* w = v->next;
      if (!w) break;
      double e[3], q1[3], q2[3], t1 = 0, t2 = 0;
      for (int k = 0; k < 3; ++k) e[k] = w->point[k] - v->point[k];
      if (!BoolClosestPoints(seg[0], u, v->point, e, q1, &t1, q2, &t2)) {
        // Parallel: no crossing here.  An edge lying on the cut line within
        // the segment's span is a seam the classification must not cross.
        if (BoolDistanceToLine(seg[0], v->point, e) < EPS) {
          if (!along) along = v;
          if (!BoolOutsideSpan(v->point, w->point, seg) && v->across) unlinkAcross(a, v);
        }
      } else if (!((t2 <= 0 && std::fabs(t2) >= EPS) || (t2 >= 1 && std::fabs(t2 - 1) >= EPS))) {
        const bool atVertex = std::fabs(t2) < EPS || std::fabs(t2 - 1) < EPS;
        hits.add(atVertex ? q2 : q1, t1 / unit, v);
      }
      v = w;
    } while (v != a->ring);
  if (hits.count < 2) return nullptr;
  const int lower = hits.t[0] <= hits.t[1] ? 0 : 1, upper = 1 - lower;
  const double tmin = hits.t[lower], tmax = hits.t[upper];
  if (tmin >= 1 || std::fabs(tmin - 1) < EPS || tmax <= 0 || std::fabs(tmax) < EPS) return nullptr;
  auto* cut = static_cast<BOOL_CUT*>(BoolAllocBlock(1, sizeof(BOOL_CUT)));
  cut->other = b;
  if (std::fabs(tmin) < EPS) {
    std::memcpy(cut->a, seg[0], sizeof cut->a);
    cut->edgeA = hits.edge[lower];
  } else if (tmin > 0) {
    std::memcpy(cut->a, hits.point[lower], sizeof cut->a);
    cut->edgeA = hits.edge[lower];
  } else {
    std::memcpy(cut->a, seg[0], sizeof cut->a);
  }
  if (std::fabs(tmax - 1) < EPS) {
    std::memcpy(cut->b, seg[1], sizeof cut->b);
    cut->edgeB = hits.edge[upper];
  } else if (tmax <= 1) {
    std::memcpy(cut->b, hits.point[upper], sizeof cut->b);
    cut->edgeB = hits.edge[upper];
  } else {
    std::memcpy(cut->b, seg[1], sizeof cut->b);
  }
  BOOL_VERTEX *first, *last;
  if (BoolLocateOnBoundary(cut->a, cut->b, a, &first, &last) == 2 ||
      BoolLocateOnBoundary(cut->a, cut->b, b, &first, &last) == 2) {
    FreeBoolCuts(cut);
    return nullptr;
  }
  // A cut lying on one edge of A belongs to that edge at both ends.
  if (along && onEdge(cut->a, along) && onEdge(cut->b, along)) cut->edgeA = cut->edgeB = along;
  for (int k = 0; k < 3; ++k) {
    if (std::fabs(cut->a[k]) < EPS) cut->a[k] = 0;
    if (std::fabs(cut->b[k]) < EPS) cut->b[k] = 0;
  }
  if (BoolSamePoint(cut->a, cut->b)) {
    FreeBoolCuts(cut);
    return nullptr;
  }
  return cut;
}
