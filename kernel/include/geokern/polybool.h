// Planar polygon sets and their booleans.
//
// Only x and y take part; z is carried along and is 0 at crossings.  A
// polygon set is a ring of areas (POLYAREA); an area owns its contours
// (PLINE), the outer one first and counter-clockwise, its holes after it and
// clockwise; a contour owns its vertex nodes (POLY_NODE), the first one
// embedded in the contour record.  Every block comes from the kernel
// allocator; results belong to the caller, released with poly_Free.
//
// Tolerances are absolute, in world units, and compared strictly:
// kPolyRepeatTol for repeated points and the self-intersection check,
// kPolySnapTol for snapping a crossing to a vertex, box, point-in-contour
// and corner tests, kPolyParamTol as slack on the line parameters of a
// crossing, kPolyOnEdgeTol for a point on a parallel segment, and the
// kernel's kPlanarEpsilon for telling parallel segments (cross product of
// the edge vectors).  Edges shorter than about 0.05 are therefore all
// "parallel" to each other, and float coordinates beyond about 1000 are
// coarser than the snapping tolerance: contours are expected in that range
// of scale.
#pragma once

#include <cstdint>

#include "geokern/types.h"
#include "geokern/vecmath.h"

// The tolerances of the polygon functions (see above).
constexpr double kPolyRepeatTol = 1e-6;
constexpr double kPolySnapTol = 0.0001;
constexpr double kPolyParamTol = 0.0001;
constexpr double kPolyOnEdgeTol = 0.001;

// Low two bits of a node's flags: the label of the edge from the node to its
// next during a boolean.  Of a contour's flags: its own label.
constexpr uint32_t kPolyLabelMask = 0x3;
constexpr uint32_t kPolyShared = 0;     // edge on an edge of the other set
constexpr uint32_t kPolyInside = 1;     // inside the other set
constexpr uint32_t kPolyOutside = 2;    // outside the other set
constexpr uint32_t kPolyUnlabelled = 3;  // (contour) not crossed, not labelled yet
// Node marks of the collecting walks.
constexpr uint32_t kPolyEdgeUsed = 0x8;
constexpr uint32_t kPolyNodePassed = 0x1000;
// Contour flags.
constexpr uint32_t kPlineCounterClockwise = 0x100;  // outer contour; holes lack it
constexpr uint32_t kPlineOpenPiece = 0x1000;        // an open piece of operation 4

// Operation codes of poly_Boolean and SchutteClipPoly.
constexpr int kPolyUnion = 0;
constexpr int kPolyIntersection = 1;
constexpr int kPolyDifference = 2;  // a minus b
constexpr int kPolyXor = 3;
constexpr int kPolySplit = 4;  // every piece of both inputs, cut at the crossings

// Status codes of poly_Boolean.
constexpr int kPolyOk = 0;
constexpr int kPolyNoMemory = 2;
constexpr int kPolyBadData = 3;

// One vertex of a contour's ring.  link is the coincident node of the other
// polygon at a crossing during a boolean, null otherwise.
struct POLY_NODE {
  POLY_NODE* next;
  POLY_NODE* prev;
  uint32_t flags;
  POINT3D point;
  POLY_NODE* link;
};

// A closed contour.  head is its first vertex; head's ring holds the others
// (next and prev point to head itself when it is alone).  The box is empty
// (min kFloatBig, max -kFloatBig) until points are set.
struct PLINE {
  PLINE* next;  // next contour of the same area
  POLY_NODE head;
  uint32_t count;
  uint32_t flags;
  float xmin, ymin, xmax, ymax;
};

// One polygon with holes, in a circular ring of areas (alone: next and prev
// point to itself).
struct POLYAREA {
  POLYAREA* next;
  POLYAREA* prev;
  PLINE* contours;
};

// Callbacks of TYPE_2_POLYAREA over any container of points: first element,
// element after e, the end marker (one past the last element), and the
// coordinates of an element.
typedef void* (*POLY_FIRST_FN)(void* src);
typedef void* (*POLY_NEXT_FN)(void* element);
typedef void* (*POLY_END_FN)(void* src);
typedef void (*POLY_COORDS_FN)(POINT3D* out, void* element);

GEOKERN_BEGIN_C

// ---- nodes and contours -----------------------------------------------------
// New node at the point: flags 0, no link, a ring of itself.  Null for a null
// point.
GEOKERN_API POLY_NODE* poly_CreateNode(const POINT3D* point);
// Empties a contour record: no next, flags 0, count 0, the first vertex at
// (0, 0, 0) alone, empty box.  Frees nothing.
GEOKERN_API void poly_IniContour(PLINE* c);
// New contour whose first (and only) vertex is the point; the box is set to
// it.  Null for a null point.
GEOKERN_API PLINE* poly_NewContour(const POINT3D* point);
// Frees every vertex but the embedded first one, then re-initialises.
GEOKERN_API void poly_ClrContour(PLINE* c);
// Clears and frees *c; sets *c to null.  Null or *c null: nothing.
GEOKERN_API void poly_DelContour(PLINE** c);
// With optimize, unlinks and frees each vertex (from the second on) whose x
// and y both lie within kPolyRepeatTol of the last vertex kept.  Then recounts, rebuilds
// the box and, with more than two vertices, sets the flags to the first
// node's flags with kPlineCounterClockwise set when the contour turns counter-clockwise
// (signed area >= 0).
GEOKERN_API void poly_PreContour(PLINE* c, int optimize);
// Reverses the ring and toggles kPlineCounterClockwise.
GEOKERN_API void poly_InvContour(PLINE* c);
// Links node after `after` / unlinks node (left as a ring of itself, not
// freed).  Counts and boxes are the caller's business.
GEOKERN_API void poly_InclVertex(POLY_NODE* after, POLY_NODE* node);
GEOKERN_API void poly_ExclVertex(POLY_NODE* node);
// Deep copy into a new *dst: points, flags, count and box (links are not
// copied; next is null).  1, or 0 for a null source (*dst null).
GEOKERN_API int poly_CopyContour(PLINE** dst, const PLINE* src);

// ---- areas and rings --------------------------------------------------------
// An area alone in its ring with no contours / the same, allocated.
GEOKERN_API void poly_Init(POLYAREA* a);
GEOKERN_API POLYAREA* poly_Create(void);
// Deletes every contour of the area.
GEOKERN_API void poly_Clear(POLYAREA* a);
// Clears and frees every area of the ring; sets *ring to null.
GEOKERN_API void poly_Free(POLYAREA** ring);
// Copy of one area with all its contours, allocated into *dst / written into
// an existing record dst (left alone in its ring).  1, or 0 for a null source.
GEOKERN_API int poly_Copy0(POLYAREA** dst, const POLYAREA* src);
GEOKERN_API int poly_Copy1(POLYAREA* dst, const POLYAREA* src);
// Copy of a whole ring; *dst null for a null source.  1, or 0 for a null
// source.
GEOKERN_API int poly_M_Copy0(POLYAREA** dst, const POLYAREA* src);
// Appends the area (taken out of its own ring first is the caller's business)
// at the end of *ring, or starts the ring with it.
GEOKERN_API void poly_M_Incl(POLYAREA** ring, POLYAREA* a);
// A hole (no kPlineCounterClockwise) goes after the area's last contour, only when the area
// already has one; an outer contour only into an area without contours.
// 1 when done, else 0 (nothing changed).
GEOKERN_API int poly_InclContour(POLYAREA* a, PLINE* c);
// Unlinks a hole from the area's list; when c is the outer (first) contour
// the whole list is emptied (contours stay chained from c, not freed).  1 when
// done, 0 when c is not in the area.
GEOKERN_API int poly_ExclContour(POLYAREA* a, PLINE* c);

// ---- point and contour tests ------------------------------------------------
// 1 when the point lies strictly inside the contour (parity of crossings of
// the ray towards +x; the box widened by kPolySnapTol is tested first).
GEOKERN_API int poly_InsideContour(const PLINE* c, const POINT3D* point);
// Inside the area's outer contour and inside none of its holes.
GEOKERN_API int poly_CheckInside(const POLYAREA* a, const POINT3D* point);
// c's box inside outer's box (kPolySnapTol slack) and c's first vertex inside outer.
GEOKERN_API int poly_ContourInContour(const PLINE* outer, const PLINE* c);
// 1 when the contour crosses itself; touching itself at a vertex is allowed.
GEOKERN_API int poly_ChkContour(const PLINE* c);
// 1 when the first area of the ring is well formed: a counter-clockwise,
// non-self-intersecting outer contour, then clockwise non-self-intersecting
// holes inside it.  Null: 0.
GEOKERN_API int poly_Valid(const POLYAREA* a);

// ---- booleans ---------------------------------------------------------------
// Boolean op (kPolyUnion .. kPolySplit) of two area rings into a new ring
// *result (null when empty).  The inputs are left untouched.  Returns 0,
// or 3 for bad data: a null input, an unknown op, a crossing node of one
// contour met by two different nodes of the other, crossings that keep
// inserting vertices beyond the pass bound, or a result hole outside every
// result area; *result is then null, everything made on the way is freed and
// the last error is set.  Out of memory takes the kernel's fatal-error path
// (2 is never returned) after freeing the copies and the partial result; a
// contour caught half-built is left to the running tool's garbage set.
// Operation 4 yields, for each crossed contour, its open pieces between
// crossings as areas of their own flagged kPlineOpenPiece, plus uncrossed contours
// whole.
GEOKERN_API int poly_Boolean(const POLYAREA* a, const POLYAREA* b, POLYAREA** result, int op);
// poly_Boolean after checking op (0..4) and both inputs (poly_Valid); the
// result ring, or null on any refusal or error.
GEOKERN_API POLYAREA* SchutteClipPoly(const POLYAREA* a, const POLYAREA* b, int op);

// ---- conversions ------------------------------------------------------------
// One-area polygon from the elements first(src), next(..) ... up to but not
// including end(src), each read with coords.  Repeated points are dropped, a
// clockwise contour is reversed; the area is returned when poly_Valid, else
// freed (null).  An empty container (first equals end) gives null.
GEOKERN_API POLYAREA* TYPE_2_POLYAREA(void* src, POLY_FIRST_FN first, POLY_NEXT_FN next, POLY_END_FN end,
                                      POLY_COORDS_FN coords);
// Writes n points into the contour's vertices in ring order from the first
// (wrapping when n exceeds the count); box and flags untouched.  Returns n.
GEOKERN_API int UpdatePLINE(PLINE* c, const POINT3D* points, int n);
// New array of the contour's points in ring order; *n = count.  Null (and
// *n = 0) for a null contour.
GEOKERN_API POINT3D* PLINE_2_POINT3D(const PLINE* c, int* n);

// Test seams.  With on set, the crossing and self-intersection searches
// test every edge pair instead of using their box trees (results must
// agree).  The crossing passes over a pair of contours are bounded by
// passes instead of their usual bound; 0 restores it.
GEOKERN_API void geokernTestPolyExhaustivePairs(int on);
GEOKERN_API void geokernTestPolyPassLimit(int passes);

GEOKERN_END_C
