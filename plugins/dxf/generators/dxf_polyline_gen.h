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
std::vector<POINT3D> dxfWideOutline(const std::vector<DxfWideVertex>& entries, bool closed);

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
