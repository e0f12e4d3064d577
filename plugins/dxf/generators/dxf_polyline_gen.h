// The generators of POLYLINE (3D and 2D polylines, polygon meshes,
// polyface meshes) and LWPOLYLINE, and the outline of a polyline with
// widths.  Both write one colour per point.
//
// Planar polylines (LWPOLYLINE, a POLYLINE given without the 3D, mesh and
// polyface bits) are given in the object coordinates of their extrusion:
// every point, the thickness included (it runs along the extrusion), is
// built there and then placed by the arbitrary-axis rule, so the scene gets
// world coordinates and no transform of its own.
#pragma once

#include <functional>
#include <vector>

#include "dxf/entities/dxf_polyline.h"
#include "dxf/generators/dxf_generators.h"

namespace dxfio {

// One entry of an outline: a point with the widths at the start and the
// end of the segment that leaves it.
struct DxfWideVertex {
  POINT3D p;
  float startWidth, endWidth;
};

// The two sides of a band of the entries' widths along the polyline they
// form, in the XY plane (z of each entry kept): a pair (plus side, minus
// side) per entry, in entry order.  The side lines of consecutive segments
// meet at their intersection; parallel ones at the midpoint of their ends.
// Consecutive entries equal in x and y must have been removed; closed joins
// the last and the first entry through the closing segment.
std::vector<POINT3D> DXFWideOutline(const std::vector<DxfWideVertex>& entries, bool closed);

// The faces of a polyline's point list, as (a, b, c, d) point indices, d
// equal to c for a triangle.  A polygon mesh gives its M x N grid of quads,
// the wrap quads of a mesh closed in M or in N and, closed both ways, the
// corner quad; false, giving nothing, when M or N is below 2 or more
// vertices are needed than arrived.  A polyface mesh gives its kept faces
// through the vertex map.
using DxfQuadFn = std::function<void(int a, int b, int c, int d)>;
bool dxfPolygonMeshFaces(const DXFPolyline& polyline, const DxfQuadFn& face);
void dxfPolyfaceFaces(const DXFPolyline& polyline, const DxfQuadFn& face);
// The edges of a 3D or 2D polyline through its vertex map, closing when the
// polyline is closed and has more than two vertices; an edge of one point
// index is not given.
void dxfPolylineEdges(const DXFPolyline& polyline, const std::function<void(int a, int b)>& edge);

// A 3D polyline of exactly two points and no faces: one edge of the shared
// lists rather than a mesh or generator of its own.
bool dxfIsTwoPointEdge(const DXFPolyline& polyline);

class DXFLWPolylineGenerator : public DXFGenerator {
 public:
  explicit DXFLWPolylineGenerator(const DXFLWPolyline& polyline);
  void draw(const DxfPlacement* place) const override;
};

class DXFPolylineGenerator : public DXFGenerator {
 public:
  explicit DXFPolylineGenerator(const DXFPolyline& polyline);
  void draw(const DxfPlacement* place) const override;

 private:
  void buildPolyline(const DXFPolyline& polyline);
  void buildMesh(const DXFPolyline& polyline);
  void buildPolyface(const DXFPolyline& polyline);
  void buildWideBand(const DXFPolyline& polyline);
  void addFace(int a, int b, int c, int d);
};

}  // namespace dxfio
