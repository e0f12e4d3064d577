// Points (116), lines (110), circular arcs (100), conic arcs (104) and
// copious data (106).  Points, lines and point lists are written as point
// and line sets; arcs and conics as NURBS curves.  Every class but Point
// also hands its geometry to other entities through makeCurve.
//
// Arcs are three rational quadratic spans of exactly a third of the angle
// each: every control point lies where the circle puts it (to float
// precision), so the curve is the circle, not an approximation of it.
#pragma once

#include <cstdint>

#include "iges/iges_entity.h"

namespace iges {

struct NURBSCurve;

constexpr int kPointType = 116;
constexpr int kLineType = 110;
constexpr int kCircularArcType = 100;
constexpr int kConicArcType = 104;
constexpr int kCopiousDataType = 106;
constexpr int kSubfigureDefinitionType = 308;

struct Point : Entity {
  float coord[3];
  int32_t symbol;  // a Subfigure Definition shown at the point, or 0
};

struct Line : Entity {
  float start[3];
  float end[3];
};

struct CircularArc : Entity {
  float zt;
  float center[2];
  float start[2];
  float end[2];
};

// A x^2 + B x y + C y^2 + D x + E y + F = 0 in the plane z = ZT, in
// standard position.
struct ConicArc : Entity {
  float a, b, c, d, e, f;
  float zt;
  float start[2];
  float end[2];
};

// Tuples by the interpretation flag: 1 (x, y) at ZT, 2 (x, y, z), 3 (x, y,
// z, i, j, k).  Forms 1-3 are point lists, 11-13 open polylines, 63 a
// closed one.
struct CopiousData : Entity {
  int32_t flag;
  int32_t count;
  float zt;
  float* tuples;
};

// The unit circle from angle a0 to a1 (radians, a1 > a0, at most 2 pi
// apart) as three rational quadratic spans of equal angle pushed into an
// empty curve: 7 control points, the knots the angles (a0 three times, the
// thirds twice, a1 three times).  Not finished.
void pushUnitArc(NURBSCurve* curve, double a0, double a1);

// Adds the line between its transformed ends to the open loop of the
// bridge's builders (xavAddSegment): 1 added, 0 blanked or no loop open.
int addLineSegment(Entity* line, const float parentMatrix[16], int hierarchyMode,
                   const DisplayAttributes* parentAttributes);
// Adds the segments of an open (11-13) or closed (63) polyline the same
// way: 1 added, 0 blanked, another form, no tuples or no loop open.
int addCopiousSegments(Entity* copious, const float parentMatrix[16], int hierarchyMode,
                       const DisplayAttributes* parentAttributes);

// Registers Point, Line, CircularArc, ConicArc and CopiousData.
void registerSimpleCurveClasses();

}  // namespace iges
