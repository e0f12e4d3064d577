// The mesh results of the DXF mesh builders: records laid out as the
// kernel's REP3D, made and released by the plug-in (operator new), never
// registered with the kernel.  A result owns its points, edges and facet
// list and, for a spline, its NURBS record.  That record is the kernel's
// (Allouer_NURBS, Copy_NURBS, Free_NURBS, so it is a kernel block of the
// garbage set current when it was made): a copy gets its own, so that an
// inserted spline is released once per copy and never twice.
//
// Every point of a result is finite: the builders refuse what would leave
// the float range, and placement answers whether it stayed inside.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <unordered_set>
#include <vector>

#include "dxf/generators/dxf_generators.h"
#include "geokern/object.h"

namespace dxfio {

// Status words: drawn curves and shapes, splines with their NURBS record,
// and a container's own face and edge meshes.
inline constexpr uint32_t kDxfCurveResult = kKindCurve | kStatusVisible;
inline constexpr uint32_t kDxfShapeResult = kKindShape | kStatusVisible;
inline constexpr uint32_t kDxfSplineResult = kKindCurve | kStatusNurbs;
inline constexpr uint32_t kDxfFaceMesh = kKindShape;
inline constexpr uint32_t kDxfEdgeMesh = kKindCurve;

// Characters a result's name keeps; the terminator follows them.
inline constexpr int kDxfResultNameMax = 19;
// Characters of a name's prefix that reach the name.
inline constexpr int kDxfResultPrefixMax = 20;
// Samples per knot span of a spline result, also its u and v
// discretisation.
inline constexpr int kDxfSplineSteps = 30;

struct DxfResultRelease {
  // Points, edges, facet list, the NURBS record when the status has
  // kStatusNurbs, and the record; null does nothing.
  void operator()(REP3D* result) const;
};
using DxfMeshResult = std::unique_ptr<REP3D, DxfResultRelease>;

// Geometry on its way into a result.
struct DxfMeshParts {
  std::vector<POINT3D> points;
  std::vector<EDGE> edges;
  std::vector<int> facets;  // [k, i1 .. ik] back to back
  int facetCount = 0;

  // A facet of 3 or 4 corners: 3 when the last two are one index.
  void addQuad(int a, int b, int c, int d);
  // An edge unless both ends are one index or the pair, either way round,
  // is there already (a result's edges are undirected and unique).
  void addEdge(int a, int b);

 private:
  std::unordered_set<uint64_t> pairs_;
};

// A new result of that status holding copies of the parts; every other
// field 0 or null.  May throw std::bad_alloc, leaking nothing.
DxfMeshResult dxfMakeResult(uint32_t status, const DxfMeshParts& parts);

// A deep copy: status, colours, centre, boxes, depth fields, grid and
// discretisation fields and name as the source's, creation and
// modification times one later, arrays and NURBS record copied, every
// other field as in a new result.
DxfMeshResult dxfCopyResult(const REP3D& source);

// A copy when v is (0, 0, 0).  Otherwise the source's n points, then the
// same points moved by v; the source's facets on both, then one quad
// (a, b, b + n, a + n) per source edge; no edges.  A result with facets is
// a shape, so a curve's kind becomes kKindShape (its visibility kept).
DxfMeshResult dxfExtrudeResult(const REP3D& source, const POINT3D& v);

// Every point mapped by place, in double.  False when a point left the
// float range (the result then holds it: the caller drops the result).
bool dxfPlaceResult(REP3D& result, const DxfPlacement& place);

// The first kDxfResultPrefixMax characters of prefix (none for null), then
// suffix (none for null), then " %d" of number unless it is negative; the
// result keeps the first kDxfResultNameMax characters.
void dxfNameResult(REP3D& result, const char* prefix, const char* suffix, int number);

}  // namespace dxfio
