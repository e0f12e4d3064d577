// Gordon networks: crossing tables (exact crossings of polylines, closest
// approach of every pair), snapping pairs that miss each other, the host's
// tangent coefficients, and the orientation and ordering that turn curves
// drawn in any order and direction into an ordered network.
//
// A crossing is a pair of equal samples (Egal_POINT3D).  Orientation makes
// every curve of a family run the same way: open curves start on one curve
// of the other family, rings turn the same way about the direction in which
// the other family advances.  Ordering opens rings at the crossing they
// share with the closing repeat of the other family (the repeat meets the
// ring at the very point where the first curve does) and sorts each family
// along the first curve of the other.
#include <algorithm>
#include <cfloat>
#include <unordered_map>
#include <vector>

#include "geokern/geom3d.h"
#include "geokern/invert.h"
#include "geokern/normals.h"
#include "geokern/nurbs.h"
#include "geokern/nurbs_solve.h"
#include "geokern/patch.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "layer_foundation.h"
#include "layer_model.h"

namespace {

// Where the closest-approach scan of a pair starts.
constexpr double kFarApart = FLT_MAX;
// The coefficients the analysis proposes when asked.
constexpr double kProposedCoefficient = 10.0;

// The samples a network is compared by: the polyline points, or with nurbs
// the knot points p .. n of the curve's record.  None for anything else.
struct Samples {
  const POINT3D* points = nullptr;
  int count = 0;
};

Samples samplesOf(GEN3D* curve, bool nurbs) {
  if (!geokern::isCurve(curve)) return {};
  REP3D* c = geokern::asRep(curve);
  if (!nurbs) return c->points && c->numPts > 0 ? Samples{c->points, c->numPts} : Samples{};
  auto* record = static_cast<NURBS*>(GetNURBSObjREP3D(curve));
  if (!record || !GetKnotPtsNURBS(record)) return {};
  const int p = GetDegreeNURBS(record), n = GetNumPtsNURBS(record);
  return n >= p ? Samples{GetKnotPtsNURBS(record) + p, n - p + 1} : Samples{};
}

bool allNurbs(GEN3D** curves, int n) {
  for (int i = 0; i < n; ++i)
    if (!curves[i] || !(curves[i]->status & kStatusNurbs) || !GetNURBSObjREP3D(curves[i])) return false;
  return true;
}

void setStatus(GORDON_STATUS* status, int code, int first, int second) {
  if (status) *status = {code, first, second};
}

// The first pair of equal samples, a's index outer; false when none.
bool firstCrossing(const Samples& a, const Samples& b, int* la, int* mb) {
  for (int l = 0; l < a.count; ++l)
    for (int m = 0; m < b.count; ++m)
      if (Egal_POINT3D(&a.points[l], &b.points[m])) {
        *la = l;
        *mb = m;
        return true;
      }
  return false;
}

bool touches(const Samples& s, const POINT3D& p) {
  for (int m = 0; m < s.count; ++m)
    if (Egal_POINT3D(&s.points[m], &p)) return true;
  return false;
}

// Unit tangent at sample l of a polyline; on a ring that repeats its first
// point at the end, the seam's tangent runs across the repeat.
POINT3D tangentAt(const Samples& s, int l, bool seam) {
  POINT3D t{};
  if (seam && s.count >= 3) Direction(&t, &s.points[s.count - 2], &s.points[0], &s.points[1]);
  else Tangente_POINT3D(&t, s.points, s.count, l, 1, 1);
  return t;
}

}  // namespace

// ---- Crossing tables --------------------------------------------------------------------

GORDON_INTER** ComputeGordonInter(GEN3D** u, int nU, GEN3D** v, int nV, int modeA, int modeB, bool uClosed,
                                  bool vClosed, GORDON_STATUS* status) {
  setStatus(status, kGordonOk, -1, -1);
  if (!u || !v || nU < 1 || nV < 1) {
    geokern::setLastError("ComputeGordonInter", "two families of at least one curve");
    setStatus(status, kGordonMissingCrossing, -1, -1);
    return nullptr;
  }
  auto** table = geokern::allocRows<GORDON_INTER>(nU, nV);
  const bool tangents = modeA == kTangentBlending && modeB == kTangentBlending;
  for (int i = 0; i < nU; ++i) {
    const Samples us = samplesOf(u[i], false);
    int j = 0;
    for (int k = 0; k < nV; ++k) {
      const Samples vs = samplesOf(v[k], false);
      int l = 0, m = 0;
      if (!firstCrossing(us, vs, &l, &m)) {
        if (status) {
          setStatus(status, kGordonMissingCrossing, i, k);
          return table;
        }
        continue;
      }
      GORDON_INTER& r = table[i][j];
      r.uCurve = i;
      r.vCurve = k;
      // The closing repeat meets a ring where its first curve does: that
      // crossing is the ring's end, not its start.
      const bool uRepeat = j > 0 && l == table[i][0].uPoint;
      const bool vRepeat = i > 0 && m == table[0][j].vPoint;
      r.uPoint = uRepeat ? us.count - 1 : l;
      r.vPoint = vRepeat ? vs.count - 1 : m;
      if (tangents) {
        r.point = us.points[l];
        r.tangentU = tangentAt(us, l, uClosed && (l == 0 || uRepeat));
        r.tangentV = tangentAt(vs, m, vClosed && (m == 0 || vRepeat));
      }
      ++j;
    }
  }
  return table;
}

bool AnalyseGordonNetwork(GEN3D** u, int nU, GEN3D** v, int nV, GORDON_INTER*** table, bool setCoefficients) {
  if (!table) return false;
  *table = nullptr;
  if (!u || !v || nU < 0 || nV < 0) {
    geokern::setLastError("AnalyseGordonNetwork", "two curve arrays");
    return false;
  }
  const bool nurbs = allNurbs(u, nU) && allNurbs(v, nV);
  *table = geokern::allocRows<GORDON_INTER>(nU + 1, nV + 1);
  bool meets = true;
  for (int i = 0; i < nU; ++i) {
    const Samples a = samplesOf(u[i], nurbs);
    for (int k = 0; k < nV; ++k) {
      const Samples b = samplesOf(v[k], nurbs);
      double best = kFarApart;
      int ia = -1, ib = -1;
      for (int x = 0; x < a.count && best >= kEpsilon; ++x)
        for (int y = 0; y < b.count; ++y) {
          const double d = Distance3D(&a.points[x], &b.points[y]);
          if (d < best) {
            best = d;
            ia = x;
            ib = y;
            if (best < kEpsilon) break;
          }
        }
      GORDON_INTER& r = (*table)[i][k];
      r.uPoint = ia;
      r.vPoint = ib;
      r.distance = best;
      r.state = best >= kEpsilon ? kGordonApart : kGordonMeets;
      if (setCoefficients) r.coefU = r.coefV = kProposedCoefficient;
      meets = meets && r.state == kGordonMeets;
    }
  }
  return meets;
}

void AutoSnapGordonNetwork(GEN3D** u, int nU, GEN3D** v, int nV, GORDON_INTER** table, bool nurbs) {
  if (!u || !v || !table) return;
  for (int i = 0; i < nU; ++i)
    for (int k = 0; k < nV; ++k) {
      const GORDON_INTER& r = table[i][k];
      if (!(r.state & kGordonApart)) continue;
      const Samples a = samplesOf(u[i], nurbs), b = samplesOf(v[k], nurbs);
      // A curve without samples left its indices at -1.
      if (r.uPoint < 0 || r.vPoint < 0 || r.uPoint >= a.count || r.vPoint >= b.count) continue;
      POINT3D mid;
      MiddlePOINT3D(&mid, &a.points[r.uPoint], &b.points[r.vPoint]);
      if (!nurbs) {
        geokern::asRep(u[i])->points[r.uPoint] = mid;
        geokern::asRep(v[k])->points[r.vPoint] = mid;
        continue;
      }
      for (auto [curve, index] : {std::pair{u[i], r.uPoint}, std::pair{v[k], r.vPoint}}) {
        auto* record = static_cast<NURBS*>(GetNURBSObjREP3D(curve));
        const int at = GetDegreeNURBS(record) + index;
        double t = GetKnotsNURBS(record)[at];
        POINT3D delta;
        Sub3D(&delta, &mid, &GetKnotPtsNURBS(record)[at]);
        // Moves the control points so that the curve's point at t moves by
        // delta; 2 lets every point of its span move.
        Modify_Pts_NURBS(record, &t, 1, &delta, 2);
        Update_Forme(curve);
      }
    }
}

void ChangeGordonCoeffTan(int which, double coefU, double coefV, GORDON_INTER** table, int rows, int columns,
                          bool replace) {
  if (!table || rows < 1 || columns < 1) return;
  bool anySelected = false;
  for (int i = 0; i < rows && !anySelected; ++i)
    for (int k = 0; k < columns; ++k) anySelected = anySelected || (table[i][k].state & kGordonSelected);
  auto change = [replace](double& coef, double value) { coef = replace ? value : coef + value; };
  for (int i = 0; i < rows; ++i)
    for (int k = 0; k < columns; ++k) {
      GORDON_INTER& r = table[i][k];
      if (anySelected && !(r.state & kGordonSelected)) continue;
      if (which == 0 || which == 1) change(r.coefU, coefU);
      if (which == 0 || which == 2) change(r.coefV, coefV);
    }
}

// ---- Orientation ------------------------------------------------------------------------

int FirstCrossingIndex(GEN3D* a, GEN3D* b, bool nurbs) {
  const Samples sa = samplesOf(a, nurbs), sb = samplesOf(b, nurbs);
  for (int l = 0; l < sa.count; ++l)
    if (touches(sb, sa.points[l])) return l;
  return -1;
}

namespace {

void reverseCurve(GEN3D** a, int i, uint8_t* reversed) {
  Inverser_courbe(a[i]);
  if (reversed) reversed[i] ^= 1;
}

bool orientOpenFamily(GEN3D** a, int nA, GEN3D** b, int nB, bool nurbs, GORDON_STATUS* status, uint8_t* reversed) {
  const Samples first = samplesOf(a[0], nurbs);
  GEN3D* reference = nullptr;
  for (int j = 0; j < nB && !reference && first.count > 0; ++j)
    if (touches(samplesOf(b[j], nurbs), first.points[0])) reference = b[j];
  if (!reference) {
    setStatus(status, kGordonNoReference, 0, -1);
    return false;
  }
  const Samples ref = samplesOf(reference, nurbs);
  for (int i = 0; i < nA; ++i) {
    const Samples s = samplesOf(a[i], nurbs);
    if (s.count > 0 && touches(ref, s.points[s.count - 1])) reverseCurve(a, i, reversed);
  }
  return true;
}

geokern::D3 polygonNormal(const std::vector<POINT3D>& points) {
  POINT3D n{};
  Normale_liste(&n, points.data(), int(points.size()));
  return geokern::d3(n);
}

geokern::D3 curveNormal(GEN3D* curve, bool nurbs) {
  const Samples s = samplesOf(curve, nurbs);
  return polygonNormal(std::vector<POINT3D>(s.points, s.points + s.count));
}

bool uncomputable(geokern::D3 n) { return isZeroVec(n) || n.x == kNoNormal || n.y == kNoNormal || n.z == kNoNormal; }

// Rings of a turned alike about the direction in which family b advances:
// in normal mode the normal of the polygon of a ring's crossings with b (b
// taken in the order in which it crosses a[0]), in chord mode the chord from
// the crossing with b[0] to that with b[k].
bool orientClosedFamily(GEN3D** a, int nA, GEN3D** b, int nB, bool bClosed, bool nurbs, GORDON_STATUS* status,
                        uint8_t* reversed) {
  // Two rings in b would make the chord run to a third crossing that does
  // not exist: that network is compared by normals.
  bool chord = nB == 3 && (b[0]->status & kStatusOpen);
  std::vector<int> order(static_cast<size_t>(nB), 0), crossing(size_t(nB), 0);
  for (int j = 0; j < nB; ++j) {
    order[size_t(j)] = j;
    crossing[size_t(j)] = FirstCrossingIndex(a[0], b[j], nurbs);
    if (crossing[size_t(j)] < 0) {
      setStatus(status, kGordonNoReference, 0, 0);
      return false;
    }
  }
  if (!chord)
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return crossing[size_t(x)] < crossing[size_t(y)]; });
  // The chord's far end: the third crossing along a closed b, else the
  // second; never past the crossings there are.
  const int far = bClosed && nB > 2 ? 2 : std::min(1, nB - 1);
  std::vector<std::vector<POINT3D>> X(static_cast<size_t>(nA));
  for (int i = 0; i < nA; ++i) {
    const Samples s = samplesOf(a[i], nurbs);
    for (int j : order) {
      const int c = FirstCrossingIndex(a[i], b[j], nurbs);
      if (c < 0) {
        setStatus(status, kGordonNoReference, i, 0);
        return false;
      }
      X[size_t(i)].push_back(s.points[c]);
    }
  }
  auto chordOf = [&](int i) { return geokern::d3(X[size_t(i)][size_t(far)]) - geokern::d3(X[size_t(i)][0]); };
  std::vector<geokern::D3> D(static_cast<size_t>(nA));
  for (int i = 0; i < nA && !chord; ++i) {
    D[size_t(i)] = polygonNormal(X[size_t(i)]);
    chord = uncomputable(D[size_t(i)]);
  }
  if (chord)
    for (int i = 0; i < nA; ++i) D[size_t(i)] = chordOf(i);
  const geokern::D3 n0 = curveNormal(a[0], nurbs);
  const double s = geokern::dot(n0, D[0]) > kEpsilon ? 1 : -1;
  const geokern::D3 R = cross(n0, D[0]);
  for (int i = 1; i < nA; ++i) {
    const geokern::D3 n = curveNormal(a[i], nurbs);
    bool turn;
    if (chord) {
      turn = geokern::dot(geokern::cross(n, D[size_t(i)]), R) < -kEpsilon && !bClosed;
    } else {
      const double side = dot(n, D[size_t(i)]);
      turn = (side < -kEpsilon && s > 0) || (side > kEpsilon && s < 0);
    }
    if (turn) reverseCurve(a, i, reversed);
  }
  return true;
}

}  // namespace

bool OrientGordonFamily(GEN3D** a, int nA, bool aClosed, GEN3D** b, int nB, bool bClosed, bool nurbs,
                        GORDON_STATUS* status, uint8_t* reversed) {
  if (!a || !b || nA < 1 || nB < 1) {
    setStatus(status, kGordonNoReference, 0, -1);
    return false;
  }
  return aClosed ? orientClosedFamily(a, nA, b, nB, bClosed, nurbs, status, reversed)
                 : orientOpenFamily(a, nA, b, nB, nurbs, status, reversed);
}

// ---- Opening rings ------------------------------------------------------------------------

namespace {

// Source index of each of the n + 1 points after the split.
std::vector<int> splitOrder(int index, int n, bool open) {
  std::vector<int> from;
  if (open) {
    for (int k = 0; k <= n; ++k) from.push_back(k <= index ? k : k - 1);
  } else {
    for (int k = 0; k <= n; ++k) from.push_back((index + k) % n);
  }
  return from;
}

template <class T>
T* reordered(const T* src, const std::vector<int>& from) {
  auto* out = static_cast<T*>(Alloc(int(from.size()), int(sizeof(T))));
  for (size_t k = 0; k < from.size(); ++k) out[k] = src[from[k]];
  return out;
}

}  // namespace

void SplitCurveAtPointREP3D(int index, GEN3D* curve) {
  if (!geokern::isCurve(curve)) return;
  REP3D* c = geokern::asRep(curve);
  const int n = c->numPts;
  if (index < 0 || index >= n || !c->points) return;
  if (curve->status & kStatusNurbs) Libere_nurbs(curve);
  const std::vector<int> from = splitOrder(index, n, curve->status & kStatusOpen);
  POINT3D* points = reordered(c->points, from);
  Free(c->points);
  c->points = points;
  if (c->proj) {
    PROJ_POINT* proj = reordered(c->proj, from);
    Free(c->proj);
    c->proj = proj;
  }
  if (c->ptOccur.tags && c->ptOccur.count == n) {
    std::vector<uint8_t> tags(c->ptOccur.tags, c->ptOccur.tags + n);
    ReallocOccur(&c->ptOccur, n + 1);
    for (size_t k = 0; k < from.size(); ++k) c->ptOccur.tags[k] = tags[size_t(from[k])];
    ReallocOccur(&c->ptOccur, n + 1);
  }
  c->numPts = n + 1;
  if (c->gridRow == n) c->gridRow = n + 1;
  curve->status |= kStatusOpen;
  Cree_aretes_courbe(curve);
  geokern::fitOccur(&c->edgeOccur, c->numEdges);
  FreeTopoGEN3D(curve);
}

// ---- Ordering -------------------------------------------------------------------------------

namespace {

// The seam search's cells, keyed by the crossing's sample indices (l, m):
// only the crossings found are stored.
struct CellKey {
  int l, m;
  bool operator==(const CellKey&) const = default;
};
struct CellHash {
  size_t operator()(const CellKey& k) const { return std::hash<long long>()((long long)k.l << 32 | unsigned(k.m)); }
};
struct Cell {
  int owner;  // the curve of the family being opened
  int at;     // its sample index
};

// Opens every curve of the ring family at its seam: the crossing where a
// second curve of the other family (the closing repeat) meets it at the
// very point an earlier one did.  ringsAreU says which family the rings
// are; the status names the pair (U index, V index) that does not meet.
bool openRings(GEN3D** rings, int nR, GEN3D** others, int nO, bool ringsAreU, GORDON_STATUS* status) {
  std::unordered_map<CellKey, Cell, CellHash> cells;
  for (int r = 0; r < nR; ++r) {
    int seam = -1;
    const Samples rs = samplesOf(rings[r], false);
    for (int o = 0; o < nO; ++o) {
      // The U curve's index runs outer in the search either way.
      int l = 0, m = 0, at = 0;
      bool found;
      if (ringsAreU) {
        found = firstCrossing(rs, samplesOf(others[o], false), &l, &m);
        at = l;
      } else {
        found = firstCrossing(samplesOf(others[o], false), rs, &l, &m);
        at = m;
      }
      if (!found) {
        setStatus(status, kGordonMissingCrossing, ringsAreU ? r : o, ringsAreU ? o : r);
        return false;
      }
      const CellKey key{l, m};
      auto cell = cells.find(key);
      if (cell != cells.end() && cell->second.owner == r && cell->second.at == at) {
        seam = at;
        cells.erase(cell);
      } else {
        cells[key] = {r, at};
      }
    }
    if (seam >= 0) SplitCurveAtPointREP3D(seam, rings[r]);
  }
  return true;
}

struct Entry {
  int curve;
  int along;  // crossing index on the reference curve
};

// Sorts the family by where its curves cross the reference curve; with
// closed, the later of two curves crossing at one index (the closing
// repeat) moves to the reference's end.
bool sortAlong(GEN3D** family, int n, GEN3D* reference, bool familyIsV, bool closed, GORDON_STATUS* status) {
  const Samples ref = samplesOf(reference, false);
  std::vector<Entry> entries;
  for (int c = 0; c < n; ++c) {
    const Samples s = samplesOf(family[c], false);
    int l = 0, m = 0;
    const bool found = familyIsV ? firstCrossing(ref, s, &l, &m) : firstCrossing(s, ref, &m, &l);
    if (found) entries.push_back({c, l});
  }
  if (int(entries.size()) < n) {
    setStatus(status, kGordonMissingCrossing, -1, -1);
    return false;
  }
  if (closed)
    for (size_t x = 0; x < entries.size(); ++x)
      for (size_t y = 0; y < x; ++y)
        if (entries[y].along == entries[x].along) entries[x].along = ref.count - 1;
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) { return x.along < y.along; });
  std::vector<GEN3D*> sorted;
  for (const Entry& e : entries) sorted.push_back(family[e.curve]);
  std::copy(sorted.begin(), sorted.end(), family);
  return true;
}

}  // namespace

void OrientAndOrderGordonCurves(GEN3D** u, int nU, GEN3D** v, int nV, bool uClosed, bool vClosed,
                                GORDON_STATUS* status) {
  setStatus(status, kGordonOk, -1, -1);
  if (!u || !v || nU < 1 || nV < 1) {
    setStatus(status, kGordonMissingCrossing, -1, -1);
    return;
  }
  if (uClosed && !openRings(u, nU, v, nV, true, status)) return;
  if (vClosed && !openRings(v, nV, u, nU, false, status)) return;
  if (!sortAlong(v, nV, u[0], true, uClosed, status)) return;
  sortAlong(u, nU, v[0], false, vClosed, status);
}
