// Normals, centres and measures of curve and shape objects, the starting
// point of a curve and its tangents.
//
// A normal component that cannot be computed holds kNoNormal (vecmath.h); a
// facet whose normal carries it has no area and adds nothing to a volume.
// Arrays returned here come from Alloc and belong to the caller.
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/object.h"

// Vertex-normal flags: kNormalsTowardEye turns normals toward the eye of the
// current view (when there is one); kNormalsAverage averages the distinct
// facet normals round each point of a mesh instead of summing its corners.
// The host's progress display runs while averaging when it supplied one.
constexpr uint32_t kNormalsTowardEye = 1;
constexpr uint32_t kNormalsAverage = 2;

GEOKERN_BEGIN_C

// Normal_facet on the shape's points.  When it is not normalised (a facet
// without area at its own scale), each component along which the facet's first two vertices differ by less
// than kEpsilon becomes kNoNormal and the others keep their near-zero
// values.  Returns out.
GEOKERN_API POINT3D* Normal_facet_REP3D(POINT3D* out, REP3D* shape, const int* facet);
// Mean of the facet's vertices (the origin for an empty facet); returns out.
GEOKERN_API POINT3D* Centre_gravite_facette(POINT3D* out, REP3D* shape, const int* facet);
// Area of one facet of the shape: |n . S| / 2 with n its Normal_facet_REP3D
// normal and S the sum of p_i x p_(i+1) round the facet; 0 when n carries
// kNoNormal.
GEOKERN_API float AireFormeFacette(REP3D* shape, const int* facet);
// Sum of the facet areas of a shape (0 for other kinds).
GEOKERN_API float AireDeveloppeeForme(GEN3D* shape);
// |sum over the facets of area_f (n_f . first vertex_f)| / 3: the volume of
// a closed shape (closedness is not checked); 0 for other kinds.
GEOKERN_API float VolumeForme(GEN3D* shape);
// One normal per point of a curve, turned consistently along it (see the
// Normale_liste rules for straight curves, which get one unnormalised
// perpendicular everywhere).  Null for a curve without points.
GEOKERN_API POINT3D* OsculatorPlanes(REP3D* curve);
// Adds the point count and the points of every curve and shape reached from
// obj (obj, its following siblings and, through groups, all descendants) to
// *count and *sum, and writes *sum / *count to out; the origin when *count
// is 0.  Lights and cameras add nothing.  Returns out.
GEOKERN_API POINT3D* Centre_gravite_liste_GEN3D(POINT3D* out, GEN3D* obj, POINT3D* sum, int* count);
// Rotates the curve's point array in place so that point k comes first;
// edges and tags are left to the caller.  Nothing for k outside the points.
GEOKERN_API void Change_ordre(REP3D* curve, int k);
// One unit tangent per point of a curve, along increasing index: end points
// of an open curve by the end rule of Tangente_POINT3D (parabolic ends when
// parabolic is nonzero), every other point between its neighbours; a run of
// inner points where the curve stands still takes the chord to the next
// point where it moves.  Null for a curve without points.
GEOKERN_API POINT3D* Tangentes(REP3D* curve, int parabolic);

// ---- Facet, vertex and crease-split normals ---------------------------------------
// Vertex-normal flags: see kNormalsTowardEye and kNormalsAverage above.

// One unit normal per facet of a shape (degenerate facets keep their
// kNoNormal components and are never turned); null for other kinds and
// shapes without facets.
GEOKERN_API POINT3D* dataComputeFacetNormals(GEN3D* shape, bool towardEye);
// The plane normal of the curve (Normale_GEN3D) at each of its points.
GEOKERN_API void FillCurveNormalsREP3D(GEN3D* curve, POINT3D* out, uint32_t flags);
// One normal per point of a shape: the facet normals are *facetNormals when
// that holds an array, else computed and handed back through facetNormals
// (freed when it is null).  Averaging skips degenerate facet normals and
// counts equal ones once; the corner method sums each corner's side cross
// product (skipping one zero-length side each way) turned to its facet's
// side.  A point without facets keeps the zero normal.
GEOKERN_API void FillMeshNormalsREP3D(GEN3D* shape, POINT3D* out, POINT3D** facetNormals, uint32_t flags);
// A new array of one normal per point of a curve or a shape with facets;
// null for other objects.
GEOKERN_API POINT3D* dataComputeVertexNormals(GEN3D* obj, uint32_t flags, POINT3D** facetNormals);
// Normals split at creases (edges tagged kTagCrease, or whose facets' normals
// are at least `angle` radians apart; these get the tag).  Results, all the
// caller's: the normals (returned), a per-corner index list in the facet
// list's layout, their count, the split mode (0 flat: one normal per facet,
// 1 otherwise), and the facet and corner-method vertex normals.  |angle|
// below kEpsilon, or every edge a crease, gives flat normals; no crease gives
// the vertex normals; otherwise each point met by a crease gets one normal
// per smooth sector round it, appended after the vertex normals.  Null (and
// nulls and zeros out) for other kinds and shapes without facets.
GEOKERN_API POINT3D* dataComputeNormals(GEN3D* shape, double angle, int** indices, int* count, int* mode,
                                        POINT3D** facetNormals, POINT3D** vertexNormals);

GEOKERN_END_C
