// Random bump and relaxation of curves and meshes.
#include <cmath>
#include <cstdint>
#include <ctime>
#include <vector>

#include "geokern/control.h"
#include "geokern/group.h"
#include "geokern/measures.h"
#include "geokern/memory.h"
#include "geokern/meshtools.h"
#include "geokern/normals.h"
#include "geokern/nurbs.h"
#include "geokern/objnormals.h"
#include "geokern/occur.h"
#include "geokern/occuraddr.h"
#include "geokern/testing.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "layer_model.h"

using geokern::asRep;
using geokern::isRep;
using geokern::firstChild;
using geokern::isGroup;
using geokern::isNurbsBacked;

namespace {

// A negative value lets the system clock supply the seed; zero or more is used as the seed itself,
// which makes the random values repeatable.
long gSeedClock = -1;

// Whole seconds are the finest step, so two fills within the same second start from the same seed
// and give the same values.
uint32_t seedSeconds() { return gSeedClock >= 0 ? uint32_t(gSeedClock) : uint32_t(std::time(nullptr)); }

bool isControlled(GEN3D* obj) { return isRep(obj) && (obj->status & kCtrlModes) && asRep(obj)->ctrl; }
bool inCtrlPointMode(GEN3D* obj) { return isNurbsBacked(obj) && (obj->status & kStatusCtrlPoints); }

// Points an object gives in walk order; visit(obj, k) is called for each
// contributing leaf (a leaf in its own right or a NURBS object's control
// points).
template <typename Visit>
void walk(GEN3D* node, Visit&& visit) {
  if (!node) return;
  if (isGroup(node)) {
    for (GEN3D* c = firstChild(node); c; c = c->next) walk(c, visit);
    return;
  }
  if (!isRep(node)) return;
  if (isControlled(node)) {
    walk(asRep(node)->ctrl, visit);
    return;
  }
  // The count passed here sets how far the callers advance their array offset. Arrays from
  // RandomCoeffNormGEN3D line up in Bump_GEN3D because both use this walk, so the tree and its
  // modes must not change in between.
  visit(node, inCtrlPointMode(node) ? occurGetMax(node, 1) : asRep(node)->numPts);
}

POINT3D cross(const POINT3D& a, const POINT3D& b) {
  POINT3D out;
  Produit_vect(&out, &a, &b);
  return out;
}

// A NaN, an infinity or a component of 1e30 or more is refused, so that one bad cell cannot spoil
// the mean at the control points around it.
bool usable(const POINT3D& n) { return std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z) && std::fabs(n.x) < 1e30f && std::fabs(n.y) < 1e30f && std::fabs(n.z) < 1e30f; }

// Normals of the control net of a NURBS patch: each interior control point
// the normalised mean of its four cells' normals, the frontier ones zero.
void patchNetNormals(GEN3D* obj, POINT3D* out, int k) {
  int nu = 0, nv = 0;
  POINT3D** net = GetPtsPATCH_NURBS(static_cast<PATCH_NURBS*>(asRep(obj)->nurbs), &nu, &nv);
  // On a missing net or a count that differs from the caller's, nothing is written and the entries
  // keep the zeros set by RandomCoeffNormGEN3D.
  if (!net || nu * nv != k) return;
  std::vector<POINT3D> cells(size_t(std::max(0, (nu - 1) * (nv - 1))));
  for (int i = 0; i + 1 < nu; ++i)
    for (int j = 0; j + 1 < nv; ++j) {
      const POINT3D quad[4] = {net[i][j], net[i][j + 1], net[i + 1][j + 1], net[i + 1][j]};
      POINT3D n;
      Normale_liste(&n, quad, 4);
      // Cells are stored with u running fastest, nu - 1 to a row: in a 4 x 3 net, cell i = 2, j =
      // 1 lands at 1 * 3 + 2 = 5.
      cells[size_t(j * (nu - 1) + i)] = usable(n) ? n : zero3D;
    }
  // Frontier entries are skipped, not cleared, and rely on the caller's zeros. A 4 x 4 net writes
  // entries 5, 6, 9 and 10.
  for (int i = 1; i + 1 < nu; ++i)
    for (int j = 1; j + 1 < nv; ++j) {
      POINT3D sum = zero3D;
      for (int di = -1; di <= 0; ++di)
        for (int dj = -1; dj <= 0; ++dj) AddSelf3D(&sum, &cells[size_t((j + dj) * (nu - 1) + i + di)]);
      const double len = Norme_POINT3D(&sum);
      out[j * nu + i] = len > 0 ? *DivSelf3D(&sum, len) : zero3D;
    }
}

// Tangent x curve normal at every point of a curve, from the given polyline.
void curveNormals(REP3D* polyline, const POINT3D& normal, POINT3D* out, int k) {
  POINT3D* tangents = Tangentes(polyline, 0);
  if (!tangents) return;
  // Both bounds are needed, since a control polygon's point count is not tied here to the k
  // entries reserved in out. The product is not normalised, and a tangent parallel to the normal
  // gives zero.
  for (int j = 0; j < k && j < polyline->numPts; ++j) out[j] = cross(tangents[j], normal);
  Free(tangents);
}

// Fills k entries by kind: control net, control polygon, mesh or plain curve. The array must
// arrive zeroed, because several paths return early or leave entries alone, and a zero normal
// later means the point does not move.
void objectNormals(GEN3D* obj, POINT3D* out, int k) {
  if (k <= 0) return;
  if (inCtrlPointMode(obj)) {
    if (obj->status & kKindShape) {
      patchNetNormals(obj, out, k);
      return;
    }
    // Along the control polygon; while it cannot be had the points stay.
    GEN3D* poly = Poly_Ctrl(obj);
    if (!poly) return;
    POINT3D normal;
    Normale_GEN3D(&normal, obj);
    curveNormals(asRep(poly), normal, out, k);
    Free_GEN3D(poly);
    return;
  }
  if (obj->status & kKindShape) {
    POINT3D* facetNormals = nullptr;
    // The vertex normals go straight to out; the facet normals are a by-product that has to be
    // freed here.
    FillMeshNormalsREP3D(obj, out, &facetNormals, kNormalsAverage);
    Free(facetNormals);
    return;
  }
  POINT3D normal;
  Normale_GEN3D(&normal, obj);
  curveNormals(asRep(obj), normal, out, k);
}

}  // namespace

void geokernTestSetSeedClock(long seconds) { gSeedClock = seconds; }

void FillRandomCoeff(double* values, int count) {
  uint32_t state = seedSeconds();
  for (int i = 0; i < count; ++i) {
    // The unsigned product wraps by design. Bits 16 to 30 give 0 to 32767, so both 0.0 and 1.0 can
    // occur; seed 0 gives state 2531011, then 38, then 38 / 32767 or about 0.00116.
    state = state * 214013u + 2531011u;
    values[i] = double((state >> 16) & 0x7FFF) / 32767.0;
  }
}

// The caller owns the array and releases it with Free; a count below 1 gives null.
double* RandomCoeff(int count) {
  if (count < 1) return nullptr;
  auto* values = static_cast<double*>(Alloc(count, int(sizeof(double))));
  FillRandomCoeff(values, count);
  return values;
}

// Walks the tree twice, first to size the arrays and then to fill them leaf by leaf. Both pointers
// must be null or hold kernel memory on entry, as they are reallocated or freed. Returns the
// number of entries.
int RandomCoeffNormGEN3D(GEN3D* tree, double** coeffs, POINT3D** normals) {
  if (!coeffs || !normals) return 0;
  long total = 0;
  walk(tree, [&](GEN3D*, int k) { total += k; });
  // With no points, or too many for the byte size of the coefficients to fit an int, the old
  // arrays are released and nulled so that the caller keeps no dangling pointer.
  if (total <= 0 || total > INT32_MAX / int(sizeof(double))) {
    Free(*coeffs);
    Free(*normals);
    *coeffs = nullptr;
    *normals = nullptr;
    return 0;
  }
  const int n = int(total);
  *coeffs = static_cast<double*>(Realloc(*coeffs, n * int(sizeof(double))));
  *normals = static_cast<POINT3D*>(Realloc(*normals, n * int(sizeof(POINT3D))));
  for (int i = 0; i < n; ++i) (*normals)[i] = zero3D;
  int at = 0;
  walk(tree, [&](GEN3D* obj, int k) {
    FillRandomCoeff(*coeffs + at, k);
    objectNormals(obj, *normals + at, k);
    at += k;
  });
  return n;
}

void Bump_GEN3D(GEN3D* tree, POINT3D* normals, double* coeffs, double lo, double hi) {
  if (!tree) return;
  // Arrays are made here when both are absent, and then freed at the end. If just one is given,
  // the call does nothing, and the caller's own arrays are never freed.
  const bool made = !normals && !coeffs;
  if (made && RandomCoeffNormGEN3D(tree, &coeffs, &normals) == 0) return;
  if (!normals || !coeffs) return;
  // Asked once for the whole tree: a selected point anywhere holds back the unselected points of
  // all the other objects too.
  const bool selection = dataGroupHasSelectedOccur(tree, 1);
  int at = 0;
  walk(tree, [&](GEN3D* obj, int k) {
    const bool ctrlPoints = inCtrlPointMode(obj);
    // Outside control-point mode a NURBS object's display follows its
    // control points: moving the display would be undone at once.
    if (ctrlPoints || !isNurbsBacked(obj)) {
      for (int j = 0; j < k; ++j) {
        if (selection && !HasTagOccurREP3D(asRep(obj), 1, j, kTagSelected)) continue;
        POINT3D* p = ctrlPoints ? GetCtrlPtREP3D(obj, j) : &asRep(obj)->points[j];
        if (!p) continue;
        const POINT3D& n = normals[at + j];
        // The coefficient slides the distance from lo to hi: with lo = -1 and hi = 3, a
        // coefficient of 0.75 moves the point 2 along its normal.
        const double d = lo + (hi - lo) * coeffs[at + j];
        p->x = float(double(p->x) + double(n.x) * d);
        p->y = float(double(p->y) + double(n.y) * d);
        p->z = float(double(p->z) + double(n.z) * d);
      }
    }
    // The offset advances for skipped objects as well, since the arrays hold entries for them;
    // otherwise later objects would read their neighbours' values.
    at += k;
  });
  UpdateGEN3DByCtrl(tree, 0);
  if (made) {
    Free(coeffs);
    Free(normals);
  }
}

// ---- Relaxation ---------------------------------------------------------------------

namespace {

// Goal position for one point, in double precision; while set is false, applyTargets leaves the
// point where it is.
struct Target {
  double x = 0, y = 0, z = 0;
  bool set = false;
};

// Moves every point with a target by factor x (target - p), all at once.
void applyTargets(REP3D* obj, const std::vector<Target>& targets, double factor) {
  for (int i = 0; i < obj->numPts; ++i) {
    const Target& t = targets[size_t(i)];
    if (!t.set) continue;
    POINT3D& p = obj->points[i];
    // A factor of 0 keeps the point and 1 puts it on the target: from 2 toward 6 with 0.5 gives 4.
    p.x = float(double(p.x) + factor * (t.x - double(p.x)));
    p.y = float(double(p.y) + factor * (t.y - double(p.y)));
    p.z = float(double(p.z) + factor * (t.z - double(p.z)));
  }
}

int farEnd(const REP3D* obj, int e, int v) {
  const EDGE& ed = obj->edges[e];
  return ed.first == v ? ed.second : ed.first;
}

bool pointSelected(REP3D* obj, int i) { return HasTagOccurREP3D(obj, 1, i, kTagSelected); }

void relaxCurveNeighbours(REP3D* obj, double factor, std::vector<Target>& targets) {
  TOPOLOGY* topo = GetTopologyREP3D(obj, kTopoVertexEdges);
  if (!topo || !topo->vertexEdges) return;
  const bool sel = obj->ptOccur.selected > 0;
  for (int i = 0; i < obj->numPts; ++i) {
    const int* row = topo->vertexEdges[i];
    // A row holds its edge count, then the edge indices. Ends of an open curve have one edge and
    // stay; beyond two edges, just the first two are used.
    if (row[0] < 2 || (sel && !pointSelected(obj, i))) continue;
    const POINT3D& a = obj->points[farEnd(obj, row[1], i)];
    const POINT3D& b = obj->points[farEnd(obj, row[2], i)];
    targets[size_t(i)] = {(double(a.x) + b.x) / 2, (double(a.y) + b.y) / 2, (double(a.z) + b.z) / 2, true};
  }
  applyTargets(obj, targets, factor);
}

void relaxShapeNeighbours(REP3D* obj, double factor, bool keepBorders, std::vector<Target>& targets) {
  TOPOLOGY* topo = GetTopologyREP3D(obj, kTopoVertexEdges | kTopoVertexFacets);
  if (!topo || !topo->vertexEdges || !topo->vertexFacets) return;
  const bool selEdges = obj->edgeOccur.selected > 0;
  for (int i = 0; i < obj->numPts; ++i) {
    const int* edges = topo->vertexEdges[i];
    // An inner grid point has 4 edges and 4 facets, a border point 3 and 2, a corner 2 and 1, so
    // unequal counts mark the border.
    if (keepBorders && edges[0] != topo->vertexFacets[i][0]) continue;
    double sx = 0, sy = 0, sz = 0;
    int k = 0;
    for (int m = 1; m <= edges[0]; ++m) {
      // When edges are selected, neighbours are reached through those alone, and a point needs at
      // least two such edges to move.
      if (selEdges && !HasTagOccurREP3D(obj, 2, edges[m], kTagSelected)) continue;
      const POINT3D& q = obj->points[farEnd(obj, edges[m], i)];
      sx += q.x;
      sy += q.y;
      sz += q.z;
      ++k;
    }
    if (k < 2) continue;
    targets[size_t(i)] = {sx / k, sy / k, sz / k, true};
  }
  applyTargets(obj, targets, factor);
}

void relaxCurveCentres(REP3D* obj, double factor, std::vector<Target>& targets) {
  const int ne = obj->numEdges;
  if (ne < 1) return;
  std::vector<Target> mids(static_cast<size_t>(ne));
  for (int e = 0; e < ne; ++e) {
    const POINT3D& a = obj->points[obj->edges[e].first];
    const POINT3D& b = obj->points[obj->edges[e].second];
    mids[size_t(e)] = {(double(a.x) + b.x) / 2, (double(a.y) + b.y) / 2, (double(a.z) + b.z) / 2, true};
  }
  const bool closed = !(obj->status & kStatusOpen);
  const bool sel = obj->ptOccur.selected > 0;
  // Relies on edge q - 1 and edge q meeting at point q. A closed curve wraps point 0 to the last
  // edge; an open one keeps both ends. Points at x = 0, 4, 6 have midpoints 2 and 5, so the middle
  // target is 3.5.
  for (int q = closed ? 0 : 1; q <= ne - 1 && q < obj->numPts; ++q) {
    if (sel && !pointSelected(obj, q)) continue;
    const Target& m0 = mids[size_t(q == 0 ? ne - 1 : q - 1)];
    const Target& m1 = mids[size_t(q)];
    targets[size_t(q)] = {(m0.x + m1.x) / 2, (m0.y + m1.y) / 2, (m0.z + m1.z) / 2, true};
  }
  applyTargets(obj, targets, factor);
}

void relaxShapeCentres(REP3D* obj, double factor, bool keepBorders, std::vector<Target>& targets) {
  TOPOLOGY* topo = GetTopologyREP3D(obj, kTopoVertexEdges | kTopoVertexFacets);
  if (!topo || !topo->vertexEdges || !topo->vertexFacets) return;
  std::vector<Target> centres(static_cast<size_t>(obj->numFacets));
  const int* f = obj->facets;
  for (int k = 0; k < obj->numFacets; ++k) {
    POINT3D c;
    Centre_gravite_facette(&c, obj, f);
    centres[size_t(k)] = {c.x, c.y, c.z, true};
    f += f[0] + 1;
  }
  const bool sel = obj->ptOccur.selected > 0;
  for (int i = 0; i < obj->numPts; ++i) {
    const int* facets = topo->vertexFacets[i];
    if (facets[0] < 1 || (sel && !pointSelected(obj, i))) continue;
    if (keepBorders) {
      const int* edges = topo->vertexEdges[i];
      int count = edges[0];
      // With a selection, edges count when they lead to a selected neighbour, which also holds the
      // rim of the selection: four facets but three selected neighbours leaves the point in place.
      if (sel) {
        count = 0;
        for (int m = 1; m <= edges[0]; ++m) count += pointSelected(obj, farEnd(obj, edges[m], i)) ? 1 : 0;
      }
      if (count != facets[0]) continue;
    }
    Target t{0, 0, 0, true};
    for (int m = 1; m <= facets[0]; ++m) {
      const Target& c = centres[size_t(facets[m])];
      t.x += c.x;
      t.y += c.y;
      t.z += c.z;
    }
    t.x /= facets[0];
    t.y /= facets[0];
    t.z /= facets[0];
    targets[size_t(i)] = t;
  }
  applyTargets(obj, targets, factor);
}

// One relaxation of a working curve or shape.  Targets come from the
// positions at the start of each iteration.
void relaxWorking(REP3D* obj, int iterations, double factor, int flags) {
  // If both mode flags are set, neighbours win; with neither, nothing moves.
  const int mode = (flags & kRelaxNeighbours) ? 1 : (flags & kRelaxCentres) ? 2 : 0;
  if (mode == 0 || obj->numPts < 1) return;
  const bool shape = (obj->status & kKindShape) != 0;
  if (flags & kRelaxSelection) {
    // Neighbour mode on a shape is steered by selected edges, the other cases by selected points.
    // An object lacking the relevant selection is left alone.
    const bool edgesRead = mode == 1 && shape;
    if ((edgesRead ? obj->edgeOccur.selected : obj->ptOccur.selected) <= 0) return;
  }
  const bool keepBorders = (flags & kRelaxKeepBorders) != 0;
  std::vector<Target> targets;
  for (int it = 0; it < iterations; ++it) {
    // Old targets must be cleared, or a point skipped in this iteration would be pulled to its
    // previous goal.
    targets.assign(size_t(obj->numPts), Target{});
    if (mode == 1)
      shape ? relaxShapeNeighbours(obj, factor, keepBorders, targets) : relaxCurveNeighbours(obj, factor, targets);
    else
      shape ? relaxShapeCentres(obj, factor, keepBorders, targets) : relaxCurveCentres(obj, factor, targets);
  }
}

void relaxLeaf(GEN3D* obj, int iterations, double factor, int flags) {
  if (!isNurbsBacked(obj)) {
    relaxWorking(asRep(obj), iterations, factor, flags);
    return;
  }
  // A NURBS object relaxes its control polygon or net; without one it stays.
  GEN3D* work = Poly_Ctrl(obj);
  if (!work) return;
  relaxWorking(asRep(work), iterations, factor, flags);
  Update_NURBS_REP3D(obj, work);
  Free_GEN3D(work);
}

}  // namespace

void Unbump_GEN3D(GEN3D* tree, int iterations, double factor, int flags) {
  if (!tree) return;
  // The flag is raised before descending, so the children inherit it and those without a selection
  // stay still.
  if (!(flags & kRelaxSelection) && (dataGroupHasSelectedOccur(tree, 1) || dataGroupHasSelectedOccur(tree, 2)))
    flags |= kRelaxSelection;
  if (isGroup(tree)) {
    for (GEN3D* c = firstChild(tree); c; c = c->next) Unbump_GEN3D(c, iterations, factor, flags);
    return;
  }
  if (!isRep(tree)) return;
  if (isControlled(tree))
    Unbump_GEN3D(asRep(tree)->ctrl, iterations, factor, flags);
  else
    relaxLeaf(tree, iterations, factor, flags);
  // Runs after the control object has been relaxed, so that the controlled object is refreshed
  // from the moved points.
  UpdateGEN3DByCtrl(tree, 0);
}
