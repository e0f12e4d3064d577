// Hidden lines: the visibility of each piece and the polylines.
//
// After the passes no piece changes visibility along its length, so its
// midpoint, raised a little towards the eye, decides: hidden when some
// facet's plane lies in front of it inside the facet's outline.  Pieces
// come in increasing rows, so a facet whose top lies below the current row
// is dropped from its row for good.  The pieces of each table are then
// joined end to start, only within one owner, into open vertex chains.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "hiddenline.h"

EDGE_PIECE* gVisibleBuckets[kHiddenRows];
EDGE_PIECE* gHiddenBuckets[kHiddenRows];

namespace {

// The midpoint is raised by this towards the eye, and a facet hides it only
// from this far in front: a piece in a facet's own plane stays visible.
constexpr double kMidpointRaise = 0.003;
constexpr double kInFront = 0.001;
// Below this length a step counts as no step.
constexpr double kNoLength = 0.0001;
// Cross-product components from this on make a turn.
constexpr double kTurn = 0.0001;

void unlinkFirst(EDGE_PIECE** row, EDGE_PIECE* r) {
  for (EDGE_PIECE** at = row; *at; at = &(*at)->next)
    if (*at == r) {
      *at = r->next;
      return;
    }
}

EDGE_PIECE* firstStartingAt(EDGE_PIECE* row, const double b[3], const double* a, const BOOL_POLYGON* owner) {
  for (EDGE_PIECE* r = row; r; r = r->next)
    if (r->owner == owner && BoolSamePoint(r->start->point, b) && (!a || IsStraightContinuation(a, b, r->end->point)))
      return r;
  return nullptr;
}

BOOL_VERTEX* vertexAt(const double p[3]) {
  BOOL_VERTEX* v = NewBoolVertex(0, 0, nullptr, nullptr);
  std::memcpy(v->point, p, sizeof v->point);
  return v;
}

}  // namespace

void SortVisiblePieces(BOOL_POLYGON** visible, BOOL_POLYGON** hidden, int wantHidden) {
  std::fill(std::begin(gVisibleBuckets), std::end(gVisibleBuckets), nullptr);
  std::fill(std::begin(gHiddenBuckets), std::end(gHiddenBuckets), nullptr);
  for (int i = 0; i < kHiddenRows; ++i) {
    EDGE_PIECE* next = nullptr;
    for (EDGE_PIECE* p = gEdgeBuckets[i]; p; p = next) {
      next = p->next;
      if (p->skip) continue;
      if (IsPieceVisible(i, p, gFacetBuckets)) BucketPieceByStart(p, gVisibleBuckets);
      else if (wantHidden) BucketPieceByStart(p, gHiddenBuckets);
    }
  }
  *visible = ChainPieces(gVisibleBuckets);
  if (wantHidden) *hidden = ChainPieces(gHiddenBuckets);
  ResetHiddenRows();
  CloseBoolPiecePool();
  EPS = kBoolTolerance;
}

int IsPieceVisible(int row, EDGE_PIECE* p, BOOL_POLYGON** facetRows) {
  const int limit = HiddenRow(std::max(p->start->point[1], p->end->point[1]));
  double m[3];
  for (int k = 0; k < 3; ++k) m[k] = (p->start->point[k] + p->end->point[k]) / 2;
  m[2] += kMidpointRaise;
  for (int j = 0; j <= limit; ++j) {
    BOOL_POLYGON** at = &facetRows[j];
    while (BOOL_POLYGON* f = *at) {
      if (row > (f->boxMax[1] + 1) * kRowsPerUnit) {
        *at = f->next;
        continue;
      }
      if (!IsOutsideFacet(m, f)) return 0;
      at = &f->next;
    }
  }
  return 1;
}

int IsOutsideFacet(const double m[3], const BOOL_POLYGON* f) {
  const bool overBox = m[0] >= f->boxMin[0] && m[0] <= f->boxMax[0] && m[1] >= f->boxMin[1] && m[1] <= f->boxMax[1];
  if (!overBox || BoolDot(m, f->plane) + f->plane[3] > -kInFront) return 1;
  return 1 - IsInsideBoolPolygonXY(m, f);
}

void BucketPieceByStart(EDGE_PIECE* p, EDGE_PIECE** table) {
  const int row = HiddenRow(p->start->point[1]);
  p->next = table[row];
  table[row] = p;
}

BOOL_POLYGON* ChainPieces(EDGE_PIECE** table) {
  BOOL_POLYGON* out = nullptr;
  BOOL_POLYGON** tail = &out;
  for (int i = 0; i < kHiddenRows; ++i) {
    while (EDGE_PIECE* q = table[i]) {
      table[i] = q->next;
      double ab[2][3];
      std::memcpy(ab[0], q->start->point, sizeof ab[0]);
      std::memcpy(ab[1], q->end->point, sizeof ab[1]);
      BOOL_VERTEX* first = vertexAt(ab[0]);
      BOOL_VERTEX* last = first->next = vertexAt(ab[1]);
      while (EDGE_PIECE* r = NextChainedPiece(ab, q->owner, table)) {
        std::memcpy(ab[0], r->start->point, sizeof ab[0]);
        std::memcpy(ab[1], r->end->point, sizeof ab[1]);
        last = last->next = vertexAt(ab[1]);
        q = r;
      }
      BOOL_POLYGON* chain = NewBoolPolygon(0, 0, first, nullptr);
      chain->source = q->owner->source;
      *tail = chain;
      tail = &chain->next;
    }
  }
  return out;
}

EDGE_PIECE* NextChainedPiece(const double ab[2][3], BOOL_POLYGON* owner, EDGE_PIECE** table) {
  EDGE_PIECE** row = &table[HiddenRow(ab[1][1])];
  for (;;) {
    EDGE_PIECE* r = firstStartingAt(*row, ab[1], ab[0], owner);
    if (!r) r = firstStartingAt(*row, ab[1], nullptr, owner);
    if (!r) return nullptr;
    unlinkFirst(row, r);
    if (!BoolSamePoint(r->start->point, r->end->point)) return r;
  }
}

int IsStraightContinuation(const double a[3], const double b[3], const double c[3]) {
  double u[3], w[3], x[3];
  for (int k = 0; k < 3; ++k) {
    u[k] = b[k] - a[k];
    w[k] = c[k] - b[k];
  }
  if (BoolLength(u) < kNoLength || BoolLength(w) < kNoLength) return 1;
  BoolNormalize(u);
  BoolNormalize(w);
  BoolCross(x, u, w);
  for (double c3 : x)
    if (std::fabs(c3) >= kTurn) return 0;
  const bool betweenX = (a[0] < b[0] && b[0] < c[0]) || (c[0] < b[0] && b[0] < a[0]);
  const bool betweenY = (a[1] < b[1] && b[1] < c[1]) || (c[1] < b[1] && b[1] < a[1]);
  return betweenX && betweenY;
}
