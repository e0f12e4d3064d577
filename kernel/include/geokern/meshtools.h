// Tools on object trees: the random bump, which pushes points along their
// normals by random amounts; the relaxation, which draws points toward the
// mean of their neighbours; and the refinement of selected edges and facets.
//
// Walk order, shared by counting, filling and bumping: a group gives its
// children in order; lights and cameras give nothing; a controlled curve or
// shape gives its control object's points (walked the same way); a
// NURBS-backed object in control-point mode gives its control points (for a
// patch u index fastest, the order of GetCtrlPtREP3D); any other curve or
// shape gives its points.
#pragma once

#include "geokern/export.h"
#include "geokern/object.h"
#include "geokern/vecmath.h"

// Unbump_GEN3D flags.
constexpr int kRelaxNeighbours = 1;   // toward the mid-point of the neighbours
constexpr int kRelaxCentres = 2;      // toward edge mid-points / facet centres
constexpr int kRelaxKeepBorders = 4;  // border vertices of meshes stay
constexpr int kRelaxSelection = 8;    // selected elements only (set by itself)

// TesselateGEN3D flags.  For shapes quads win over the fan, the fan over
// corner triangles; curves are refined by any of the three.
constexpr int kTessFan = 1;             // triangles round a centre
constexpr int kTessQuads = 2;           // quads round a centre
constexpr int kTessCorners = 4;         // corner triangles round a mid-point facet
constexpr int kTessSelectCentres = 8;   // the new centres are selected

// Thick_REP3D modes: for curves kThickOffsetCurve asks for the offset curve
// (any other value a tube); for shapes kThickShell asks for a closed shell.
constexpr int kThickOffsetCurve = 1;
constexpr int kThickShell = 2;

// Working planes of the height fields and wraps (vecmath.h): the in-plane
// coordinates (u, v) and the height w are (x, y, z) in kPlaneXY, (x, z, y)
// in kPlaneXZ and (z, y, x) in kPlaneYZ.

GEOKERN_BEGIN_C

// Seeds the generator with the calendar time in whole seconds, then writes
// count coefficients in [0, 1].  Every call reseeds: calls within the same
// second repeat the same sequence.
GEOKERN_API void FillRandomCoeff(double* values, int count);
// A new block (Alloc) of count coefficients from FillRandomCoeff; null for
// count below 1.
GEOKERN_API double* RandomCoeff(int count);
// Counts the tree's points in walk order, resizes *coeffs and *normals to
// that count (Realloc; null pointers get new blocks) and fills them object
// by object: coefficients (each object reseeds) and vertex normals.  Objects
// whose normals cannot be formed yet get zero normals.  Returns the count;
// for 0 both blocks are released and set to null.
GEOKERN_API int RandomCoeffNormGEN3D(GEN3D* tree, double** coeffs, POINT3D** normals);
// Moves each point (only selected ones when the tree has selected points)
// by normal x (lo + (hi - lo) x coefficient), then regenerates the tree.
// With both arrays null they are made and released here; otherwise both
// must be laid out by RandomCoeffNormGEN3D for this tree.  A NURBS-backed
// object outside control-point mode does not move: its display follows its
// control points.
GEOKERN_API void Bump_GEN3D(GEN3D* tree, POINT3D* normals, double* coeffs, double lo, double hi);
// Relaxes curves and shapes `iterations` times with weight factor (0 keeps
// the points, 1 puts them on their targets); flags as kRelax*.  Controlled
// objects are relaxed through their control objects; every node that is not
// a group is regenerated afterwards.
GEOKERN_API void Unbump_GEN3D(GEN3D* tree, int iterations, double factor, int flags);

// A refined copy of the tree: every selected edge of a curve gets count
// evenly spaced points (slice scale factors follow), every selected facet of
// a shape is subdivided by the pattern of flags round centre, or round its
// own centre when centre is null.  Controlled objects are refined through
// their control objects, then regenerated, and smoothing caches dropped.
// A selected facet with a side that has no edge is kept whole by the quad
// and corner patterns; edge tags and edge blending weights follow their
// edges (both halves of a split one), new edges start at 0.  NURBS-backed
// objects keep their display, which regeneration re-samples.  Without any
// of the three pattern flags the copy is returned as it is.
GEOKERN_API GEN3D* TesselateGEN3D(GEN3D* obj, int flags, int count, POINT3D* centre);

// A thickened copy of the tree, the sources unchanged: a group gives a group
// of its thickened members (those that give nothing left out), a light or
// camera a copy.  A curve becomes a derived sweep of a circle of
// circlePoints points and diameter thickness (null below 3 points), its axis
// normals[0] or the curve's first tangent; or, with kThickOffsetCurve, its
// parallel offset within its plane (a straight curve moves sideways in the
// working plane).  A shape is cleaned, then each
// vertex moves to where the offset planes of its facets meet; the shell
// joins the reversed surface, its offset and quads along the open borders
// (facets reversed for a negative thickness).  Vertex normals and edge facet
// counts come from the cleaned copy unless the caller gives them and the
// clean-up changed no count.  Progress goes through the host's wait slots.
GEOKERN_API GEN3D* Thick_REP3D(GEN3D* tree, double thickness, int circlePoints, int mode, POINT3D* normals,
                               int* edgeFacetCounts);
// Thick_REP3D without normals or edge facet counts.
GEOKERN_API GEN3D* Thick_GEN3D(GEN3D* tree, double thickness, int circlePoints, int mode);

// A height-field grid in the unit cube from packed RGB rows (top row first,
// 3 bytes a pixel): at most maxCols x maxRows points sampled evenly, the
// height the red byte / 255, quads in row order, edges and screen records.
// Null with the last error for an empty picture or maxCols or maxRows below
// 1.  Another plane code leaves the points at the origin.
GEOKERN_API GEN3D* Bitmap2GridREP3D(const unsigned char* pixels, int width, int height, int maxCols, int maxRows,
                                    int plane);
// Moves the target's points onto the grid scaled to sizeU x sizeV x sizeW
// with its corner at origin: each point goes to the area-weighted blend of
// its cell's corners plus its vertex normal times its height.  Points
// outside the field stay.  Refused (last error) for a grid below 2 x 2
// points or a size below kEpsilon.  Derived objects are left to the caller to
// regenerate.
GEOKERN_API void WrapOnHeightFieldGEN3D(REP3D* grid, GEN3D* target, const POINT3D* origin, double sizeU, double sizeV,
                                        double sizeW, int plane);
// Writes into dst (normally a copy of src, walked in parallel; a pair whose
// dst has fewer points is skipped) src's points wrapped onto a sphere or a
// cylinder: u gives the longitude, v the polar angle (Mercator on request)
// or the height, w a radial offset scaled by depth.
GEOKERN_API void WrapOnSphereGEN3D(GEN3D* src, GEN3D* dst, const POINT3D* corner, double lonStart, double lonEnd,
                                   double polarStart, double polarEnd, double radius, double depth, char mercator,
                                   int plane);
GEOKERN_API void WrapOnCylinderGEN3D(GEN3D* src, GEN3D* dst, const POINT3D* corner, double angStart, double angEnd,
                                     double heightStart, double heightEnd, double height, double radius, double depth,
                                     int plane);
// Moves each point toward the sphere: distance d becomes d + (radius - d) x
// factor along its direction from the centre; a point at the centre stays.
// Returns n.
GEOKERN_API int Spherise_POINT3D(POINT3D* pts, int n, const POINT3D* centre, double radius, double factor);
// Spherises the tree's points (only the selected ones when it has selected
// points; NURBS objects their control points), then answers
// UpdateGEN3DByCtrl(obj, 0).
GEOKERN_API uint32_t Spherise_GEN3D(GEN3D* obj, const POINT3D* centre, double radius, double factor);
// Hides (kTagHidden) the facets of dst whose points all lie more than kEpsilon
// below level in src, and the edges that touch no visible facet.
GEOKERN_API void MarkUnderHeightVtxGEN3D(GEN3D* src, GEN3D* dst, float level, int plane);

GEOKERN_END_C
