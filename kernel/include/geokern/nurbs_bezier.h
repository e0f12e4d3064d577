// Cubic NURBS curves and bicubic patches as piecewise Bezier poles, and
// pole records back to NURBS with piecewise-Bezier knot vectors.
//
// The cubic conversion divides the legs of the control polygon in the
// ratios of the knot intervals (Boehm's construction), so it takes only
// non-rational, clamped cubics: curves and patches of another degree, with
// fewer than 4 control points (per direction), unclamped knots, a weight
// other than 1, or knots so close that an interval ratio cannot be formed
// (an interior knot of 3 or more copies) are refused: null, last error set,
// nothing allocated.  A double knot is converted with a zero-length segment
// (its four poles equal) in its place.  Results are new records owned by the
// caller.
#pragma once

#include "geokern/export.h"
#include "geokern/nurbs.h"
#include "geokern/types.h"

// A piecewise Bezier curve: s segments of the degree over degree * s + 1
// poles; segment i uses poles degree * i .. degree * i + degree, so
// neighbours share their junction pole.
struct Bezier {
  int degree;
  int numPoles;
  POINT4D* poles;  // one block; w is the pole's weight
};

// A piecewise Bezier surface: numRows pole rows along u, each a separate
// block of numCols poles along v.
struct Bezier_Patch {
  int degreeU;
  int degreeV;
  int numRows;
  int numCols;
  POINT4D** poles;  // numRows row pointers
};

GEOKERN_BEGIN_C

// The poles of a cubic curve of n control points: 3 (n - 3) + 1 poles, every
// weight 1.  The curve is not changed.
GEOKERN_API Bezier* NURBS_To_Bezier(const NURBS* curve);
// A curve through the poles' segments: the poles as control points (their
// w dropped, weights 1), knots 0 (degree + 1 times), 1 .. s - 1 (degree
// times each), s (degree + 1 times).  Null, with the last error set, for a
// degree outside 1 .. kMaxNurbsDegree or a pole count other than
// degree * s + 1 (s >= 1).
GEOKERN_API NURBS* Bezier_To_NURBS(const Bezier* bezier);
// The poles of a bicubic patch: each control column converted along u, then
// each row of the result along v; 3 (numPtsU - 3) + 1 rows of
// 3 (numPtsV - 3) + 1 poles.
GEOKERN_API Bezier_Patch* NURBS_To_Bezier_Patch(const PATCH_NURBS* patch);
// A patch over the poles (weights from their w) with piecewise-Bezier knots
// in both directions.  Refused as Bezier_To_NURBS in either direction.
GEOKERN_API PATCH_NURBS* Bezier_To_NURBS_Patch(const Bezier_Patch* bezier);
// Release the record and its poles; null ignored.
GEOKERN_API void Free_Bezier(Bezier* bezier);
GEOKERN_API void Free_Bezier_Patch(Bezier_Patch* bezier);

GEOKERN_END_C
