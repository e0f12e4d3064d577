// Gordon shapes: the point grid of an ordered network (one cell per pair of
// consecutive U curves and consecutive V curves, blended independently from
// the four curve pieces around it), the quad mesh over that grid, the
// construction from curves drawn in any order and direction, the Gordon
// control mode, and the in-place refresh of a controlled shape's points.
//
// Stations: s runs along the U curves, t along the V curves; cell (i, k)
// spans nk[k] stations in s (the most U-curve points between V curves k and
// k + 1) and ni[i] in t, sharing its sides with its neighbours.  A Coons
// cell blends its four sides with the pairs of the two modes; a Hermite
// cell (both modes kTangentBlending) also carries the crossings' scaled
// tangents and twists into the interior.  Either way a cell's sides are the curve pieces
// themselves, so the shape passes through every curve.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "coons_blend.h"
#include "geokern/array.h"
#include "geokern/bounds.h"
#include "geokern/group.h"
#include "geokern/invert.h"
#include "geokern/patch.h"
#include "geokern/reorder.h"
#include "geokern/topology.h"
#include "layer_foundation.h"
#include "layer_model.h"

using namespace geokern;
using namespace geokern::coons;

namespace {

constexpr GORDON_STATUS kSucceeded{kGordonOk, -1, -1};
constexpr GORDON_STATUS kGridFailed{kGordonGridFailed, -1, -1};
constexpr int kQuadCorners = 4;
constexpr int kHermiteTerms = 4;

bool validMode(int mode) { return mode >= kTangentBlending && mode <= kHermiteBlending; }

GORDON_STATUS gridFailed(const char* why) {
  setLastError("GordonPtsREP3D", why);
  return kGridFailed;
}

D3 scaled(const POINT3D& v, double coef) { return coef * d3(v); }
D3 tu(const GORDON_INTER& c) { return scaled(c.tangentU, c.coefU); }
D3 tv(const GORDON_INTER& c) { return scaled(c.tangentV, c.coefV); }

// The piece of a curve between two crossings; equal indices are the seam of
// a ring opened there, which runs to the curve's end.
GEN3D* sidePiece(GEN3D* curve, int a, int b, int count) {
  if (a == b) b = asRep(curve)->numPts - 1;
  return ResampleCurvePiece(curve, std::min(a, b), std::max(a, b), count);
}

// The four sides of one cell, freed with it.
struct CellSides {
  GEN3D* piece[kQuadCorners] = {};
  ~CellSides() {
    for (GEN3D* p : piece) Free_GEN3D(p);
  }
  bool made() const { return piece[0] && piece[1] && piece[2] && piece[3]; }
  const POINT3D* A() const { return asRep(piece[0])->points; }
  const POINT3D* B() const { return asRep(piece[1])->points; }
  const POINT3D* C() const { return asRep(piece[2])->points; }
  const POINT3D* D() const { return asRep(piece[3])->points; }
};

// One cell of the grid: its first stations, sizes and whether it closes the
// ring of stations (its far side is station 0 again).
struct ShapeCell {
  POINT3D* grid;
  int Q;
  int s0, t0, nk, ni;
  bool wrapS, wrapT;
  POINT3D& at(int d, int j) const { return grid[(s0 + d) * Q + t0 + j]; }

  void writeSides(const CellSides& c) const {
    for (int d = 0; d < (wrapS ? nk - 1 : nk); ++d) {
      at(d, 0) = c.A()[d];
      if (!wrapT) at(d, ni - 1) = c.C()[d];
    }
    for (int j = 0; j < (wrapT ? ni - 1 : ni); ++j) {
      at(0, j) = c.B()[j];
      if (!wrapS) at(nk - 1, j) = c.D()[j];
    }
  }
};

void GordonCellCoons(const ShapeCell& cell, const CellSides& c, BlendPair a, BlendPair b) {
  cell.writeSides(c);
  const POINT3D *A = c.A(), *B = c.B(), *C = c.C(), *D = c.D();
  const int nk = cell.nk, ni = cell.ni;
  InteriorParams u(nk);
  for (int d = 1; d < nk - 1; ++d, u.next()) {
    const double f = a.start(u.value()), g = a.end(u.value());
    InteriorParams v(ni);
    for (int j = 1; j < ni - 1; ++j, v.next()) {
      const double m = b.start(v.value()), o = b.end(v.value());
      // Each of the three terms is stored in single precision before they
      // are combined.
      const POINT3D along = f3(m * d3(A[d]) + o * d3(C[d]));
      const POINT3D across = f3(f * d3(B[j]) + g * d3(D[j]));
      const POINT3D corners =
          f3(f * (m * d3(A[0]) + o * d3(C[0])) + g * (m * d3(D[0]) + o * d3(D[ni - 1])));
      cell.at(d, j) = f3(d3(along) + d3(across) - d3(corners));
    }
  }
}

void hermiteWeights(double t, double h[kHermiteTerms]) {
  h[0] = hermite0(t);
  h[1] = hermite1(t);
  h[2] = hermite2(t);
  h[3] = hermite3(t);
}

// n vectors from start to end with the two slopes, by the Hermite functions;
// the end entries are the corner vectors themselves.
std::vector<POINT3D> derivativeList(int n, D3 start, D3 slope0, D3 slope1, D3 end) {
  std::vector<POINT3D> out(static_cast<size_t>(n));
  const POINT3D terms[kHermiteTerms] = {f3(start), f3(slope0), f3(slope1), f3(end)};
  InteriorParams t(n);
  for (int x = 1; x < n - 1; ++x, t.next()) {
    double h[kHermiteTerms];
    hermiteWeights(t.value(), h);
    VectVectProd(&out[size_t(x)], h, terms, kHermiteTerms);
  }
  out.front() = terms[0];
  out.back() = terms[3];
  return out;
}

// The corners: c00 = (i, k), c10 = (i + 1, k), c01 = (i, k + 1),
// c11 = (i + 1, k + 1).
struct Corners {
  const GORDON_INTER &c00, &c10, &c01, &c11;
};

void GordonCellHermite(const ShapeCell& cell, const CellSides& c, const Corners& q) {
  cell.writeSides(c);
  const POINT3D *A = c.A(), *B = c.B(), *C = c.C(), *D = c.D();
  const int nk = cell.nk, ni = cell.ni;
  const std::vector<POINT3D> E1 = derivativeList(nk, tu(q.c00), d3(q.c00.twist), d3(q.c01.twist), tu(q.c10));
  const std::vector<POINT3D> E2 = derivativeList(nk, tu(q.c01), d3(q.c10.twist), d3(q.c11.twist), tu(q.c11));
  const std::vector<POINT3D> E3 = derivativeList(ni, tv(q.c00), d3(q.c00.twist), d3(q.c10.twist), tv(q.c10));
  const std::vector<POINT3D> E4 = derivativeList(ni, tv(q.c01), d3(q.c01.twist), d3(q.c11.twist), tv(q.c11));
  const POINT3D M[kHermiteTerms * kHermiteTerms] = {
      A[0],         f3(tu(q.c00)), f3(tu(q.c01)), C[0],           //
      f3(tv(q.c00)), q.c00.twist,  q.c10.twist,  f3(tv(q.c10)),  //
      f3(tv(q.c01)), q.c01.twist,  q.c11.twist,  f3(tv(q.c11)),  //
      A[nk - 1],    f3(tu(q.c10)), f3(tu(q.c11)), C[nk - 1]};
  InteriorParams u(nk);
  for (int d = 1; d < nk - 1; ++d, u.next()) {
    double hu[kHermiteTerms];
    hermiteWeights(u.value(), hu);
    const POINT3D alongU[kHermiteTerms] = {A[d], E1[size_t(d)], E2[size_t(d)], C[d]};
    InteriorParams v(ni);
    for (int j = 1; j < ni - 1; ++j, v.next()) {
      double hv[kHermiteTerms];
      hermiteWeights(v.value(), hv);
      const POINT3D alongV[kHermiteTerms] = {B[j], E3[size_t(j)], E4[size_t(j)], D[j]};
      POINT3D X1, X2, X3, W[kHermiteTerms];
      VectVectProd(&X1, hu, alongV, kHermiteTerms);
      VectVectProd(&X2, hv, alongU, kHermiteTerms);
      MatVectProd(M, hv, kHermiteTerms, W);
      VectVectProd(&X3, hu, W, kHermiteTerms);
      cell.at(d, j) = f3(d3(X1) + d3(X2) - d3(X3));
    }
  }
}

// Neighbours of crossing index i among n across a family: (before, after,
// their index distance), wrapping past the closing repeat of a closed one.
struct Neighbours {
  int before, after, span;
};

Neighbours neighboursOf(int i, int n, bool closed) {
  if (n < 2) return {0, 0, 1};
  if (i > 0 && i < n - 1) return {i - 1, i + 1, 2};
  if (closed) return {n - 2, 1, 2};
  return i == 0 ? Neighbours{0, 1, 1} : Neighbours{n - 2, n - 1, 1};
}

}  // namespace

// ---- Point grid ---------------------------------------------------------------------------

void AdiniTwistVectors(GORDON_INTER** T, int nU, int nV, bool uClosed, bool vClosed) {
  if (!T) return;
  for (int i = 0; i < nU; ++i)
    for (int k = 0; k < nV; ++k) {
      const Neighbours I = neighboursOf(i, nU, vClosed), K = neighboursOf(k, nV, uClosed);
      const double di = I.span, dk = K.span;
      // The four terms are stored in single precision, then summed there.
      const POINT3D t1 = f3((tu(T[I.after][k]) - tu(T[I.before][k])) * (1 / di));
      const POINT3D t2 = f3((tv(T[i][K.after]) - tv(T[i][K.before])) * (1 / dk));
      const POINT3D t3 = f3((d3(T[I.after][K.before].point) - d3(T[I.before][K.before].point)) * (1 / (di * dk)));
      const POINT3D t4 = f3((d3(T[I.before][K.after].point) - d3(T[I.after][K.after].point)) * (1 / (di * dk)));
      T[i][k].twist = {t1.x + t2.x + t3.x + t4.x, t1.y + t2.y + t3.y + t4.y, t1.z + t2.z + t3.z + t4.z};
    }
}

GEN3D* ResampleCurvePiece(GEN3D* curve, int first, int last, int count) {
  if (!isRep(curve) || first < 0 || first >= last || last >= asRep(curve)->numPts) return nullptr;
  GEN3D* piece = Cree_forme_courbe(asRep(curve)->points + first, last - first + 1, 1);
  GEN3D* out = Fixer_nb_points_courbe(asRep(piece), count, 1);
  Free_GEN3D(piece);
  return out;
}

GORDON_STATUS GordonPtsREP3D(GEN3D* shape, const GORDON_NET* net) {
  if (!isRep(shape) || !net || !net->table) return gridFailed("a shape, a network and its crossing table");
  if (!validMode(net->modeA) || !validMode(net->modeB)) return gridFailed("blending modes 0 to 3");
  const int nU = arraySize(net->uCurves), nV = arraySize(net->vCurves);
  if (nU < 2 || nV < 2) return gridFailed("two curves in each family");
  auto** U = reinterpret_cast<GEN3D**>(net->uCurves);
  auto** V = reinterpret_cast<GEN3D**>(net->vCurves);
  GORDON_INTER** T = net->table;
  std::vector<int> nk(size_t(nV - 1), 0), ni(size_t(nU - 1), 0);
  for (int k = 0; k + 1 < nV; ++k)
    for (int i = 0; i < nU; ++i) nk[size_t(k)] = std::max(nk[size_t(k)], std::abs(T[i][k + 1].uPoint - T[i][k].uPoint) + 1);
  for (int i = 0; i + 1 < nU; ++i)
    for (int k = 0; k < nV; ++k) ni[size_t(i)] = std::max(ni[size_t(i)], std::abs(T[i + 1][k].vPoint - T[i][k].vPoint) + 1);
  int P = net->uClosed ? 0 : 1, Q = net->vClosed ? 0 : 1;
  for (int n : nk) P += n - 1;
  for (int n : ni) Q += n - 1;
  REP3D* r = asRep(shape);
  const bool fresh = r->numPts == 0 && !r->points;
  if (!fresh && (r->numPts != P * Q || r->gridRow != Q)) return gridFailed("the shape's grid is another size");
  if (P < 1 || Q < 1) return gridFailed("an empty grid");

  const bool hermite = net->modeA == kTangentBlending && net->modeB == kTangentBlending;
  if (hermite) AdiniTwistVectors(T, nU, nV, net->uClosed, net->vClosed);
  const BlendPair a = blendPair(net->modeA), b = blendPair(net->modeB);
  // The grid is filled aside, so that a failure leaves the shape's points.
  Scratch<POINT3D> grid(P * Q);
  for (int i = 0, t0 = 0; i + 1 < nU; t0 += ni[size_t(i)] - 1, ++i)
    for (int k = 0, s0 = 0; k + 1 < nV; s0 += nk[size_t(k)] - 1, ++k) {
      const int cnk = nk[size_t(k)], cni = ni[size_t(i)];
      CellSides sides;
      sides.piece[0] = sidePiece(U[i], T[i][k].uPoint, T[i][k + 1].uPoint, cnk);
      sides.piece[1] = sidePiece(V[k], T[i][k].vPoint, T[i + 1][k].vPoint, cni);
      sides.piece[2] = sidePiece(U[i + 1], T[i + 1][k].uPoint, T[i + 1][k + 1].uPoint, cnk);
      sides.piece[3] = sidePiece(V[k + 1], T[i][k + 1].vPoint, T[i + 1][k + 1].vPoint, cni);
      if (!sides.made()) return gridFailed("a curve piece between two crossings is empty");
      const ShapeCell cell{grid.get(), Q, s0, t0, cnk, cni, net->uClosed && s0 + cnk - 1 == P,
                      net->vClosed && t0 + cni - 1 == Q};
      if (hermite) GordonCellHermite(cell, sides, {T[i][k], T[i + 1][k], T[i][k + 1], T[i + 1][k + 1]});
      else GordonCellCoons(cell, sides, a, b);
    }
  if (fresh) {
    r->points = static_cast<POINT3D*>(Alloc(P * Q, sizeof(POINT3D)));
    r->numPts = P * Q;
    r->gridRow = Q;
  }
  std::memcpy(r->points, grid.get(), size_t(P) * size_t(Q) * sizeof(POINT3D));
  FreeTopoGEN3D(shape);
  return kSucceeded;
}

// ---- Mesh ---------------------------------------------------------------------------------

void TopoRectMeshGordonREP3D(GEN3D* shape, bool uClosed, bool vClosed) {
  if (!isShape(shape)) return;
  REP3D* r = asRep(shape);
  const int Q = r->gridRow;
  if (Q < 1 || r->numPts < Q || r->numPts % Q) return;
  const int P = r->numPts / Q;
  const int R = uClosed ? P : P - 1, K = vClosed ? Q : Q - 1;
  Free(r->proj);
  r->proj = static_cast<PROJ_POINT*>(Alloc(r->numPts, sizeof(PROJ_POINT)));
  Free(r->facets);
  Free(r->edges);
  r->facets = nullptr;
  r->edges = nullptr;
  r->numFacets = R * K;
  r->facetLen = 5 * R * K;
  if (R * K > 0) r->facets = static_cast<int*>(Alloc(r->facetLen, sizeof(int)));
  r->numEdges = K * P + R * Q;
  if (r->numEdges > 0) r->edges = static_cast<EDGE*>(Alloc(r->numEdges, sizeof(EDGE)));
  // Quad (a, a + 1, b + 1, b) of row r and column c, its far row and column
  // wrapping to station 0 on a closed family.
  struct Quad {
    int a, a1, b1, b;
  };
  auto quad = [&](int row, int c) {
    const bool lastRow = uClosed && row == P - 1, lastCol = vClosed && c == Q - 1;
    const int next = lastCol ? 0 : c + 1;
    const int farRow = lastRow ? 0 : row + 1;
    return Quad{row * Q + c, row * Q + next, farRow * Q + next, farRow * Q + c};
  };
  int* f = r->facets;
  EDGE* e = r->edges;
  for (int row = 0; row < R; ++row) {
    for (int c = 0; c < K; ++c) {
      const Quad q = quad(row, c);
      *f++ = kQuadCorners;
      *f++ = q.a;
      *f++ = q.a1;
      *f++ = q.b1;
      *f++ = q.b;
      *e++ = {q.a, q.a1};
    }
    for (int c = 0; c < K; ++c) {
      const Quad q = quad(row, c);
      *e++ = {q.b, q.a};
    }
    if (!vClosed && K > 0) {
      const Quad q = quad(row, K - 1);
      *e++ = {q.a1, q.b1};
    }
  }
  if (!uClosed)
    for (int c = 0; c < K; ++c) *e++ = {R * Q + c, R * Q + (vClosed && c == Q - 1 ? 0 : c + 1)};
  FreeTopoGEN3D(shape);
  Update_Box_GEN3D(shape);
}

// ---- Construction -------------------------------------------------------------------------

namespace {

// Curves owned by the construction, freed with it unless handed on.
struct OwnedCurves {
  std::vector<GEN3D*> list;
  OwnedCurves() = default;
  OwnedCurves(const OwnedCurves&) = delete;
  OwnedCurves& operator=(const OwnedCurves&) = delete;
  ~OwnedCurves() { clear(); }
  void clear() {
    for (GEN3D* c : list) Free_GEN3D(c);
    list.clear();
  }
  int size() const { return int(list.size()); }
  GEN3D** data() { return list.data(); }
};

// The largest point count and whether some curve is a ring; nothing is read
// from an empty family.
void InfosListCurves(GEN3D* const* curves, int count, int* maxPoints, bool* anyClosed) {
  *maxPoints = 0;
  *anyClosed = false;
  for (int i = 0; i < count; ++i) {
    *maxPoints = std::max(*maxPoints, asRep(curves[i])->numPts);
    *anyClosed = *anyClosed || !(curves[i]->status & kStatusOpen);
  }
}

bool closedFamily(OwnedCurves& f) {
  int most = 0;
  bool closed = false;
  InfosListCurves(f.data(), f.size(), &most, &closed);
  return closed;
}

bool allCurves(ARRAY a) {
  for (int i = 0, n = arraySize(a); i < n; ++i)
    if (!isCurve(static_cast<GEN3D*>(a[i])) || !asRep(static_cast<GEN3D*>(a[i]))->points) return false;
  return true;
}

// Private copies of the caller's curves, plain polylines: the construction
// reads polyline points only.
void copyFamily(ARRAY src, OwnedCurves& to) {
  for (int i = 0, n = arraySize(src); i < n; ++i) {
    GEN3D* copy = detachedCopy(static_cast<GEN3D*>(src[i]));
    Libere_nurbs(copy);
    to.list.push_back(copy);
  }
}

// A null-terminated array of the curves (the caller frees it).
ARRAY arrayOf(std::vector<GEN3D*>& curves) {
  return ListToArray(int(curves.size()), reinterpret_cast<void**>(curves.data()));
}

// A group of the curves in order, named; one curve still gets its group.
GEN3D* familyGroup(std::vector<GEN3D*>& curves, const char* name) {
  GEN3D* group;
  if (curves.size() >= 2) {
    ARRAY list = arrayOf(curves);
    group = Group_GEN3D(list, false);
    Free(list);
  } else {
    group = Init_GEN3D(kKindGroup, nullptr);
    asGroup(group)->child = curves.empty() ? nullptr : curves[0];
    if (!curves.empty()) curves[0]->next = nullptr;
  }
  std::snprintf(group->name, sizeof group->name, "%s", name);
  return group;
}

GORDON_INTER** untrackedCopy(GORDON_INTER** table, int rows, int columns) {
  UntrackedScope scope;
  auto** copy = allocRows<GORDON_INTER>(rows, columns);
  std::memcpy(static_cast<void*>(copy[0]), table[0], size_t(rows) * size_t(columns) * sizeof(GORDON_INTER));
  return copy;
}

// The Gordon control mode: the kept curves (the closing repeats dropped)
// become the control object, the table and the parameters its info.
void makeControlled(REP3D* shape, OwnedCurves& keptU, OwnedCurves& keptV, GORDON_INTER** table, int modeA,
                    int modeB, bool uClosed, bool vClosed) {
  const int rows = keptU.size(), columns = keptV.size();
  if (vClosed) {
    Free_GEN3D(keptU.list.back());
    keptU.list.pop_back();
  }
  if (uClosed) {
    Free_GEN3D(keptV.list.back());
    keptV.list.pop_back();
  }
  for (OwnedCurves* family : {&keptU, &keptV})
    for (GEN3D* c : family->list) garbyValidGEN3D(c, gGarbage, nullptr);
  dataSetGEN3DStatus(shape, kCtrlGordon, true);
  auto* info = static_cast<GORDON_INFO*>(allocUntracked(1, sizeof(GORDON_INFO)));
  *info = {keptU.size(), keptV.size(), modeA, modeB, uClosed, vClosed, untrackedCopy(table, rows, columns)};
  UntrackedScope scope;
  std::vector<GEN3D*> families = {familyGroup(keptU.list, "U_group"), familyGroup(keptV.list, "V_group")};
  keptU.list.clear();
  keptV.list.clear();
  shape->ctrl = familyGroup(families, "Gordon_CtrlF");
  shape->ctrlInfo = info;
}

// Where each curve stands in the family now, so that copies taken now can
// follow the curves through the ordering.
std::unordered_map<GEN3D*, int> placesOf(const OwnedCurves& f) {
  std::unordered_map<GEN3D*, int> at;
  for (int i = 0; i < int(f.list.size()); ++i) at[f.list[size_t(i)]] = i;
  return at;
}

void followOrder(OwnedCurves& kept, const OwnedCurves& work, const std::unordered_map<GEN3D*, int>& before) {
  std::vector<GEN3D*> sorted;
  for (GEN3D* c : work.list) sorted.push_back(kept.list[size_t(before.at(c))]);
  kept.list = sorted;
}

void keepCopies(const OwnedCurves& work, OwnedCurves& kept) {
  kept.clear();
  for (GEN3D* c : work.list) kept.list.push_back(detachedCopy(c));
}

// The working network of one build: the families, whether each is a ring
// family, and the curves the orientation reversed (marked beside the
// curves, whose status stays theirs).
struct Network {
  OwnedCurves U, V;
  bool uClosed = false, vClosed = false;
  std::vector<GEN3D*> reversed;

  void orient(GORDON_STATUS* status) {
    for (bool uFirst : {true, false}) {
      OwnedCurves& a = uFirst ? U : V;
      OwnedCurves& b = uFirst ? V : U;
      std::vector<uint8_t> flags(size_t(a.size()), 0);
      OrientGordonFamily(a.data(), a.size(), uFirst ? uClosed : vClosed, b.data(), b.size(),
                         uFirst ? vClosed : uClosed, false, status, flags.data());
      for (int i = 0; i < a.size(); ++i)
        if (flags[size_t(i)]) toggle(a.list[size_t(i)]);
    }
  }
  void toggle(GEN3D* c) {
    auto at = std::find(reversed.begin(), reversed.end(), c);
    if (at == reversed.end()) reversed.push_back(c);
    else reversed.erase(at);
  }
  void undoReversals() {
    for (GEN3D* c : reversed) Inverser_courbe(c);
    reversed.clear();
    uClosed = closedFamily(U);
    vClosed = closedFamily(V);
  }
};

GEN3D* refuse(GORDON_STATUS* status, GORDON_STATUS outcome, const char* why) {
  *status = outcome;
  setLastError("Forme_Gordon", why);
  return nullptr;
}

}  // namespace

GEN3D* Forme_Gordon(ARRAY uCurves, ARRAY vCurves, int modeA, int modeB, bool controlled, GORDON_INTER** snapTable,
                    GORDON_STATUS* status) {
  GORDON_STATUS local;
  if (!status) status = &local;
  *status = kSucceeded;
  if (!validMode(modeA) || !validMode(modeB)) return refuse(status, kGridFailed, "blending modes 0 to 3");
  if (!allCurves(uCurves) || !allCurves(vCurves)) return refuse(status, kGridFailed, "two families of curves");
  Network net;
  copyFamily(uCurves, net.U);
  copyFamily(vCurves, net.V);
  net.uClosed = closedFamily(net.U);
  net.vClosed = closedFamily(net.V);
  if (snapTable) AutoSnapGordonNetwork(net.U.data(), net.U.size(), net.V.data(), net.V.size(), snapTable, false);
  // A ring family is closed by repeating the other family's first curve.
  if (net.uClosed && net.V.size() > 0) net.V.list.push_back(detachedCopy(net.V.list[0]));
  if (net.vClosed && net.U.size() > 0) net.U.list.push_back(detachedCopy(net.U.list[0]));
  if (net.U.size() < 2 || net.V.size() < 2) return refuse(status, kGridFailed, "two curves in each family");

  OwnedCurves keptU, keptV;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt == 0) net.orient(status);
    else net.undoReversals();
    keepCopies(net.U, keptU);
    keepCopies(net.V, keptV);
    const auto placesU = placesOf(net.U), placesV = placesOf(net.V);
    OrientAndOrderGordonCurves(net.U.data(), net.U.size(), net.V.data(), net.V.size(), net.uClosed, net.vClosed,
                               status);
    if (status->code != kGordonOk) return refuse(status, *status, "a curve misses the other family");
    followOrder(keptU, net.U, placesU);
    followOrder(keptV, net.V, placesV);
    GORDON_INTER** table = ComputeGordonInter(net.U.data(), net.U.size(), net.V.data(), net.V.size(), modeA, modeB,
                                              net.uClosed, net.vClosed, status);
    if (status->code != kGordonOk) {
      freeRows(table);
      return refuse(status, *status, "a U curve and a V curve do not meet");
    }
    ARRAY u = arrayOf(net.U.list), v = arrayOf(net.V.list);
    const GORDON_NET grid{u, v, modeA, modeB, net.uClosed, net.vClosed, table};
    GEN3D* shape = Init_GEN3D(kKindShape, nullptr);
    *status = GordonPtsREP3D(shape, &grid);
    Free(u);
    Free(v);
    if (status->code == kGordonOk) {
      TopoRectMeshGordonREP3D(shape, net.uClosed, net.vClosed);
      if (controlled)
        makeControlled(asRep(shape), keptU, keptV, table, modeA, modeB, net.uClosed, net.vClosed);
      freeRows(table);
      return shape;
    }
    Free_GEN3D(shape);
    freeRows(table);
    // A grid that cannot be cut may come from the orientation's reversals:
    // once more without them.
  }
  return refuse(status, *status, "the point grid cannot be built");
}

// ---- Refresh ------------------------------------------------------------------------------

namespace {

bool refuseUpdate(const char* why) {
  setLastError("UpdateGordonPtsREP3D", why);
  return false;
}

// The control curves of a Gordon shape (the curves themselves).
bool controlFamilies(REP3D* shape, const GORDON_INFO* info, std::vector<GEN3D*>& U, std::vector<GEN3D*>& V) {
  GEN3D* ug = firstChild(shape->ctrl);
  GEN3D* vg = ug ? ug->next : nullptr;
  if (!isGroup(ug) || !isGroup(vg)) return false;
  for (GEN3D* c = firstChild(ug); c; c = c->next) U.push_back(c);
  for (GEN3D* c = firstChild(vg); c; c = c->next) V.push_back(c);
  if (int(U.size()) < info->nU || int(V.size()) < info->nV || info->nU < 1 || info->nV < 1) return false;
  U.resize(size_t(info->nU));
  V.resize(size_t(info->nV));
  for (GEN3D* c : U)
    if (!isCurve(c)) return false;
  for (GEN3D* c : V)
    if (!isCurve(c)) return false;
  return true;
}

GORDON_STATUS pointsFrom(GEN3D* shape, std::vector<GEN3D*>& U, std::vector<GEN3D*>& V, const GORDON_INFO* info,
                         GORDON_INTER** table) {
  ARRAY u = arrayOf(U), v = arrayOf(V);
  const GORDON_NET net{u, v, info->modeA, info->modeB, info->uClosed, info->vClosed, table};
  const GORDON_STATUS status = GordonPtsREP3D(shape, &net);
  Free(u);
  Free(v);
  return status;
}

// A closed network's crossings found again on copies whose rings are opened
// at their seams, with the stored coefficients.
GORDON_STATUS closedNetworkPoints(GEN3D* shape, const std::vector<GEN3D*>& U, const std::vector<GEN3D*>& V,
                                  const GORDON_INFO* info) {
  OwnedCurves u, v;
  for (GEN3D* c : U) u.list.push_back(detachedCopy(c));
  for (GEN3D* c : V) v.list.push_back(detachedCopy(c));
  if (info->uClosed) v.list.push_back(detachedCopy(V[0]));
  if (info->vClosed) u.list.push_back(detachedCopy(U[0]));
  GORDON_STATUS status;
  OrientAndOrderGordonCurves(u.data(), u.size(), v.data(), v.size(), info->uClosed, info->vClosed, &status);
  if (status.code != kGordonOk) return status;
  GORDON_INTER** table = ComputeGordonInter(u.data(), u.size(), v.data(), v.size(), info->modeA, info->modeB,
                                            info->uClosed, info->vClosed, &status);
  if (status.code == kGordonOk) {
    for (int i = 0; info->table && i < info->nU; ++i)
      for (int k = 0; k < info->nV; ++k) {
        table[i][k].coefU = info->table[i][k].coefU;
        table[i][k].coefV = info->table[i][k].coefV;
      }
    status = pointsFrom(shape, u.list, v.list, info, table);
  }
  freeRows(table);
  return status;
}

}  // namespace

bool UpdateGordonPtsREP3D(GEN3D* obj) {
  if (!isShape(obj) || !(obj->status & kCtrlGordon) || !asRep(obj)->ctrlInfo)
    return refuseUpdate("a shape in the Gordon control mode");
  REP3D* shape = asRep(obj);
  const auto* info = static_cast<const GORDON_INFO*>(shape->ctrlInfo);
  std::vector<GEN3D*> U, V;
  if (!controlFamilies(shape, info, U, V)) return refuseUpdate("a control object of U and V curve groups");
  GORDON_STATUS status;
  if (info->uClosed || info->vClosed) {
    status = closedNetworkPoints(obj, U, V, info);
  } else {
    if (!info->table) return refuseUpdate("a stored crossing table");
    status = pointsFrom(obj, U, V, info, info->table);
  }
  if (status.code != kGordonOk) return refuseUpdate("the network no longer fits the shape's grid");
  Update_Box_GEN3D(obj);
  return true;
}
