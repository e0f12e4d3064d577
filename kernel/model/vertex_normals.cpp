// Facet, vertex and crease-split normals of curves and shapes.
#include <cmath>
#include <cstring>
#include <vector>

#include "geokern/binding.h"
#include "geokern/control.h"
#include "geokern/measures.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "geokern/objnormals.h"
#include "geokern/occur.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "geokern/views.h"
#include "objgeom_internal.h"

namespace {

// Split modes of dataComputeNormals.
constexpr int kSplitFlat = 0;
constexpr int kSplitSmooth = 1;

bool hasFacets(GEN3D* obj) { return geokern::isShape(obj) && geokern::asRep(obj)->numFacets > 0 && geokern::asRep(obj)->facets; }

// Runs the host's progress display when it supplied one.
class Progress {
 public:
  Progress(const char* text, int total) : shown_(_KRUN_InitWait && _KRUN_DoWait && _KRUN_CloseWait) {
    if (shown_) _KRUN_InitWait(msgAddTempMessage(text), 1, total, 0);
  }
  ~Progress() {
    if (shown_) _KRUN_CloseWait();
  }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  void step(int i) const {
    if (shown_) _KRUN_DoWait(i);
  }

 private:
  bool shown_;
};

// Averages the distinct usable normals of the facets round each point; a
// point without facets keeps the zero normal.
void averageFacetNormals(REP3D* rep, POINT3D* out, const POINT3D* facetNormals) {
  TOPOLOGY* topo = GetTopologyREP3D(rep, kTopoVertexFacets);
  Progress progress("Vertices Normals", rep->numPts);
  for (int v = 0; v < rep->numPts; ++v) {
    progress.step(v);
    out[v] = zero3D;
    const int* row = topo->vertexFacets[v];
    if (row[0] <= 0) continue;
    double sum[3] = {0, 0, 0};
    for (int j = 1; j <= row[0]; ++j) {
      const POINT3D& n = facetNormals[row[j]];
      if (geokern::hasNoNormal(n)) continue;
      bool repeated = false;
      // Equal normals count once, at their last occurrence: a cube corner whose facets bring x, x,
      // y and z sums to (1, 1, 1), so a face cut into two triangles does not pull the result its
      // way.
      for (int l = j + 1; l <= row[0] && !repeated; ++l) repeated = Egal_POINT3D(&n, &facetNormals[row[l]]);
      if (repeated) continue;
      sum[0] += n.x, sum[1] += n.y, sum[2] += n.z;
    }
    out[v] = POINT3D{float(sum[0] / row[0]), float(sum[1] / row[0]), float(sum[2] / row[0])};
    Normalize_POINT3D(&out[v]);
  }
}

// Adds, at each corner, the cross product of its two sides (skipping one
// zero-length side each way), turned to the facet normal's side; the sums
// keep the area each corner spans as its weight.
void sumCornerNormals(REP3D* rep, POINT3D* out, const POINT3D* facetNormals) {
  std::memset(out, 0, sizeof(POINT3D) * rep->numPts);
  const POINT3D* P = rep->points;
  const int* facet = rep->facets;
  for (int f = 0; f < rep->numFacets; ++f, facet += facet[0] + 1) {
    const int k = facet[0];
    for (int c = 0; c < k; ++c) {
      const POINT3D& at = P[facet[1 + c]];
      POINT3D e1, e2, cross;
      Sub3D(&e1, &P[facet[1 + (c + 1) % k]], &at);
      // A repeated point leaves a side without direction, so the corner beyond it is tried; if a
      // side is still null, the corner adds nothing.
      if (geokern::isNullVector(e1)) Sub3D(&e1, &P[facet[1 + (c + 2) % k]], &at);
      Sub3D(&e2, &P[facet[1 + (c - 1 + k) % k]], &at);
      if (geokern::isNullVector(e2)) Sub3D(&e2, &P[facet[1 + (c - 2 + 2 * k) % k]], &at);
      if (geokern::isNullVector(e1) || geokern::isNullVector(e2)) continue;
      Cross_POINTS3D(&cross, &e1, &e2);
      // At a reflex corner the product points against the facet, and unturned it would cancel part
      // of what other corners add. Its length is the weight: perpendicular sides of 3 and 4 count
      // 12, sides of 1 and 1 count 1.
      if (Scalaire_POINTS3D(&cross, &facetNormals[f]) < 0) Neg3D(&cross, &cross);
      AddSelf3D(&out[facet[1 + c]], &cross);
    }
  }
  for (int v = 0; v < rep->numPts; ++v) Normalize_POINT3D(&out[v]);
}

POINT3D* copyOf(const POINT3D* v, int n) {
  auto* copy = static_cast<POINT3D*>(Alloc(n > 0 ? n : 1, sizeof(POINT3D)));
  if (n > 0) std::memcpy(copy, v, sizeof(POINT3D) * n);
  return copy;
}

// Every corner index of facet f becomes f.
void indexByFacet(const REP3D* rep, int* indices) {
  // The counts are read from indices itself, so it must already hold a copy of the facet list. In
  // facet 2, the words 4 7 8 3 1 become 4 2 2 2 2.
  int* facet = indices;
  for (int f = 0; f < rep->numFacets; ++f, facet += facet[0] + 1)
    for (int j = 1; j <= facet[0]; ++j) facet[j] = f;
}

// Sector normals appended to the crease-split result.
struct Sectors {
  POINT3D* normals;
  // Index of the next normal to be written. It starts at the point count, so sector normals follow
  // the vertex normals.
  int count;
  double sum[3] = {0, 0, 0};
  int facets = 0;

  void add(const POINT3D& n) {
    ++facets;
    // A degenerate facet has no direction to lend its sector.
    if (geokern::hasNoNormal(n)) return;
    sum[0] += n.x, sum[1] += n.y, sum[2] += n.z;
  }
  void close() {
    POINT3D n = zero3D;
    if (facets > 0) n = POINT3D{float(sum[0] / facets), float(sum[1] / facets), float(sum[2] / facets)};
    normals[count++] = *Normalize_POINT3D(&n);
    sum[0] = sum[1] = sum[2] = 0;
    facets = 0;
  }
};

struct CreaseWalk {
  REP3D* rep;
  TOPOLOGY* topo;
  const POINT3D* facetNormals;
  const std::vector<int*>& facetStarts;  // count word of each facet in the index list
  std::vector<uint8_t>& edgeMark;
  std::vector<uint8_t>& facetMark;

  bool crease(int e) const { return HasTagOccurREP3D(rep, kOccurEdge, e, kTagCrease); }
  int facetsOn(int e) const { return topo->edgeFacets[e][0]; }

  void labelCorners(int f, int v, int index) const {
    // facetStarts leads into the copied index list, whose point numbers are being overwritten with
    // normal indices. The same offset in rep->facets finds the original points to compare with v.
    const int* facet = rep->facets + (facetStarts[f] - facetStarts[0]);
    int* slots = facetStarts[f];
    for (int j = 1; j <= facet[0]; ++j)
      if (facet[j] == v) slots[j] = index;
  }

  // The unmarked two-facet edge at v, other than current, on the facet.
  int nextEdge(const int* edges, int current, int f) const {
    for (int j = 1; j <= edges[0]; ++j) {
      const int e = edges[j];
      // The walk does not go on over borders or edges with more than two facets, where the next
      // facet is not defined. The mark on the start edge ends a closed round.
      if (e == current || edgeMark[e] || facetsOn(e) != 2) continue;
      const int* row = topo->edgeFacets[e];
      if (row[1] == f || row[2] == f) return e;
    }
    return -1;
  }

  // Walks the facets round v edge by edge and gives one normal to each run between creases. If the
  // first split point of an 8-point shape has three creases and three facets, their corners get 8,
  // 9 and 10, and sectors.count ends at 11.
  void splitAt(int v, Sectors& sectors) {
    const int* edges = topo->vertexEdges[v];
    int inner = 0, h = -1;
    for (int j = 1; j <= edges[0]; ++j) {
      const int e = edges[j];
      if (!crease(e)) continue;
      const bool border = facetsOn(e) == 1;
      if (!border) ++inner;
      // A border crease is preferred as the start, since from there the walk can cross an open fan
      // from end to end; starting inside would leave one side out.
      if (h < 0 || border) h = e;
    }
    // Without an inner crease there is nothing to separate, and the corners keep index v, the
    // vertex normal.
    if (inner == 0 || facetsOn(h) < 1) return;
    int current = h, f = -1;
    while (current >= 0) {
      edgeMark[current] = 1;
      const int* row = topo->edgeFacets[current];
      f = facetMark[row[1]] && row[0] > 1 ? row[2] : row[1];
      facetMark[f] = 1;
      // Closing comes before the facet is added, as the facet belongs to the new sector; the start
      // edge is exempt because its sector has only begun. labelCorners then writes the index that
      // the next close() fills.
      if (current != h && crease(current)) sectors.close();
      sectors.add(facetNormals[f]);
      labelCorners(f, v, sectors.count);
      current = nextEdge(edges, current, f);
    }
    sectors.close();
    // The walk marks edges at v and facets on them, so clearing those readies the marks for the
    // next point without a pass over the whole shape.
    for (int j = 1; j <= edges[0]; ++j) {
      const int* row = topo->edgeFacets[edges[j]];
      edgeMark[edges[j]] = 0;
      for (int l = 1; l <= row[0]; ++l) facetMark[row[l]] = 0;
    }
  }
};

// Tags every broken edge as a crease; answers whether all edges are creases
// and whether any is.
void classifyEdges(REP3D* rep, double angle, const POINT3D* facetNormals, bool* all, bool* any) {
  *all = true;
  *any = false;
  for (int e = 0; e < rep->numEdges; ++e) {
    bool isCrease = HasTagOccurREP3D(rep, kOccurEdge, e, kTagCrease);
    if (!isCrease && BrokenAngleREP3D(rep, e, kPi - angle, facetNormals)) {
      // The tag stays on the shape after the call, so a later call with another angle still finds
      // this edge as a crease.
      MarkOccurREP3D(rep, kOccurEdge, e, kTagCrease);
      isCrease = true;
    }
    *all = *all && isCrease;
    *any = *any || isCrease;
  }
}

POINT3D* splitAtCreases(REP3D* rep, int* indices, const POINT3D* facetNormals, const POINT3D* vertexNormals,
                        int* count) {
  // Each sector holds at least one corner at its point: point count plus
  // corner count bounds the result whatever unused points the shape keeps.
  const int corners = rep->facetLen - rep->numFacets;
  auto* result = static_cast<POINT3D*>(Alloc(rep->numPts + corners, sizeof(POINT3D)));
  // Corners that splitAt leaves alone still hold point numbers, so the vertex normals must fill
  // the first numPts places.
  std::memcpy(result, vertexNormals, sizeof(POINT3D) * rep->numPts);
  TOPOLOGY* topo = GetTopologyREP3D(rep, kTopoVertexEdges | kTopoEdgeFacets);
  std::vector<int*> starts(rep->numFacets);
  int* facet = indices;
  for (int f = 0; f < rep->numFacets; ++f, facet += facet[0] + 1) starts[f] = facet;
  std::vector<uint8_t> edgeMark(rep->numEdges), facetMark(rep->numFacets);
  CreaseWalk walk{rep, topo, facetNormals, starts, edgeMark, facetMark};
  Sectors sectors{result, rep->numPts};
  for (int v = 0; v < rep->numPts; ++v)
    if (topo->vertexEdges[v][0] > 0) walk.splitAt(v, sectors);
  *count = sectors.count;
  return static_cast<POINT3D*>(Realloc(result, (sectors.count > 0 ? sectors.count : 1) * int(sizeof(POINT3D))));
}

}  // namespace

POINT3D* dataComputeFacetNormals(GEN3D* shape, bool towardEye) {
  if (!hasFacets(shape)) return nullptr;
  REP3D* rep = geokern::asRep(shape);
  auto* normals = static_cast<POINT3D*>(Alloc(rep->numFacets, sizeof(POINT3D)));
  const POINT3D* eye = towardEye ? winGetEye() : nullptr;
  const int* facet = rep->facets;
  for (int f = 0; f < rep->numFacets; ++f, facet += facet[0] + 1) {
    Normal_facet_REP3D(&normals[f], rep, facet);
    // A degenerate facet keeps its marker rather than a meaningless turn.
    if (!eye || facet[0] < 1 || geokern::hasNoNormal(normals[f])) continue;
    POINT3D toFacet;
    Sub3D(&toFacet, &rep->points[facet[1]], eye);
    // A positive product means that the normal points away from the eye. With the eye at z = 10
    // and the facet at z = 0, toFacet is -10 along z and a normal of (0, 0, -1) gives 10, so it is
    // turned.
    if (Scalaire_POINTS3D(&normals[f], &toFacet) > 0) Neg3D(&normals[f], &normals[f]);
  }
  return normals;
}

void FillCurveNormalsREP3D(GEN3D* curve, POINT3D* out, uint32_t flags) {
  REP3D* rep = geokern::asRep(curve);
  POINT3D n;
  Normale_GEN3D(&n, curve);
  const POINT3D* eye = (flags & kNormalsTowardEye) ? winGetEye() : nullptr;
  if (eye && rep->numEdges > 0 && rep->edges) {
    POINT3D toCurve;
    Sub3D(&toCurve, &rep->points[rep->edges[0].first], eye);
    if (Scalaire_POINTS3D(&n, &toCurve) > 0) Neg3D(&n, &n);
  }
  for (int i = 0; i < rep->numPts; ++i) out[i] = n;
}

void FillMeshNormalsREP3D(GEN3D* shape, POINT3D* out, POINT3D** facetNormals, uint32_t flags) {
  REP3D* rep = geokern::asRep(shape);
  // A caller's array is used as it is, so kNormalsTowardEye affects only normals computed here.
  // When facetNormals is given but *facetNormals is null, the new array goes to the caller to
  // free; when facetNormals is null, it is freed below.
  POINT3D* normals = facetNormals ? *facetNormals : nullptr;
  const bool computed = !normals;
  if (computed) normals = dataComputeFacetNormals(shape, flags & kNormalsTowardEye);
  if (!normals) {
    std::memset(out, 0, sizeof(POINT3D) * rep->numPts);
    return;
  }
  if (flags & kNormalsAverage)
    averageFacetNormals(rep, out, normals);
  else
    sumCornerNormals(rep, out, normals);
  if (!computed) return;
  if (facetNormals)
    *facetNormals = normals;
  else
    Free(normals);
}

POINT3D* dataComputeVertexNormals(GEN3D* obj, uint32_t flags, POINT3D** facetNormals) {
  if (geokern::isCurve(obj)) {
    REP3D* rep = geokern::asRep(obj);
    auto* normals = static_cast<POINT3D*>(Alloc(rep->numPts > 0 ? rep->numPts : 1, sizeof(POINT3D)));
    FillCurveNormalsREP3D(obj, normals, flags);
    return normals;
  }
  if (!hasFacets(obj)) return nullptr;
  REP3D* rep = geokern::asRep(obj);
  auto* normals = static_cast<POINT3D*>(Alloc(rep->numPts > 0 ? rep->numPts : 1, sizeof(POINT3D)));
  FillMeshNormalsREP3D(obj, normals, facetNormals, flags);
  return normals;
}

// Computes facet and vertex normals, then picks the result: facet normals for a flat or fully
// creased shape, vertex normals without creases, or vertex normals followed by sector normals.
// *indices mirrors the facet list with its counts, and its corner words number entries of the
// result. The result, *indices, *facetNormals and *vertexNormals are separate blocks left to the
// caller.
POINT3D* dataComputeNormals(GEN3D* shape, double angle, int** indices, int* count, int* mode,
                            POINT3D** facetNormals, POINT3D** vertexNormals) {
  *indices = nullptr;
  *count = 0;
  *mode = kSplitFlat;
  *facetNormals = nullptr;
  *vertexNormals = nullptr;
  if (!hasFacets(shape)) return nullptr;
  REP3D* rep = geokern::asRep(shape);
  UnSetCtrlModeGEN3D(shape, kCtrlModeCounted, false);
  UnmarkAllOccurREP3D(rep, kOccurEdge, kTagWork);
  *indices = static_cast<int*>(Alloc(rep->facetLen, sizeof(int)));
  std::memcpy(*indices, rep->facets, sizeof(int) * rep->facetLen);
  *vertexNormals = dataComputeVertexNormals(shape, 0, facetNormals);
  POINT3D* result = nullptr;
  bool allCreases = true, anyCrease = false;
  const bool flat = std::fabs(angle) < kEpsilon;
  // Skipped for a zero angle, which asks for facet normals outright, so that no crease tag is
  // added then.
  if (!flat) classifyEdges(rep, angle, *facetNormals, &allCreases, &anyCrease);
  // A shape without edges also comes here, with allCreases true and anyCrease false: it gets facet
  // normals, reported as smooth.
  if (flat || allCreases) {
    indexByFacet(rep, *indices);
    *count = rep->numFacets;
    *mode = flat || anyCrease ? kSplitFlat : kSplitSmooth;
    result = copyOf(*facetNormals, rep->numFacets);
  } else if (!anyCrease) {
    *mode = kSplitSmooth;
    *count = rep->numPts;
    // *indices is still the plain copy of the facet list, and its point numbers fit an array with
    // one normal per point.
    result = copyOf(*vertexNormals, rep->numPts);
  } else {
    *mode = kSplitSmooth;
    result = splitAtCreases(rep, *indices, *facetNormals, *vertexNormals, count);
  }
  UnSetCtrlModeGEN3D(shape, kCtrlModeCounted, true);
  return result;
}
