// Hidden lines: rows, facet planes, and the cuts of pieces by facets.
//
// Facets and pieces are filed by their lowest y in kHiddenRows rows.  A
// facet's ring is opened into a chain turning counter-clockwise in x and y,
// its plane turned towards the eye.  Pass 1 tests each row of pieces only
// against the facets whose y-range reaches it (each pair once, in the order
// the facet rows hold them) and records where a piece passes strictly
// through a facet's plane inside its outline; pass 2 replaces every cut
// piece by its parts.  The sides two facets share are filed once: a piece
// whose ends fall in the same cells of the EPS grid as a filed piece's is
// dropped.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "hiddenline.h"

EDGE_PIECE* gEdgeBuckets[kHiddenRows];
BOOL_POLYGON* gFacetBuckets[kHiddenRows];

namespace {

// Below this |d . n| a piece runs parallel to a facet's plane.
constexpr double kParallelDot = 0.0001;
// Below this a cross product in x and y is zero (EPS squared).
constexpr double kSideZero = 1e-8;
// A point within this of a side's box lies along the side.
constexpr double kAlongSide = 1e-9;
constexpr const char* kPass1Text = "Intersection 1";
constexpr const char* kPass2Text = "Intersection 2";

// ---- duplicate sides -------------------------------------------------------------

// Both ends on the EPS grid, the smaller end first, so that the two sides
// of a shared edge give one key whichever way they run.
struct PieceKey {
  int64_t c[6];
  bool operator==(const PieceKey& o) const { return std::memcmp(c, o.c, sizeof c) == 0; }
};

struct PieceKeyHash {
  size_t operator()(const PieceKey& k) const {
    uint64_t h = 1469598103934665603ull;
    for (int64_t v : k.c) h = (h ^ uint64_t(v)) * 1099511628211ull;
    return size_t(h ^ (h >> 29));
  }
};

// Grid cells beyond this are one cell: the view square spans far fewer.
constexpr double kGridLimit = 4e18;

int64_t gridCell(double v) {
  const double c = std::floor(v / EPS);
  if (!std::isgreater(c, -kGridLimit)) return int64_t(-kGridLimit);
  if (c > kGridLimit) return int64_t(kGridLimit);
  return int64_t(c);
}

PieceKey keyOf(const EDGE_PIECE* e) {
  int64_t a[3], b[3];
  for (int k = 0; k < 3; ++k) {
    a[k] = gridCell(e->start->point[k]);
    b[k] = gridCell(e->end->point[k]);
  }
  const bool swap = std::lexicographical_compare(b, b + 3, a, a + 3);
  PieceKey key;
  std::copy(swap ? b : a, (swap ? b : a) + 3, key.c);
  std::copy(swap ? a : b, (swap ? a : b) + 3, key.c + 3);
  return key;
}

std::unordered_set<PieceKey, PieceKeyHash> gFiledPieces;

void forgetFiledPieces() { std::unordered_set<PieceKey, PieceKeyHash>().swap(gFiledPieces); }

// ---- pass 1 ---------------------------------------------------------------------

// The facets whose y-range covers each row, row after row, as offsets into
// one array (compressed rows): facet rows in order, each in list order.
struct FacetReach {
  std::vector<int> first;  // kHiddenRows + 1 offsets
  std::vector<BOOL_POLYGON*> facets;
};

FacetReach reachOfFacets() {
  FacetReach r;
  r.first.assign(kHiddenRows + 1, 0);
  for (int j = 0; j < kHiddenRows; ++j)
    for (BOOL_POLYGON* f = gFacetBuckets[j]; f; f = f->next)
      for (int k = j, top = HiddenRow(f->boxMax[1]); k <= top; ++k) ++r.first[k + 1];
  for (int k = 0; k < kHiddenRows; ++k) r.first[k + 1] += r.first[k];
  r.facets.resize(size_t(r.first[kHiddenRows]));
  std::vector<int> fill(r.first.begin(), r.first.end() - 1);
  for (int j = 0; j < kHiddenRows; ++j)
    for (BOOL_POLYGON* f = gFacetBuckets[j]; f; f = f->next)
      for (int k = j, top = HiddenRow(f->boxMax[1]); k <= top; ++k) r.facets[size_t(fill[k]++)] = f;
  return r;
}

// Each facet meets the piece in the first row both span: the piece's own
// row (every facet covering it), or the facet's lowest row above it.
void cutPieceByReach(const FacetReach& r, EDGE_PIECE* e) {
  const int low = HiddenRow(e->start->point[1]);
  const int high = HiddenRow(e->end->point[1]);
  BOOL_POLYGON* const* covering = r.facets.data();
  for (int i = r.first[size_t(low)], end = r.first[size_t(low) + 1]; i < end; ++i) CutPieceByFacet(covering[i], e);
  for (int k = low + 1; k <= high; ++k)
    for (BOOL_POLYGON* f = gFacetBuckets[k]; f; f = f->next) CutPieceByFacet(f, e);
}

void cutAllPieces() {
  const FacetReach reach = reachOfFacets();
  const BoolProgress progress(kPass1Text, kHiddenRows, 0);
  for (int i = 0; i < kHiddenRows; ++i) {
    progress.step(i);
    for (EDGE_PIECE* e = gEdgeBuckets[i]; e; e = e->next) cutPieceByReach(reach, e);
  }
}

bool boxesApart(const BOOL_POLYGON* f, const EDGE_PIECE* e) {
  for (int k = 0; k < 3; ++k) {
    const double lo = std::min(e->start->point[k], e->end->point[k]);
    const double hi = std::max(e->start->point[k], e->end->point[k]);
    if (f->boxMin[k] > hi || f->boxMax[k] < lo) return true;
  }
  return false;
}

// Where a cut lies along its piece: y when the piece rises, else the
// distance in x from its start.
double cutKey(const EDGE_PIECE* e, const double x[3]) {
  const bool rises = std::fabs(e->end->point[1] - e->start->point[1]) >= EPS;
  return rises ? x[1] : std::fabs(x[0] - e->start->point[0]);
}

void addCut(EDGE_PIECE* e, const double x[3]) {
  BOOL_VERTEX* c = NewBoolVertex(0, 0, nullptr, nullptr);
  std::memcpy(c->point, x, sizeof c->point);
  const double key = cutKey(e, x);
  if (!e->cuts || cutKey(e, e->cuts->point) >= key) {
    c->next = e->cuts;
    e->cuts = c;
    return;
  }
  BOOL_VERTEX* after = e->cuts;
  while (after->next && cutKey(e, after->next->point) < key) after = after->next;
  InsertBoolVertexAfter(c, after);
}

BOOL_VERTEX* lastOfChain(BOOL_VERTEX* ring) {
  BOOL_VERTEX* v = ring;
  while (v->next && v->next != ring) v = v->next;
  return v;
}

}  // namespace

int HiddenRow(double y) {
  // Quiet comparisons: a NaN is row 0 and raises nothing.
  const double v = (y + 1) * kRowsPerUnit;
  if (!std::isgreater(v, 0.0)) return 0;
  if (v > kHiddenRows - 1) return kHiddenRows - 1;
  return int(v);
}

// ---- set-up -----------------------------------------------------------------------

void ResetHiddenRows() {
  std::fill(std::begin(gEdgeBuckets), std::end(gEdgeBuckets), nullptr);
  std::fill(std::begin(gFacetBuckets), std::end(gFacetBuckets), nullptr);
  forgetFiledPieces();
}

void HiddenIntersections(BOOL_SOLID* first, char drawFacetEdges) {
  OpenBoolPiecePool(sizeof(EDGE_PIECE), kPiecesPerChunk);
  ResetHiddenRows();
  for (BOOL_SOLID* s = first; s; s = s->next) BucketFacets(s, drawFacetEdges);
  CutAndSplitPieces();
  forgetFiledPieces();
  CrossEdgePieces();
}

void CutAndSplitPieces() {
  cutAllPieces();
  const BoolProgress progress(kPass2Text, kHiddenRows, 0);
  for (int i = 0; i < kHiddenRows; ++i) {
    progress.step(i);
    if (gEdgeBuckets[i]) SplitPiecesAtCuts(gEdgeBuckets[i]);
  }
}

void BucketFacets(BOOL_SOLID* s, char drawFacetEdges) {
  const int isFacet = s->kind == kBoolVolume;
  BOOL_POLYGON* next = nullptr;
  for (BOOL_POLYGON* p = s->polygons; p; p = next) {
    next = p->next;
    if (!PrepareHiddenPolygon(p, isFacet, drawFacetEdges)) continue;
    const int row = HiddenRow(p->boxMin[1]);
    p->next = gFacetBuckets[row];
    gFacetBuckets[row] = p;
  }
}

int PrepareHiddenPolygon(BOOL_POLYGON* p, int isFacet, char drawEdges) {
  if (!p->ring) return 0;
  BOOL_VERTEX* last = lastOfChain(p->ring);
  last->next = nullptr;
  if (!isFacet) {
    HiddenPolygonBox(p);
    HiddenPolygonPieces(p, 0);
    return 0;
  }
  int flipped = 0;
  if (!HiddenPolygonPlane(p, &flipped)) return 0;
  HiddenPolygonBox(p);
  // Sides not drawn still cut the curves passing behind them (pass 3).
  HiddenPolygonPieces(p, drawEdges ? kClosingSide : kOutlineOnly);
  if (flipped) {
    BOOL_VERTEX* second = p->ring->next;
    last->next = p->ring;
    InvertBoolPolygon(p);
    // The reversed chain runs from ring to the old last vertex and on, and
    // ends at the old second vertex.
    if (second) second->next = nullptr;
    else p->ring->next = nullptr;
  }
  return 1;
}

int HiddenPolygonPlane(BOOL_POLYGON* p, int* flipped) {
  *flipped = 0;
  double best = 0, r[3] = {0, 0, 0};
  const BOOL_VERTEX* a = p->ring;
  const BOOL_VERTEX* lastA = nullptr;
  for (; a && a->next && a->next->next; a = a->next) {
    const BOOL_VERTEX* b = a->next;
    const BOOL_VERTEX* c = b->next;
    double u[3], w[3], x[3];
    for (int k = 0; k < 3; ++k) {
      u[k] = a->point[k] - b->point[k];
      w[k] = b->point[k] - c->point[k];
    }
    BoolCross(x, u, w);
    const double len = BoolLength(x);
    if (len > best) {
      best = len;
      std::memcpy(r, x, sizeof r);
    }
    lastA = a;
  }
  if (kSideZero > best) return 0;
  double n[3] = {r[0] / best, r[1] / best, r[2] / best};
  if (n[2] < 0) {
    for (double& c : n) c = -c;
    *flipped = 1;
  }
  std::memcpy(p->plane, n, sizeof n);
  p->plane[3] = -BoolDot(n, lastA->point);
  return 1;
}

void HiddenPolygonBox(BOOL_POLYGON* p) {
  for (int k = 0; k < 3; ++k) {
    p->boxMin[k] = HUGE_VAL;
    p->boxMax[k] = -HUGE_VAL;
  }
  for (const BOOL_VERTEX* v = p->ring; v; v = v->next)
    for (int k = 0; k < 3; ++k) {
      p->boxMin[k] = std::min(p->boxMin[k], v->point[k]);
      p->boxMax[k] = std::max(p->boxMax[k], v->point[k]);
    }
}

void HiddenPolygonPieces(BOOL_POLYGON* p, int closing) {
  if (!p->ring || !p->ring->next) return;
  auto skipOf = [closing](const BOOL_VERTEX* v) {
    return closing == kOutlineOnly ? char(kPieceOutline) : char(v->edgeTag > 0 ? kPieceTagged : 0);
  };
  BOOL_VERTEX* v = p->ring;
  for (; v->next; v = v->next) BucketEdgePiece(NewEdgePiece(skipOf(v), p, v, v->next, nullptr));
  if (closing) BucketEdgePiece(NewEdgePiece(skipOf(v), p, v, p->ring, nullptr));
}

EDGE_PIECE* NewEdgePiece(char skip, BOOL_POLYGON* owner, BOOL_VERTEX* start, BOOL_VERTEX* end, EDGE_PIECE* next) {
  auto* e = static_cast<EDGE_PIECE*>(BoolPieceCell());
  *e = EDGE_PIECE{next, start, end, uint8_t(skip), owner, nullptr};
  return e;
}

void BucketEdgePiece(EDGE_PIECE* e) {
  if (e->start->point[1] > e->end->point[1]) std::swap(e->start, e->end);
  const double* s = e->start->point;
  const double* t = e->end->point;
  if (s[1] > 1 || t[1] < -1 || std::min(s[0], t[0]) > 1 || std::max(s[0], t[0]) < -1) return;
  // An outline side only cuts: it hides no drawn piece of the same edge.
  if (e->skip != kPieceOutline && !gFiledPieces.insert(keyOf(e)).second) return;
  const int row = HiddenRow(s[1]);
  e->next = gEdgeBuckets[row];
  gEdgeBuckets[row] = e;
}

// ---- passes 1 and 2 ---------------------------------------------------------------

void CutPieceByFacet(BOOL_POLYGON* f, EDGE_PIECE* e) {
  if (e->owner == f || e->skip || boxesApart(f, e)) return;
  double x[3];
  if (SegmentPlaneCut(e->start->point, e->end->point, f->plane, x) == 3 && IsInsideBoolPolygonXY(x, f)) addCut(e, x);
}

void CutPiecesByFacets(BOOL_POLYGON* facets, EDGE_PIECE* pieces) {
  for (BOOL_POLYGON* f = facets; f; f = f->next)
    for (EDGE_PIECE* e = pieces; e; e = e->next) CutPieceByFacet(f, e);
}

void SplitPiecesAtCuts(EDGE_PIECE* pieces) {
  for (EDGE_PIECE* e = pieces; e; e = e->next) {
    if (!e->cuts) continue;
    BOOL_VERTEX* a = e->start;
    for (BOOL_VERTEX* c = e->cuts; c; c = c->next) {
      BucketEdgePiece(NewEdgePiece(0, e->owner, a, c, nullptr));
      a = c;
    }
    BucketEdgePiece(NewEdgePiece(0, e->owner, a, e->end, nullptr));
    e->skip = kPieceReplaced;
  }
}

int SegmentPlaneCut(const double a[3], const double b[3], const double plane[4], double x[3]) {
  const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double den = BoolDot(d, plane);
  if (std::fabs(den) < kParallelDot) return 0;
  const double t = -(BoolDot(a, plane) + plane[3]) / den;
  for (int k = 0; k < 3; ++k) x[k] = a[k] + t * d[k];
  if (std::fabs(t) < kPieceStart) return 1;
  if (std::fabs(t - 1) < EPS) return 2;
  return t > 0 && t < 1 ? 3 : 0;
}

int SideXY(const double a[3], const double b[3], const double p[3]) {
  const double s = (b[0] - a[0]) * (p[1] - b[1]) - (b[1] - a[1]) * (p[0] - b[0]);
  if (std::fabs(s) < kSideZero) return 0;
  return s > 0 ? 1 : -1;
}

int IsInsideBoolPolygonXY(const double p[3], const BOOL_POLYGON* f) {
  // Crossing parity of the ray along +x, after the sides themselves: a point
  // on a side (within SideXY's band and the side's box) is inside.
  bool inside = false;
  for (const BOOL_VERTEX* u = f->ring; u; u = u->next) {
    const BOOL_VERTEX* v = u->next ? u->next : f->ring;
    const double* a = u->point;
    const double* b = v->point;
    if (SideXY(a, b, p) == 0 && p[0] >= std::min(a[0], b[0]) - kAlongSide &&
        p[0] <= std::max(a[0], b[0]) + kAlongSide && p[1] >= std::min(a[1], b[1]) - kAlongSide &&
        p[1] <= std::max(a[1], b[1]) + kAlongSide)
      return 1;
    if ((a[1] > p[1]) != (b[1] > p[1])) {
      const double x = a[0] + (p[1] - a[1]) * (b[0] - a[0]) / (b[1] - a[1]);
      if (x > p[0]) inside = !inside;
    }
  }
  return inside ? 1 : 0;
}

void InsertBoolVertexAfter(BOOL_VERTEX* v, BOOL_VERTEX* after) {
  v->next = after->next;
  after->next = v;
}
