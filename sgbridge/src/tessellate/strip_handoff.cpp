// The hand-off of separate triangles, single polygons and bilinear patches
// to the triangle strip road: what comes back replaces the sub-part's lists
// and the sub-part is written as a triangle strip set.  A polygon or patch
// that yields no triangle keeps its lists and is written by its own rule.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "write/matrix.h"
#include "write/report.h"
#include "write/setlist.h"
#include "sgbridge/writer.h"
#include "tessellate/strip.h"
#include "tessellate/tessellator.h"
#include "write/writer_state.h"

namespace {

constexpr int kStartCount = 4;  // leading knots of a bilinear direction: 0 0 1 1
constexpr int kKnotCheckFrom = 6;  // profiles with fewer knots pass the uniformity check

// What the tessellator's callbacks fill, and what they read.
struct StripOutput {
  ArrayList* points = nullptr;
  ArrayList* sizes = nullptr;
  ArrayList* normals = nullptr;
  std::vector<float> stripPoints;  // the strip being emitted
  std::vector<float> stripNormals;
  const float* joined = nullptr;  // polygon: every point by running number
  int64_t joinedCount = 0;
  const float* normalArray = nullptr;
  int64_t normalCount = 0;
  bool failed = false;

  void clear() {
    for (ArrayList* l : {points, sizes, normals})
      if (l) DestroyArrayList(l);
    *this = StripOutput{};
  }
};
StripOutput gOut;

void onBegin(int) {
  gOut.stripPoints.clear();
  gOut.stripNormals.clear();
}

// Polygon vertices carry their running number.  A contour point numbered
// past the normals given per vertex takes the first normal: the polygon is
// planar, and no normal beyond the list is read.
void onPolygonVertex(void* data) {
  const int64_t n = reinterpret_cast<intptr_t>(data);
  if (n < 0 || n >= gOut.joinedCount) {
    gOut.failed = true;
    return;
  }
  gOut.stripPoints.insert(gOut.stripPoints.end(), gOut.joined + 3 * n, gOut.joined + 3 * n + 3);
  if (gOut.normalCount > 0) {
    const int64_t k = gOut.normalCount == 1 || n >= gOut.normalCount ? 0 : n;
    gOut.stripNormals.insert(gOut.stripNormals.end(), gOut.normalArray + 3 * k, gOut.normalArray + 3 * k + 3);
  }
}

// Patch vertices carry their point.
void onPatchVertex(void* data) {
  const float* p = static_cast<const float*>(data);
  gOut.stripPoints.insert(gOut.stripPoints.end(), p, p + 3);
}

void onEnd() {
  const int count = static_cast<int>(gOut.stripPoints.size() / 3);
  if (!count) return;
  if (!InsertOneSet(gOut.points, count, gOut.stripPoints.data()) || !InsertOneSet(gOut.sizes, 1, &count) ||
      (gOut.normals && !InsertOneSet(gOut.normals, count, gOut.stripNormals.data())))
    gOut.failed = true;
}

bool startOutput(bool withNormals) {
  gOut.clear();
  gOut.points = CreateArrayList(kPointSize, 0);
  gOut.sizes = CreateArrayList(sizeof(int), 0);
  if (withNormals) gOut.normals = CreateArrayList(kPointSize, 0);
  return gOut.points && gOut.sizes && (!withNormals || gOut.normals);
}

TESS_OBJECT* newTessellator(void (*vertex)(void*)) {
  TESS_OBJECT* tess = CreateTessellator();
  if (!tess) return nullptr;
  SetTessCallback(tess, kTessBegin, reinterpret_cast<TessCallback>(onBegin));
  SetTessCallback(tess, kTessVertex, reinterpret_cast<TessCallback>(vertex));
  SetTessCallback(tess, kTessEnd, onEnd);
  return tess;
}

void destroy(ArrayList*& list) {
  if (list) DestroyArrayList(list);
  list = nullptr;
}

// The sub-part becomes the strips gathered (when there are any).
bool takeStrips(WrSubPart* sp) {
  if (gOut.failed || CountArraySets(gOut.sizes) == 0) {
    gOut.clear();
    return false;
  }
  for (ArrayList** l : {&sp->vertices, &sp->normals, &sp->texCoords, &sp->sets, &sp->contours,
                        &sp->contourLinkages, &sp->uKnots, &sp->vKnots, &sp->profilePoints, &sp->profileKnots,
                        &sp->profileLinkages})
    destroy(*l);
  sp->vertices = gOut.points;
  sp->sets = gOut.sizes;
  sp->normals = gOut.normals;
  gOut = StripOutput{};
  sp->type = WR_TRIANGLESTRIPSET;
  return true;
}

// Separate triangles: welded and joined into strips; per-triangle normals
// follow the strip order (dropped when they are not one per triangle).
bool stripTriangles(WrSubPart* sp) {
  ArrayList *points = nullptr, *lengths = nullptr, *normals = nullptr;
  if (!GetTriStri(sp->vertices, sp->normals, &points, &lengths, &normals)) return false;
  destroy(sp->vertices);
  destroy(sp->normals);
  sp->vertices = points;
  sp->sets = lengths;
  sp->normals = normals;
  sp->type = WR_TRIANGLESTRIPSET;
  return true;
}

const float* joinedFloats(ArrayList* list, int64_t* count) {
  *count = 0;
  if (!list || !MakeGlobalList(list, 1)) return nullptr;
  *count = list->items;
  return reinterpret_cast<const float*>(list->array);
}

// One polygon with its hole contours.  Texture coordinates do not follow the
// strips (the strip set is written without them).
bool triangulatePolygon(WrSubPart* sp) {
  int64_t vertexCount = 0, contourCount = 0, normalCount = 0;
  const float* vertices = joinedFloats(sp->vertices, &vertexCount);
  const float* contours = joinedFloats(sp->contours, &contourCount);
  const float* normals = joinedFloats(sp->normals, &normalCount);
  if (!vertices || !startOutput(normals != nullptr)) {
    gOut.clear();
    return false;
  }
  std::vector<float> joined(vertices, vertices + 3 * vertexCount);
  if (contours) joined.insert(joined.end(), contours, contours + 3 * contourCount);
  gOut.joined = joined.data();
  gOut.joinedCount = vertexCount + contourCount;
  gOut.normalArray = normals;
  gOut.normalCount = normalCount;

  TESS_OBJECT* tess = newTessellator(onPolygonVertex);
  if (!tess) {
    gOut.clear();
    return false;
  }
  BeginPolygon(tess);
  intptr_t number = 0;
  for (int64_t i = 0; i < vertexCount; ++i, ++number)
    AddTessVertex(tess, vertices + 3 * i, reinterpret_cast<void*>(number));
  int* pointCounts = nullptr;
  void** linkages = nullptr;
  const int64_t contourSets = sp->contours ? GetGlobalList(sp->contours, 0, &pointCounts, nullptr) : 0;
  if (contourSets && sp->contourLinkages && GetGlobalList(sp->contourLinkages, 1, nullptr, &linkages) == contourSets) {
    for (int64_t c = 0; c < contourSets; ++c) {
      const int linkage = *static_cast<const int*>(linkages[c]);
      if (linkage == WR_START_NEW) StartContour(tess, kTessInterior);
      else if (linkage != WR_ADD_TO_CURRENT) ReportError(kErrWrongValue, "WriteSubPart", "Profile Linkage", 0);
      for (int k = 0; k < pointCounts[c]; ++k, ++number)
        AddTessVertex(tess, joined.data() + 3 * number, reinterpret_cast<void*>(number));
    }
  }
  EndPolygon(tess);
  DestroyTessellator(tess);
  return takeStrips(sp);
}

bool startsBilinear(ArrayList* knots) {
  int* counts = nullptr;
  void** sets = nullptr;
  if (!GetGlobalList(knots, 1, &counts, &sets) || counts[0] < kStartCount) return false;
  const float* k = static_cast<const float*>(sets[0]);
  const float one = 1.0f;
  return k[0] == 0 && k[1] == 0 && std::memcmp(&k[2], &one, sizeof one) == 0 && std::memcmp(&k[3], &one, sizeof one) == 0;
}

bool uniformKnots(const float* knot, int k) {
  if (k < kKnotCheckFrom) return true;
  for (int i = 1; i <= k - 5; ++i)
    if (knot[i + 2] - knot[i] != knot[i + 3] - knot[i + 1]) return false;
  return true;
}

// A bilinear patch (2 x 2 control points, knots 0 0 1 1 both ways), cut by
// its trimming profiles.  Profile points are lifted onto the patch into a
// copy of their own, so that a patch left untessellated is written as given.
bool triangulatePatch(WrSubPart* sp) {
  if (sp->numUControlPoints != 2 || sp->numVControlPoints != 2 || CountArrayItems(sp->vertices) != 4 ||
      !sp->uKnots || !sp->vKnots || !startsBilinear(sp->uKnots) || !startsBilinear(sp->vKnots))
    return false;
  int* pointCounts = nullptr;
  int* knotCounts = nullptr;
  void** knotSets = nullptr;
  void** linkages = nullptr;
  const int64_t profiles = sp->profilePoints ? GetGlobalList(sp->profileLinkages, 1, nullptr, &linkages) : 0;
  int64_t pointCount = 0;
  const float* points = joinedFloats(sp->profilePoints, &pointCount);
  if (profiles) {
    if (GetGlobalList(sp->profilePoints, 0, &pointCounts, nullptr) != profiles ||
        GetGlobalList(sp->profileKnots, 1, &knotCounts, &knotSets) != profiles)
      return false;
    int startNew = 0;
    for (int64_t j = 0; j < profiles; ++j) {
      if (!uniformKnots(static_cast<const float*>(knotSets[j]), knotCounts[j])) return false;
      startNew += *static_cast<const int*>(linkages[j]) == WR_START_NEW;
    }
    if (startNew > 1) return false;
    for (int64_t i = 0; i < pointCount; ++i)
      if (points[3 * i + 2] == 0) return false;  // a point at infinity has no place on the patch
  }
  if (!MakeGlobalList(sp->vertices, 1) || !startOutput(false)) {
    gOut.clear();
    return false;
  }
  BilinearPatch(sp->vertices->array, static_cast<int>(sp->vertices->itemSize));
  TESS_OBJECT* tess = newTessellator(onPatchVertex);
  if (!tess) {
    gOut.clear();
    return false;
  }
  std::vector<float> lifted;
  if (profiles) {
    lifted.resize(3 * static_cast<size_t>(pointCount));
    BeginPolygon(tess);
    int64_t at = 0;
    for (int64_t j = 0; j < profiles; at += pointCounts[j], ++j) {
      const int linkage = *static_cast<const int*>(linkages[j]);
      if (linkage == WR_START_NEW) StartContour(tess, j == 0 ? kTessExterior : kTessInterior);
      else if (linkage != WR_ADD_TO_CURRENT) ReportError(kErrWrongValue, "WriteSubPart", "Profile Linkage", 0);
      for (int64_t i = at; i + 1 < at + pointCounts[j]; ++i) {
        const float* p = points + 3 * i;
        if (std::memcmp(p, p + 3, kPointSize) == 0) continue;
        EvalBilinearPatch(&lifted[3 * static_cast<size_t>(i)], p[0] / p[2], p[1] / p[2]);
        AddTessVertex(tess, &lifted[3 * static_cast<size_t>(i)], &lifted[3 * static_cast<size_t>(i)]);
      }
    }
    EndPolygon(tess);
  } else {
    static const float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    lifted.resize(12);
    BeginPolygon(tess);
    for (int c = 0; c < 4; ++c) {
      EvalBilinearPatch(&lifted[3 * static_cast<size_t>(c)], kCorners[c][0], kCorners[c][1]);
      AddTessVertex(tess, &lifted[3 * static_cast<size_t>(c)], &lifted[3 * static_cast<size_t>(c)]);
    }
    EndPolygon(tess);
  }
  DestroyTessellator(tess);
  return takeStrips(sp);
}

}  // namespace

bool TriangulateSubPart(WrSubPart* sp) {
  try {
    switch (sp->type) {
      case WR_TRIANGLES: return stripTriangles(sp);
      case WR_POLYGONS: return triangulatePolygon(sp);
      case WR_NURBSSURFACE: return triangulatePatch(sp);
      default: return false;
    }
  } catch (const std::bad_alloc&) {
    gOut.clear();
    return ReportError(kErrNoMemory, "WriteSubPart", "strips", false);
  }
}

void ReleaseTriangulation() { ReleaseStripTables(); }
