// Quad smoothing, per-edge data and point generators: the topology
// parameters a control mesh keeps (stamps of class 'smtc'), the crease
// records of a quad-smoothed object, the Bezier smoothing of polylines and
// quad-smoothed curves, and the Coons-Bezier patch interiors.
//
// The transforms, the pole array allocator and the pole computation are
// declared with the other smoothing services in smooth.h (RotateTopoParam,
// OrientTopoParam, ApplyMatrix2TopoParam, InitTopoParam, AllocPOLES_N_INDEX,
// FreePOLES_N_INDEX, QuarnSmoothPolesREP3D).
//
// Topology parameters of a control shape:
//   'smfx'  two ints per edge, the continuation vertex through its first and
//           through its second end point (kNoContinuation,
//           kIrregularContinuation, or a point index);
//   'smnf'  one unit facet normal per facet;
//   'smnv'  one unit vertex normal per point.
// A stamp whose size does not match the mesh's current counts (the mesh was
// edited since) counts as missing: the transforms leave it alone and the
// pole computation rebuilds all three first.
//
// Crease records: kCreaseRecordBytes per control edge in the record's
// `creases` block, {state, smooth through first end, smooth through second
// end}; a quad-smoothed curve keeps 2-byte records (first end, second end)
// in the same block.
//
// Samplers: every function here that samples Bezier curves builds the
// current window's Bezier table for its own segment count on entry; without
// a window they refuse (last error set, nothing written, null returned).
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/object.h"
#include "geokern/smooth.h"

// Continuation vertex values of a 'smfx' entry.
constexpr int kNoContinuation = -1;         // the edge ends there
constexpr int kIrregularContinuation = -2;  // a quad region's vertex of valence other than 4

constexpr int kCreaseRecordBytes = 3;
// Edge states of a crease record's byte 0.
constexpr uint8_t kEdgeStraight = 0;
constexpr uint8_t kEdgeCreased = 1;
constexpr uint8_t kEdgeSmooth = 2;

// Lissage3D_flexible flag: build the curved form (poles and inner points).
constexpr unsigned kFlexibleCurved = 4;
// SmoothCtrlGEN3D flags: restrict the choice to a selection, and the three
// selections of candidate edges.
constexpr int kChooseBySelection = 0x08;
constexpr int kAnyCandidate = 0x10;
constexpr int kAllFacetsMarked = 0x20;
constexpr int kOneFacetMarked = 0x40;

GEOKERN_BEGIN_C

// ---- Topology parameters ---------------------------------------------------------

// Releases the control mesh's topology tables and removes its three 'smtc'
// stamps (those present).  Null does nothing.
GEOKERN_API void FreeTopoParam(REP3D* ctrl);

// ---- Crease records ------------------------------------------------------------------

// Gives the quad-smoothed object's record kCreaseRecordBytes per control
// edge, every record {kEdgeSmooth, 1, 1} (the old block released), and sets
// the object's u discretisation to 2.  Returns the object; an object without
// a smoothing record and a control curve or shape is returned unchanged
// with the last error set.
GEOKERN_API REP3D* InitLissInfo(REP3D* smoothed);
// Recomputes the crease records from the control object's crease tags
// (kTagCrease on points and edges).  A mesh: a tagged edge or end point makes the
// edge creased and breaks it at the tagged ends; a crease edge (or one whose
// two ends are tagged) between facets of at most four sides breaks the other
// sides of those facets at its end points, not itself.  A curve: 2-byte
// records, 1 where the end point carries no crease tag.  Refused (last
// error) without a record, its crease block or a control curve or shape.
GEOKERN_API void Put_cassures(REP3D* smoothed);
// The reverse of Put_cassures on the object's own edges and tags: sets back
// to 1 the end bytes Put_cassures would clear, in the object's own record;
// byte 0 is not touched.  facetEdges and edgeFacets are the object's rows
// (GetTopologyREP3D with kTopoEdgeFacets).  Records beyond the block (which
// covers the control object's edges) are never touched.
GEOKERN_API void Get_cassures(REP3D* object, int** facetEdges, int** edgeFacets);
// Smoothness of one control edge through its ends, from the crease records
// of its neighbouring facet sides: bit 1 at its first end point, bit 2 at
// its second; 3 for an edge without facets.  0 with the last error set for
// an edge that is not a control edge or an object without records.
GEOKERN_API int Is_lisse(REP3D* smoothed, int edge);

// ---- Bezier smoothing of polylines ---------------------------------------------------

// A new array (Alloc, the caller's) of n + (m - 1) x segments points: per
// segment its start point and m - 1 points of the cubic Bezier curve that
// leaves its ends along the curve's tangents with circular-arc handles, and
// for an open curve the last point.  Null (last error set) for an object
// that is not a curve, a curve without points, m < 1, or m > 1 without a
// window.
GEOKERN_API POINT3D* Lissage3D(GEN3D* curve, int m);
// Lissage3D over the caller's n points (not copied, not changed): an open
// polyline when mode is 1, else closed.
GEOKERN_API POINT3D* RLissage(const POINT3D* points, int n, int mode, int m);
// Rebuilds the points and edges of a quad-smoothed curve from its control
// curve.  With kFlexibleCurved: per control edge its start point and, for an
// edge tagged kTagSmoothEdge, m - 1 points of its Bezier curve (m = 2 x rank, 1 for a
// rank of 0 or below); crease points (kTagCrease) make straight tangents, the
// control points' blending weights scale the handles; the pole array (made
// when missing) receives every edge's poles, and the index of its first
// inner point or kNoPoleIndex for an edge without them.  Without the flag the
// control polygon.  Returns 1; 0 without change (last error set) for an
// object that is not a quad-smoothed curve over a valid control curve, or
// when sampling is needed and there is no window.
GEOKERN_API int Lissage3D_flexible(REP3D* smoothed, unsigned flags);

// ---- Coons-Bezier patch interiors ------------------------------------------------------
//
// Boundaries are cubic Bezier curves given by four poles, sampled at k / m;
// the interior points are written row by row into out.  m < 2 writes nothing
// (m < 3 for the triangle).

// (m - 1)^2 points of the four-sided patch: A from c1 to c2 (first row), C
// from c4 to c3 (last row), D from c1 to c4 (first column), B from c2 to c3
// (last column), blended with the cubic Hermite functions.
GEOKERN_API void QuarnInternalCoonsBezierPts(POINT3D* out, const POINT3D* A, const POINT3D* C, const POINT3D* D,
                                             const POINT3D* B, int m);
// (m - 1)(m - 2) / 2 points of the three-sided patch: A from c1 to c2, B
// from c2 to c3, D from c1 to c3; tA, tB, tC give the direction and sign of
// the cross derivative across A, B and c3 -> c1 (used unnormalised).  Rows of
// constant v = i / m, i = 1 .. m - 2, each with u = j / m, j = 1 .. m - 1 - i.
GEOKERN_API void QuarnInternalTriCoonsBezierPts(POINT3D* out, const POINT3D* A, const POINT3D* B, const POINT3D* D,
                                                const POINT3D* tA, const POINT3D* tB, const POINT3D* tC, int m);
// (m - 1)^2 points of the bicubically blended Coons patch S(u, v) with
// cross-boundary derivatives from the boundaries' end poles: c0 is v = 0,
// c1 v = 1, d0 u = 0, d1 u = 1; t00, t01, t11, t10 the twist vectors at the
// corners (0,0), (0,1), (1,1), (1,0).  The four arguments after d1 are not
// read.  Rows of constant v.
GEOKERN_API void QuarnInternalCoonsTanBezierPts(POINT3D* out, const POINT3D* c0, const POINT3D* c1, const POINT3D* d0,
                                                const POINT3D* d1, const POINT3D* unused0, const POINT3D* unused1,
                                                const POINT3D* unused2, const POINT3D* unused3, const POINT3D* t00,
                                                const POINT3D* t01, const POINT3D* t11, const POINT3D* t10, int m);

// ---- The smoothed mesh -----------------------------------------------------------------

// Rebuilds the whole mesh of a quad-smoothed shape from its control mesh,
// rank and pole array (QuarnSmoothPolesREP3D comes first): sizing, points,
// topology.  A tagged facet of five or more smoothed sides becomes an
// N-sided Gregory surface (GenGregorySurfPts, GenGregorySurfTopo).  1 on
// success; 0 with the last error set and the mesh as it was when the object
// is not such a shape or the sizes overflow.
GEOKERN_API int QuarnSmoothComputePtsTopoREP3D(REP3D* smoothed);
// Recomputes the points of a quad-smoothed shape sized for its control mesh:
// the control points, the inner points of each smoothed control edge's curve
// (its pole index set to the first of them) and the interiors of the filled
// facets.  While the object is being modified only elements tagged kTagChanged
// are resampled and the result is that of QuarnMarkChangingEdges; else 0.
// 0 with the last error set for an object that is not such a shape.
GEOKERN_API int QuarnSmoothPtsREP3D(REP3D* smoothed);
// Appends rows x cols quads [4, g(i, j), g(i, j + 1), g(i + 1, j + 1),
// g(i + 1, j)] over the (rows + 1) x (cols + 1) index grid g to the shape's
// facets; with withEdges also its interior edges, first along the inner
// rows, then along the inner columns (edge and point tag sets follow the
// counts).  The grid's points are the caller's to append first.
GEOKERN_API void InsertFacets(int* grid, int rows, int cols, REP3D* shape, int withEdges);

// ---- Marks of the derived edges and the interactive edit ------------------------------
//
// The derived edges of a control edge are its m = 2r consecutive edges in
// the smoothed mesh when it carries kTagSmoothEdge (1 at rank 0), else its one copy.
// Objects that are not quad-smoothed shapes are skipped silently.

// Crease lines: a smoothed control edge whose crease record is not straight
// gives its derived edges exactly 0x22 (not smooth through either end) or
// kTagSubdivEdge; an unsmoothed one gives its copy kTagSubdivEdge.
GEOKERN_API void QuarnSmoothSetBrokenMarksREP3D(REP3D* smoothed);
// Gives kTagChanged to the derived edges of every control edge tagged kTagChanged;
// returns 0.
GEOKERN_API int QuarnMarkChangingEdges(REP3D* smoothed);
// Removes kTagChanged from every edge of the smoothed object.
GEOKERN_API void QuarnUnmarkChangingEdges(REP3D* smoothed);
// Stretch marks of the tree's quad-smoothed shapes' control meshes: the
// selected points (all when none is) and their neighbours, their edges and
// facets, and the vertices of those facets get kTagChanged.
GEOKERN_API void SetMarks2StretchQuarnSmoothingGEN3D(GEN3D* tree);
// Removes kTagChanged from the points, edges and facets of those control meshes.
GEOKERN_API void UnsetMarks2StretchQuarnSmoothingGEN3D(GEN3D* tree);
// At the start of an edit, for the smoothed shapes being modified: quad
// smoothing marks its changing edges, other schemes recompute their points.
GEOKERN_API void SetSmoothOptimGEN3D(GEN3D* tree);
// At its end: the quad-smoothed shapes being modified drop those marks.
GEOKERN_API void ResetSmoothOptimGEN3D(GEN3D* tree);

// ---- Quad-smoothed objects -------------------------------------------------------------
//
// NewQuarnSmoothREP3D and UpdateQuarnSmoothREP3D are declared in smooth.h.
// A rank must be 0 or more and keep the smoothed counts within the
// kernel's arrays: another one is refused (last error set, nothing changed).

// A new tree: a group gives a new group of its children's results in order,
// a curve or shape NewQuarnSmoothREP3D (the source becomes its control
// object), any other object a copy.
GEOKERN_API GEN3D* NewQuarnSmoothGEN3D(GEN3D* tree, int rank, int param1, int param2);
// (Re)builds everything derivable from the control object: topology
// parameters, zero blending weights when missing, smoothed tags, and when
// the record has no pole array yet the crease records and a fresh pole
// array; then the poles and the mesh (a curve: its smoothed polygon).  The
// result of the last step; a shape whose mesh is refused keeps its previous
// mesh, a new one its control mesh's.
GEOKERN_API int InitQuarnSmoothREP3D(REP3D* smoothed);
// A new empty pole array of one entry per control edge, and for a shape new
// zero tangent rows; the old ones released.
GEOKERN_API void QuarnSmoothAllocPolesGregTan(REP3D* smoothed);
// Changes the rank and recomputes; 1 on success, 0 (rank kept) when refused.
GEOKERN_API int QuarnChangeRangREP3D(REP3D* smoothed, int rank);
// Edges derived from control edges: m = 2r per smoothed edge (1 at rank 0),
// 1 per other edge.
GEOKERN_API int QuarnNumVisibleEdgesREP3D(REP3D* smoothed);
// Smoothed-tag propagation on every smoothed object of the tree: a control
// mesh without a smoothed facet gets kTagSmoothEdge on every edge and facet, else
// exactly the sides of its smoothed facets carry it; a control curve
// without a smoothed edge gets it on every edge.  Returns 0.
GEOKERN_API int ReportFacetTags2EdgeTagsGEN3D(GEN3D* tree);

// ---- Control curves, crease angles and the NURBS conversion ------------------------
//
// A control curve is a degree-3 NURBS curve over the four poles of one
// control edge (a Bezier curve), made by NURBS_2_REP3D; its grid-row field
// holds the edge's index.  Pole arrays have one entry per control edge:
// these functions index them by the control object's edges and read its
// tags, and do not read a record made for other control counts.

// The control curves of the entries whose index is not kNoPoleIndex, sampled
// with steps per span: a group, the curve itself when there is one, null
// when none.  For a quad-smoothed object the array covers its control
// object's edges, for any other object its own.  Null with the last error
// set without a curve or shape, poles, or a step.
GEOKERN_API GEN3D* SmoothCtrlFormCurve(GEN3D* object, POLES_N_INDEX* poles, int steps);
// A group gives a new group of its children's results in order (null when
// none gives anything); any other object SmoothCtrlFormCurve with
// poleArrays[*counter], which is then incremented: one array per leaf in
// depth-first order.
GEOKERN_API GEN3D* SmoothCtrlGEN3DCurve(GEN3D* tree, POLES_N_INDEX** poleArrays, int* counter, int steps);
// The control curves of the tree's quad-smoothed objects, sampled at their
// rank (2r steps, 1 at rank 0), groups mirrored as above.  A leaf gives the
// curves of its control edges tagged kTagSmoothEdge; with kChooseBySelection
// only those that also pass the selection: an edge with a facet marked
// kTagSubdivEdge and a crease record that is not straight, selected by
// kAnyCandidate, or, for an edge of at most two facets, by kAllFacetsMarked
// when all its facets are marked and by kOneFacetMarked when exactly one of
// its first two is.  Null for a leaf that is not
// quad-smoothed or has no chosen edge.
GEOKERN_API GEN3D* SmoothCtrlGEN3D(GEN3D* tree, int flags);
// Writes edited control curves back into the tree's quad-smoothed shapes:
// groups are walked in parallel with the curve tree (children that give no
// control curves skipped); each curve of a shape's group copies its four
// control points into the poles of its edge and resamples that edge's inner
// points.  Facet interiors are not recomputed.  Curves that are not cubics
// of four control points over a smoothed control edge are skipped, with the
// last error set.
GEOKERN_API void UpdateGEN3DBySmoothCtrl(GEN3D* tree, GEN3D* curves);
// The same for a quad-smoothed curve: the control tree's groups are walked
// in parallel with the curve tree, each control curve giving
// UpdateFormBySmoothCtrlCurve with the same smoothed object.
GEOKERN_API void UpdateGEN3DBySmoothCtrlCurve(GEN3D* controlTree, GEN3D* smoothed, GEN3D* curves, int steps);
// Writes the curves back into the smoothed object's poles and points, as
// above; the point count stays.  Refused (last error) unless steps is the
// rank's segment count.
GEOKERN_API void UpdateFormBySmoothCtrlCurve(GEN3D* control, GEN3D* smoothed, GEN3D* curves, int steps);
// pi - (a + 0.1), floored at 0, with a the largest angle between the
// normals of two facets sharing an edge ('smnf' when it holds one normal
// per facet, else computed); 0 when a is 0 or for a mesh without facets.
GEOKERN_API double Get_angle_optimum(REP3D* mesh);
// A curve or shape: the smallest angle at its points 1 .. n - 2 between
// its neighbours (pi when none), minus 0.1.  A group: the smallest value of
// its groups, curves and shapes, minus a further 0.1 (0 without any).  0
// for other objects.
GEOKERN_API double Get_angle_optimum_curve(GEN3D* tree, int unused);
// A group of Coons surfaces, one per facet of the mesh, over the control
// curves of its sides from a quad smoothing of a copy of the mesh at rank
// steps (an edge without a curve gives a straight one).  The mesh is not
// changed; a facet of five or more sides gives its N-sided Coons surface.
// Null with the last error set for a refused rank or a facet the Coons
// construction refuses.
GEOKERN_API GEN3D* SmoothGEN3DWithNurbs(REP3D* mesh, int steps);
// Crease angle test of a shape: the mesh's attribute ('asmo', 'GENE') when
// present, else angle; *allBroken = 1 when it breaks every edge
// (BrokenAngleREP3D with the facet normals), *noneBroken = 1 when it
// breaks none.  Outputs may be null.
GEOKERN_API void Smooth_angle(REP3D* mesh, double angle, char* allBroken, char* noneBroken);

GEOKERN_END_C
