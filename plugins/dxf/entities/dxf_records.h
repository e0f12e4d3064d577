// The records of the entities made of a few points (3DFACE, SOLID, TRACE,
// LINE, POINT, RAY, XLINE), of the conics (ARC, CIRCLE, ELLIPSE) and of
// INSERT.  Each is constructed from the entity header, filled by group code
// (a setter answers false for a code it does not take) and checked with
// isValid() before it reaches a container.
//
// A record that received a number that is not finite is invalid: the
// generators would otherwise hand NaN or infinite points to the scene
// writer, which refuses them.
//
// The records whose validity asks that some of their points differ tell
// the two halves apart: complete() (every group it needs given, every
// number finite and in range) and degenerate() (points that must differ
// coincide); isValid() is complete() && !degenerate().  The drawn records
// whose validity leaves their extent untested (conics, polylines, splines)
// have complete() equal to isValid() (a conic's also asks for its radius
// group) and a degenerate() of their own: the container still takes them,
// and what it draws of them has no extent.
// The read account (dxfVerdict) names a complete but degenerate entity as
// such, not as incomplete.
#pragma once

#include <cmath>
#include <string>

#include "dxf/entities/dxf_entity.h"
#include "geokern/vecmath.h"

namespace dxfio {

// Remembers whether every number a record received was finite.
class DxfFiniteGuard {
 public:
  float check(float value) {
    finite_ = finite_ && std::isfinite(value);
    return value;
  }
  const POINT3D& check(const POINT3D& p) {
    check(p.x);
    check(p.y);
    check(p.z);
    return p;
  }
  bool finite() const { return finite_; }

 private:
  bool finite_ = true;
};

bool dxfSamePoint(const POINT3D& a, const POINT3D& b);

struct DXF3DFace : DXFEntity {
  int cornerBits = 0;  // bit k: corner k given
  POINT3D corners[4] = {};
  int edgeFlags = 0;  // group 70
  DxfFiniteGuard numbers;

  DXF3DFace() = default;
  explicit DXF3DFace(const DXFEntityHeader& h) : DXFEntity(h) {}
  bool setInt(int code, int value);
  bool setPoint(int code, const POINT3D& p);
  // Four corners given, all finite.
  bool complete() const { return cornerBits == 0xF && numbers.finite(); }
  // The outline holds fewer than three different points.
  bool degenerate() const;
  bool isValid() const { return complete() && !degenerate(); }
  // The corners in order, each one dropped that repeats the corner before it
  // (the fourth also when it repeats the first): three for a triangle, four
  // for a quad.  Returns their count.
  int outline(POINT3D out[4]) const;
};

// SOLID keeps its corners around the outline: group 12 goes to slot 4 and
// group 13 to slot 3 (the file gives the last two crosswise).  TRACE keeps
// them in file order.
struct DXFQuadEntity : DXFEntity {
  int cornerBits = 0;  // 1, 2, 4, 8 for groups 10, 11, 12, 13
  POINT3D slots[4] = {};
  float thickness = 0.0f;
  DXFExtrusion extrusion;
  DxfFiniteGuard numbers;

  DXFQuadEntity() = default;
  explicit DXFQuadEntity(const DXFEntityHeader& h, bool crosswise) : DXFEntity(h), crosswise_(crosswise) {}
  bool setFloat(int code, float value);
  bool setPoint(int code, const POINT3D& p);
  // Thickness >= 0, corners 1 and 2 and one of 3 and 4 given, all finite.
  bool complete() const;
  // Two of slots 1, 2 and 3 coincide.
  bool degenerate() const;
  bool isValid() const { return complete() && !degenerate(); }

 private:
  bool crosswise_ = false;
};
struct DXFSolid : DXFQuadEntity {
  DXFSolid() : DXFSolid(DXFEntityHeader{}) {}
  explicit DXFSolid(const DXFEntityHeader& h) : DXFQuadEntity(h, true) {}
};
struct DXFTrace : DXFQuadEntity {
  DXFTrace() = default;
  explicit DXFTrace(const DXFEntityHeader& h) : DXFQuadEntity(h, false) {}
};

struct DXFLine : DXFColoredEntity {
  float thickness = 0.0f;
  int pointBits = 0;  // 1 for 10, 2 for 11
  POINT3D start{0, 0, 0}, end{0, 0, 0};
  DXFExtrusion extrusion;
  DxfFiniteGuard numbers;

  DXFLine() = default;
  explicit DXFLine(const DXFEntityHeader& h) : DXFColoredEntity(h) {}
  bool setFloat(int code, float value);
  bool setPoint(int code, const POINT3D& p);
  bool complete() const { return thickness >= 0.0f && pointBits == 3 && numbers.finite(); }
  bool degenerate() const { return dxfSamePoint(start, end); }
  bool isValid() const { return complete() && !degenerate(); }
};

struct DXFPoint : DXFEntity {
  int pointBits = 0;
  POINT3D location{0, 0, 0};
  float thickness = 0.0f;
  float xAxisAngle = 0.0f;  // degrees
  DXFExtrusion extrusion;
  DxfFiniteGuard numbers;

  DXFPoint() = default;
  explicit DXFPoint(const DXFEntityHeader& h) : DXFEntity(h) {}
  bool setFloat(int code, float value);
  bool setPoint(int code, const POINT3D& p);
  bool isValid() const;
};

// RAY and XLINE: a base point and a direction.
struct DXFRay : DXFEntity {
  int pointBits = 0;
  POINT3D base{0, 0, 0}, direction{0, 0, 0};
  DxfFiniteGuard numbers;

  DXFRay() = default;
  explicit DXFRay(const DXFEntityHeader& h) : DXFEntity(h) {}
  bool setPoint(int code, const POINT3D& p);
  bool complete() const { return pointBits == 3 && numbers.finite(); }
  bool degenerate() const { return dxfSamePoint(base, direction); }
  bool isValid() const { return complete() && !degenerate(); }
};
struct DXFXLine : DXFRay {
  using DXFRay::DXFRay;
};

// ARC, CIRCLE and ELLIPSE.  Group 40 is the radius of an arc or circle and
// the axis ratio of an ellipse, whose major axis (group 11) may come after
// it, so the value is kept and resolve() decides.  Group 11 is an ellipse's
// alone: an arc or circle does not take it, and an ellipse without it is
// invalid.
class DXFConic : public DXFColoredEntity {
 public:
  enum class Kind { kCircular, kEllipse };

  Kind kind = Kind::kCircular;
  POINT3D centre{0, 0, 0};
  int axisGiven = 0;
  POINT3D axis{0, 0, 0};  // major-axis end relative to the centre
  float radius = 0.0f;
  float ratio = 1.0f;
  float start = 0.0f;       // radians
  float end = float(kTwoPi);  // radians
  float thickness = 0.0f;
  DXFExtrusion extrusion;

  DXFConic() = default;
  explicit DXFConic(Kind k) : kind(k) {}
  DXFConic(Kind k, const DXFEntityHeader& h) : DXFColoredEntity(h), kind(k) {}
  virtual ~DXFConic() = default;
  virtual bool setPoint(int code, const POINT3D& p);
  virtual bool setFloat(int code, float value);
  // The parser calls this when the entity ends: with an axis, radius = its
  // length and ratio = group 40; without, radius = group 40 and ratio 1.
  void resolve();
  virtual bool isValid() const;
  // Valid, and group 40 given: without it the radius is no value of the
  // file's.
  bool complete() const { return isValid() && has40_; }
  // A radius (an ellipse's major axis) of 0, once resolved.
  bool degenerate() const { return radius == 0.0f; }

 private:
  float value40_ = 0.0f;
  bool has40_ = false;
  DxfFiniteGuard numbers_;
};

struct DXFInsert : DXFEntity {
  int blockIndex = -1;  // container index of "Block_" + group 2
  int attributesFollow = 0;
  POINT3D point{0, 0, 0};
  float scale[3] = {1.0f, 1.0f, 1.0f};
  float rotation = 0.0f;  // degrees
  int columns = 1, rows = 1;
  float columnSpacing = 0.0f, rowSpacing = 0.0f;
  DXFExtrusion extrusion;
  DxfFiniteGuard numbers;

  DXFInsert() = default;
  explicit DXFInsert(const DXFEntityHeader& h) : DXFEntity(h) {}
  bool setInt(int code, int value);
  bool setFloat(int code, float value);
  bool setPoint(int code, const POINT3D& p);
  // A block other than the first container.
  bool isValid() const { return blockIndex > 0 && numbers.finite(); }
};

// The header of a BLOCK definition: it names and places a block container
// and never reaches a sink.  The parser passes "Block_" + the name as group
// 2 and the resolved layer index as group 8.
struct DXFBlockHeader {
  POINT3D base{0, 0, 0};
  std::string name, linetype, style;
  int layerIndex = 0;
  int visibility = 1;
  int color = dxfDefaultColor;

  bool setInt(int code, int value);
  // Real groups are taken and ignored.
  bool setFloat(int, float) { return true; }
  bool setString(int code, const char* text);
  bool setPoint(int code, const POINT3D& p);
};

}  // namespace dxfio
