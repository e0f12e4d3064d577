// Control points of NURBS-backed curves and shapes: their addresses by
// control-point number, the control polygon or net as an object of its own,
// a control grid read back from a grid object, the spans the selected
// control points act on, and the coupling that keeps coincident control
// points selected together.
//
// Numbering, shared with the occurrence code and Update_NURBS_REP3D: curve
// point k is control point k; patch point k is control point
// (k mod numPtsU, k div numPtsU), the u index fastest.
//
// A selection is read as a control-point selection only from an object that
// shows its control net (control-point mode): otherwise the tags cover its
// display points, whose indices mean something else and run past the net.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "geokern/bounds.h"
#include "geokern/memory.h"
#include "geokern/nurbs.h"
#include "geokern/nurbs_knots.h"
#include "geokern/object.h"
#include "geokern/occur.h"
#include "geokern/occuraddr.h"
#include "geokern/vecmath.h"
#include "layer_model.h"

namespace {

// The cells of a net quad: a count word and four corners.
constexpr int kQuadInts = 5;
// A control grid is one Alloc block: its byte size must fit an int.
constexpr long long kMaxGridPoints = INT32_MAX / int(sizeof(POINT3D));

NURBS* curveOf(GEN3D* obj) {
  return geokern::isCurve(obj) && (obj->status & kStatusNurbs) ? static_cast<NURBS*>(geokern::asRep(obj)->nurbs) : nullptr;
}

PATCH_NURBS* patchOf(GEN3D* obj) {
  return geokern::isShape(obj) && (obj->status & kStatusNurbs) ? static_cast<PATCH_NURBS*>(geokern::asRep(obj)->nurbs) : nullptr;
}

int ctrlCount(GEN3D* obj) {
  if (const NURBS* c = curveOf(obj)) return c->numPts;
  if (const PATCH_NURBS* s = patchOf(obj)) return s->numPtsU * s->numPtsV;
  return 0;
}

// The point tags of an object showing its net are its control points'.
bool selected(GEN3D* obj, int k) {
  const Occur& tags = geokern::asRep(obj)->ptOccur;
  return HasOccur(&tags) && k < tags.count && (tags.tags[k] & kTagSelected);
}

// Point k of the source's control selection goes to point k of ctrl.
void carrySelection(GEN3D* source, GEN3D* ctrl) {
  if (!geokern::showsCtrlNet(source)) return;
  const int n = ctrlCount(source);
  for (int k = 0; k < n; ++k)
    if (selected(source, k)) Ajoute_point_occur(ctrl, occurGetPoint(ctrl, k));
}

// Gives a fresh object its n points, their screen records and its box.
void takePoints(REP3D* r, POINT3D* points, int n) {
  r->numPts = n;
  r->points = points;
  r->proj = static_cast<PROJ_POINT*>(Alloc(n, int(sizeof(PROJ_POINT))));
}

// Always an open polyline: a closed curve shows its closure by equal first
// and last control points.
GEN3D* controlPolygon(const NURBS* c) {
  if (c->numPts < 1 || !c->ctrlPts) return nullptr;
  GEN3D* poly = Init_GEN3D(kStatusClassifyPoints, nullptr);
  dataSetGEN3DStatus(poly, kKindCurve | kStatusOpen, true);
  REP3D* r = geokern::asRep(poly);
  auto* points = static_cast<POINT3D*>(Alloc(c->numPts, int(sizeof(POINT3D))));
  std::copy(c->ctrlPts, c->ctrlPts + c->numPts, points);
  takePoints(r, points, c->numPts);
  r->gridRow = c->numPts;
  Cree_aretes_courbe(poly);
  Update_Box_GEN3D(poly);
  return poly;
}

// Net point j nu + i is control point (i, j); the quads turn (i, j),
// (i + 1, j), (i + 1, j + 1), (i, j + 1), against the display mesh.
GEN3D* controlNet(const PATCH_NURBS* s) {
  const int nu = s->numPtsU, nv = s->numPtsV;
  if (nu < 1 || nv < 1 || !s->ctrlPts) return nullptr;
  GEN3D* net = Init_GEN3D(kStatusClassifyPoints, nullptr);
  REP3D* r = geokern::asRep(net);
  auto* points = static_cast<POINT3D*>(Alloc(nu * nv, int(sizeof(POINT3D))));
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i) points[j * nu + i] = s->ctrlPts[i][j];
  takePoints(r, points, nu * nv);
  const int quads = (nu - 1) * (nv - 1);
  if (quads > 0) {
    r->facets = static_cast<int*>(Alloc(quads * kQuadInts, int(sizeof(int))));
    int* f = r->facets;
    for (int j = 0; j + 1 < nv; ++j)
      for (int i = 0; i + 1 < nu; ++i) {
        *f++ = 4;
        *f++ = j * nu + i;
        *f++ = j * nu + i + 1;
        *f++ = (j + 1) * nu + i + 1;
        *f++ = (j + 1) * nu + i;
      }
    r->numFacets = quads;
    r->facetLen = quads * kQuadInts;
  }
  Cree_aretes_forme(net);
  Update_Box_GEN3D(net);
  return net;
}

GEN3D* leafControl(GEN3D* obj) {
  GEN3D* ctrl = nullptr;
  if (const NURBS* c = curveOf(obj)) ctrl = controlPolygon(c);
  else if (const PATCH_NURBS* s = patchOf(obj)) ctrl = controlNet(s);
  if (ctrl) carrySelection(obj, ctrl);
  return ctrl;
}

// ---- Spans of the selected control points -------------------------------------------

// Writes a list made here into a caller's list grown by Realloc.
void handOver(const std::vector<int>& made, int** list) {
  if (made.empty()) return;
  *list = static_cast<int*>(Realloc(*list, int(made.size() * sizeof(int))));
  std::copy(made.begin(), made.end(), *list);
}

// The selected points come in increasing order, and so do the first and last
// spans of their ranges: the pairs stay sorted and apart, and a new range can
// only overlap the last pair (as Intervalles_de_Modif_2 would find it).
void curveLimits(GEN3D* obj, const NURBS* c, std::vector<int>* spans, std::vector<int>* moved) {
  for (int k = 0; k < c->numPts; ++k) {
    if (!selected(obj, k)) continue;
    moved->push_back(k);
    int first = 0, last = 0;
    Indice_de_Modif(c, k, &first, &last);
    if (!spans->empty() && first <= spans->back()) spans->back() = std::max(spans->back(), last);
    else spans->insert(spans->end(), {first, last});
  }
}

// Each control point is visited once, so the moved pairs are distinct; the
// span cells are marked on a grid sized from the record: a span runs below
// the point count, or is the degree itself when that is not below it.
void patchLimits(GEN3D* obj, const PATCH_NURBS* s, std::vector<int>* cells, std::vector<int>* moved) {
  const int nu = s->numPtsU, nv = s->numPtsV;
  const int rows = std::max(nu, s->degreeU + 1), columns = std::max(nv, s->degreeV + 1);
  std::vector<bool> listed(size_t(rows) * size_t(columns), false);
  for (int k = 0; k < nu * nv; ++k) {
    if (!selected(obj, k)) continue;
    const int i = k % nu, j = k / nu;
    moved->insert(moved->end(), {i, j});
    int fu = 0, fv = 0, lu = 0, lv = 0;
    Indices_de_Modif_Patch(s, i, j, &fu, &fv, &lu, &lv);
    for (int su = fu; su <= lu; ++su)
      for (int sv = fv; sv <= lv; ++sv) {
        const size_t cell = size_t(su) * size_t(columns) + size_t(sv);
        if (listed[cell]) continue;
        listed[cell] = true;
        cells->insert(cells->end(), {su, sv});
      }
  }
}

// ---- Coupled selection ---------------------------------------------------------------

// Set while a coupling runs: the tag changes it makes call back through the
// selection primitives, and those calls return at once.
bool gCoupling = false;

class CouplingRun {
 public:
  CouplingRun() { gCoupling = true; }
  ~CouplingRun() { gCoupling = false; }
  CouplingRun(const CouplingRun&) = delete;
  CouplingRun& operator=(const CouplingRun&) = delete;
};

// Selects (add) or deselects point k unless it is so already; true when it
// changed.
bool bringTo(GEN3D* obj, int k, bool add) {
  if (selected(obj, k) == add) return false;
  if (add) FlagObjByIndex(obj, kOccurPoint, k, kTagSelected);
  else UnflagObjByIndex(obj, kOccurPoint, k, kTagSelected);
  return true;
}

// The end control points of a closed curve, paired as Est_Ferme closes it:
// equal first and last points, or the first p repeated as the last p.
void coupleCurve(GEN3D* obj, const NURBS* c, bool add) {
  if ((obj->status & kStatusOpen) || c->numPts < 2 || !Est_Ferme(c)) return;
  const int n = c->numPts, p = c->degree;
  std::vector<std::pair<int, int>> pairs;
  if (Egal_POINT3D(&c->ctrlPts[0], &c->ctrlPts[n - 1])) pairs.emplace_back(0, n - 1);
  else
    for (int i = 0; i < p && i < n - p + i; ++i) pairs.emplace_back(i, n - p + i);
  for (const auto& [a, b] : pairs)
    if (selected(obj, a) != selected(obj, b)) bringTo(obj, selected(obj, a) == add ? b : a, add);
}

// The boundary points scanned for every control point, each once: both u
// ends when the patch closes in u (equal first and last rows), else a u end
// that collapses to one point; the same in v.  None when the patch closes in
// neither direction, collapsed boundaries notwithstanding.
std::vector<int> scannedBoundary(const PATCH_NURBS* s) {
  const int nu = s->numPtsU, nv = s->numPtsV;
  const bool closedU = Egalite_V0_V1(s), closedV = Egalite_U0_U1(s);
  if (!closedU && !closedV) return {};
  const int collapsed = Frontieres_Degenerees(s, kFirstColumn | kLastColumn | kFirstRow | kLastRow);
  const bool firstU = closedU || (collapsed & kFirstRow), lastU = closedU || (collapsed & kLastRow);
  const bool firstV = closedV || (collapsed & kFirstColumn), lastV = closedV || (collapsed & kLastColumn);
  std::vector<bool> on(size_t(nu) * size_t(nv), false);
  for (int j = 0; j < nv; ++j) {
    if (firstU) on[size_t(j * nu)] = true;
    if (lastU) on[size_t(j * nu + nu - 1)] = true;
  }
  for (int i = 0; i < nu; ++i) {
    if (firstV) on[size_t(i)] = true;
    if (lastV) on[size_t((nv - 1) * nu + i)] = true;
  }
  std::vector<int> out;
  for (int k = 0; k < nu * nv; ++k)
    if (on[size_t(k)]) out.push_back(k);
  return out;
}

// Every control point in the requested state brings the scanned boundary
// points equal to it along.  Passes over the points in order until one
// changes nothing give the closure the primitives' nested calls would
// reach; only the boundary points still to change are compared.
void couplePatch(GEN3D* obj, const PATCH_NURBS* s, bool add) {
  const int nu = s->numPtsU, nv = s->numPtsV;
  if (nu < 1 || nv < 1 || !s->ctrlPts) return;
  std::vector<int> pending;
  for (int q : scannedBoundary(s))
    if (selected(obj, q) != add) pending.push_back(q);
  auto at = [&](int k) -> const POINT3D& { return s->ctrlPts[k % nu][k / nu]; };
  for (bool changed = true; changed && !pending.empty();) {
    changed = false;
    for (int k = 0; k < nu * nv && !pending.empty(); ++k) {
      if (selected(obj, k) != add) continue;
      for (size_t x = 0; x < pending.size();) {
        if (!Egal_POINT3D(&at(pending[x]), &at(k))) {
          ++x;
          continue;
        }
        changed |= bringTo(obj, pending[x], add);
        pending[x] = pending.back();
        pending.pop_back();
      }
    }
  }
}

}  // namespace

POINT3D* GetCtrlPtREP3D(GEN3D* obj, int k) {
  if (k < 0 || k >= ctrlCount(obj)) return nullptr;
  if (NURBS* c = curveOf(obj)) return c->ctrlPts ? &c->ctrlPts[k] : nullptr;
  PATCH_NURBS* s = patchOf(obj);
  return s->ctrlPts ? &s->ctrlPts[k % s->numPtsU][k / s->numPtsU] : nullptr;
}

GEN3D* Poly_Ctrl(GEN3D* tree) {
  if (!tree) return nullptr;
  if (geokern::isGroup(tree)) return geokern::groupOfResults(tree, [](GEN3D* c) { return Poly_Ctrl(c); });
  return leafControl(tree);
}

POINT3D** REP3D_to_POINT3D(int nu, int nv, GEN3D* grid) {
  const long long cells = (long long)nu * nv;
  if (nu < 1 || nv < 1 || cells > kMaxGridPoints || !geokern::isRep(grid) || geokern::asRep(grid)->numPts > cells) return nullptr;
  const REP3D* r = geokern::asRep(grid);
  auto* block = static_cast<POINT3D*>(Alloc(nu * nv, int(sizeof(POINT3D))));
  auto** rows = static_cast<POINT3D**>(Alloc(nu + 1, int(sizeof(POINT3D*))));
  for (int i = 0; i <= nu; ++i) rows[i] = block + i * nv;
  for (int m = 0; m < r->numPts; ++m) rows[m % nu][m / nu] = r->points[m];
  return rows;
}

void Update_Occur_Limit(GEN3D* obj, int** spans, int* spanCount, int** moved, int* movedCount) {
  *spanCount = 0;
  *movedCount = 0;
  if (!geokern::showsCtrlNet(obj)) return;
  std::vector<int> madeSpans, madeMoved;
  const NURBS* c = curveOf(obj);
  if (c) curveLimits(obj, c, &madeSpans, &madeMoved);
  else patchLimits(obj, patchOf(obj), &madeSpans, &madeMoved);
  handOver(madeSpans, spans);
  handOver(madeMoved, moved);
  // Pairs of spans; curve points one by one, patch points as (i, j) pairs.
  *spanCount = int(madeSpans.size()) / 2;
  *movedCount = c ? int(madeMoved.size()) : int(madeMoved.size()) / 2;
}

void Update_NURBS_Selection(GEN3D* obj, int add) {
  if (gCoupling || !geokern::showsCtrlNet(obj)) return;
  CouplingRun run;
  if (const NURBS* c = curveOf(obj)) coupleCurve(obj, c, add != 0);
  else if (const PATCH_NURBS* s = patchOf(obj)) couplePatch(obj, s, add != 0);
}
