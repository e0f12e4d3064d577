// Border curves of meshes and the chaining of edge sets into curves.
#include "geokern/array.h"
#include "geokern/borders.h"
#include "geokern/control.h"
#include "geokern/group.h"
#include "geokern/nurbs.h"
#include "geokern/tagprop.h"
#include "mesh_internal.h"

namespace {

// Point tag of the wire: taken by a chain.
constexpr uint8_t kTaken = kTagWork;
// Point tag of the mesh: already copied into the wire.
constexpr uint8_t kInWire = kTagChanged;

bool taken(REP3D* wire, int v) { return HasTagOccurREP3D(wire, kOccurPoint, v, kTaken); }

// The lowest-numbered free point from `from` on with exactly `edges` edges
// (any number when edges < 0); -1 when none.
int firstFree(REP3D* wire, int** rows, int from, int edges) {
  for (int v = from; v < wire->numPts; ++v)
    if (!taken(wire, v) && (edges < 0 || rows[v][0] == edges)) return v;
  return -1;
}

// One chain of the wire as a new curve; map[v] receives the chain position
// of each wire point taken (-1 for the others) when map is given.
GEN3D* extractChain(REP3D* wire, int** rows, int* map) {
  REP3D* curve = geokern::asRep(Init_GEN3D(kKindCurve | kStatusOpen, wire));
  // The wire is a shape: the open bit it lends is clear.
  dataSetGEN3DStatus(curve, kStatusOpen, true);
  curve->points = static_cast<POINT3D*>(Alloc(wire->numPts, sizeof(POINT3D)));
  if (map)
    for (int v = 0; v < wire->numPts; ++v) map[v] = -1;
  int current = firstFree(wire, rows, 0, 1);
  if (current < 0) {
    current = firstFree(wire, rows, 0, -1);
    dataSetGEN3DStatus(curve, kStatusOpen, false);
  }
  auto take = [&](int v) {
    MarkOccurREP3D(wire, kOccurPoint, v, kTaken);
    if (map) map[v] = curve->numPts;
    curve->points[curve->numPts++] = wire->points[v];
  };
  take(current);
  for (int previous = -1; curve->numPts < wire->numPts;) {
    const int next = Autre_voisin(wire, current, rows, previous);
    if (next < 0) break;
    take(next);
    previous = current;
    current = next;
  }
  curve->points = static_cast<POINT3D*>(Realloc(curve->points, curve->numPts * int(sizeof(POINT3D))));
  Cree_aretes_forme(curve);
  curve->proj = static_cast<PROJ_POINT*>(Alloc(curve->numPts, sizeof(PROJ_POINT)));
  return curve;
}

bool hasBranch(const REP3D* wire, int** rows) {
  for (int v = 0; v < wire->numPts; ++v)
    if (rows[v][0] > 2) return true;
  return false;
}

// The wire of a mesh's border edges (those without a second facet), each
// end point copied once; sources[] receives the mesh number of each wire
// point.
struct BorderWire {
  REP3D* wire;
  int* sources;
};

BorderWire borderWire(REP3D* mesh, int tagMask) {
  UnmarkAllOccurREP3D(mesh, kOccurPoint, kInWire);
  TOPOLOGY* topo = GetTopologyREP3D(mesh, kTopoVertexEdges);
  int* sides = Cree_aretes_facettes(mesh, topo->vertexEdges);
  REP3D* wire = geokern::asRep(Init_GEN3D(kKindShape, mesh));
  FreeCtrlGEN3D(wire);
  wire->points = static_cast<POINT3D*>(Alloc(mesh->numPts, sizeof(POINT3D)));
  wire->edges = static_cast<EDGE*>(Alloc(mesh->numEdges, sizeof(EDGE)));
  int* sources = static_cast<int*>(Alloc(mesh->numPts, sizeof(int)));
  int* wireIndex = static_cast<int*>(Alloc(mesh->numPts, sizeof(int)));
  auto addPoint = [&](int p) {
    if (HasTagOccurREP3D(mesh, kOccurPoint, p, kInWire)) return wireIndex[p];
    MarkOccurREP3D(mesh, kOccurPoint, p, kInWire);
    sources[wire->numPts] = p;
    wire->points[wire->numPts] = mesh->points[p];
    return wireIndex[p] = wire->numPts++;
  };
  for (int e = 0; e < mesh->numEdges; ++e) {
    if (sides[2 * e + 1] >= 0) continue;
    const EDGE& edge = mesh->edges[e];
    if (tagMask && !HasTagOccurREP3D(mesh, kOccurPoint, edge.first, uint8_t(tagMask)) &&
        !HasTagOccurREP3D(mesh, kOccurPoint, edge.second, uint8_t(tagMask)))
      continue;
    const int a = addPoint(edge.first);
    const int b = addPoint(edge.second);
    wire->edges[wire->numEdges++] = EDGE{a, b};
  }
  UnmarkAllOccurREP3D(mesh, kOccurPoint, kInWire);
  Free(wireIndex);
  Free(sides);
  return BorderWire{wire, sources};
}

ARRAY meshBorders(REP3D* mesh, ARRAY* indexArrays, int tagMask) {
  BorderWire w = borderWire(mesh, tagMask);
  ARRAY curves = nullptr;
  if (w.wire->numPts > 0 && w.wire->numEdges > 0)
    curves = OrdonneArrayCurvesREP3D(w.wire, 1, indexArrays, w.sources);
  Free(w.sources);
  Free_GEN3D(w.wire);
  return curves;
}

// Sets a shape's point selection aside for the scope, so that the copy of
// its selected part takes its selected facets.
class PointSelectionAside {
 public:
  explicit PointSelectionAside(REP3D* rep) : rep_(rep), saved_(rep->ptOccur) { rep_->ptOccur = Occur{}; }
  ~PointSelectionAside() {
    FreeOccur(&rep_->ptOccur);
    rep_->ptOccur = saved_;
  }
  PointSelectionAside(const PointSelectionAside&) = delete;
  PointSelectionAside& operator=(const PointSelectionAside&) = delete;

 private:
  REP3D* rep_;
  Occur saved_;
};

GEN3D* copyOfSelectedFacets(REP3D* shape) {
  if (!HasSelectedOccur(&shape->ptOccur)) return CopyPartGEN3D(shape, false);
  PointSelectionAside aside(shape);
  return CopyPartGEN3D(shape, false);
}

}  // namespace

ARRAY OrdonneArrayCurvesREP3D(REP3D* wire, int branches, ARRAY* indexArrays, const int* sourceIndices) {
  if (!wire || wire->numPts <= 0) return nullptr;
  TOPOLOGY* topo = GetTopologyREP3D(wire, kTopoVertexEdges);
  int** rows = topo->vertexEdges;
  if (!branches && hasBranch(wire, rows)) return nullptr;
  const bool withIndices = indexArrays && sourceIndices;
  int* map = withIndices ? static_cast<int*>(Alloc(wire->numPts, sizeof(int))) : nullptr;
  ARRAY chains = nullptr;
  while (firstFree(wire, rows, 0, -1) >= 0) {
    GEN3D* chain = extractChain(wire, rows, map);
    chains = arrayAddEntry(chains, chain);
    if (!withIndices) continue;
    int* indices = static_cast<int*>(Alloc(geokern::asRep(chain)->numPts, sizeof(int)));
    for (int v = 0; v < wire->numPts; ++v)
      if (map[v] >= 0) indices[map[v]] = sourceIndices[v];
    *indexArrays = arrayAddEntry(*indexArrays, indices);
  }
  Free(map);
  MarkGEN3D(wire, kOccurPoint, kTaken, 0);
  return chains;
}

ARRAY Cree_ligne3d_bord(GEN3D* obj, ARRAY* indexArrays, int tagMask) {
  if (geokern::isGroup(obj)) {
    ARRAY all = nullptr;
    for (GEN3D* c = geokern::firstChild(obj); c; c = c->next) {
      ARRAY part = Cree_ligne3d_bord(c, indexArrays, tagMask);
      all = arrayAddArray(all, part);
      Free(part);
    }
    return all;
  }
  if (geokern::isCurve(obj)) return arrayAddEntry(nullptr, Copy_GEN3D(obj));
  if (!geokern::isShape(obj)) return nullptr;
  if (obj->status & kStatusNurbs) return Frontieres_Patch_REP3D(geokern::asRep(obj));
  return meshBorders(geokern::asRep(obj), indexArrays, tagMask);
}

GEN3D* SelectedFacets2CurvesGEN3D(GEN3D* obj, int** offsets, int* count, int markPoints) {
  *offsets = nullptr;
  *count = 0;
  if (obj && (obj->status & kCtrlSmoothing)) obj = geokern::ctrlOf(obj);
  if (!geokern::isShape(obj)) return nullptr;
  REP3D* shape = geokern::asRep(obj);
  GEN3D* copy = copyOfSelectedFacets(shape);
  if (!copy) return nullptr;
  int* f = shape->facets;
  for (int i = 0; i < shape->numFacets; ++i, f += f[0] + 1) {
    if (!HasTagOccurREP3D(shape, kOccurFacet, i, kTagSelected)) continue;
    *offsets = static_cast<int*>(Realloc(*offsets, (*count + 1) * int(sizeof(int))));
    (*offsets)[(*count)++] = int(f - shape->facets);
    if (markPoints)
      for (int j = 1; j <= f[0]; ++j) MarkOccurREP3D(shape, kOccurPoint, f[j], kTagWork);
  }
  ARRAY curves = Cree_ligne3d_bord(copy, nullptr, 0);
  Free_GEN3D(copy);
  if (!curves) return nullptr;
  GEN3D* result = Group_GEN3D(curves, false);
  Free(curves);
  return result;
}
