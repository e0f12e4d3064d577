// Knot-vector queries and spans, and the closure tests of curves and patches.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "geokern/memory.h"
#include "geokern/nurbs_knots.h"
#include "geokern/strutil.h"
#include "geokern/vecmath.h"

namespace {

// The test is strict, so knots exactly kKnotTolerance apart count as different; the span search
// below uses the matching >= on its right-hand side.
bool sameKnot(double a, double b) { return std::fabs(a - b) < kKnotTolerance; }

bool samePoint(const POINT3D& a, const POINT3D& b) { return Egal_POINT3D(&a, &b) != 0; }

// Probes the binary search may take: ceil(log2(n - p)) + 2.  Sorted knots
// never need more than ceil(log2(n - p)) + 1.
int probeLimit(int p, int n) {
  // The cap matters when knots are unsorted or NaN, where the halving might not settle on a span.
  // For n - p = 4 the loop runs for widths 1 and 2, giving 4 probes.
  int probes = 2;
  for (long width = 1; width < long(n) - p; width *= 2) ++probes;
  return probes;
}

// Every point of row i equals ref.
bool rowCollapses(const PATCH_NURBS* s, int i, const POINT3D& ref) {
  for (int j = 0; j < s->numPtsV; ++j)
    if (!samePoint(s->ctrlPts[i][j], ref)) return false;
  return true;
}

// Column j holds the same point in every row.
bool columnCollapses(const PATCH_NURBS* s, int j) {
  for (int i = 0; i < s->numPtsU; ++i)
    if (!samePoint(s->ctrlPts[i][j], s->ctrlPts[0][j])) return false;
  return true;
}

// Appends values to a caller's list of ints grown by Realloc.
void appendInts(int** list, int* used, std::initializer_list<int> values) {
  *list = static_cast<int*>(Realloc(*list, (*used + int(values.size())) * int(sizeof(int))));
  for (int v : values) (*list)[(*used)++] = v;
}

}  // namespace

// Finds the span holding t. Past U[n] by more than the tolerance the result is n, which is not a
// span, so a caller that goes on to read U[k + 1] has to clamp it to n - 1 first. A NaN t, or n <=
// p, gives p.
int Indice_Segment(const double* U, double t, int p, int n) {
  // Quiet comparisons: a NaN knot makes a test false without raising the
  // invalid-operation flag.
  auto beyond = [](double difference) { return std::isgreater(difference, kKnotTolerance); };
  if (std::isnan(t) || n <= p) return p;
  if (beyond(t - U[n])) return n;
  if (beyond(U[p] - t)) return p;
  // The domain is closed on the right: a t at U[n] belongs to the last span, n - 1, because no
  // span starts there.
  if (std::isless(std::fabs(U[n] - t), kKnotTolerance)) return n - 1;
  int low = p, high = n, mid = (low + high) / 2;
  for (int probes = probeLimit(p, n); probes > 0; --probes) {
    const bool startsBefore = !beyond(U[mid] - t);
    // A t within tolerance of U[mid + 1] is not accepted here, which sends the search right, to
    // the span that starts at that knot. With U = 0 0 0 1 2 2 2, p = 2 and n = 4, t = 1 gives span
    // 3 and t = 0.5 gives span 2.
    const bool endsAfter = !beyond(t - U[mid + 1]) && std::isgreaterequal(std::fabs(t - U[mid + 1]), kKnotTolerance);
    if (startsBefore && endsAfter) break;
    if (startsBefore)
      low = mid;
    else
      high = mid;
    mid = (low + high) / 2;
  }
  return mid;
}

// Both ends of the result are inclusive. For p = 3 and n = 10, point 0 touches span 3 alone, point
// 5 spans 5 .. 8 and point 9 span 9 alone.
void IndiceModif(int i, int n, int p, int* first, int* last) {
  // Control point i carries basis function i, nonzero on spans i .. i + p;
  // only spans p .. n - 1 exist.
  *first = i < p ? p : i;
  *last = i == 0 ? p : std::min(i + p, n - 1);
}

void Indice_de_Modif(const NURBS* c, int i, int* first, int* last) { IndiceModif(i, c->numPts, c->degree, first, last); }

void Indices_de_Modif_Patch(const PATCH_NURBS* s, int i, int j, int* firstU, int* firstV, int* lastU, int* lastV) {
  IndiceModif(i, s->numPtsU, s->degreeU, firstU, lastU);
  IndiceModif(j, s->numPtsV, s->degreeV, firstV, lastV);
}

// Records that point i has moved: i joins the list of points unless IntExist finds it there, and
// its span range is merged into the intervals. Both lists may be moved by Realloc, hence the
// double pointers.
int Intervalles_de_Modif_2(const NURBS* c, int i, int** intervals, int* intervalCount, int** points, int* pointCount) {
  if (IntExist(i, *points, *pointCount) < 0) appendInts(points, pointCount, {i});
  int first = 0, last = 0;
  Indice_de_Modif(c, i, &first, &last);
  bool widened = false;
  for (int k = 0; k < *intervalCount; ++k) {
    int& lo = (*intervals)[2 * k];
    int& hi = (*intervals)[2 * k + 1];
    // An interval is widened when it contains either end of the new range: 3 .. 5 and a new 5 .. 8
    // become 3 .. 8. Several intervals can be widened by one call; they stay separate entries.
    const bool overlaps = (first >= lo && first <= hi) || (last >= lo && last <= hi);
    if (!overlaps) continue;
    lo = std::min(lo, first);
    hi = std::max(hi, last);
    widened = true;
  }
  if (!widened) {
    // appendInts counts ints while intervalCount counts pairs, so the count is doubled going in
    // and halved coming out.
    int used = 2 * *intervalCount;
    appendInts(intervals, &used, {first, last});
    *intervalCount = used / 2;
  }
  return *intervalCount;
}

int Intervalles_de_Modif_Patch(const PATCH_NURBS* s, int i, int j, int** cells, int* cellCount, int** pairs,
                               int* pairCount) {
  int fu = 0, fv = 0, lu = 0, lv = 0;
  Indices_de_Modif_Patch(s, i, j, &fu, &fv, &lu, &lv);
  // A pair already listed had its cells added when it was first recorded, so there is nothing left
  // to do and 1 is returned.
  if (Existe_Couple(i, j, *pairs, *pairCount)) return 1;
  int used = 2 * *pairCount;
  appendInts(pairs, &used, {i, j});
  *pairCount = used / 2;
  // Every span cell under the point's basis functions is added once. For degree 3 both ways and
  // point (5, 5) of a 10 x 10 net that is spans 5 .. 8 squared, 16 cells at most.
  for (int su = fu; su <= lu; ++su)
    for (int sv = fv; sv <= lv; ++sv) {
      if (Existe_Couple(su, sv, *cells, *cellCount)) continue;
      used = 2 * *cellCount;
      appendInts(cells, &used, {su, sv});
      *cellCount = used / 2;
    }
  return 0;
}

bool Existe_Couple(int a, int b, const int* list, int count) {
  for (int k = 0; k < count; ++k)
    if (list[2 * k] == a && list[2 * k + 1] == b) return true;
  return false;
}

// Steps over zero-length spans at a repeated knot. With U = 0 0 0 1 1 2 2 2, n = 5 and t = 1, k =
// 2 moves to 4, whose span runs from 1 to 2; the bound n - 1 keeps k on an existing span.
int IndexSkipNullSpan(int k, double t, const double* U, int n) {
  while (k < n - 1 && sameKnot(t, U[k + 1])) ++k;
  return k;
}

// The result is m when no knot from start on matches, so callers compare it with m before
// indexing.
int Indice_Noeud(double t, const double* U, int m, int start) {
  int i = start;
  while (i < m && !sameKnot(t, U[i])) ++i;
  return i;
}

int Multiplicite_Noeud(double t, const double* U, int m) {
  int count = 0;
  for (int i = 0; i < m; ++i)
    if (sameKnot(t, U[i])) ++count;
  return count;
}

uint8_t Est_Noeud(double t, const double* U, int m) {
  for (int i = 0; i < m; ++i)
    if (sameKnot(t, U[i])) return 1;
  return 0;
}

int Egalite_Noeuds(const double* a, int na, const double* b, int nb) {
  if (na != nb) return 0;
  for (int i = 0; i < na; ++i)
    if (!sameKnot(a[i], b[i])) return 0;
  return 1;
}

// Needs at least two knots. Repeated end knots rule uniformity out as soon as another step
// differs: 0 0 0 1 2 2 2 has a first step of 0 and fails at the step to 1.
uint8_t Est_Uniforme(const NURBS* c) {
  const double* U = c->knots;
  const double first = U[1] - U[0];
  for (int i = 2; i < c->numKnots; ++i)
    if (!sameKnot(U[i] - U[i - 1], first)) return 0;
  return 1;
}

// Closed in one of two ways: the end points coincide, or the last p points repeat the first p over
// uniform knots, as in a periodic curve. For p = 3 and n = 7 the second way compares points 0 .. 2
// with 4 .. 6.
uint8_t Est_Ferme(const NURBS* c) {
  const int p = c->degree, n = c->numPts;
  const POINT3D* P = c->ctrlPts;
  bool repeats = true;
  for (int i = 0; i < p && repeats; ++i) repeats = samePoint(P[i], P[n - p + i]);
  return (repeats && Est_Uniforme(c)) || samePoint(P[0], P[n - 1]);
}

void Translater_Noeuds(NURBS* c) {
  const double start = c->knots[0];
  if (std::fabs(start) < kKnotTolerance) return;
  for (int i = 0; i < c->numKnots; ++i) c->knots[i] -= start;
}

// For p = 2 and n = 5 this gives 0 0 0 1 2 3 3 3: p + 1 equal knots at each end and unit steps
// between. The caller owns the block.
double* Noeuds_Quasi_Uniformes(int p, int n) {
  auto* U = static_cast<double*>(Alloc(n + p + 1, sizeof(double)));
  for (int i = 0; i < n + p + 1; ++i) U[i] = i <= p ? 0.0 : i < n ? double(i - p) : double(n - p);
  return U;
}

int Frontieres_Degenerees(const PATCH_NURBS* s, int mask) {
  const int lastRow = s->numPtsU - 1, lastColumn = s->numPtsV - 1;
  int collapsed = 0;
  if ((mask & kFirstColumn) && columnCollapses(s, 0)) collapsed |= kFirstColumn;
  if ((mask & kLastColumn) && columnCollapses(s, lastColumn)) collapsed |= kLastColumn;
  if ((mask & kFirstRow) && rowCollapses(s, 0, s->ctrlPts[0][0])) collapsed |= kFirstRow;
  if ((mask & kLastRow) && rowCollapses(s, lastRow, s->ctrlPts[lastRow][0])) collapsed |= kLastRow;
  return collapsed;
}

// Compares the first and last columns row by row, so it tells whether the net closes in v;
// Egalite_V0_V1 does the same for rows and u. That is why the two Est_Ouvert functions below call
// the crosswise test.
uint8_t Egalite_U0_U1(const PATCH_NURBS* s) {
  for (int i = 0; i < s->numPtsU; ++i)
    if (!samePoint(s->ctrlPts[i][0], s->ctrlPts[i][s->numPtsV - 1])) return 0;
  return 1;
}

uint8_t Egalite_V0_V1(const PATCH_NURBS* s) {
  for (int j = 0; j < s->numPtsV; ++j)
    if (!samePoint(s->ctrlPts[0][j], s->ctrlPts[s->numPtsU - 1][j])) return 0;
  return 1;
}

// One pair of opposite edges has to meet; the other pair must either meet too, as on a torus, or
// shrink to a point at both ends, as on a sphere. An open tube therefore does not count as closed.
uint8_t Est_Ferme_Patch(const PATCH_NURBS* s) {
  constexpr int kEndRows = kFirstRow | kLastRow, kEndColumns = kFirstColumn | kLastColumn;
  if (Egalite_U0_U1(s)) return Frontieres_Degenerees(s, kEndRows) == kEndRows || Egalite_V0_V1(s);
  return Egalite_V0_V1(s) && Frontieres_Degenerees(s, kEndColumns) == kEndColumns;
}

int Est_Ouvert_En_U(const PATCH_NURBS* s) { return Egalite_V0_V1(s) ? 0 : 1; }

int Est_Ouvert_En_V(const PATCH_NURBS* s) { return Egalite_U0_U1(s) ? 0 : 1; }
