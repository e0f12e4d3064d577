// Hidden lines, pass 3: pieces crossing on the screen.
//
// The pieces are taken out of their rows and swept upward; each is compared
// with the pieces already put back, from the lowest row still in reach to
// one row above its own top.  Where two cross in x and y, the one farther
// from the eye (smaller z) is cut, so that no piece changes visibility
// along its length.  A piece that was cut, or that cut a filed piece, is
// compared again, and its far part after it: a work list holds them, in the
// order a depth-first walk would take them, however many crossings a long
// piece has, and each goes on after the piece it crossed.
#include <algorithm>
#include <cmath>
#include <vector>

#include "hiddenline.h"

int gSweepLow = 0;
int gSweepTop = 0;
int gSweepFront = 0;

namespace {

constexpr const char* kPass3Text = "Intersection 3";
// The pass counts its pieces against this many steps (the count may pass it).
constexpr int kPass3Steps = kHiddenRows - 1;
// Below this |determinant| in x and y two pieces are parallel.
constexpr double kParallelDet = 0.0001;
bool atEnd(double t) { return std::fabs(t) < kPieceStart || std::fabs(t - 1) < EPS; }
bool interior(double t) { return t > 0 && t < 1 && t >= kPieceStart && std::fabs(1 - t) >= EPS; }

BOOL_VERTEX* pointAlong(const double a[3], const double b[3], double t, double z) {
  BOOL_VERTEX* x = NewBoolVertex(0, 0, nullptr, nullptr);
  x->point[0] = a[0] + t * (b[0] - a[0]);
  x->point[1] = a[1] + t * (b[1] - a[1]);
  x->point[2] = z;
  return x;
}

void fileInRow(EDGE_PIECE* p) {
  const int row = HiddenRow(p->start->point[1]);
  p->next = gEdgeBuckets[row];
  gEdgeBuckets[row] = p;
}

// A piece to compare, and where its comparison goes on: after piece
// `after` of row `row`, or from the low row when `after` is null.  A piece
// cut at a crossing, and its far part, go on after the piece they crossed:
// nothing before it crossed the whole piece, so nothing crosses its parts
// (the far parts filed meanwhile start on the piece's own line), and a
// long piece is not compared again with everything it already passed.
struct Pending {
  EDGE_PIECE* piece;
  int row;
  EDGE_PIECE* after;
};

// p against the row from `first` on; 1 when p or a piece of the row was cut
// (*at the piece it crossed, p->next p's far part or null).
int crossRow(EDGE_PIECE* p, EDGE_PIECE* first, int isLowRow, EDGE_PIECE** at) {
  if (!p || !first) return 0;
  bool stillLow = true;
  for (EDGE_PIECE* q = first; q; q = q->next) {
    EDGE_PIECE *farP = nullptr, *farQ = nullptr;
    if (SplitCrossingPieces(p, q, &farP, &farQ)) {
      p->next = farP;
      if (farQ) fileInRow(farQ);
      *at = q;
      return 1;
    }
    if (isLowRow && stillLow && HiddenRow(q->end->point[1]) >= gSweepFront) stillLow = false;
  }
  if (isLowRow && stillLow) {
    // No piece of the lowest row reaches the front: later pieces start
    // above it, so it is out of reach for good.
    ++gSweepLow;
    while (gSweepLow < gSweepFront && !gEdgeBuckets[gSweepLow]) ++gSweepLow;
  }
  return 0;
}

// One comparison round: 1 when a crossing cut something (*resume says
// where the round stopped), else the piece is filed.  Only whole rows may
// raise the low row.
int crossOnce(const Pending& w, Pending* resume) {
  EDGE_PIECE* p = w.piece;
  const int top = std::min(HiddenRow(p->end->point[1]) + 1, kHiddenRows - 1);
  const bool resumed = w.after && w.row >= gSweepLow;
  for (int i = resumed ? w.row : gSweepLow; i <= top; ++i) {
    const bool partial = resumed && i == w.row;
    EDGE_PIECE* first = partial ? w.after->next : gEdgeBuckets[i];
    EDGE_PIECE* at = nullptr;
    if (first && crossRow(p, first, !partial && i == gSweepLow, &at)) {
      *resume = Pending{nullptr, i, at};
      return 1;
    }
  }
  fileInRow(p);
  return 0;
}

// The pieces still to compare, reused from piece to piece.
std::vector<Pending> gWork;

}  // namespace

void CrossEdgePieces() {
  EDGE_PIECE* list = nullptr;
  EDGE_PIECE** tail = &list;
  gSweepLow = kHiddenRows;
  gSweepTop = 0;
  for (int i = 0; i < kHiddenRows; ++i) {
    if (!gEdgeBuckets[i]) continue;
    gSweepLow = std::min(gSweepLow, i);
    gSweepTop = i;
    *tail = gEdgeBuckets[i];
    while (*tail) tail = &(*tail)->next;
    gEdgeBuckets[i] = nullptr;
  }
  gSweepFront = 0;
  const BoolProgress progress(kPass3Text, kPass3Steps, 0);
  int count = 0;
  EDGE_PIECE* next = nullptr;
  for (EDGE_PIECE* p = list; p; p = next) {
    next = p->next;
    progress.step(count++);
    CrossEdgePiece(p);
    if (next && gSweepFront < gSweepTop) gSweepFront = std::max(gSweepFront, HiddenRow(next->start->point[1]));
  }
  std::vector<Pending>().swap(gWork);
}

void CrossEdgePiece(EDGE_PIECE* p) {
  gWork.clear();
  gWork.push_back(Pending{p, 0, nullptr});
  while (!gWork.empty()) {
    const Pending w = gWork.back();
    gWork.pop_back();
    Pending resume{};
    if (!crossOnce(w, &resume)) continue;
    // Depth first: the piece (shorter when it was cut), then its far part.
    if (EDGE_PIECE* far = w.piece->next) gWork.push_back(Pending{far, resume.row, resume.after});
    gWork.push_back(Pending{w.piece, resume.row, resume.after});
  }
}

int CrossPieceWithBucket(EDGE_PIECE* p, EDGE_PIECE* row, int isLowRow) {
  EDGE_PIECE* at = nullptr;
  return crossRow(p, row, isLowRow, &at);
}

int SplitCrossingPieces(EDGE_PIECE* p, EDGE_PIECE* q, EDGE_PIECE** farP, EDGE_PIECE** farQ) {
  *farP = *farQ = nullptr;
  const double* S = p->start->point;
  const double* E = p->end->point;
  const double* R = q->start->point;
  const double* T = q->end->point;
  if (std::max(std::min(S[0], E[0]), std::min(R[0], T[0])) > std::min(std::max(S[0], E[0]), std::max(R[0], T[0])))
    return 0;
  if (S[1] > T[1] || E[1] < R[1]) return 0;
  const double e = S[0] - E[0], t = S[1] - E[1], l = T[0] - R[0], o = T[1] - R[1];
  const double v = e * o - t * l;
  if (std::fabs(v) < kParallelDet) return 0;
  const double d = S[0] - R[0], m = S[1] - R[1];
  const double A = (o * d - l * m) / v;
  const double B = (e * m - t * d) / v;
  const bool qEndOnP = interior(A) && atEnd(B);
  const bool pEndOnQ = interior(B) && atEnd(A);
  if (!qEndOnP && !pEndOnQ && !(interior(A) && interior(B))) return 0;
  const double zP = (1 - A) * S[2] + A * E[2];
  const double zQ = (1 - B) * R[2] + B * T[2];
  if (!pEndOnQ && zP < zQ) {
    BOOL_VERTEX* x = pointAlong(S, E, A, zP);
    BOOL_VERTEX* end = p->end;
    p->end = x;
    *farP = NewEdgePiece(char(p->skip), p->owner, x, end, nullptr);
  }
  if (!qEndOnP && zP > zQ) {
    BOOL_VERTEX* y = pointAlong(R, T, B, zQ);
    BOOL_VERTEX* end = q->end;
    q->end = y;
    *farQ = NewEdgePiece(char(q->skip), q->owner, y, end, nullptr);
  }
  return *farP || *farQ;
}
