// Triangular and N-sided Coons shapes.
//
// Three boundaries give a triangular surface over barycentric parameters:
// each point blends the three pairs of opposite boundary points met along
// the lines through it parallel to the sides.  N boundaries give N
// quadrilateral sectors meeting at a centre (the mean of the sides'
// middles): sector k is bounded by the second half of side k, the first half
// of side k + 1 and two straight sides to the centre, so that side
// middles and the centre are shared by neighbouring sectors.
#include <algorithm>
#include <vector>

#include "coons_blend.h"
#include "coons_boundary.h"
#include "geokern/curvecut.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/nurbs.h"
#include "geokern/nurbs_build.h"
#include "geokern/nurbs_edit.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_knots.h"
#include "geokern/nurbs_refine.h"
#include "geokern/patch.h"
#include "geokern/reorder.h"
#include "geokern/weld.h"
#include "layer_foundation.h"
#include "layer_model.h"

using namespace geokern;
using namespace geokern::coons;

namespace {

constexpr int kTriSides = 3;
// Steps per knot span of the NURBS sectors.
constexpr int kSectorSteps = 5;
// The degenerate sides of the two-curve patch: three coincident control
// points of degree 2 over one span.
constexpr int kDegenerateDegree = 2;
constexpr int kDegeneratePoints = 3;
const double kDegenerateKnots[] = {0, 0, 0, 1, 1, 1};

inline int sidedRowStart(int i, int n) { return i * n - i * (i - 1) / 2; }

// A barycentric ratio num / den; 1 where the denominator vanishes (at the
// corners).
inline double ratio(double num, double den) { return std::fabs(den) < kEpsilon ? 1.0 : num / den; }

// Visits every point (i, j) of the triangular layout with its barycentric
// parameters, u and v accumulated as the grid routines do.
template <class Fn>
void forEachTriPoint(int n, Fn fn) {
  const double step = 1.0 / (n - 1);
  double u = 0;
  for (int i = 0; i < n; ++i, u += step) {
    double v = 0;
    for (int j = 0; j < n - i; ++j, v += step) fn(i, j, u, v, 1 - u - v);
  }
}

// The (n - 1)^2 triangles of the layout, row by row: first those standing
// on row r, then those hanging from row r + 1.
void writeTriFacets(int* f, int n) {
  for (int r = 0; r + 1 < n; ++r) {
    const int lo = sidedRowStart(r, n), hi = sidedRowStart(r + 1, n);
    for (int k = 0; k < n - 1 - r; ++k) {
      *f++ = 3;
      *f++ = lo + k;
      *f++ = hi + k;
      *f++ = lo + k + 1;
    }
    for (int k = 0; k < n - 2 - r; ++k) {
      *f++ = 3;
      *f++ = lo + k + 1;
      *f++ = hi + k;
      *f++ = hi + k + 1;
    }
  }
}

// ---- N sides: polylines -----------------------------------------------------------------

POINT3D meanOf(const std::vector<D3>& points) {
  D3 sum;
  for (const D3& p : points) sum = sum + p;
  return f3((1.0 / double(points.size())) * sum);
}

// Sectors of polylines of 2h + 1 points each, chained.
bool polylineSectors(GEN3D** copies, int count, int a, int b, std::vector<GEN3D*>& sectors) {
  const int h = asRep(copies[0])->numPts / 2;
  std::vector<D3> middles;
  for (int k = 0; k < count; ++k) middles.push_back(d3(asRep(copies[k])->points[h]));
  const POINT3D centre = meanOf(middles);
  std::vector<POINT3D> toCentre(size_t(h + 1)), fromCentre(size_t(h + 1));
  for (int k = 0; k < count; ++k) {
    const POINT3D* side = asRep(copies[k])->points;
    const POINT3D* next = asRep(copies[(k + 1) % count])->points;
    SegmentPoints3D(toCentre.data(), &side[h], &centre, h);
    SegmentPoints3D(fromCentre.data(), &centre, &next[h], h);
    POINT3D** grid = Reseau_Coons_3D(toCentre.data(), next, side + h, fromCentre.data(), h + 1, h + 1, a, b);
    if (!grid) return false;
    sectors.push_back(RectMeshREP3D(grid, h + 1, h + 1));
    freeRows(grid);
  }
  return true;
}

// ---- N sides: NURBS ---------------------------------------------------------------------

// Balanced curve records released together.
struct Balanced {
  // Declared first: BalanceCurves writes it while the curves are made.
  int degree = 0;
  NURBS** curves = nullptr;
  int count = 0;
  Balanced(NURBS* const* source, int n) : curves(BalanceCurves(source, n, &degree)), count(curves ? n : 0) {}
  ~Balanced() {
    for (int k = 0; k < count; ++k) Free_NURBS(curves[k]);
    Free(curves);
  }
  Balanced(const Balanced&) = delete;
  Balanced& operator=(const Balanced&) = delete;
  NURBS* operator[](int k) const { return curves[k]; }
};

double middleParam(const NURBS* c) { return 0.5 * (c->knots[0] + c->knots[c->numKnots - 1]); }

POINT3D pointAt(const NURBS* c, double t) {
  POINT3D p;
  Calcul_Point_Segment_NURBS(&p, c, Indice_Segment(c->knots, t, c->degree, c->numPts), t);
  return p;
}

// The patch of two curves running side by side between the same two ends:
// degenerate first and last columns at those ends.
GEN3D* twoCurvePatch(NURBS* first, NURBS* second) {
  // The chain leaves the second curve running back; it must run beside the
  // first, and reversal changes its knots.
  Renverser_NURBS(second);
  Equilibrer_Noeuds(first, second);
  if (first->numPts != second->numPts) {
    setLastError("NCoons_REP3D", "the two curves cannot share one knot vector");
    return nullptr;
  }
  NURBS* ends[2] = {Allouer_NURBS(kDegeneratePoints, kDegenerateDegree),
                    Allouer_NURBS(kDegeneratePoints, kDegenerateDegree)};
  const POINT3D corners[2] = {first->ctrlPts[0], first->ctrlPts[first->numPts - 1]};
  for (int e = 0; e < 2; ++e) {
    std::copy(std::begin(kDegenerateKnots), std::end(kDegenerateKnots), ends[e]->knots);
    for (int k = 0; k < kDegeneratePoints; ++k) {
      ends[e]->ctrlPts[k] = corners[e];
      ends[e]->weights[k] = 1.0;
    }
  }
  const int columns = second->numPts;
  POINT4D** net = Reseau_Coons_4D(ends[0]->ctrlPts, ends[0]->weights, ends[1]->ctrlPts, ends[1]->weights,
                                  first->ctrlPts, first->weights, second->ctrlPts, second->weights, kDegeneratePoints,
                                  columns, kHermiteBlending, kHermiteBlending);
  PATCH_NURBS* patch = net ? Editer_Patch_NURBS(kDegenerateDegree, first->degree, net, kDegeneratePoints, columns,
                                                ends[0]->knots, first->knots)
                           : nullptr;
  freeRows(net);
  Free_NURBS(ends[0]);
  Free_NURBS(ends[1]);
  return patchObject(patch, kSectorSteps, kSectorSteps);
}

// Sectors of NURBS curves balanced to one degree and one knot vector.
bool nurbsSectors(const Balanced& bal, const POINT3D& centre, std::vector<GEN3D*>& sectors) {
  const int n = bal.count, p = bal.degree;
  std::vector<NURBS*> seconds, firsts;
  bool cut = true;
  for (int k = 0; k < n; ++k) {
    const NURBS* side = bal[k];
    const NURBS* next = bal[(k + 1) % n];
    seconds.push_back(Cut_Piece_NURBS(side, middleParam(side), side->knots[side->numKnots - 1]));
    firsts.push_back(Cut_Piece_NURBS(next, next->knots[0], middleParam(next)));
    cut = cut && seconds.back() && firsts.back();
  }
  bool built = false;
  if (cut) {
    const Balanced B1(seconds.data(), n), B2(firsts.data(), n);
    built = B1.curves && B2.curves;
    for (int k = 0; built && k < n; ++k) {
      const int cu = B1[k]->numPts, cv = B2[k]->numPts;
      NURBS* toCentre = Droite_NURBS_Knots(&B1[k]->ctrlPts[0], &centre, B2[k]->knots, B2[k]->numKnots, p);
      NURBS* fromCentre = Droite_NURBS_Knots(&centre, &B2[k]->ctrlPts[cv - 1], B1[k]->knots, B1[k]->numKnots, p);
      POINT4D** net = toCentre && fromCentre
                          ? Reseau_Coons_4D(B1[k]->ctrlPts, B1[k]->weights, fromCentre->ctrlPts, fromCentre->weights,
                                            toCentre->ctrlPts, toCentre->weights, B2[k]->ctrlPts, B2[k]->weights, cu,
                                            cv, kHermiteBlending, kHermiteBlending)
                          : nullptr;
      PATCH_NURBS* patch = net ? Editer_Patch_NURBS(p, p, net, cu, cv, B1[k]->knots, B2[k]->knots) : nullptr;
      freeRows(net);
      Free_NURBS(toCentre);
      Free_NURBS(fromCentre);
      GEN3D* sector = patchObject(patch, kSectorSteps, kSectorSteps);
      if (sector) sectors.push_back(sector);
      built = sector != nullptr;
    }
  }
  for (NURBS* piece : seconds) Free_NURBS(piece);
  for (NURBS* piece : firsts) Free_NURBS(piece);
  if (!built) setLastError("NCoons_REP3D", "a NURBS sector cannot be built");
  return built;
}

// The working copies of NCoons_REP3D, released together.
struct Copies {
  std::vector<GEN3D*> objects;
  ~Copies() {
    for (GEN3D* c : objects) Free_GEN3D(c);
  }
};

}  // namespace

// ---- Triangular surfaces --------------------------------------------------------------

POINT3D* TriCoonsPts(const POINT3D* A, const POINT3D* B, const POINT3D* C, int n, COONS_BLEND F0, COONS_BLEND F1) {
  if (n < kMinBoundaryPoints || !A || !B || !C) {
    setLastError("TriCoonsPts", "three sides of at least two points");
    return nullptr;
  }
  auto* out = static_cast<POINT3D*>(Alloc(n * (n + 1) / 2, int(sizeof(POINT3D))));
  forEachTriPoint(n, [&](int i, int j, double u, double v, double w) {
    const int k = n - 1 - i - j;
    const double s1 = ratio(v, v + w), s2 = ratio(w, w + u), s3 = ratio(v, v + u);
    const D3 P = u * (F0(s1) * d3(A[i]) + F1(s1) * d3(B[n - 1 - i])) +
                 v * (F0(s2) * d3(B[j]) + F1(s2) * d3(C[n - 1 - j])) +
                 w * (F0(s3) * d3(A[i + j]) + F1(s3) * d3(C[k]));
    out[sidedRowStart(i, n) + j] = f3(P);
  });
  return out;
}

POINT3D* TriCoonsTanPts(const POINT3D* A, const POINT3D* B, const POINT3D* C, POINT3D* TA, POINT3D* TB, POINT3D* TC,
                        int n, COONS_BLEND H0, COONS_BLEND H1, COONS_BLEND H2, COONS_BLEND H3) {
  if (n < kMinBoundaryPoints || !A || !B || !C || !TA || !TB || !TC) {
    setLastError("TriCoonsTanPts", "three sides of at least two points with their tangents");
    return nullptr;
  }
  // Each corner entry points from the corner along the neighbouring side.
  auto diff = [](const POINT3D& a, const POINT3D& b) { return f3(d3(a) - d3(b)); };
  TA[0] = diff(C[n - 2], C[n - 1]);
  TA[n - 1] = diff(B[1], B[0]);
  TB[0] = diff(A[n - 2], A[n - 1]);
  TB[n - 1] = diff(C[1], C[0]);
  TC[0] = diff(B[n - 2], B[n - 1]);
  TC[n - 1] = diff(A[1], A[0]);
  auto* out = static_cast<POINT3D*>(Alloc(n * (n + 1) / 2, int(sizeof(POINT3D))));
  forEachTriPoint(n, [&](int i, int j, double u, double v, double w) {
    const int k = n - 1 - i - j;
    const double s1 = ratio(u, u + w), s2 = ratio(w, w + v), s3 = ratio(u, u + v);
    const D3 X = H0(s1) * d3(A[j]) + (u + w) * H1(s1) * d3(TA[j]) - (u + w) * H2(s1) * d3(TB[n - 1 - j]) +
                 H3(s1) * d3(B[n - 1 - j]);
    const D3 Y = H0(s2) * d3(B[i]) + (v + w) * H1(s2) * d3(TB[i]) - (v + w) * H2(s2) * d3(TC[n - 1 - i]) +
                 H3(s2) * d3(C[n - 1 - i]);
    const D3 Z = H0(s3) * d3(A[i + j]) + (u + v) * H1(s3) * d3(TA[i + j]) - (u + v) * H2(s3) * d3(TC[k]) +
                 H3(s3) * d3(C[k]);
    out[sidedRowStart(i, n) + j] = f3(v * X + u * Y + w * Z);
  });
  return out;
}

GEN3D* TriCoons_REP3D(GEN3D** objects, int a) {
  if (!objects) return nullptr;
  Boundaries bounds(kTriSides);
  if (!bounds.take(objects, "TriCoons_REP3D") || !bounds.chain("TriCoons_REP3D")) return nullptr;
  int n = 0;
  for (int k = 0; k < kTriSides; ++k) n = std::max(n, bounds.points(k));
  for (int k = 0; k < kTriSides; ++k) bounds.resample(k, n);
  bounds.dropNurbs();
  const POINT3D* A = bounds.curve(0)->points;
  const POINT3D* B = bounds.curve(1)->points;
  const POINT3D* C = bounds.curve(2)->points;
  const BlendPair pair = blendPair(a);
  POINT3D* points = bounds.strips() ? TriCoonsTanPts(A, B, C, bounds.tangents(0), bounds.tangents(1),
                                                     bounds.tangents(2), n, hermite0, hermite1, hermite2, hermite3)
                                    : TriCoonsPts(A, B, C, n, pair.start, pair.end);
  if (!points) return nullptr;
  REP3D* shape = asRep(Init_GEN3D(kKindShape, nullptr));
  shape->numPts = n * (n + 1) / 2;
  shape->points = points;
  shape->proj = static_cast<PROJ_POINT*>(Alloc(shape->numPts, int(sizeof(PROJ_POINT))));
  shape->numFacets = (n - 1) * (n - 1);
  shape->facetLen = 4 * shape->numFacets;
  shape->facets = static_cast<int*>(Alloc(shape->facetLen, int(sizeof(int))));
  writeTriFacets(shape->facets, n);
  Cree_aretes_forme(shape);
  return shape;
}

// ---- N-sided surfaces -------------------------------------------------------------------

GEN3D* NCoons_REP3D(GEN3D** objects, int count, int a, int b) {
  if (!objects || count < 2 || countStrips(objects, count) < 0) {
    setLastError("NCoons_REP3D", "two or more curves or strips");
    return nullptr;
  }
  // Strips count as their boundary rows here: the sectors have no use for
  // the cross tangents.
  Copies working;
  bool allNurbs = true;
  for (int k = 0; k < count; ++k) {
    POINT3D* tangents = nullptr;
    working.objects.push_back(StripToCurveREP3D(objects[k], &tangents));
    Free(tangents);
    allNurbs = allNurbs && curveRecord(objects[k]);
    if (asRep(working.objects.back())->numPts < kMinBoundaryPoints) {
      setLastError("NCoons_REP3D", "every boundary needs at least two points");
      return nullptr;
    }
  }
  if (!allNurbs) {
    // An odd count puts a point at every side's middle.
    int m = 0;
    for (GEN3D* c : working.objects) m = std::max(m, asRep(c)->numPts);
    if (m % 2 == 0) ++m;
    for (GEN3D*& c : working.objects) {
      if (asRep(c)->numPts == m) continue;
      GEN3D* resampled = Fixer_nb_points_courbe(asRep(c), m, 1);
      if (!resampled) return nullptr;
      resampled->next = nullptr;
      Free_GEN3D(c);
      c = resampled;
    }
  }
  if (!ConnectedCurves(working.objects.data(), count, nullptr)) {
    setLastError("NCoons_REP3D", "the boundaries do not close into a chain");
    return nullptr;
  }
  std::vector<GEN3D*> sectors;
  bool built = false;
  if (allNurbs) {
    std::vector<NURBS*> records;
    for (GEN3D* c : working.objects) records.push_back(curveRecord(c));
    const Balanced bal(records.data(), count);
    if (!bal.curves) return nullptr;
    if (count == 2) return twoCurvePatch(bal[0], bal[1]);
    std::vector<D3> middles;
    for (int k = 0; k < count; ++k) middles.push_back(d3(pointAt(bal[k], middleParam(bal[k]))));
    built = nurbsSectors(bal, meanOf(middles), sectors);
  } else {
    built = polylineSectors(working.objects.data(), count, a, b, sectors);
  }
  ARRAY welded = built ? Weld_REP3D(sectors.data(), int(sectors.size())) : nullptr;
  for (GEN3D* s : sectors) Free_GEN3D(s);
  if (!welded) return nullptr;
  GEN3D* result = Group_GEN3D(welded, false);
  Free(welded);
  return result;
}

POINT3D** NSidedCoons(const POINT3D* points, int N, int step, int a, int b) {
  // The middle of each side must be one of its points.
  if (!points || N < 1 || step < 2 || step % 2) {
    setLastError("NSidedCoons", "a polygon of one or more sides of an even step");
    return nullptr;
  }
  const int h = step / 2;
  std::vector<D3> middles;
  for (int k = 0; k < N; ++k) middles.push_back(d3(points[h + k * step]));
  const POINT3D centre = meanOf(middles);
  auto** grids = static_cast<POINT3D**>(Alloc(N, int(sizeof(POINT3D*))));
  std::vector<POINT3D> toCentre(size_t(h + 1)), fromCentre(size_t(h + 1));
  for (int k = 0; k < N; ++k) {
    const POINT3D* mid = points + h + k * step;
    const POINT3D* corner = k + 1 < N ? points + (k + 1) * step : points;
    SegmentPoints3D(toCentre.data(), &mid[0], &centre, h);
    SegmentPoints3D(fromCentre.data(), &centre, &corner[h], h);
    grids[k] = static_cast<POINT3D*>(Alloc((h + 1) * (h + 1), int(sizeof(POINT3D))));
    Reseau_Coons_Bezier(grids[k], toCentre.data(), corner, mid, fromCentre.data(), h + 1, h + 1, a, b, 0);
  }
  return grids;
}

void SegmentPoints3D(POINT3D* out, const POINT3D* p0, const POINT3D* p1, int n) {
  out[0] = *p0;
  if (n < 1) return;
  const POINT3D step{(p1->x - p0->x) / float(n), (p1->y - p0->y) / float(n), (p1->z - p0->z) / float(n)};
  POINT3D at = *p0;
  for (int k = 1; k < n; ++k) {
    at = {at.x + step.x, at.y + step.y, at.z + step.z};
    out[k] = at;
  }
  // The end is p1 itself, not the sum of the steps: sectors meet at shared
  // centres and side middles only when those are bit for bit the same.
  out[n] = *p1;
}
