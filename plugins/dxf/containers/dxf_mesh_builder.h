// A second kind of container: every drawable entity becomes a mesh result
// (dxf_mesh_result.h) at once, named after its kind and the number of
// results before it, and generate() adds the container's own face and
// edge meshes and a copy of every result of each block it inserts.  Make a
// list of them with DXFLayerList(&DXFMeshBuilder::make) and parse into it;
// the results stay in their builder until it is destroyed.  Nothing is
// written to the scene and nothing is registered with the kernel.
//
// No caller in the product: the import road goes through the scene
// containers (dxf_container.h); the builders serve callers that want the
// meshes in memory, and their tests.
//
// Entities are placed as the layers place them: ARC, CIRCLE, SOLID, TRACE,
// LWPOLYLINE and planar POLYLINEs are given in the object coordinates of
// their extrusion and mapped to world coordinates by the arbitrary-axis
// rule; a thickness other than 0 extrudes the mesh by thickness along the
// extrusion (Z without one).  Result codes as in dxf_container.h, except
// that a kind that becomes a mesh answers the result's index, or -1 when
// the record gives no mesh.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dxf/containers/dxf_container.h"
#include "dxf/containers/dxf_mesh_result.h"

namespace dxfio {

// Copies that the insertions below one generate() make at most, counted
// over every block it expands, in results and in points: a fan-out of 10
// over 8 levels would be 10^8 copies.  Insertions past either are skipped
// with one level-2 log line.
inline constexpr long long kMaxInsertedResults = 100000;
inline constexpr long long kMaxInsertedPoints = 10000000;

// The limits in force, those above at load; answers the previous ones.
// Tests lower them to reach them quickly.
struct DxfCopyLimits {
  long long results, points;
};
DxfCopyLimits dxfSetCopyLimits(DxfCopyLimits limits);

class DXFMeshBuilder : public DXFBlock {
 public:
  using DXFBlock::DXFBlock;
  ~DXFMeshBuilder() override;

  // The factory of a DXFLayerList of mesh builders.
  static std::unique_ptr<DXFBlock> make(const std::string& name);

  // XLINE: the edge from its base point along its direction (edge points).
  int xline(const DXFXLine& record, int sourceLine) override;
  int trace(const DXFTrace& record, int sourceLine) override;  // "Trace N"
  int spline(const DXFSpline& record, int sourceLine) override;  // "Spline N"
  int solid(const DXFSolid& record, int sourceLine) override;  // "DXFSolid N"
  // A 3D polyline of two points is an edge (the "not used" code); other
  // polylines "Polyline N": 3D polylines a curve, meshes and polyface
  // meshes a shape.
  int polyline(const DXFPolyline& record, int sourceLine) override;
  int lwPolyline(const DXFLWPolyline& record, int sourceLine) override;  // "LWPolyline N"
  // As a block's LINE, whatever its colour.
  int line(const DXFLine& record, int sourceLine) override;
  int conic(const DXFConic& record, int sourceLine) override;  // "Arc N"
  // Four face points as given (not welded) and one face of them.
  int face3D(const DXF3DFace& record, int sourceLine) override;
  // generate() with the DXFLayerList argument points to; 0 for null.
  int hook(void* argument) override;

  // 1. the face points and faces become one result "<name> Faces", 2. the
  // edge points and edges one result "<name> Edges" (both lists released),
  // 3. for every insert whose block is a mesh builder of list: the block
  // generates first, then each of its results j is copied, scaled by the
  // insert's scales, turned about Z by its rotation (degrees), moved to its
  // point and named "<its name> Grp. j" into this container (the insert
  // list is released); 4. with results and a base point other than
  // (0, 0, 0), every result moves by minus the base point, which becomes
  // (0, 0, 0).  Answers how many of steps 1 to 3 added a result, so a
  // second call answers 0.  Insertions are walked with an explicit stack:
  // an insertion of a block whose generate is still running is skipped and
  // logged, and copies stop at the copy limits.
  // A result that a placement takes beyond the float range is dropped.
  int generate(DXFLayerList& list);

  int resultCount() const { return int(results_.size()); }
  const REP3D& result(int index) const { return *results_[size_t(index)]; }

 private:
  friend class DxfInsertWalk;

  // Appends mesh, extruded by thickness along the record's extrusion when
  // the thickness is not 0, named prefix and the result count; the index,
  // -1 for no mesh, or the refusal of slot when a point leaves the floats.
  int add(DxfMeshResult mesh, const char* prefix, float thickness, const DXFExtrusion& extrusion, int slot,
          int sourceLine);
  // Steps 1 and 2; answers how many added a result.
  int ownMeshes();
  // Step 4.
  void moveByBasePoint();

  std::vector<DxfMeshResult> results_;
  bool running_ = false;    // inside its generate's walk
  bool generated_ = false;  // its generate has run
};

}  // namespace dxfio
