// Helpers shared by the NURBS object units: kinds, display arrays and the
// tag sets that follow them.  Not exported.
#pragma once

#include "geokern/array.h"
#include "geokern/nurbs.h"
#include "geokern/object.h"
#include "geokern/pointtab.h"

namespace geokern::nurbs {

// The record of a NURBS-backed curve or shape, null for anything else.
NURBS* curveRecord(GEN3D* obj);
PATCH_NURBS* patchRecord(GEN3D* obj);

// The display point count of a curve sampled into s samples: s open, s - 1
// closed (the last sample repeats the first).  -1 when that is too few for
// a polyline (2 points open, 3 closed).
int curveDisplayCount(int samples, bool closed);

// Resizes points, screen records (zeroed) and, for n != r->numPts, drops
// the topology tables; sets numPts and the grid row length.
void resizeDisplay(REP3D* r, int n);

// Rebuilds the polyline of a curve object from samples of its record: the
// counts follow the record's closure, and so does the open bit.  False
// (display untouched) when the samples are too few.
bool buildCurveDisplay(REP3D* r, const TAB* samples, bool closed);

// After a rebuild outside control-point mode the tag sets in use follow the
// new element counts; in control-point mode they cover the control net,
// which a rebuild does not change.
void fitDisplayTags(REP3D* r);

// New objects over a new record: the object owns the record from here on,
// and a refused wrap frees it, so a record never outlives a failed call.
// Null records give null.  Patch objects get their box.
GEN3D* wrapCurve(NURBS* curve, int steps);
GEN3D* wrapPatch(PATCH_NURBS* patch, int usteps, int vsteps);

// The objects of results in a new group (a single one standing alone), null
// for an empty array; the array is released either way.
GEN3D* gatherResults(ARRAY results);

}  // namespace geokern::nurbs
