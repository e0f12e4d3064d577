// Welding of object lists: the dispatch on the kinds of the input, curves
// chained end to end, and NURBS curves and patches joined pairwise.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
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

namespace {

// Clean-up mode of the welded shape: coincident points merged.
constexpr int kWeldCleanUp = 2;

bool isNurbsPatch(const GEN3D* obj) { return (obj->status & kStatusNurbs) && (obj->status & kKindShape); }

// Edge ends merge where Egal_POINT3D holds, found through a hash grid of
// cells kEpsilon wide: an equal point lies in the same or a neighbouring
// cell, so each end looks at 27 cells and the pass stays linear in the
// ends (the sorted insertion of Insere_point_trie shifted the array and
// renumbered the written ends at each insertion: quadratic).  An end joins
// the first point made among those it equals.  The merged points are then
// put in ascending (x, y) order, the order the sorted insertion kept.
class EndMerger {
 public:
  int insert(const POINT3D& p) {
    const Cell c = cellOf(p);
    int found = -1;
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -1; dz <= 1; ++dz) {
          const auto it = cells_.find(Cell{c.x + dx, c.y + dy, c.z + dz});
          if (it == cells_.end()) continue;
          for (const int k : it->second)
            if ((found < 0 || k < found) && Egal_POINT3D(&points_[size_t(k)], &p)) found = k;
        }
    if (found >= 0) return found;
    points_.push_back(p);
    cells_[c].push_back(int(points_.size() - 1));
    return int(points_.size() - 1);
  }
  // The points in ascending (x, y) order; rank[k] is the new index of k.
  std::vector<POINT3D> sorted(std::vector<int>& rank) const {
    std::vector<int> order(points_.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = int(k);
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
      const POINT3D &p = points_[size_t(a)], &q = points_[size_t(b)];
      return p.x < q.x || (p.x == q.x && p.y < q.y);
    });
    rank.assign(order.size(), 0);
    std::vector<POINT3D> out(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
      rank[size_t(order[i])] = int(i);
      out[i] = points_[size_t(order[i])];
    }
    return out;
  }

 private:
  struct Cell {
    int64_t x, y, z;
    bool operator==(const Cell&) const = default;
  };
  struct CellHash {
    size_t operator()(const Cell& c) const {
      return size_t(c.x * 0x9E3779B97F4A7C15ULL) ^ size_t(c.y * 0xC2B2AE3D27D4EB4FULL) ^ size_t(c.z * 0x165667B19E3779F9ULL);
    }
  };
  // Cells beyond this index hold every farther point (no overflow).
  static constexpr double kCellLimit = 4e18;
  static int64_t cellIndex(float v) {
    const double i = std::floor(double(v) / kEpsilon);
    return int64_t(std::isnan(i) ? 0 : std::clamp(i, -kCellLimit, kCellLimit));
  }
  static Cell cellOf(const POINT3D& p) { return Cell{cellIndex(p.x), cellIndex(p.y), cellIndex(p.z)}; }

  std::vector<POINT3D> points_;
  std::unordered_map<Cell, std::vector<int>, CellHash> cells_;
};

// Joins consecutive copies while join succeeds; each run becomes one result.
// The copies are consumed.
template <class Join>
ARRAY joinRuns(std::vector<GEN3D*>& copies, Join join) {
  ARRAY results = nullptr;
  GEN3D* current = copies[0];
  for (size_t j = 1; j < copies.size(); ++j) {
    if (GEN3D* joined = join(geokern::asRep(current), geokern::asRep(copies[j]))) {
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
    GEN3D* copy = geokern::detachedCopy(static_cast<GEN3D*>(shapes[i]));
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
    copies.push_back(geokern::detachedCopy(objs[i]));
    allCurves = allCurves && geokern::isNurbsCurve(copies.back());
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
    if (geokern::isGroup(obj)) refused = true;
    else if (geokern::isCurve(obj)) curves = arrayAddEntry(curves, obj);
    else if (geokern::isShape(obj)) shapes = arrayAddEntry(shapes, obj);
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

ARRAY NewSouderCourbes(ARRAY curves) {
  // arraySize walks the array: counted once.
  const int n = arraySize(curves);
  int ends = 0;
  for (int i = 0; i < n; ++i) {
    GEN3D* c = static_cast<GEN3D*>(curves[i]);
    if (geokern::isRep(c) && geokern::asRep(c)->points && geokern::asRep(c)->edges) ends += 2 * geokern::asRep(c)->numEdges;
  }
  if (ends == 0) return nullptr;
  EndMerger merger;
  std::vector<int> written;
  written.reserve(size_t(ends));
  auto insert = [&](const POINT3D& p) { return merger.insert(p); };
  for (int i = 0; i < n; ++i) {
    GEN3D* c = static_cast<GEN3D*>(curves[i]);
    if (!geokern::isRep(c) || !geokern::asRep(c)->points || !geokern::asRep(c)->edges) continue;
    const REP3D* curve = geokern::asRep(c);
    for (int e = 0; e < curve->numEdges; ++e) {
      const EDGE& edge = curve->edges[e];
      if (!geokern::isPointIndex(curve, edge.first) || !geokern::isPointIndex(curve, edge.second)) continue;
      const POINT3D& a = curve->points[edge.first];
      const POINT3D& b = curve->points[edge.second];
      // An edge folded onto one point would chain into a loop of one point.
      if (Egal_POINT3D(&a, &b)) continue;
      written.push_back(insert(a));
      written.push_back(insert(b));
      if (written.back() == written[written.size() - 2]) written.resize(written.size() - 2);
    }
  }
  std::vector<int> rank;
  const std::vector<POINT3D> merged = merger.sorted(rank);
  const int count = int(merged.size());
  if (count == 0) return nullptr;
  for (int& k : written) k = rank[size_t(k)];
  REP3D* wire = geokern::asRep(Init_GEN3D(kKindCurve | kStatusOpen, nullptr));
  wire->numPts = count;
  wire->points = static_cast<POINT3D*>(Alloc(count, sizeof(POINT3D)));
  std::copy(merged.begin(), merged.end(), wire->points);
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
