// Booleans between two objects (shapes, curves or groups of them), in one
// call or in two steps through the five piece sets.
//
// The objects become polygon solids, the solids are cut along each other,
// and the answer comes back as a new object owned by the caller (a shape,
// or welded curves for contours).  Operands are never changed.  Not
// re-entrant: the solids' pools and the piece table are module state.
#pragma once

#include "geokern/object.h"

GEOKERN_BEGIN_C

// Operation codes of boolGEN3DwithGEN3D2; kBoolTagSections may be or-ed in.
constexpr int kBoolUnion = 0;
constexpr int kBoolIntersection = 1;
constexpr int kBoolBMinusA = 2;
constexpr int kBoolInsidePieces = 3;   // A's pieces inside B
constexpr int kBoolMergeApart = 4;     // A and B side by side, nothing split
constexpr int kBoolOutsidePieces = 5;  // A's pieces outside B (A when apart)
constexpr int kBoolSplitOutside = 6;   // A's pieces outside B, as piece set 2
constexpr int kBoolSections = 7;       // the section curves of A with B
// Asks that the result's edges along the sections carry kBoolSectionTag.
constexpr int kBoolTagSections = 0x1000;
constexpr unsigned char kBoolSectionTag = 0x28;

// The boolean of a and b by code (above): a new object, or null when the
// answer is empty.  Null with the last error set when an operand is null or
// mixes curves and shapes, when one operand is curves and the other shapes,
// for a code outside 0..7 (bit kBoolTagSections aside), and when the kernel
// fails (message 48899).  Pieces pending from boolGEN3DwithGEN3D are
// released first.
GEOKERN_API GEN3D* boolGEN3DwithGEN3D2(GEN3D* a, GEN3D* b, int code);

// Splits a and b along each other (only the selected facets of an operand
// with some selected) and answers a block of five objects (Alloc; not a
// null-terminated ARRAY): 0 a's pieces inside b, 1 b's inside a, 2 a's
// outside b, 3 b's outside a, 4 the section curves; an empty set gives
// null, and *count says how many are not null.  The caller owns the block
// and the objects.  The pieces stay pending for exactly one boolREP3DdoIT.
// Null with *count 0 and the last error set on failure, nothing pending.
// Pieces pending from an earlier call are released first.
GEOKERN_API GEN3D** boolGEN3DwithGEN3D(GEN3D* a, GEN3D* b, int* count);

// The combination of the pending piece sets i and j (-1: none): (0, 1) the
// intersection, (2, 3) the union, (1, 2) a minus b, (0, 3) b minus a, in
// either order; one index alone gives that set; with index 4 the result's
// edges along the sections carry kBoolSectionTag and *sections receives the
// section curves (the caller's).  When the sections exist and no index is
// 4, *sections is set to null; otherwise it is left alone.  A new object, or
// null when empty.  Always releases the pending pieces; (-1, -1) only does
// that.  Null with the last error set when nothing is pending or an index
// lies outside -1..4.
GEOKERN_API GEN3D* boolREP3DdoIT(int i, int j, GEN3D** sections);

GEOKERN_END_C
