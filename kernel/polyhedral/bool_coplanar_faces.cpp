// Coplanar faces in the booleans: the regions where polygons of A and B lie
// in one plane, each made once for the operation asked.
//
// The polygons the intersection flagged kBoolCoplanar are gathered into
// planes: polygons whose four plane coefficients agree within EPS, or
// agree after one is turned over, share a plane.  A hash on quantities a
// turn-over does not change (the squares of two normal components and the
// plane's distance from the origin), with the neighbouring cells searched,
// finds the partners without comparing every pair.  Per plane, with the
// plane's first polygon giving the frame and the sense "+", A's polygons
// facing + make the region RA+, those facing - RA-, and likewise for B.
// Where regions of A and B overlap, the answer follows the senses:
//   union, intersection: RA+ n RB+ facing +, RA- n RB- facing -
//   B minus A:           RB+ n RA- facing +, RB- n RA+ facing -
// The rest of a region, its free part FX = RX - RY+ - RY-, is where the
// flagged polygon leaves its partners: there it lies inside or outside the
// other solid like any face, and the lines where it leaves them are often
// only touched by the other solid (a face ending on the plane), which cuts
// nothing.  A face of the other solid crossing the plane (corners on both
// sides) does divide it, and the split cannot follow such a line where it
// ends on a partner's edge inside the polygon: each free area is divided
// along the lines of the crossing faces that reach its box, and each
// connected cell, which no face of the other solid crosses, is decided by a
// point well inside it, the other solid being closed.  The union keeps the
// cells outside the other solid, the intersection those inside, B minus A
// B's outside and A's inside turned over.  A line is followed past the
// crossing face's ends, so a cell may be divided where both sides get the
// same verdict: the extra corners lie on edges of the answer, which its
// conversion to a shape snaps.  The polygons of one solid's region do not
// overlap (they are faces of a mesh), so every answer is a set of pieces,
// each one polygon less a list of others or the meet of two, and no region
// is ever united: the contour booleans refuse the unions of faces that
// share their corners.  Each answer area becomes one polygon, its holes bridged in.
// The drivers leave every flagged polygon out of their pieces, so a region
// is never counted twice, however many partners a polygon has.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "boolsolid.h"
#include "geokern/memory.h"
#include "geokern/polybool.h"

namespace {

// Cells of the plane hash: wide enough that two planes within EPS are in
// the same or a neighbouring cell (a square moves by at most 2 EPS).
constexpr double kPlaneCellInEps = 4;

bool samePlane(const double* p, const double* q) {
  for (int k = 0; k < 4; ++k)
    if (!(std::fabs(p[k] - q[k]) < EPS)) return false;
  return true;
}

bool oppositePlane(const double* p, const double* q) {
  for (int k = 0; k < 4; ++k)
    if (!(std::fabs(p[k] + q[k]) < EPS)) return false;
  return true;
}

struct Member {
  BOOL_POLYGON* polygon;
  bool ofB;
};

struct PlaneHash {
  double cell;
  std::unordered_map<uint64_t, std::vector<int>> cells;

  static uint64_t key(int64_t x, int64_t y, int64_t z) {
    return (uint64_t(x & 0x1fffff) << 42) | (uint64_t(y & 0x1fffff) << 21) | uint64_t(z & 0x1fffff);
  }
  void coords(const double* plane, int64_t c[3]) const {
    c[0] = int64_t(std::floor(plane[0] * plane[0] / cell));
    c[1] = int64_t(std::floor(plane[1] * plane[1] / cell));
    c[2] = int64_t(std::floor(std::fabs(plane[3]) / cell));
  }
  void add(const double* plane, int index) {
    int64_t c[3];
    coords(plane, c);
    cells[key(c[0], c[1], c[2])].push_back(index);
  }
  template <class Fn>
  void near(const double* plane, Fn&& fn) const {
    int64_t c[3];
    coords(plane, c);
    for (int64_t dx = -1; dx <= 1; ++dx)
      for (int64_t dy = -1; dy <= 1; ++dy)
        for (int64_t dz = -1; dz <= 1; ++dz) {
          const auto at = cells.find(key(c[0] + dx, c[1] + dy, c[2] + dz));
          if (at == cells.end()) continue;
          for (int i : at->second) fn(i);
        }
  }
};

int findRoot(std::vector<int>& parent, int i) {
  while (parent[size_t(i)] != i) i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
  return i;
}

// Areas of the contour booleans, released on scope exit.
struct Area {
  POLYAREA* a = nullptr;
  Area() = default;
  explicit Area(POLYAREA* p) : a(p) {}
  Area(const Area&) = delete;
  Area& operator=(const Area&) = delete;
  Area(Area&& o) noexcept : a(o.a) { o.a = nullptr; }
  Area& operator=(Area&& o) noexcept {
    std::swap(a, o.a);
    return *this;
  }
  ~Area() { poly_Free(&a); }
};

Area copyOf(const Area& x) {
  POLYAREA* c = nullptr;
  if (x.a) poly_M_Copy0(&c, x.a);
  return Area(c);
}

// The boolean of two areas, either of which may be empty; false when the
// contour booleans refuse it.
bool tryCombine(const Area& x, const Area& y, int op, Area* out) {
  if (!x.a || !y.a) {
    if (op == kPolyUnion) *out = copyOf(x.a ? x : y);
    else if (op == kPolyDifference && x.a) *out = copyOf(x);
    else *out = Area();
    return true;
  }
  POLYAREA* r = nullptr;
  if (poly_Boolean(x.a, y.a, &r, op) != kPolyOk) {
    poly_Free(&r);
    return false;
  }
  *out = Area(r);
  return true;
}

Area combine(const Area& x, const Area& y, int op) {
  Area r;
  if (!tryCombine(x, y, op, &r)) BoolFail(nullptr);
  return r;
}

using Regions = std::vector<Area>;

// Whether the boxes of the first areas of two rings meet (within the
// contour booleans' snapping).
bool boxesMeet(const Area& x, const Area& y) {
  const PLINE* c = x.a->contours;
  const PLINE* d = y.a->contours;
  return c && d && c->xmin <= d->xmax + kPolySnapTol && d->xmin <= c->xmax + kPolySnapTol &&
         c->ymin <= d->ymax + kPolySnapTol && d->ymin <= c->ymax + kPolySnapTol;
}

// Whether the box of any area of the ring x meets c's.
bool anyBoxMeets(const Area& x, const Area& c) {
  bool meet = false;
  const POLYAREA* at = x.a;
  do {
    Area probe;
    probe.a = const_cast<POLYAREA*>(at);
    meet = meet || boxesMeet(probe, c);
    probe.a = nullptr;
    at = at->next;
  } while (!meet && at && at != x.a);
  return meet;
}

// Each piece less every area of the lists.
Regions minus(const Regions& pieces, std::initializer_list<const Regions*> cutters) {
  Regions out;
  for (const Area& piece : pieces) {
    Area rest = copyOf(piece);
    for (const Regions* list : cutters)
      for (const Area& c : *list) {
        if (!rest.a) break;
        if (anyBoxMeets(rest, c)) rest = combine(rest, c, kPolyDifference);
      }
    if (rest.a) out.push_back(std::move(rest));
  }
  return out;
}

// The meets of every pair of areas of the two lists.
Regions meets(const Regions& x, const Regions& y) {
  Regions out;
  for (const Area& a : x)
    for (const Area& b : y)
      if (boxesMeet(a, b))
        if (Area r = combine(a, b, kPolyIntersection); r.a) out.push_back(std::move(r));
  return out;
}

// Calls fn with each area of the ring x, alone.
template <class Fn>
void forEachArea(const Area& x, Fn&& fn) {
  const POLYAREA* area = x.a;
  if (area) do {
      if (area->contours) fn(area);
      area = area->next;
    } while (area && area != x.a);
}

// Where a face of one solid crosses a plane, in the plane's frame.
struct Crossing {
  double a[2], b[2];
};
using Crossings = std::vector<Crossing>;

// One plane: its frame, the depth of the plane in the frame, and the four
// areas RA+, RA-, RB+, RB-.
struct PlaneRegions {
  double plane[4];
  double frame[16];
  double back[16];
  double depth = 0;
  std::vector<Area> areas[2][2];  // [of B][facing -]

  explicit PlaneRegions(const double* ref) {
    std::memcpy(plane, ref, sizeof plane);
    BoolPlaneFrame(frame, plane);
    if (!BoolInvertMatrix(frame, back)) BoolFail(nullptr);
    const double onPlane[3] = {-plane[3] * plane[0], -plane[3] * plane[1], -plane[3] * plane[2]};
    double f[3];
    BoolTransformPoint(f, onPlane, frame);
    depth = f[2];
  }

  void add(BOOL_POLYGON* p, bool ofB) {
    std::vector<POINT3D> pts;
    ForBoolRing(p->ring, [&](BOOL_VERTEX* v) {
      double f[3];
      BoolTransformPoint(f, v->point, frame);
      pts.push_back(POINT3D{float(f[0]), float(f[1]), 0});
    });
    Area area(BoolPoints_2_POLYAREA(pts));
    if (!area.a) return;  // no area in the plane: nothing to add
    const bool facingMinus = BoolDot(p->plane, plane) < 0;
    areas[ofB][facingMinus].push_back(std::move(area));
  }

  // The polygons of an answer area ring, facing + or -, in front of list.
  BOOL_POLYGON* polygons(const Area& answer, bool facingMinus, BOOL_POLYGON* list) const {
    if (!answer.a) return list;
    const POLYAREA* area = answer.a;
    do {
      if (BOOL_POLYGON* p = polygonOf(area, facingMinus)) {
        p->next = list;
        list = p;
      }
      area = area->next;
    } while (area && area != answer.a);
    return list;
  }

  BOOL_VERTEX* ringOf(const PLINE* contour) const {
    int n = 0;
    POINT3D* pts = PLINE_2_POINT3D(contour, &n);
    std::vector<double> coords(size_t(3 * std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
      coords[size_t(3 * i)] = pts[i].x;
      coords[size_t(3 * i + 1)] = pts[i].y;
      coords[size_t(3 * i + 2)] = depth;
    }
    Free(pts);
    if (n < 3) return nullptr;
    BOOL_POLYGON* p = BoolPolygonFromPoints(reinterpret_cast<const double(*)[3]>(coords.data()), n, nullptr, 0);
    BOOL_VERTEX* ring = p->ring;
    p->ring = nullptr;
    FreeBoolPolygon(p);
    return ring;
  }

  BOOL_POLYGON* polygonOf(const POLYAREA* area, bool facingMinus) const {
    const PLINE* outer = area->contours;
    if (!outer) return nullptr;
    BOOL_VERTEX* ring = ringOf(outer);
    if (!ring) return nullptr;
    // Holes go in from the rightmost one, so that no bridge crosses a hole
    // still to come.
    std::vector<const PLINE*> holes;
    for (const PLINE* c = outer->next; c; c = c->next) holes.push_back(c);
    std::sort(holes.begin(), holes.end(), [](const PLINE* x, const PLINE* y) { return x->xmax > y->xmax; });
    for (const PLINE* h : holes)
      if (BOOL_VERTEX* hr = ringOf(h))
        if (!BridgeHole(hr, ring)) BoolFail(nullptr);
    ForBoolRing(ring, [&](BOOL_VERTEX* v) { BoolTransformPoint(v->point, v->point, back); });
    BOOL_POLYGON* p = NewBoolPolygon(0, kBoolPlaneSet, ring, nullptr);
    std::memcpy(p->plane, plane, sizeof p->plane);
    if (facingMinus) {
      InvertBoolPolygon(p);
      for (double& k : p->plane) k = -k;
    }
    return p;
  }

  // The segments along which the polygons of s with corners on both sides
  // of the plane (beyond EPS) cross it, those reaching the box of the areas
  // of the lists.  A polygon's corners on the plane and the crossings of
  // its edges, in order along the line, pair up into segments (two for a
  // convex polygon).
  Crossings crossings(const BOOL_SOLID* s, std::initializer_list<const Regions*> lists) const {
    Crossings out;
    double lo[2] = {0, 0}, hi[2] = {0, 0};
    bool any = false;
    for (const Regions* list : lists)
      for (const Area& x : *list)
        forEachArea(x, [&](const POLYAREA* area) {
          const PLINE* c = area->contours;
          if (!any) {
            lo[0] = c->xmin, lo[1] = c->ymin, hi[0] = c->xmax, hi[1] = c->ymax;
            any = true;
          }
          lo[0] = std::min(lo[0], double(c->xmin)), lo[1] = std::min(lo[1], double(c->ymin));
          hi[0] = std::max(hi[0], double(c->xmax)), hi[1] = std::max(hi[1], double(c->ymax));
        });
    if (!any) return out;
    std::vector<std::array<double, 3>> at;
    for (const BOOL_POLYGON* q = s->polygons; q; q = q->next) {
      bool above = false, below = false;
      ForBoolRing(q->ring, [&](BOOL_VERTEX* v) {
        const double d = BoolDot(plane, v->point) + plane[3];
        above = above || d >= EPS;
        below = below || d <= -EPS;
      });
      if (!above || !below) continue;
      at.clear();
      ForBoolRing(q->ring, [&](BOOL_VERTEX* v) {
        const BOOL_VERTEX* w = v->next ? v->next : q->ring;
        const double dv = BoolDot(plane, v->point) + plane[3];
        const double dw = BoolDot(plane, w->point) + plane[3];
        std::array<double, 3> p;
        if (std::fabs(dv) < EPS) {
          BoolTransformPoint(p.data(), v->point, frame);
          at.push_back(p);
        } else if (std::fabs(dw) >= EPS && (dv > 0) != (dw > 0)) {
          const double t = dv / (dv - dw);
          double x[3];
          for (int k = 0; k < 3; ++k) x[k] = v->point[k] + t * (w->point[k] - v->point[k]);
          BoolTransformPoint(p.data(), x, frame);
          at.push_back(p);
        }
      });
      if (at.size() < 2) continue;
      // Along the line: by the coordinate it spreads most in.
      double spread[2] = {0, 0};
      for (const auto& p : at)
        for (int k = 0; k < 2; ++k) spread[k] = std::max(spread[k], std::fabs(p[size_t(k)] - at[0][size_t(k)]));
      const size_t along = spread[1] > spread[0] ? 1 : 0;
      std::sort(at.begin(), at.end(), [&](const auto& x, const auto& y) { return x[along] < y[along]; });
      for (size_t i = 0; i + 1 < at.size(); i += 2) {
        const Crossing c{{at[i][0], at[i][1]}, {at[i + 1][0], at[i + 1][1]}};
        if (reaches(c, lo, hi) && std::hypot(c.b[0] - c.a[0], c.b[1] - c.a[1]) > kPolySnapTol) out.push_back(c);
      }
    }
    return out;
  }

  // Whether the segment's box meets the box lo, hi (with the contour
  // booleans' snapping).
  static bool reaches(const Crossing& c, const double lo[2], const double hi[2]) {
    for (int k = 0; k < 2; ++k)
      if (std::max(c.a[k], c.b[k]) < lo[k] - kPolySnapTol || std::min(c.a[k], c.b[k]) > hi[k] + kPolySnapTol)
        return false;
    return true;
  }

  // The area divided along the lines of the crossings: each part whose box
  // a crossing reaches gives the two sides of its line.  Where the contour
  // booleans refuse a division the part stays whole.
  static Regions cellsOf(const POLYAREA* area, const Crossings& lines) {
    Regions cells;
    POLYAREA* whole = nullptr;
    poly_Copy0(&whole, area);
    cells.emplace_back(whole);
    for (const Crossing& line : lines) {
      Regions next;
      for (Area& cell : cells) {
        const PLINE* c = cell.a->contours;
        const double lo[2] = {c->xmin, c->ymin}, hi[2] = {c->xmax, c->ymax};
        if (!reaches(line, lo, hi)) {
          next.push_back(std::move(cell));
          continue;
        }
        double u[2] = {line.b[0] - line.a[0], line.b[1] - line.a[1]};
        const double n = std::hypot(u[0], u[1]);
        u[0] /= n, u[1] /= n;
        // The half-plane left of the line, as a square on the line reaching
        // past the part, from the foot of the box centre on the line.
        const double span = std::hypot(hi[0] - lo[0], hi[1] - lo[1]) + 1;
        const double mid[2] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2};
        const double r = 2 * span + std::fabs((mid[0] - line.a[0]) * u[1] - (mid[1] - line.a[1]) * u[0]);
        const double t = (mid[0] - line.a[0]) * u[0] + (mid[1] - line.a[1]) * u[1];
        const double base[2] = {line.a[0] + t * u[0], line.a[1] + t * u[1]};
        std::vector<POINT3D> quad = {
            {float(base[0] - r * u[0]), float(base[1] - r * u[1]), 0},
            {float(base[0] + r * u[0]), float(base[1] + r * u[1]), 0},
            {float(base[0] + r * u[0] - r * u[1]), float(base[1] + r * u[1] + r * u[0]), 0},
            {float(base[0] - r * u[0] - r * u[1]), float(base[1] - r * u[1] + r * u[0]), 0}};
        Area half(BoolPoints_2_POLYAREA(quad));
        Area in, out;
        if (!half.a || !tryCombine(cell, half, kPolyIntersection, &in) || !tryCombine(cell, half, kPolyDifference, &out)) {
          next.push_back(std::move(cell));
          continue;
        }
        forEachArea(in, [&](const POLYAREA* x) {
          POLYAREA* y = nullptr;
          poly_Copy0(&y, x);
          next.emplace_back(y);
        });
        forEachArea(out, [&](const POLYAREA* x) {
          POLYAREA* y = nullptr;
          poly_Copy0(&y, x);
          next.emplace_back(y);
        });
      }
      cells = std::move(next);
    }
    return cells;
  }

  // The area, alone in its ring, onto out when a point well inside it lies
  // inside (or outside) the other solid.
  void keepBySide(const POLYAREA* area, const BOOL_SOLID* other, bool wantInside, Regions& out) const {
    double in2[2];
    if (!innerPoint(area, in2)) return;
    const double f[3] = {in2[0], in2[1], depth};
    double probe[3];
    BoolTransformPoint(probe, f, back);
    if ((BoolSolidContains(other, probe) != 0) != wantInside) return;
    POLYAREA* c = nullptr;
    poly_Copy0(&c, area);
    out.emplace_back(c);
  }

  // The connected cells of the free parts that lie inside (or outside) the
  // other solid, each alone in its ring; lines: where the other solid's
  // faces cross the plane.
  Regions freeParts(const Regions& free, const Crossings& lines, const BOOL_SOLID* other, bool wantInside) const {
    Regions out;
    for (const Area& piece : free)
      forEachArea(piece, [&](const POLYAREA* area) {
        if (lines.empty()) return keepBySide(area, other, wantInside, out);
        for (const Area& cell : cellsOf(area, lines)) keepBySide(cell.a, other, wantInside, out);
      });
    return out;
  }

  // A point of the area away from its contours: the middle of the widest
  // span of a row halfway between two vertex heights of the outer contour.
  static bool innerPoint(const POLYAREA* area, double out[2]) {
    std::vector<double> heights;
    const PLINE* outer = area->contours;
    const POLY_NODE* n = &outer->head;
    do {
      heights.push_back(n->point.y);
      n = n->next;
    } while (n != &outer->head);
    std::sort(heights.begin(), heights.end());
    double best = 0;
    std::vector<double> xs;
    for (size_t i = 1; i < heights.size(); ++i) {
      if (!(heights[i] - heights[i - 1] > kPolySnapTol)) continue;
      const double y = (heights[i] + heights[i - 1]) / 2;
      xs.clear();
      for (const PLINE* c = outer; c; c = c->next) {
        const POLY_NODE* v = &c->head;
        do {
          const POLY_NODE* w = v->next;
          if ((v->point.y > y) != (w->point.y > y))
            xs.push_back(v->point.x + (y - v->point.y) * (w->point.x - v->point.x) / (w->point.y - v->point.y));
          v = w;
        } while (v != &c->head);
      }
      std::sort(xs.begin(), xs.end());
      for (size_t k = 0; k + 1 < xs.size(); k += 2)
        if (xs[k + 1] - xs[k] > best) {
          best = xs[k + 1] - xs[k];
          out[0] = (xs[k] + xs[k + 1]) / 2;
          out[1] = y;
        }
    }
    return best > 0;
  }

  BOOL_POLYGON* answer(int mode, const BOOL_SOLID* a, const BOOL_SOLID* b, BOOL_POLYGON* list) const {
    const Regions& aPlus = areas[0][0];
    const Regions& aMinus = areas[0][1];
    const Regions& bPlus = areas[1][0];
    const Regions& bMinus = areas[1][1];
    // Free parts: each region less every region of the other solid.
    const Regions freeAPlus = minus(aPlus, {&bPlus, &bMinus});
    const Regions freeAMinus = minus(aMinus, {&bPlus, &bMinus});
    const Regions freeBPlus = minus(bPlus, {&aPlus, &aMinus});
    const Regions freeBMinus = minus(bMinus, {&aPlus, &aMinus});
    const Crossings byB = crossings(b, {&freeAPlus, &freeAMinus});
    const Crossings byA = crossings(a, {&freeBPlus, &freeBMinus});
    switch (mode) {
      case kCoplanarFacesUnion:
      case kCoplanarFacesIntersection: {
        const bool in = mode == kCoplanarFacesIntersection;
        list = polygons(meets(aPlus, bPlus), false, list);
        list = polygons(meets(aMinus, bMinus), true, list);
        list = polygons(freeParts(freeAPlus, byB, b, in), false, list);
        list = polygons(freeParts(freeBPlus, byA, a, in), false, list);
        list = polygons(freeParts(freeAMinus, byB, b, in), true, list);
        return polygons(freeParts(freeBMinus, byA, a, in), true, list);
      }
      case kCoplanarFacesBMinusA:
        // A's free parts inside B bound B's cavity: turned over.
        list = polygons(meets(bPlus, aMinus), false, list);
        list = polygons(meets(bMinus, aPlus), true, list);
        list = polygons(freeParts(freeBPlus, byA, a, false), false, list);
        list = polygons(freeParts(freeBMinus, byA, a, false), true, list);
        list = polygons(freeParts(freeAPlus, byB, b, true), true, list);
        return polygons(freeParts(freeAMinus, byB, b, true), false, list);
      default:
        BoolFail(nullptr);
    }
  }

  BOOL_POLYGON* polygons(const Regions& pieces, bool facingMinus, BOOL_POLYGON* list) const {
    for (const Area& piece : pieces) list = polygons(piece, facingMinus, list);
    return list;
  }
};

}  // namespace

BOOL_SOLID* BoolCoplanarFaces(BOOL_SOLID* a, BOOL_SOLID* b, int mode) {
  if (mode != kCoplanarFacesUnion && mode != kCoplanarFacesIntersection && mode != kCoplanarFacesBMinusA)
    BoolFail(nullptr);
  std::vector<Member> members;
  for (BOOL_POLYGON* p = a->polygons; p; p = p->next)
    if ((p->flags & kBoolCoplanar) && p->ring) members.push_back({p, false});
  for (BOOL_POLYGON* p = b->polygons; p; p = p->next)
    if ((p->flags & kBoolCoplanar) && p->ring) members.push_back({p, true});
  BOOL_POLYGON* list = nullptr;
  if (!members.empty()) {
    PlaneHash hash{kPlaneCellInEps * EPS, {}};
    std::vector<int> parent(members.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (int i = 0; i < int(members.size()); ++i) {
      const double* pi = members[size_t(i)].polygon->plane;
      hash.near(pi, [&](int j) {
        const double* pj = members[size_t(j)].polygon->plane;
        if (samePlane(pi, pj) || oppositePlane(pi, pj)) parent[size_t(findRoot(parent, i))] = findRoot(parent, j);
      });
      hash.add(pi, i);
    }
    // Planes in the order of their first member; each needs both solids.
    std::vector<std::vector<int>> planes(members.size());
    for (int i = 0; i < int(members.size()); ++i) planes[size_t(findRoot(parent, i))].push_back(i);
    for (const auto& plane : planes) {
      if (plane.empty()) continue;
      std::vector<int> ordered = plane;
      std::sort(ordered.begin(), ordered.end());
      PlaneRegions regions(members[size_t(ordered.front())].polygon->plane);
      for (int i : ordered) regions.add(members[size_t(i)].polygon, members[size_t(i)].ofB);
      list = regions.answer(mode, a, b, list);
    }
  }
  BOOL_SOLID* s = BoolSolidFromPolygons(list);
  return s;
}
