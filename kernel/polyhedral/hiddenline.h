// Hidden-line removal on polygon solids in hidden-line view space: x and y
// -1..1 across the view, z growing towards the eye.
//
// Every drawable facet side or curve segment becomes an edge piece filed in
// one of kHiddenRows rows by its lower y.  Pass 1 finds where pieces pass
// through the plane of a facet inside its outline, pass 2 replaces each
// piece by its parts between those cuts, pass 3 cuts the farther of two
// pieces where they cross on the screen; each piece is then wholly visible
// or wholly hidden, its midpoint decides which, and the pieces of one facet
// or contour are chained end to start into polylines.  Module state, valid
// during one ComputeHiddenLines.
#pragma once

#include "boolsolid.h"
#include "geokern/hidden.h"

constexpr int kHiddenRows = 5000;
// Rows per unit of y: rows cover y -1..1 in steps of 1 / kRowsPerUnit.
constexpr double kRowsPerUnit = 2500;
constexpr int kPiecesPerChunk = 400;
// Parameters along a piece below this are at its start.
constexpr double kPieceStart = 0.0001;

// EDGE_PIECE skip values: a side whose object edge carries a tag, or a
// piece replaced by its parts; a facet side that is not drawn but still
// cuts the pieces passing behind it in pass 3 (facets of a curves-only
// drawing), never taken for a duplicate.
constexpr uint8_t kPieceTagged = 1;
constexpr uint8_t kPieceReplaced = 1;
constexpr uint8_t kPieceOutline = 2;
// HiddenPolygonPieces: the closing side too, or every side as an outline.
constexpr int kClosingSide = 1;
constexpr int kOutlineOnly = 2;

struct EDGE_PIECE {
  EDGE_PIECE* next;    // link in a row list, or to its far part in pass 3
  BOOL_VERTEX* start;  // the lower end in y once filed
  BOOL_VERTEX* end;
  uint8_t skip;        // nonzero: neither drawn nor cut by facets (kPiece...)
  BOOL_POLYGON* owner; // the facet or contour of the piece
  BOOL_VERTEX* cuts;   // pass-1 cut points, ordered from start to end
};

extern EDGE_PIECE* gEdgeBuckets[kHiddenRows];
extern BOOL_POLYGON* gFacetBuckets[kHiddenRows];
extern EDGE_PIECE* gVisibleBuckets[kHiddenRows];
extern EDGE_PIECE* gHiddenBuckets[kHiddenRows];
extern int gSweepLow, gSweepTop, gSweepFront;

// The row of y: trunc((y + 1) kRowsPerUnit) clamped to 0..kHiddenRows - 1;
// a non-finite y or one below -1 is row 0.
int HiddenRow(double y);

// ---- rows, facet planes and cuts by facets ----------------------------------------

// Set-up and passes 1 to 3 on the chain of solids from first (BOOL_SOLID
// next).  Opens the piece pool, which SortVisiblePieces closes.
void HiddenIntersections(BOOL_SOLID* first, char drawFacetEdges);
// Empties the piece and facet rows and forgets the filed pieces.
void ResetHiddenRows();
// Passes 1 and 2 on the filed rows: each row of pieces against the facets
// whose y-range reaches it, then the cut pieces replaced by their parts.
void CutAndSplitPieces();
void BucketFacets(BOOL_SOLID* s, char drawFacetEdges);
// Opens the ring into a chain; 1 for a facet that hides (filed by the
// caller), 0 for a contour or a facet without plane.  A facet's sides are
// drawn pieces with drawEdges, outline pieces without.
int PrepareHiddenPolygon(BOOL_POLYGON* p, int isFacet, char drawEdges);
// Plane of the largest corner of the chain, turned towards the eye (n.z >=
// 0; *flipped then 1); 0 for a degenerate chain.
int HiddenPolygonPlane(BOOL_POLYGON* p, int* flipped);
void HiddenPolygonBox(BOOL_POLYGON* p);
void HiddenPolygonPieces(BOOL_POLYGON* p, int closing);
EDGE_PIECE* NewEdgePiece(char skip, BOOL_POLYGON* owner, BOOL_VERTEX* start, BOOL_VERTEX* end, EDGE_PIECE* next);
// Orients the piece upward, drops it outside the view square or as the
// duplicate of a filed piece (both ends equal on the EPS grid, either way
// round: the first filed keeps the edge), else files it in its row.
void BucketEdgePiece(EDGE_PIECE* e);
// Pass 1 for one facet against one piece: adds the cut where the piece
// passes strictly through the facet's plane inside its outline.
void CutPieceByFacet(BOOL_POLYGON* f, EDGE_PIECE* e);
void CutPiecesByFacets(BOOL_POLYGON* facets, EDGE_PIECE* pieces);
void SplitPiecesAtCuts(EDGE_PIECE* pieces);
// 0 none or parallel, 1 at a, 2 at b, 3 strictly between (x the point).
int SegmentPlaneCut(const double a[3], const double b[3], const double plane[4], double x[3]);
// 1 when p lies inside f's chain in x and y or on one of its sides (any
// simple outline, either direction), else 0.
int IsInsideBoolPolygonXY(const double p[3], const BOOL_POLYGON* f);
// The side of p from the line a b in x and y: 1 left, -1 right, 0 within
// 1e-8 of the cross product.
int SideXY(const double a[3], const double b[3], const double p[3]);
void InsertBoolVertexAfter(BOOL_VERTEX* v, BOOL_VERTEX* after);

// ---- crossings of pieces (pass 3) --------------------------------------------------

void CrossEdgePieces();
// Compares p with the filed pieces and files it, then its parts when it or
// a filed piece was cut, from a work list (no recursion).
void CrossEdgePiece(EDGE_PIECE* p);
int CrossPieceWithBucket(EDGE_PIECE* p, EDGE_PIECE* row, int isLowRow);
int SplitCrossingPieces(EDGE_PIECE* p, EDGE_PIECE* q, EDGE_PIECE** farP, EDGE_PIECE** farQ);

// ---- visibility and polylines -------------------------------------------------------

// Sorts the pieces by their midpoint's visibility and chains them (open
// vertex chains, one polygon each, source the owner's); frees the piece
// pool and restores EPS.
void SortVisiblePieces(BOOL_POLYGON** visible, BOOL_POLYGON** hidden, int wantHidden);
int IsPieceVisible(int row, EDGE_PIECE* p, BOOL_POLYGON** facetRows);
// 0 when f hides m (m behind f's plane, inside its outline).
int IsOutsideFacet(const double m[3], const BOOL_POLYGON* f);
void BucketPieceByStart(EDGE_PIECE* p, EDGE_PIECE** table);
BOOL_POLYGON* ChainPieces(EDGE_PIECE** table);
EDGE_PIECE* NextChainedPiece(const double ab[2][3], BOOL_POLYGON* owner, EDGE_PIECE** table);
int IsStraightContinuation(const double a[3], const double b[3], const double c[3]);

// ---- entry and result polylines ---------------------------------------------------

// Maps every point of the curves and shapes of the tree into view space.  In
// a perspective view a curve reaching the eye's depth guard is replaced by
// a group of its parts in front of it (none: an empty group); answers the
// tree's root, which may be such a group.
GEN3D* HiddenViewGEN3D(GEN3D* tree);
// One record per chain of the list (Alloc block, null when none).
HIDDEN_LINE* HiddenPolylines(BOOL_POLYGON* list, int* count, char toWorld);
POINT3D* HiddenToScreenPOINT3D(POINT3D* out, const POINT3D* p);
POINT3D* HiddenToWorldPOINT3D(POINT3D* out, const POINT3D* p);
void MulVec4Mat4(const double m[16], const double v[4], double out[4]);
