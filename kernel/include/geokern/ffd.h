// Free-form deformation: a NURBS lattice placed around an object tree bends
// the tree's points when its control points move.
//
// A tree flat in one coordinate gets a planar lattice (a PATCH_NURBS in the
// flat plane), any other a trivariate volume (PATCH3).  NFFDInit inverts every
// deformable point once into lattice parameters; afterwards a point's
// deformed position is the lattice evaluated at those fixed parameters on
// their stored spans, so an update never solves anything.
//
// The record points into the objects' point arrays and points tag sets: from
// NFFDInit to NFFDFree the objects must keep their arrays and tag sets where
// they are.  The cycle is NFFDInit, editing (control object, write-back,
// marks, updates), NFFDFree, then NFFDFreeTags on the same tree.
//
// Deformable points of a tree: the addressable points (occurGetMaxPoint,
// occurGetPoint) of every curve and shape, groups walked depth first in
// child order; an object in control-point mode under a control mode (not a
// NURBS object) gives its control tree's points instead; lights and cameras
// give none.  When the tree has selected points, only those are deformable.
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/nurbs.h"
#include "geokern/nurbs_solve.h"
#include "geokern/types.h"

// Lattice kinds of NFFD_INFO.
constexpr int kNffdNone = 0;
constexpr int kNffdPlanar = 1;  // lattice is a PATCH_NURBS
constexpr int kNffdVolume = 2;  // lattice is a PATCH3

// Bit of a point's tag byte that marks it for NFFDUpdateCoordPart.
constexpr uint8_t kNffdMark = 0x10;

// One parameterised object point.
struct NFFD_POINT {
  double u, v, w;  // lattice parameters; w is -1.0 on a planar lattice
  // Spans the point is evaluated on; spanU == -1: the point is never moved.
  int spanU, spanV, spanW;
  POINT3D* point;  // the point inside its object
  uint8_t* tag;    // its byte in the object's points tag set
};

// The deformation record; the caller owns the record, the record owns its
// lattice and point records.
struct NFFD_INFO {
  int kind;            // kNffdNone, kNffdPlanar or kNffdVolume
  void* lattice;       // PATCH_NURBS* or PATCH3*
  NFFD_POINT* points;  // numPoints records, null when none
  int numPoints;
};

// View codes of GetViewIndicator.
constexpr unsigned kViewFront = 99;
constexpr unsigned kViewFrontVertical = 100;
constexpr unsigned kViewSide = 101;
constexpr unsigned kViewVertical = 102;

GEOKERN_BEGIN_C

// ---- Lattice and parameterisation -------------------------------------------------

// Builds the lattice around the tree and the point records.  degrees and
// counts give, for u, v and w, the lattice degree and control-point count (a
// planar lattice uses the first two).  latticePts, when not null, holds the
// counts[0] * counts[1] * counts[2] control points of a volume lattice in
// flattened order ((i * counts[1] + j) * counts[2] + k); a planar lattice
// ignores it.  The lattice kind comes from the tree's box field (extents
// below kEpsilon are flat).
//   - flat in two coordinates: kind 0, result 1, nothing else done;
//   - refused, result 0 with the last error set and the record and tree left
//     as they were: a degree outside 1 .. 9, a count below degree + 1 or
//     below 2 in a direction the lattice uses, or a latticePts of another
//     length than the volume's;
//   - otherwise the tree's points tag sets cover every deformable point, the
//     record's fields are overwritten (release a previous lattice with
//     NFFDFree first) and the result is 1 when point records were built, 0
//     when none were (a tree flat in all three coordinates: kind 0).
// Progress is reported through the host's InitWait / DoWait / CloseWait.
// A point whose volume inversion fails gets spanU = -1.
GEOKERN_API int NFFDInit(NFFD_INFO* nffd, const POINT3D* latticePts, int numLatticePts, GEN3D* tree,
                         const int degrees[3], const int counts[3]);
// Releases the point records and the lattice and nulls both fields (kind
// and numPoints stay); a record without point records is left alone.
GEOKERN_API void NFFDFree(NFFD_INFO* nffd);
// Gives every curve and shape of the tree a points tag set covering its
// addressable points: an existing set is kept (grown when shorter), a
// missing one allocated.  Control trees of objects in control-point mode
// stand for their objects; groups recurse.
GEOKERN_API void NFFDAllocTags(GEN3D* tree);
// The same walk: clears kNffdMark in every points tag set and releases a set
// in which no other bit remains.  Other marks (selection, hidden, crease,
// tension) and the sets holding them are kept.
GEOKERN_API void NFFDFreeTags(GEN3D* tree);

// ---- Control object and write-back ---------------------------------------------------

// A new curve object (the caller's) whose point k is lattice control point k
// in flattened order.  A volume's edges join neighbours along u, v and w; a
// planar lattice's are its grid edges (no facets: it is a curve).  Null for
// a record without a lattice.
GEOKERN_API REP3D* NFFDCtrlNet(const NFFD_INFO* nffd);
// Copies point index of the control object into the lattice (a volume's
// weight becomes 1, a planar one keeps its weight).  An index outside the
// lattice or the control object, or a record without a lattice, changes
// nothing.
GEOKERN_API void NFFDUpdateOneCtrl(const REP3D* net, int index, NFFD_INFO* nffd);
// NFFDUpdateOneCtrl for every point / every selected point of the control
// object.
GEOKERN_API void NFFDUpdateCtrl(const REP3D* net, NFFD_INFO* nffd);
GEOKERN_API void NFFDUpdateCtrlPart(const REP3D* net, NFFD_INFO* nffd);

// ---- Deformed points and marks ------------------------------------------------------------

// Every parameterised point (spanU != -1) / every marked one becomes the
// lattice point at its parameters.  Boxes, edges and displays are the
// caller's.  The first argument is not read.
GEOKERN_API void NFFDUpdateCoord(int ignored, NFFD_INFO* nffd);
GEOKERN_API void NFFDUpdateCoordPart(int ignored, NFFD_INFO* nffd);
// Sets / clears kNffdMark on every parameterised point.
GEOKERN_API void NFFDMarkPts(NFFD_INFO* nffd);
GEOKERN_API void NFFDUnmarkPts(NFFD_INFO* nffd);
// Marks the points that lattice control point index (flattened) can move:
// those whose spans all lie in its support (IndiceModif per direction).
// An index outside the lattice marks nothing.
GEOKERN_API void NFFDMarkPtByCtrl(NFFD_INFO* nffd, int index);
// NFFDMarkPtByCtrl for every selected point of the control object.
GEOKERN_API void NFFDMarkPtsByCtrl(NFFD_INFO* nffd, const REP3D* net);
// Moves lattice control points by the least change that moves the lattice
// point at (u, v[, w]) by delta.  A volume moves the control points of that
// point's cell (weights kept); parameters outside the knot ranges or a
// singular system change nothing.  A planar lattice goes through
// Modify_Pts_Patch_NURBS (w not read).
GEOKERN_API void NFFDDirectPoint(NFFD_INFO* nffd, double u, double v, double w, const POINT3D* delta);

// ---- Flattened point indices of a tree ------------------------------------------------------
// Leaves (every object that is not a group) depth first in child order, each
// counting its addressable points (occurGetMaxPoint).

// offset of the leaf holding pt + its index there; -1 when no leaf holds it.
GEOKERN_API int ExtendedIndex(GEN3D* tree, const POINT3D* pt);
// The address of the point with that flattened index; null outside.
GEOKERN_API POINT3D* ExtendedPoint(GEN3D* tree, int index);

// ---- Picking in cubic lattices --------------------------------------------------------------
// A cubic lattice has n control points per direction (n^3, or n^2 planar);
// corner c lies at the far end of the first direction when c >= 4, of the
// second when c mod 4 >= 2, of the third when c is odd.

// The eight corner indices in corner order.
GEOKERN_API void GetSelectablePointsIndexes(int n, int out[8]);
// kViewFront, kViewFrontVertical, kViewSide or kViewVertical from the
// current view's vertical and front flags; 0 without a current view.
GEOKERN_API unsigned GetViewIndicator(void);
// Writes to out the addresses of the control object's points forming one
// slice: mode 0 a volume (axis 1, 2 or 3, n^2 addresses), mode 1 a planar
// row (axis 1) or column (axis 2) s, mode 2 the planar line b along axis 1
// or 2 (n addresses).  Nothing is written when the control object does not
// hold n^3 (mode 0) or n^2 points, or the slice number used lies outside
// 0 .. n - 1, or the mode and axis make no slice.
GEOKERN_API void GetCtrlSliceByNum(int slice, int n, const REP3D* net, int axis, POINT3D** out, char mode, int b);
// For a picked corner: 1 or 0 for the side of the axis it lies on in the
// current view, -1 when view and axis give no answer.  *found is 1 when the
// corner was understood (0 .. 7), else 0 and the answer -1.
GEOKERN_API int Find_Point3D_Slice(int corner, int axis, char planar, int* found);
// The slice along the axis that holds the flattened index, -1 when none;
// *found becomes 1 when one does (left alone otherwise).  A planar axis-1
// slice is a column.  The fifth argument is not read.
GEOKERN_API int Find_Twister_Point3D_Slice(int index, int axis, int n, char planar, int ignored, int* found);

GEOKERN_END_C
