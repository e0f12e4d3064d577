// Generators: what a layer keeps of a coloured line, an arc, circle or
// ellipse, or a solid once the record is gone, and writes later through the
// scene writer while the layer's part is open.
//
// Entities that DXF gives in object coordinates (ARC, CIRCLE, SOLID, TRACE)
// are placed by their extrusion direction with the arbitrary-axis rule; an
// ELLIPSE is given in world coordinates and only turns its minor axis and
// its thickness by the extrusion.  Points are built in the constructor, so
// emit() only writes; every point is finite because the records that
// reach a generator are.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dxf/entities/dxf_polyline.h"
#include "dxf/entities/dxf_records.h"
#include "geokern/types.h"

namespace dxfio {

inline POINT3D plus(const POINT3D& a, const POINT3D& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// Part names: "Layer_" + name ("No_name" for null), used for layers and
// blocks (block names already begin with "Block_"); prefix + name with
// "No_prefix_" and "No_name" standing in for null; prefix + the decimal
// digits of number.  The writer turns characters not allowed in node
// names into "_".
std::string dxfLayerPartName(const char* name);
std::string dxfJoinName(const char* prefix, const char* name);
std::string dxfNumberedName(const char* prefix, int number);

// An affine map of row vectors (p' = p M, translation in row 3), in
// double, that a copy of a block's geometry is drawn through.
struct DxfPlacement {
  double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

  DxfPlacement operator*(const DxfPlacement& b) const;
  POINT3D apply(const POINT3D& p) const;
  // A homogeneous point (x w, y w, z w, w) in place.
  void applyHomogeneous(float* xyzw) const;
  // Every entry finite.
  bool finite() const;
};

// A conic's n points from start to end (normalised angles) in world
// coordinates, with dxfSampleArc's edges: an ARC or CIRCLE sampled in the
// object coordinates of its extrusion and placed by the arbitrary-axis
// rule, an ELLIPSE in world coordinates with its minor axis extrusion x
// major axis.  Answers the unit extrusion normal ((0, 0, 1) without one),
// along which its thickness runs.
POINT3D dxfSampleConic(const DXFConic& conic, float start, float end, int n, std::vector<POINT3D>& points,
                       const std::function<void(int, int)>& edge);

class DXFGenerator {
 public:
  enum class Mode { kLines, kFaces };

  virtual ~DXFGenerator() = default;
  // Writes the geometry as one sub-part of the open part and releases the
  // buffers; a generator without points or indices writes nothing.
  void emit() {
    draw(nullptr);
    release();
  }
  // Writes the geometry as emit() does, every point mapped by place when
  // given, and keeps the buffers, so that it can be drawn again.
  virtual void draw(const DxfPlacement* place) const = 0;

  // Every coordinate it would write is finite: records of finite numbers
  // can still be placed beyond the float range (a centre near the limit
  // plus a radius).
  virtual bool finite() const;

  const std::vector<POINT3D>& points() const { return points_; }
  const std::vector<int>& indices() const { return indices_; }
  Mode mode() const { return mode_; }

  // Appends the points shifted by offset (point i + n is point i moved);
  // in lines mode every edge (a, b) becomes the quad (a, b, b+n, a+n) and
  // the mode becomes faces, in faces mode the faces are copied onto the
  // shifted points.  False, changing nothing, with fewer than 2 points,
  // fewer than 3 indices or a zero offset.
  bool dxfExtrudeByVector(const POINT3D& offset);

 protected:
  DXFGenerator(int colorGiven, int color, Mode mode) : colorGiven_(colorGiven), color_(color), mode_(mode) {}
  // An edge (a, b, -1); none when both ends are one point.
  void addEdge(int a, int b);
  // Edges chained a to b, b to c, ... as one run (a polyline stays one
  // curve): each call's a follows on the run the last call's b ended.
  void addChainedEdge(int a, int b);
  // wrBegin(type) .. wrEnd(type) around points (mapped by place when
  // given), colours (when withColors) and the vertex indices.
  void writeIndexed(bool withColors, const DxfPlacement* place) const;
  // The points, mapped by place when given.
  std::vector<POINT3D> placed(const DxfPlacement* place) const;
  virtual void release();

  int colorGiven_;
  int color_;
  Mode mode_;
  std::vector<POINT3D> points_;
  std::vector<int> indices_;
};

// A LINE with a colour of its own: two points, or with a thickness the
// face swept along the extrusion direction.
class DXFLineGenerator : public DXFGenerator {
 public:
  explicit DXFLineGenerator(const DXFLine& line);
  void draw(const DxfPlacement* place) const override;
};

// ARC, CIRCLE and ELLIPSE: the sampled curve as an indexed line set, or
// with a thickness the band of quads it sweeps.
class DXFArcGenerator : public DXFGenerator {
 public:
  explicit DXFArcGenerator(const DXFConic& conic);
  void draw(const DxfPlacement* place) const override;
};

// SOLID and TRACE: a triangle or quadrilateral, with a thickness the prism
// (bottom, top and side faces).
class DXFSolidGenerator : public DXFGenerator {
 public:
  explicit DXFSolidGenerator(const DXFQuadEntity& solid);
  void draw(const DxfPlacement* place) const override;
};

// A SPLINE as a NURBS curve: homogeneous control points (x w, y w, z w, w)
// and its knots; the degree follows from the two counts.  Only valid
// records reach it, so the counts agree and every weight is above 0.
class DXFSplineGenerator : public DXFGenerator {
 public:
  explicit DXFSplineGenerator(const DXFSpline& spline);
  void draw(const DxfPlacement* place) const override;
  bool finite() const override;

  // Homogeneous control points, four floats each, and the knots.
  const std::vector<float>& controls() const { return controls_; }
  const std::vector<float>& knots() const { return knots_; }

 private:
  void release() override;
  std::vector<float> controls_;  // four floats a point
  std::vector<float> knots_;
};

}  // namespace dxfio
