/*
 * Creates, copies, extrudes, places, names and frees REP3D mesh records. DxfMeshParts gathers
 * points, edges and facets, dxfMakeResult copies them into a record, and the other functions work
 * on that record. Facets are one flat list of ints, each facet a corner count followed by its
 * point indices, so facetLen counts ints and numFacets counts facets. A record owns its new[]
 * arrays and, when its status says so, a kernel curve; DxfResultRelease frees them all.
 */
#include "dxf/containers/dxf_mesh_result.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "dxf/entities/dxf_arc.h"
#include "geokern/nurbs.h"

namespace dxfio {
namespace {

// A new[] copy of n elements; null for none.
template <class T>
T* copyOf(const T* source, int n) {
  if (n <= 0 || !source) return nullptr;
  T* out = new T[size_t(n)];
  std::copy(source, source + n, out);
  return out;
}

// Release and copy share this test, so a curve is copied under exactly the condition under which
// it is freed.
bool hasNurbs(const REP3D& r) { return (r.status & kStatusNurbs) && r.nurbs; }

}  // namespace

// addQuad(0, 1, 2, 3) appends 4, 0, 1, 2, 3 and addQuad(0, 1, 2, 2) appends 3, 0, 1, 2. Indices
// are compared, not positions.
void DxfMeshParts::addQuad(int a, int b, int c, int d) {
  if (c == d) facets.insert(facets.end(), {3, a, b, c});
  else facets.insert(facets.end(), {4, a, b, c, d});
  ++facetCount;
}

void DxfMeshParts::addEdge(int a, int b) {
  if (a == b) return;
  // The key ignores direction: 5-2 and 2-5 both give low 2 and high 5, and the edge added first
  // keeps its direction. Edges pushed straight into edges are unknown to pairs_.
  const auto low = uint32_t(std::min(a, b)), high = uint32_t(std::max(a, b));
  if (pairs_.insert(uint64_t(low) << 32 | high).second) edges.push_back({a, b});
}

void DxfResultRelease::operator()(REP3D* r) const {
  if (!r) return;
  delete[] r->points;
  delete[] r->edges;
  delete[] r->facets;
  // Must come before the delete, since it reads the record.
  if (hasNurbs(*r)) Free_NURBS(static_cast<NURBS*>(r->nurbs));
  delete r;
}

DxfMeshResult dxfMakeResult(uint32_t status, const DxfMeshParts& parts) {
  DxfMeshResult r(new REP3D{});
  r->status = status;
  r->points = copyOf(parts.points.data(), int(parts.points.size()));
  r->numPts = int(parts.points.size());
  r->edges = copyOf(parts.edges.data(), int(parts.edges.size()));
  r->numEdges = int(parts.edges.size());
  r->facets = copyOf(parts.facets.data(), int(parts.facets.size()));
  r->facetLen = int(parts.facets.size());
  r->numFacets = parts.facetCount;
  return r;
}

DxfMeshResult dxfCopyResult(const REP3D& s) {
  DxfMeshResult r(new REP3D{});
  // The bit stays off until the copy has a curve of its own, so two records never claim the same
  // one.
  r->status = s.status & ~kStatusNurbs;
  r->created = s.created + 1;
  r->modified = s.modified + 1;
  r->colourIndex = s.colourIndex;
  r->ownColour = s.ownColour;
  std::memcpy(r->rgb, s.rgb, sizeof r->rgb);
  std::memcpy(r->name, s.name, sizeof r->name);
  r->centre = s.centre;
  r->box = s.box;
  r->classBox = s.classBox;
  r->depthCueStep = s.depthCueStep;
  r->minDepth = s.minDepth;
  r->gridRow = s.gridRow;
  r->uDisc = s.uDisc;
  r->vDisc = s.vDisc;
  r->points = copyOf(s.points, s.numPts);
  r->numPts = s.numPts;
  r->edges = copyOf(s.edges, s.numEdges);
  r->numEdges = s.numEdges;
  r->facets = copyOf(s.facets, s.facetLen);
  r->facetLen = s.facetLen;
  r->numFacets = s.numFacets;
  if (hasNurbs(s)) {
    r->nurbs = Copy_NURBS(static_cast<const NURBS*>(s.nurbs));
    r->status |= kStatusNurbs;
  }
  return r;
}

// Builds the original, a copy shifted by v, and one side quad per edge. A curve of 3 points and 2
// edges gives 6 points and 2 quads, edge 0-1 becoming 0, 1, 4, 3.
DxfMeshResult dxfExtrudeResult(const REP3D& s, const POINT3D& v) {
  if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) return dxfCopyResult(s);
  const int n = s.numPts;
  DxfMeshParts parts;
  parts.points.reserve(2 * size_t(n));
  parts.points.assign(s.points, s.points + n);
  for (int i = 0; i < n; ++i) parts.points.push_back({s.points[i].x + v.x, s.points[i].y + v.y, s.points[i].z + v.z});
  parts.facets.reserve(2 * size_t(s.facetLen) + 5 * size_t(s.numEdges));
  parts.facets.assign(s.facets, s.facets + s.facetLen);
  // The shifted copy: each facet's count stays, its indices move by n.
  for (int k = 0; k < s.facetLen; k += s.facets[k] + 1) {
    parts.facets.push_back(s.facets[k]);
    for (int c = 1; c <= s.facets[k]; ++c) parts.facets.push_back(s.facets[k + c] + n);
  }
  // Set before the side quads, because addQuad counts each of them on top.
  parts.facetCount = 2 * s.numFacets;
  for (int e = 0; e < s.numEdges; ++e) {
    const int a = s.edges[e].first, b = s.edges[e].second;
    parts.addQuad(a, b, b + n, a + n);
  }
  // The result is a shape whatever the source was, and the curve is not carried over.
  const uint32_t status = (s.status & ~(kKindBits | kStatusNurbs)) | kKindShape;
  DxfMeshResult r = dxfMakeResult(status, parts);
  std::memcpy(r->name, s.name, sizeof r->name);
  return r;
}

// Changes the points in place, all of them even after one leaves the float range, so a caller that
// gets false should discard the result.
bool dxfPlaceResult(REP3D& result, const DxfPlacement& place) {
  bool finite = true;
  for (int i = 0; i < result.numPts; ++i) {
    result.points[i] = place.apply(result.points[i]);
    finite = finite && dxfFinite(result.points[i]);
  }
  return finite;
}

void dxfNameResult(REP3D& result, const char* prefix, const char* suffix, int number) {
  // Only the prefix is cut here, which leaves room for suffix and number. The string is a copy, so
  // clearing result.name below cannot harm a prefix that points into it.
  std::string name = prefix ? std::string(prefix).substr(0, kDxfResultPrefixMax) : std::string();
  if (suffix) name += suffix;
  if (number >= 0) {
    name += ' ';
    name += std::to_string(number);
  }
  // Strictly less, so at least one zero byte always ends the name.
  static_assert(kDxfResultNameMax < kGen3dNameSize);
  std::memset(result.name, 0, sizeof result.name);
  std::memcpy(result.name, name.data(), std::min(name.size(), size_t(kDxfResultNameMax)));
}

}  // namespace dxfio
