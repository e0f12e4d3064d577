// The export mesh generator.
#include "geokern/exportmesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "geokern/binding.h"
#include "geokern/facettri.h"
#include "geokern/measures.h"
#include "geokern/memory.h"
#include "geokern/meshclean.h"
#include "geokern/meshedit.h"
#include "geokern/nurbs.h"
#include "geokern/objnormals.h"
#include "geokern/occuraddr.h"
#include "geokern/prefs.h"
#include "geokern/tmpcache.h"
#include "geokern/triangulate.h"
#include "geokern/uv.h"
#include "geokern/vecmath.h"

namespace {


constexpr uint32_t kCacheClass = FOURCC('S', 'M', 'O', 'O');
constexpr uint32_t kPointsEntry = FOURCC('S', 'M', 'P', 'T');
constexpr uint32_t kFacetsEntry = FOURCC('S', 'M', 'F', 'A');
constexpr uint32_t kVertexNormalsEntry = FOURCC('S', 'M', 'N', 'O');
constexpr uint32_t kFacetNormalsEntry = FOURCC('S', 'M', 'N', 'F');
constexpr uint32_t kIndicesEntry = FOURCC('S', 'M', 'I', 'F');
constexpr uint32_t kSplitNormalsEntry = FOURCC('S', 'M', 'E', 'N');
// The request the entries answer: a hit needs the same bits, point function
// and running tool, since the point function's transform depends on the
// tool's declared axes.
constexpr uint32_t kRequestEntry = FOURCC('S', 'M', 'R', 'Q');

constexpr int kTriangulationBits = kExportTriQuads | kExportTriLarge | kExportTriWarped;

struct Request {
  int flags;
  EXPORT_POINT_FN pointFn;
  int toolId;

  bool operator==(const Request&) const = default;
};

TOOL_CONTEXT* context() { return gTargetContext ? gTargetContext : gTopContext; }

bool creasePreference() { return gPrefsPtr && gPrefsPtr->creaseAngleSplit; }

Request requestOf(int flags, EXPORT_POINT_FN pointFn) { return {flags, pointFn, context() ? context()->toolId : 0}; }

// ---- The cache -------------------------------------------------------------------------

// The cached arrays, held while the record lives.
void holdCached(const EXPORT_MESH* m, bool hold) {
  const void* arrays[] = {m->points, m->facets, m->vertexNormals, m->facetNormals, m->normalIndices, m->splitNormals};
  for (const void* a : arrays)
    if (a) hold ? tmpHold(a) : tmpRelease(a);
}

bool lookUp(GEN3D* obj, const Request& request, EXPORT_MESH* m) {
  const Request* stored = static_cast<const Request*>(tmpGet(obj, kCacheClass, kRequestEntry, nullptr));
  if (!stored || !(*stored == request)) return false;
  int aux = 0, vertexAux = 0;
  m->points = static_cast<POINT3D*>(tmpGet(obj, kCacheClass, kPointsEntry, &m->pointCount));
  m->facets = static_cast<int32_t*>(tmpGet(obj, kCacheClass, kFacetsEntry, &m->facetCount));
  m->vertexNormals = static_cast<POINT3D*>(tmpGet(obj, kCacheClass, kVertexNormalsEntry, &vertexAux));
  m->facetNormals = static_cast<POINT3D*>(tmpGet(obj, kCacheClass, kFacetNormalsEntry, &aux));
  m->normalIndices = static_cast<int32_t*>(tmpGet(obj, kCacheClass, kIndicesEntry, &m->facetLen));
  m->splitNormals = static_cast<POINT3D*>(tmpGet(obj, kCacheClass, kSplitNormalsEntry, &m->splitCount));
  m->normalMode = m->vertexNormals && vertexAux == 1;
  if (m->points && m->facets && m->vertexNormals && m->facetNormals) {
    m->cached = 1;
    holdCached(m, true);
    return true;
  }
  std::memset(m, 0, sizeof *m);
  return false;
}

void store(GEN3D* obj, const Request& request, EXPORT_MESH* m) {
  Request* key = static_cast<Request*>(Alloc(1, sizeof(Request)));
  *key = request;
  tmpNew(obj, kCacheClass, kSplitNormalsEntry, m->splitNormals, m->splitCount, nullptr, 0);
  tmpNew(obj, kCacheClass, kIndicesEntry, m->normalIndices, m->facetLen, nullptr, 0);
  tmpNew(obj, kCacheClass, kVertexNormalsEntry, m->vertexNormals, m->normalMode != 0, nullptr, 0);
  tmpNew(obj, kCacheClass, kFacetNormalsEntry, m->facetNormals, m->normalMode == 0, nullptr, 0);
  tmpNew(obj, kCacheClass, kPointsEntry, m->points, m->pointCount, nullptr, 0);
  tmpNew(obj, kCacheClass, kFacetsEntry, m->facets, m->facetCount, nullptr, 0);
  tmpNew(obj, kCacheClass, kRequestEntry, key, 0, nullptr, 0);
  m->cached = 1;
  holdCached(m, true);
}

// ---- Steps ---------------------------------------------------------------------------

void freeNormals(EXPORT_MESH* m) {
  Free(m->vertexNormals);
  Free(m->facetNormals);
  Free(m->splitNormals);
  Free(m->normalIndices);
  m->vertexNormals = m->facetNormals = m->splitNormals = nullptr;
  m->normalIndices = nullptr;
  m->splitCount = 0;
}

void normalsPass(GEN3D* copy, double angle, EXPORT_MESH* m) {
  freeNormals(m);
  int* indices = nullptr;
  int count = 0, mode = 0;
  m->splitNormals = dataComputeNormals(copy, angle, &indices, &count, &mode, &m->facetNormals, &m->vertexNormals);
  m->normalIndices = indices;
  m->splitCount = count;
  m->normalMode = mode;
}

// The working copy, or null when it could not be made.  A curve is copied
// as it is: its points are its visiting order, and a point it passes twice
// is two points of it.
GEN3D* workingCopy(GEN3D* obj, int* flags) {
  REP3D* r = static_cast<REP3D*>(obj);
  if ((obj->status & kCtrlSmoothing) && (obj->status & (kKindCurve | kKindShape))) {
    if (*flags & kExportSmoothed) return Copy_GEN3D(obj);
    return r->ctrl ? Copy_GEN3D(r->ctrl) : nullptr;
  }
  if (obj->status & kKindCurve) {
    GEN3D* copy = Copy_GEN3D(obj);
    if (copy) copy->next = nullptr;
    return copy;
  }
  GEN3D* copy = CleanUp_forme(obj, 0);
  if (copy && (copy->status & kKindShape) && static_cast<REP3D*>(copy)->numFacets == 0 && (obj->status & kKindShape))
    *flags = 0;
  return copy;
}

// A shape handed on with facets but no edges (the import bridge hands its
// meshes on so) gets its facet sides as edges: writers that draw a shape by
// its edges would otherwise write nothing of it.
void edgesFromFacets(GEN3D* copy) {
  REP3D* s = static_cast<REP3D*>(copy);
  if ((copy->status & kKindShape) && !(copy->status & kStatusNurbs) && s->numFacets > 0 && s->numEdges == 0)
    Cree_aretes_forme(copy);
}

// Every point the record hands over passes through the point function
// exactly once.  A NURBS-backed copy holds two sets, its display mesh and
// its control points, of which the addressing traversal reaches only the
// one it shows; writers take the mesh or the NURBS record, so both move.
void transformPoints(GEN3D* copy, EXPORT_POINT_FN pointFn) {
  REP3D* s = static_cast<REP3D*>(copy);
  if ((copy->status & (kKindCurve | kKindShape)) && (copy->status & kStatusNurbs) && s->nurbs) {
    for (int i = 0; i < s->numPts; ++i) pointFn(&s->points[i], 1);
    for (int k = 0; POINT3D* p = GetCtrlPtREP3D(copy, k); ++k) pointFn(p, 1);
    return;
  }
  const int n = occurGetMaxPoint(copy);
  for (int i = 0; i < n; ++i)
    if (POINT3D* p = occurGetPoint(copy, i)) pointFn(p, 1);
}

// A plain mesh's own table fits when it has one entry per point and its
// index list, if any, covers the facet list; or, whatever its size (an
// imported mesh's coordinates, split along its seams), when its index list
// covers the facet list, corner for corner, with entries of the table.
bool plainTableFits(REP3D* s) {
  if ((s->status & (kStatusNurbs | kCtrlModes))) return false;
  const float* t = uvGetVertexUVs_REP3D(s, -1, 0);
  if (!t) return false;
  const int32_t n = reinterpret_cast<const int32_t*>(t)[-1];
  const int32_t* idx = uvGetFacesUVs_REP3D(s, -1, nullptr, 0);
  if (n == s->numPts && (!idx || idx[-1] >= s->facetLen)) return true;
  if (!idx || idx[-1] < s->facetLen) return false;
  for (int i = 0; i < s->facetLen; i += s->facets[i] + 1) {
    if (idx[i] != s->facets[i]) return false;
    for (int k = 1; k <= s->facets[i]; ++k)
      if (idx[i + k] < 0 || idx[i + k] >= n) return false;
  }
  return true;
}

// The UV table's entry count (the int before its first pair).
int tableSize(const float* t) { return reinterpret_cast<const int32_t*>(t)[-1]; }

// Fills the UV fields from the copy's stamps; false when no table could be
// made.
bool takeUVs(REP3D* s, EXPORT_MESH* m) {
  const float* table;
  const int32_t* indices;
  if (plainTableFits(s)) {
    table = uvGetVertexUVs_REP3D(s, -1, 0);
    indices = uvGetFacesUVs_REP3D(s, s->facetLen, s->facets, 1);
  } else {
    table = uvGetVertexUVs_REP3D(s, s->numPts, 1);
    indices = uvGetFacesUVs_REP3D(s, s->facetLen, s->facets, 1);
    if (!table) {
      uvUpdateUV_GEN3D(s, 1);
      table = uvGetVertexUVs_REP3D(s, -1, 0);
      indices = uvGetFacesUVs_REP3D(s, s->facetLen, s->facets, 1);
    }
  }
  if (!table) return false;
  const int size = tableSize(table);
  int count = 0;
  bool valid = indices != nullptr;
  for (int i = 0; valid && i < s->facetLen; i += s->facets[i] + 1) {
    if (indices[i] != s->facets[i]) valid = false;
    for (int k = 1; valid && k <= s->facets[i]; ++k) {
      const int e = indices[i + k];
      valid = e >= 0 && e < size;
      if (valid && e + 1 > count) count = e + 1;
    }
  }
  if (!valid) {
    // First reading: each corner takes the entry of its point.
    if (size < s->numPts) return false;
    count = s->numPts;
  }
  m->uvCount = count;
  m->uvs = static_cast<float(*)[2]>(Alloc(count, 2 * sizeof(float)));
  std::memcpy(m->uvs, table, 2 * sizeof(float) * size_t(count));
  m->uvIndices = static_cast<int32_t*>(Alloc(s->facetLen, sizeof(int32_t)));
  std::memcpy(m->uvIndices, valid ? indices : s->facets, sizeof(int32_t) * size_t(s->facetLen));
  return true;
}

// Triangulates the selected facets of the copy; true when that changed its
// facets or points (a mesh of triangles only, say, is left as it was).
bool triangulate(REP3D* s, int flags, EXPORT_MESH* m) {
  const int* facetsBefore = s->facets;
  const int facetCount = s->numFacets, pointCount = s->numPts;
  uint32_t selection = 0;
  if (m->normalMode == 1) selection |= kTriSmoothedSource;
  if (flags & kExportTriQuads) selection |= kTriQuads;
  if (flags & kExportTriLarge) selection |= kTriLarge;
  if (flags & kExportTriWarped) selection |= kTriNonPlanar;
  int method = GetTriangulMethod(s);
  if (flags & kExportUVs) method = kTriangulSeidel;
  // The new diagonals join the edges there are; a writer of facets that
  // was given none gets none.
  const bool edges = s->numEdges > 0 || !(flags & kExportNoEdges);
  if (method > kTriangulSplit) {
    GluTriangulREP3D(s, int(selection | (edges ? kGluEdgeMode : 0)), nullptr, nullptr);
  } else {
    static const uint32_t kPathOf[] = {kTriPathTriangle, kTriPathSeidel, kTriPathConvex};
    const uint32_t path = kPathOf[method < 0 ? 0 : method];
    ConvexAndTriangulREP3D(s, selection | path | (edges ? kTriAppendEdges : 0), nullptr, nullptr, 4,
                           m->uvIndices ? &m->uvIndices : nullptr);
  }
  return s->facets != facetsBefore || s->numFacets != facetCount || s->numPts != pointCount;
}

// ---- Normals every writer can print ----------------------------------------------------

// A normal a writer may print once normalised: finite, not the no-normal
// marker, not zero.
bool usable(const POINT3D& n) {
  const double x = n.x, y = n.y, z = n.z;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return false;
  if (x == kNoNormal || y == kNoNormal || z == kNoNormal) return false;
  return x * x + y * y + z * z > 0;
}

POINT3D unit(const POINT3D& n) {
  const double x = n.x, y = n.y, z = n.z, length = std::sqrt(x * x + y * y + z * z);
  return {float(x / length), float(y / length), float(z / length)};
}

// Every facet, vertex and split normal of the record made unit length.  A
// facet without a normal of its own (no area at any scale) takes that of a
// facet sharing one of its points, else the first facet normal of the
// object, else +z; a vertex or split normal that is missing takes its
// point's or its facet's.  The kernel's no-normal marker never leaves here.
void settleNormals(EXPORT_MESH* m) {
  if (m->facetCount <= 0 || !m->facets) return;
  const POINT3D up = {0, 0, 1};
  std::vector<int> facetOfPoint(size_t(std::max(m->pointCount, 0)), -1);
  POINT3D fallback = up;
  bool found = false;
  if (POINT3D* fn = m->facetNormals) {
    for (int f = 0, at = 0; f < m->facetCount && at < m->facetLen; at += m->facets[at] + 1, ++f) {
      if (!usable(fn[f])) continue;
      fn[f] = unit(fn[f]);
      if (!found) fallback = fn[f], found = true;
      for (int c = 1; c <= m->facets[at]; ++c)
        if (const int p = m->facets[at + c]; p >= 0 && p < m->pointCount && facetOfPoint[size_t(p)] < 0)
          facetOfPoint[size_t(p)] = f;
    }
    for (int f = 0, at = 0; f < m->facetCount && at < m->facetLen; at += m->facets[at] + 1, ++f) {
      if (usable(fn[f])) continue;
      fn[f] = fallback;
      for (int c = 1; c <= m->facets[at]; ++c)
        if (const int p = m->facets[at + c]; p >= 0 && p < m->pointCount && facetOfPoint[size_t(p)] >= 0) {
          fn[f] = fn[facetOfPoint[size_t(p)]];
          break;
        }
    }
  }
  const auto ofPoint = [&](int p) {
    if (p < 0 || p >= m->pointCount) return fallback;
    const int f = facetOfPoint[size_t(p)];
    return f >= 0 ? m->facetNormals[f] : fallback;
  };
  if (POINT3D* vn = m->vertexNormals)
    for (int p = 0; p < m->pointCount; ++p) vn[p] = usable(vn[p]) ? unit(vn[p]) : ofPoint(p);
  if (POINT3D* sn = m->splitNormals; sn && m->normalIndices) {
    for (int i = 0; i < m->splitCount; ++i)
      if (usable(sn[i])) sn[i] = unit(sn[i]);
    for (int f = 0, at = 0; f < m->facetCount && at < m->facetLen; at += m->facets[at] + 1, ++f)
      for (int c = 1; c <= m->facets[at]; ++c) {
        const int i = m->normalIndices[at + c];
        if (i < 0 || i >= m->splitCount || usable(sn[i])) continue;
        sn[i] = m->facetNormals ? m->facetNormals[f] : ofPoint(m->facets[at + c]);
      }
  }
}

// Crease angle and simplification from the tool's export settings, and the
// kind rules: a curve keeps its bits only for its NURBS record, a
// NURBS-backed object asked for its record gets nothing else.
int resolveFlags(const GEN3D* obj, int flags, double* angle) {
  if (TOOL_CONTEXT* ctx = context(); ctx && (ctx->flags & kToolExportSettings) && ctx->exportSettings) {
    const EXPORT_SETTINGS& s = *ctx->exportSettings;
    if (s.active && s.creaseAngleOn && creasePreference()) {
      flags |= kExportCreaseAngle;
      *angle = s.creaseAngle;
    }
    if (s.active && s.simplify) flags |= kExportSimplify;
  }
  if (obj->status & kKindCurve) {
    if (!((obj->status & kStatusNurbs) && (flags & kExportNurbs))) flags = 0;
  }
  if ((obj->status & kStatusNurbs) && (flags & kExportNurbs)) flags = kExportNurbs;
  return flags;
}

// Moves the copy's points, facets, edges and (when asked) NURBS record
// into the record, then releases the copy.
void handOver(GEN3D* copy, int flags, EXPORT_MESH* m) {
  REP3D* s = static_cast<REP3D*>(copy);
  m->points = s->points;
  m->pointCount = s->numPts;
  m->facets = s->facets;
  m->facetCount = s->numFacets;
  m->facetLen = s->facetLen;
  m->edges = s->edges;
  m->edgeCount = s->numEdges;
  if ((flags & kExportNurbs) && (copy->status & kStatusNurbs)) {
    if (copy->status & kKindCurve)
      m->curve = static_cast<NURBS*>(s->nurbs);
    else
      m->patch = static_cast<PATCH_NURBS*>(s->nurbs);
    s->nurbs = nullptr;
    dataSetGEN3DStatus(copy, kStatusNurbs, false);
  }
  s->points = nullptr;
  s->facets = nullptr;
  s->edges = nullptr;
  s->numPts = s->numFacets = s->facetLen = s->numEdges = 0;
  Free_GEN3D(copy);
}

}  // namespace

EXPORT_MESH* Generate_New(GEN3D* obj, int flags, EXPORT_POINT_FN pointFn) {
  if (!obj) return nullptr;
  double angle = 0;
  if (_KRUN_rendu_get_angle_cassure) angle = _KRUN_rendu_get_angle_cassure(obj) * kRadiansPerDegree;

  EXPORT_MESH* m = static_cast<EXPORT_MESH*>(Alloc(1, sizeof(EXPORT_MESH)));
  // An object whose points all coincide has nothing to flatten; any other,
  // however small, keeps its geometry.
  POINT3D extents;
  Dimensions(&extents, obj);
  if (extents.x == 0 && extents.y == 0 && extents.z == 0) return m;

  // Hits carry neither UVs nor NURBS records: such requests bypass the cache.
  const bool caching = (flags & kExportCache) && !(flags & (kExportUVs | kExportNurbs));
  const Request request = requestOf(flags, pointFn);
  if (caching && lookUp(obj, request, m)) return m;

  m->normalMode = (obj->status & kCtrlSmoothing) ? 1 : 0;
  flags = resolveFlags(obj, flags, &angle);

  GEN3D* copy = workingCopy(obj, &flags);
  if (!copy) {
    Free(m);
    return nullptr;
  }
  REP3D* s = static_cast<REP3D*>(copy);
  if (!(flags & kExportNoEdges)) edgesFromFacets(copy);
  if (pointFn) transformPoints(copy, pointFn);
  if (flags & kExportSimplify) {
    KillCoplanarEdgesGEN3D(copy);
    KillColinearEdgesGEN3D(copy);
  }

  const bool triangulating = flags & kTriangulationBits;
  if (flags & kExportSplitNormals) {
    if (!((flags & kExportCreaseAngle) && creasePreference())) angle = 0;
    if (!triangulating) normalsPass(copy, angle, m);
  } else {
    if (flags & kExportFacetNormals) m->facetNormals = dataComputeFacetNormals(copy, false);
    if (flags & kExportVertexNormals) m->vertexNormals = dataComputeVertexNormals(copy, 0, &m->facetNormals);
  }

  if ((flags & kExportUVs) && (copy->status & kKindShape) && !takeUVs(s, m)) {
    Free_GEN3D(copy);
    Generate_Close(m);
    return nullptr;
  }

  // A triangulation that split nothing leaves the normals as the steps
  // above made them; the split normals, which wait for it, still run.
  if (triangulating && (copy->status & kKindShape)) {
    const bool split = triangulate(s, flags, m);
    if (split || (flags & kExportSplitNormals)) normalsPass(copy, angle, m);
  }

  handOver(copy, flags, m);
  settleNormals(m);

  if (caching) store(obj, request, m);
  return m;
}

void Generate_Close(EXPORT_MESH* m) {
  if (!m) return;
  if (m->cached) {
    holdCached(m, false);
  } else {
    Free(m->points);
    Free(m->facets);
    freeNormals(m);
  }
  Free(m->uvs);
  Free(m->uvIndices);
  Free(m->edges);
  Free(m->reservedPointer);
  if (m->curve) Free_NURBS(m->curve);
  if (m->patch) Free_Patch_NURBS(m->patch);
  Free(m);
}
