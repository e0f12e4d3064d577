// The records with an open number of points: POLYLINE with its VERTEX
// records (3D polylines, polygon meshes, polyface meshes), LWPOLYLINE and
// SPLINE.
//
// Counts in the file (POLYLINE M x N, polyface 71/72) are hints: they size
// the first allocation within 1 .. kMaxCountHint entries and every list
// grows with the data that arrives, so a negative or huge count neither
// allocates a huge block nor limits what is read.
#pragma once

#include <memory>
#include <vector>

#include "dxf/entities/dxf_records.h"
#include "dxf/sorted_array.h"
#include "geokern/nurbs.h"

namespace dxfio {

inline constexpr int kMaxCountHint = 1000;

// A count from the file bounded to 1 .. kMaxCountHint.
int dxfCountHint(long long count);

struct DXFVertex : DXFEntity {
  POINT3D location{0, 0, 0};
  float startWidth = 0.0f, endWidth = 0.0f, bulge = 0.0f;
  int flags = 32;
  int faceNumbers[4] = {0, 0, 0, 0};  // groups 71 .. 74

  DXFVertex() = default;
  explicit DXFVertex(const DXFEntityHeader& h) : DXFEntity(h) {}
  bool setInt(int code, int value);
  bool setFloat(int code, float value);
  bool setPoint(int code, const POINT3D& p);
  bool isValid() const { return true; }
};

// Polyline flag bits.
inline constexpr int kPolyClosed = 1;
inline constexpr int kPolyCurveFit = 2;
inline constexpr int kPolySplineFit = 4;
inline constexpr int kPoly3D = 8;
inline constexpr int kPolyMesh = 0x10;
inline constexpr int kPolyClosedN = 0x20;
inline constexpr int kPolyFace = 0x40;
// The vertex flags of a polyface face record.
inline constexpr int kVertexFaceRecord = 128;

struct DxfPolyFace {
  int v[4];  // vertex numbers from 1; negative marks an invisible edge
};

class DXFPolyline : public DXFEntity {
 public:
  int entitiesFollow = 0;
  int flags = 0;
  // The flags as the file gave them: finishHeader() turns a 2D polyline
  // into a 3D one, but only a 2D polyline is placed by its extrusion.
  int fileFlags = 0;
  int mCount = 0, nCount = 0;
  float smoothM = 0.0f, smoothN = 0.0f;
  int smoothType = 0;
  float thickness = 0.0f;
  float startWidth = 0.0f, endWidth = 0.0f;
  int hasBulge = 0;
  // The z of group 10: a 2D polyline's vertices lie at this height.
  int elevationGiven = 0;
  float elevation = 0.0f;
  DXFExtrusion extrusion;
  int faceCount = 0, triangleCount = 0, quadCount = 0;

  DXFPolyline() = default;
  explicit DXFPolyline(const DXFEntityHeader& h) : DXFEntity(h) {}
  bool setInt(int code, int value);
  bool setFloat(int code, float value);
  bool setPoint(int code, const POINT3D& p);

  // At the first VERTEX: normalises the flags and makes the lists.
  void finishHeader();
  // At the end of each VERTEX (finishHeader first when not yet called).
  void addVertex(const DXFVertex& vertex);
  // Points exist and at least one vertex arrived; every number finite.
  bool isValid() const;
  bool complete() const { return isValid(); }
  // Its vertices all weld into one point.
  bool degenerate() const { return !points_ || points_->count() < 2; }
  // None of the 3D, mesh and polyface bits came with the file.
  bool planar() const { return (fileFlags & (kPoly3D | kPolyMesh | kPolyFace)) == 0; }

  // The welded points (null before finishHeader).
  const SortedArray<POINT3D>* points() const { return points_.get(); }
  // map()[k - 1]: point index of vertex k.
  const std::vector<int>& map() const { return map_; }
  int vertexCount() const { return int(map_.size()); }
  const std::vector<DxfPolyFace>& faces() const { return faces_; }

 private:
  void addPoint(const POINT3D& p);
  void addFace(const DXFVertex& vertex);
  void addArc(const DXFVertex& from, const DXFVertex& to);

  std::unique_ptr<SortedArray<POINT3D>> points_;
  std::vector<int> map_;
  std::vector<DxfPolyFace> faces_;
  DXFVertex previous_;
  bool previousPresent_ = false;
  DxfFiniteGuard numbers_;
};

struct DxfLWVertex {
  float x, y, startWidth, endWidth, bulge;
};

struct DXFLWPolyline : DXFEntity {
  int vertexCount = 0;  // group 90, a hint
  int flags = 0;
  float constantWidth = 0.0f, elevation = 0.0f, thickness = 0.0f;
  std::vector<DxfLWVertex> vertices;  // arrival order
  DXFExtrusion extrusion;
  DxfFiniteGuard numbers;

  DXFLWPolyline() = default;
  explicit DXFLWPolyline(const DXFEntityHeader& h) : DXFEntity(h) {}
  bool setInt(int code, int value);
  bool setFloat(int code, float value);
  bool setPoint(int code, const POINT3D& p);
  bool isValid() const { return vertices.size() > 1 && numbers.finite(); }
  bool complete() const { return isValid(); }
  // Its vertices all stand at one place.
  bool degenerate() const;
};

struct DxfControlPoint {
  float x, y, z, w;
};

struct DXFSpline : DXFEntity {
  int flags = 0, degree = 0, knotCount = 0, controlCount = 0, fitCount = 0;
  float knotTolerance = 1e-7f, controlTolerance = 1e-7f, fitTolerance = 1e-7f;
  int tangentBits = 0;
  POINT3D startTangent{0, 0, 0}, endTangent{0, 0, 0};
  std::vector<float> knots;
  std::vector<DxfControlPoint> controls;
  std::vector<POINT3D> fitPoints;
  float currentWeight = 1.0f;
  int weightMode = -1;  // 0: weights follow their points, 1: a weight precedes the points it applies to
  DxfFiniteGuard numbers;

  DXFSpline() = default;
  explicit DXFSpline(const DXFEntityHeader& h) : DXFEntity(h) {}
  bool setInt(int code, int value);
  bool setFloat(int code, float value);
  bool setPoint(int code, const POINT3D& p);
  // The lists hold the counts of groups 72 and 73, every weight is above
  // 0 and the kernel's curve check accepts the curve of degree 71 (or,
  // without 71, knots - controls - 1).
  bool isValid() const;
  bool complete() const { return isValid(); }
  // Its control points all stand at one place.
  bool degenerate() const;
  int curveDegree() const;
  // Knots, weights and control points into a curve whose arrays hold the
  // record's counts (Allouer_NURBS(controls, curveDegree())).
  void fillCurve(NURBS& curve) const;
};

}  // namespace dxfio
