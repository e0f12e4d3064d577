// Welding of object lists: the dispatch on the kinds of the input, curves
// chained end to end, and NURBS curves and patches joined pairwise.
#include <vector>

#include "geokern/borders.h"
#include "geokern/curvecut.h"
#include "geokern/facet_walk.h"
#include "geokern/meshclean.h"
#include "geokern/nurbs.h"
#include "geokern/vecmath.h"
#include "geokern/weld.h"
#include "layer_model.h"
#include "mesh_internal.h"

using namespace geokern;

namespace {

// Clean-up mode of the welded shape: coincident points merged.
constexpr int kWeldCleanUp = 2;

bool isNurbsCurve(const GEN3D* obj) { return (obj->status & kStatusNurbs) && (obj->status & kKindCurve); }
bool isNurbsPatch(const GEN3D* obj) { return (obj->status & kStatusNurbs) && (obj->status & kKindShape); }

// Joins consecutive copies while join succeeds; each run becomes one result.
// The copies are consumed.
template <class Join>
ARRAY joinRuns(std::vector<GEN3D*>& copies, Join join) {
  ARRAY results = nullptr;
  GEN3D* current = copies[0];
  for (size_t j = 1; j < copies.size(); ++j) {
    if (GEN3D* joined = join(asRep(current), asRep(copies[j]))) {
      Free_GEN3D(current);
      Free_GEN3D(copies[j]);
      current = joined;
    } else {
      results = arrayAddEntry(results, current);
      current = copies[j];
    }
  }
  return arrayAddEntry(results, current);
}

// The stitched shape of copies of the shapes, cleaned and oriented.
GEN3D* weldShapes(ARRAY shapes) {
  ARRAY copies = nullptr;
  for (int i = 0; i < arraySize(shapes); ++i) {
    GEN3D* copy = detachedCopy(static_cast<GEN3D*>(shapes[i]));
    KillRedundantPtInFacets(copy);
    copies = arrayAddEntry(copies, copy);
  }
  GEN3D* weld = SouderDepliage(nullptr, copies, nullptr);
  Free_Array_GEN3D(copies);
  Free(copies);
  if (!weld) return nullptr;
  if (GEN3D* cleaned = CleanUp_forme(weld, kWeldCleanUp)) {
    Free_GEN3D(weld);
    weld = cleaned;
  }
  Orient_Facets_GEN3D(weld, 0, nullptr);
  return weld;
}

}  // namespace

ARRAY Weld_REP3D(GEN3D** objs, int n) {
  if (!objs || n < 1) return nullptr;
  for (int i = 0; i < n; ++i)
    if (!objs[i]) return nullptr;
  std::vector<GEN3D*> copies;
  bool allCurves = true, allPatches = true;
  for (int i = 0; i < n; ++i) {
    copies.push_back(detachedCopy(objs[i]));
    allCurves = allCurves && isNurbsCurve(copies.back());
    allPatches = allPatches && isNurbsPatch(copies.back());
  }
  if (allCurves) {
    ConnectedCurves(copies.data(), n, nullptr);
    return joinRuns(copies, Souder_NURBS);
  }
  if (allPatches) return joinRuns(copies, Souder_Patch_NURBS);
  ARRAY list = nullptr;
  for (GEN3D* c : copies) list = arrayAddEntry(list, c);
  ARRAY result = Souder_G_formes(list);
  Free_Array_GEN3D(list);
  Free(list);
  return result;
}

ARRAY Souder_G_formes(ARRAY objs) {
  ARRAY curves = nullptr, shapes = nullptr;
  bool refused = false;
  for (int i = 0; i < arraySize(objs); ++i) {
    GEN3D* obj = static_cast<GEN3D*>(objs[i]);
    if (isGroup(obj)) refused = true;
    else if (isCurve(obj)) curves = arrayAddEntry(curves, obj);
    else if (isShape(obj)) shapes = arrayAddEntry(shapes, obj);
  }
  ARRAY result = nullptr;
  if (!refused && (curves || shapes)) {
    if (curves) result = NewSouderCourbes(curves);
    // No empty list reaches the stitcher: an input of curves alone gives
    // curves alone.
    if (shapes) result = arrayAddEntry(result, weldShapes(shapes));
  }
  Free(curves);
  Free(shapes);
  return result;
}

// Every edge end goes through Insere_point_trie, which can miss an equal
// point across a run of tolerance-equal keys and insert it again: the point
// array is sized by the edge ends, not by the points of the curves.
ARRAY NewSouderCourbes(ARRAY curves) {
  int ends = 0;
  for (int i = 0; i < arraySize(curves); ++i) {
    GEN3D* c = static_cast<GEN3D*>(curves[i]);
    if (isRep(c) && asRep(c)->points && asRep(c)->edges) ends += 2 * asRep(c)->numEdges;
  }
  if (ends == 0) return nullptr;
  REP3D* wire = asRep(Init_GEN3D(kKindCurve | kStatusOpen, nullptr));
  wire->points = static_cast<POINT3D*>(Alloc(ends, sizeof(POINT3D)));
  std::vector<int> written;
  written.reserve(size_t(ends));
  int count = 0;
  auto insert = [&](const POINT3D& p) {
    unsigned char moved = 0;
    const int at = Insere_point_trie(wire->points, &p, &moved, &count);
    if (moved)
      for (int& k : written)
        if (k >= at) ++k;
    return at;
  };
  for (int i = 0; i < arraySize(curves); ++i) {
    GEN3D* c = static_cast<GEN3D*>(curves[i]);
    if (!isRep(c) || !asRep(c)->points || !asRep(c)->edges) continue;
    const REP3D* curve = asRep(c);
    for (int e = 0; e < curve->numEdges; ++e) {
      const EDGE& edge = curve->edges[e];
      if (!isPointIndex(curve, edge.first) || !isPointIndex(curve, edge.second)) continue;
      const POINT3D& a = curve->points[edge.first];
      const POINT3D& b = curve->points[edge.second];
      // An edge folded onto one point would chain into a loop of one point.
      if (Egal_POINT3D(&a, &b)) continue;
      written.push_back(insert(a));
      written.push_back(insert(b));
      if (written.back() == written[written.size() - 2]) written.resize(written.size() - 2);
    }
  }
  if (count == 0) {
    Free_GEN3D(wire);
    return nullptr;
  }
  wire->numPts = count;
  wire->points = static_cast<POINT3D*>(Realloc(wire->points, count * int(sizeof(POINT3D))));
  wire->numEdges = int(written.size() / 2);
  wire->edges = static_cast<EDGE*>(Alloc(wire->numEdges, sizeof(EDGE)));
  for (int e = 0; e < wire->numEdges; ++e) wire->edges[e] = EDGE{written[size_t(2 * e)], written[size_t(2 * e + 1)]};
  wire->proj = static_cast<PROJ_POINT*>(Alloc(count, sizeof(PROJ_POINT)));
  ARRAY chains = wire->numEdges > 0 ? OrdonneArrayCurvesREP3D(wire, 1, nullptr, nullptr) : nullptr;
  Free_GEN3D(wire);
  return chains;
}

GEN3D* NewSouderGrouperCourbes(ARRAY curves) {
  ARRAY chains = NewSouderCourbes(curves);
  GEN3D* result = chains ? Group_GEN3D(chains, false) : nullptr;
  Free(chains);
  return result;
}
