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
// nothing.  Each connected free area is decided by a point well inside it,
// the other solid being closed: the union keeps the free areas outside the
// other solid, the intersection those inside, B minus A B's outside and A's
// inside turned over.  The polygons of one solid's region do not overlap
// (they are faces of a mesh), so every answer is a set of pieces, each one
// polygon less a list of others or the meet of two, and no region is ever
// united: the contour booleans refuse the unions of faces that share their
// corners.  Each answer area becomes one polygon, its holes bridged in.
// The drivers leave every flagged polygon out of their pieces, so a region
// is never counted twice, however many partners a polygon has.
#include <algorithm>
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

// The boolean of two areas, either of which may be empty.
Area combine(const Area& x, const Area& y, int op) {
  if (!x.a || !y.a) {
    if (op == kPolyUnion) return copyOf(x.a ? x : y);
    if (op == kPolyDifference && x.a) return copyOf(x);
    return Area();
  }
  POLYAREA* r = nullptr;
  if (poly_Boolean(x.a, y.a, &r, op) != kPolyOk) BoolFail(nullptr);
  return Area(r);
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

// Each piece less every area of the lists.
Regions minus(const Regions& pieces, std::initializer_list<const Regions*> cutters) {
  Regions out;
  for (const Area& piece : pieces) {
    Area rest = copyOf(piece);
    for (const Regions* list : cutters)
      for (const Area& c : *list) {
        if (!rest.a) break;
        bool meet = false;
        const POLYAREA* at = rest.a;
        do {
          Area probe;
          probe.a = const_cast<POLYAREA*>(at);
          meet = meet || boxesMeet(probe, c);
          probe.a = nullptr;
          at = at->next;
        } while (at && at != rest.a);
        if (meet) rest = combine(rest, c, kPolyDifference);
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

  // The connected areas of the free parts that lie inside (or outside) the
  // other solid, each alone in its ring.
  Regions freeParts(const Regions& pieces, const BOOL_SOLID* other, bool wantInside) const {
    Regions out;
    for (const Area& piece : pieces) {
      const POLYAREA* area = piece.a;
      do {
        double in2[2];
        if (area->contours && innerPoint(area, in2)) {
          const double f[3] = {in2[0], in2[1], depth};
          double probe[3];
          BoolTransformPoint(probe, f, back);
          if ((BoolSolidContains(other, probe) != 0) == wantInside) {
            POLYAREA* c = nullptr;
            poly_Copy0(&c, area);
            out.emplace_back(c);
          }
        }
        area = area->next;
      } while (area && area != piece.a);
    }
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
    switch (mode) {
      case kCoplanarFacesUnion:
      case kCoplanarFacesIntersection: {
        const bool in = mode == kCoplanarFacesIntersection;
        list = polygons(meets(aPlus, bPlus), false, list);
        list = polygons(meets(aMinus, bMinus), true, list);
        list = polygons(freeParts(freeAPlus, b, in), false, list);
        list = polygons(freeParts(freeBPlus, a, in), false, list);
        list = polygons(freeParts(freeAMinus, b, in), true, list);
        return polygons(freeParts(freeBMinus, a, in), true, list);
      }
      case kCoplanarFacesBMinusA:
        // A's free parts inside B bound B's cavity: turned over.
        list = polygons(meets(bPlus, aMinus), false, list);
        list = polygons(meets(bMinus, aPlus), true, list);
        list = polygons(freeParts(freeBPlus, a, false), false, list);
        list = polygons(freeParts(freeBMinus, a, false), true, list);
        list = polygons(freeParts(freeAPlus, b, true), true, list);
        return polygons(freeParts(freeAMinus, b, true), false, list);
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
