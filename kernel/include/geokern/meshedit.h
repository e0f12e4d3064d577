// Mesh building and element removal of the object model, and the mesh
// editing and shape construction services it calls (with the control info
// records of the sweep, extrusion and skinning modes).
#pragma once

#include <cstdint>

#include "geokern/containers.h"
#include "geokern/export.h"
#include "geokern/object.h"

// ---- Welded build ------------------------------------------------------------------

// A vertex handed to the welded build: a point and a tag carried to the
// finished shape's point.
struct FACE_VERTEX {
  POINT3D point;
  int tag;
};

// A welded build in progress, from dataBeginAddFaces to dataCloseAddFaces.
// Vertex numbers are insertion numbers of the point set and become the point
// indices of the finished shape.
struct FACE_BUILD {
  DICHO* points;  // FACE_VERTEX, ordered by Compare_POINT3D
  DICHO* edges;   // EDGE, ordered as undirected pairs
  GEN3D* shape;
};

// ---- Control info records of the construction modes ---------------------------------

// Sweep or double-profile sweep (kCtrlSweep).
struct SWEEP_INFO {
  int32_t flags;            // the sweep flags
  int32_t doubleProfile;    // 0 a plain sweep; else the double-profile scale mode plus one
  double progressiveScale;  // 1.0 for a double-profile sweep
  int32_t capMode;          // capped ends (kSkinCapFirst, kSkinCapLast), passed back on regeneration
};

// Extrusion (kCtrlExtrusion).
struct EXTRUDE_INFO {
  int hasAnchor;   // 1 when made with an anchor point
  POINT3D anchor;  // (0, 0, 0) without one; moves with the object
  int mode;        // cap mode passed back on regeneration (bits 2 and 4)
};

// Skinning (kCtrlSkinning).
struct GEODE_INFO {
  int hasFlags;
  int sectionCount;
  int mode;
  int* sectionFlags;      // sectionCount entries, or null
  POINT3D* sectionPoints; // sectionCount entries, or null
};

GEOKERN_BEGIN_C

// ---- Building -----------------------------------------------------------------------

// Starts a welded build on a shape.  A shape that already has points is
// emptied first (points, edges, facets, screen records, tag sets and
// topology released), so that nothing of the old mesh survives unowned.
GEOKERN_API FACE_BUILD* dataBeginAddFaces(GEN3D* shape);
// Appends a facet through the n vertices, each welded to an equal vertex
// (Compare_POINT3D), and the undirected edges of its sides whose ends
// differ.  Repeated indices stay in the facet.  Returns the facet's entry
// (its count word) in the facet list, valid until the list grows again.
GEOKERN_API int* dataAddFaces(FACE_BUILD* build, const FACE_VERTEX* v, int n);
// Installs the welded points (with screen records for each) and edges in the
// shape, each edge in the orientation of its first insertion; *tags, when
// tags is given, receives a new array of the tag of the vertex that created
// each point.  Frees the build record; returns the shape.  Drops the
// topology; the box is left to the caller.
GEOKERN_API GEN3D* dataCloseAddFaces(FACE_BUILD* build, int** tags);
// Adds a facet through points[first] .. points[first + n - 1], each welded to
// an equal point within kEpsilon (appended otherwise), with the edges of its
// sides; consecutive repeated indices are dropped.  Tag sets in use follow
// the counts; topology dropped.  Returns the facet's entry; null for n <= 0.
GEOKERN_API int* dataAddFaceInRep3D(GEN3D* shape, const POINT3D* points, int first, int n);
// Appends n new points (unwelded) and one facet through them, without
// edges.  Screen records and tag sets in use follow the counts; topology
// dropped.  Returns the facet's entry; null for n <= 0.
GEOKERN_API int* dataAddFaceInRep3D2(GEN3D* shape, const POINT3D* points, int ignored, int n);

// ---- Removal --------------------------------------------------------------------------

// Removes facet number (from 1; other numbers change nothing) with the
// points only it used and the edges only it bounded.  Remaining points,
// edges and their tag bytes are renumbered together; screen records follow
// the point count; topology dropped.  The last facet empties the shape.
GEOKERN_API void dataSubFaceInRep3D(GEN3D* shape, int number);
// Removes point index: later points (and their screen records and point
// tags) move down, facet indices and edge ends above it decrease.  References
// equal to index are left to the caller.
GEOKERN_API void Supprime_point_forme(GEN3D* obj, int index);
// Removes the first edge (a, b) or (b, a) with its tag byte; nothing when
// there is none.  Topology dropped.
GEOKERN_API void Supprime_arete_forme(GEN3D* obj, int a, int b);
// Removes the points that no edge (nor facet) uses, renumbering edges,
// facets, point tags and screen records; nothing when every point is used.
GEOKERN_API void RemoveUnusedVerticesREP3D(GEN3D* obj);
// A new tree: groups of the results for the children, copies of lights and
// cameras, and copies of curves and shapes without their unused points.
GEOKERN_API GEN3D* RemoveUnusedVerticesGEN3D(GEN3D* tree);
// Deletes the selected points of the tree's curves and shapes (controlled
// objects through their control objects); objects of two points or fewer
// only lose their selection.  A curve with one selected point loses it
// here; shapes, and curves with several, go through RemoveOnePointGEN3D.
// Then regenerates the tree and drops its topology.
GEOKERN_API void DeleteVertexGEN3D(GEN3D* tree);
// The next point walking along edges from v coming from prev (-1: the other
// end of v's first edge): the far end of v's first edge whose two ends both
// differ from prev, or -1 when there is none or that point carries kTagWork.
// rows[v] is v's vertex-to-edges row.
GEOKERN_API int Autre_voisin(GEN3D* obj, int v, int** rows, int prev);

// ---- Services of the mesh-editing subsystem -----------------------------------------------

// Removes the facets whose count words are at the n given addresses of the
// shape's facet list (of its control mesh for a smoothed object), drops
// points left without facets, rebuilds the edges; nothing when every facet
// is given.
GEOKERN_API void KillFacetsREP3D(GEN3D* shape, int** facetEntries, int n);
// Rebuilds every curve and shape of the tree that has unused points without
// them.
GEOKERN_API void CleanAlonePtsGEN3D(GEN3D* obj);
// Removes the selected points of every curve and shape of the tree (of the
// control mesh for smoothed objects) where enough remain, regenerates, frees
// the topology and clears the point selection.
GEOKERN_API void RemoveOnePointGEN3D(GEN3D* tree);
// Generators of the construction modes; each returns a new object or null.
//
// Sweep_GEN3D: copies of the profile (a curve, shape or group) laid at
// every point of the path (a curve or a group of them, member by member),
// translated (kSweepTranslate) or turned to follow the path by the other
// flags (Orient_On_Curve_REP3D), grown by progressiveScale along it and
// scaled by the path's slice factors (sweep.h), skinned with the cap bits
// of capMode (an open path adds kSkinOpenAcross).  The path starts where it
// touches the profile: a closed path is restarted there, an open one
// reversed when needed.  With option kSweepDerived a single result is a
// derived sweep; kSweepRegenerate (regeneration) gives the profile the
// first section's geometry.  A NURBS profile on a NURBS path gives a patch.
// Null when nothing was skinned.  Inputs unchanged but for that option.
GEOKERN_API GEN3D* Sweep_GEN3D(GEN3D* profile, GEN3D* path, int flags, double progressiveScale, int capMode,
                               int option);
// Double_profile_prepare: the profile carried along rail1, each section
// turned so that its two contacts follow the two rails and scaled (scale
// mode 0 per axis, 1 uniformly) to span them, skinned with capMode.  A new
// mesh (a group for a group profile), or null when the profile does not
// touch both rails, both contacts are its centre or coincide, the scale
// mode is neither 0 nor 1, or the rails cannot be brought to one point
// count.  With controlled, a single result is a derived sweep.  The inputs
// are not changed.
GEOKERN_API GEN3D* Double_profile_prepare(GEN3D* profile, GEN3D* rail1, GEN3D* rail2, int scaleMode, int flags,
                                          int capMode, bool controlled);
// Extrudes the profile (a curve, a shape or a group) along the path (a curve
// or a group of them): the path is carried onto the profile at the anchor
// (an anchor on a path vertex brings that vertex onto the nearest profile
// vertex), else at a common point, else at the foot of its vertex nearest to
// a profile edge line; then a copy of the profile is laid at every path
// point, scaled about it by its distance from the profile's axis over the
// contact point's, and the copies are skinned (mode bits 2 and 4 cap the
// ends of a closed profile).  A group path gives a group of the extrusions.
// With controlled and a single result, the result is a derived extrusion
// keeping copies of the profile and the placed path and the caps asked for.
// Null when nothing could be extruded (last error 99331 when the path
// touches the profile at the centre of its box); the inputs are not changed.
GEOKERN_API GEN3D* Extrude_GEN3D(GEN3D* profile, GEN3D* path, const POINT3D* anchor, int mode, bool controlled);
// Skins the sections (two or more curves), adjusting them in place: each
// turned to run like the one before (flag 2 leaves a section alone; mode 1
// turns the last against the one before), and, when open and closed
// sections are mixed, each closed one restarted and opened at its seam
// point.  Every section is resampled to the largest point count; equal
// first and last seam points close the ring (the last section repeats the
// first and is left out).  Any NURBS section gives the NURBS patch skin
// instead.  With controlled, the result is a derived skin keeping copies of
// the adjusted sections, the seam points, the mode and the flags.  Null
// when the skin fails, for fewer than two sections, and without seam points
// where they are needed (mixed sections, controlled).
GEOKERN_API GEN3D* Construit_geode(ARRAY sections, const POINT3D* points, int mode, const int* flags,
                                   bool controlled);

// A new cleaned copy of the tree (coincident points merged, collapsed or
// repeated edges and facets dropped); the source is unchanged.  Points
// coincide within kEpsilon, or within kEpsilon of the object's size when
// it is smaller than a unit.
GEOKERN_API GEN3D* CleanUp_forme(GEN3D* obj, int mode);

GEOKERN_END_C
