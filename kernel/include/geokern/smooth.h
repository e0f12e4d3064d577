// Smoothing and subdivision surfaces: the control info of the smoothing
// mode and the services the object model calls.
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/object.h"

struct MAT4x4;

// Scheme bit marking a mesh source.
constexpr uint32_t kSmoothMeshSource = 0x10000;
constexpr int kSmoothCacheLevels = 10;

// Smoothing schemes (SMOOTHING::scheme without kSmoothMeshSource): the
// four subdivisions of a mesh, quad smoothing of a mesh or curve, the NURBS
// curve through or near the control points, and the two curve subdivisions.
constexpr uint32_t kSchemeDooSabin = 1;
constexpr uint32_t kSchemeCatmullClark = 2;
constexpr uint32_t kSchemeLoop = 8;
constexpr uint32_t kSchemeButterfly = 16;
constexpr uint32_t kSchemeQuad = 32;
constexpr uint32_t kSchemeNurbsInterpolation = 64;
constexpr uint32_t kSchemeNurbsApproximation = 128;
constexpr uint32_t kSchemeChaikin = 256;
constexpr uint32_t kSchemeCubic = 512;

// The pole index of a control edge without poles.
constexpr int kNoPoleIndex = -32000;

// Cubic poles of one control edge; index kNoPoleIndex means none.
struct POLES_N_INDEX {
  POINT3D* poles;  // 4 poles, all entries' poles in one block
  int index;
};

// Control info of the smoothing mode (kCtrlSmoothing).
struct SMOOTHING {
  uint32_t scheme;   // a kScheme* id, with kSmoothMeshSource for a mesh source
  int levels;        // kSchemeNurbsInterpolation: steps per span; kSchemeNurbsApproximation: control points
  int degree;
  uint8_t* creases;  // 3 bytes per control edge
  POLES_N_INDEX* poles;  // one per control edge
  POINT3D** tangents;    // n + 1 row pointers into one block of n rows of 4
  int param1;
  int param2;
  int word;
  GEN3D** levelCache;    // kSmoothCacheLevels entries (schemes other than kSchemeQuad)
  // kSchemeQuad: the control point and edge counts the pole array and tangent
  // rows were made for; a control object with other counts is rebuilt.
  int ctrlPoints;
  int ctrlEdges;
};

// Highest subdivision level: the cache holds slots 0 to 9.
constexpr int kSmoothMaxLevel = kSmoothCacheLevels;

// Blending-weight selectors.
constexpr int kBlendVertices = 1;
constexpr int kBlendEdges = 2;

GEOKERN_BEGIN_C

// ---- Smoothed objects and their level cache ----------------------------------------
//
// A subdivision-smoothed shape (status kCtrlSmoothing, a subdivision scheme)
// holds level `levels` of its control mesh; its record's cache holds, in
// slot k, the mesh after k refinement steps (slot 0 the prepared copy of the
// control mesh), for k below `levels` and possibly above it after a lowering
// of the level.  The record, its slot array and the slot meshes belong to
// the object and live outside every garbage set.

// A subdivision scheme: the New*SmoothGEN3D of the scheme; kSchemeQuad:
// NewQuarnSmoothREP3D; any other scheme: null.
GEOKERN_API GEN3D* NewMeshSmoothREP3D(GEN3D* tree, uint32_t scheme, int levels, int param1, int param2);
// A new tree: a group gives a new group of its children's results in order
// (an empty group for one without children), a shape a new smoothed shape
// that takes the shape over as its control object (the caller must not
// release it; its sibling link is cleared), any other object a copy.
// levels is clamped to 0 .. 10; at 0 the smoothed shape is empty.  Loop
// and Butterfly leave the control mesh as it is and refine a triangulated
// copy (level 0), on which Loop makes every border edge a crease.
GEOKERN_API GEN3D* NewCatmullClarkSmoothGEN3D(GEN3D* tree, int levels);
GEOKERN_API GEN3D* NewDooSabinSmoothGEN3D(GEN3D* tree, int levels);
GEOKERN_API GEN3D* NewLoopSmoothGEN3D(GEN3D* tree, int levels);
GEOKERN_API GEN3D* NewButterflySmoothGEN3D(GEN3D* tree, int levels);
GEOKERN_API GEN3D* NewQuarnSmoothREP3D(GEN3D* tree, int rank, int param1, int param2);
// Rebuilds the cache and the final level of a smoothed shape from its
// control mesh (Catmull-Clark and Doo-Sabin prepare it in place: repeated
// corners dropped, holes split, edges marked kTagSubdivEdge, zero weights added).  A control mesh whose topology
// stays inconsistent after one manifold conversion turns the object into a
// plain copy of it (ResetSmoothing).
GEOKERN_API void InitCatmullClarkSmoothREP3D(REP3D* obj);
GEOKERN_API void InitDooSabinSmoothREP3D(REP3D* obj);
GEOKERN_API void InitLoopSmoothREP3D(REP3D* obj);
GEOKERN_API void InitButterflySmoothREP3D(REP3D* obj);
// Empties the cache (slot meshes released), or gives the record an empty
// one.
GEOKERN_API void InitCacheForms(SMOOTHING* record);
// Builds the mesh's ordered adjacency tables; true when consistent.
GEOKERN_API bool InitTopology(REP3D* mesh);
// Turns a smoothed object into a plain shape showing its control mesh and
// releases the control object and record.
GEOKERN_API void ResetSmoothing(REP3D* obj);
// Frees the level caches of the smoothed shapes of the tree.
GEOKERN_API void FreeSmoothCacheGEN3D(GEN3D* tree);
// Turns the facet and vertex normals that the control object keeps as
// smoothing parameters (stamps 'smtc' 'smnf' and 'smnv', quadsmooth.h) about
// the origin, as Rotation_liste turns; centre is not read.  A stamp that does
// not fit the mesh's counts, and a normal marked kNoNormal, are left alone.
GEOKERN_API void RotateTopoParam(REP3D* ctrl, const POINT3D* centre, double sine, double cosine, int axis);

// Builds the level cache of every subdivision-smoothed shape of the tree
// (and recomputes its final level).
GEOKERN_API void FillSmoothCacheGEN3D(GEN3D* tree);
// Recomputes a subdivision-smoothed object's points after its control points
// or weights changed (topology unchanged), level by level through the cache;
// while the object is being modified, only around the selected control
// points.  Without a cache, or when the control point count no longer
// matches slot 0, a full rebuild.  Cached levels above the object's are
// released.
GEOKERN_API void UpdateSmoothPtsREP3D(GEN3D* smoothed);
// Recomputes a subdivision-smoothed object after the crease tags or weights
// of its control mesh changed (the cache is filled first when missing).
GEOKERN_API void UpdateSmoothBreaksREP3D(REP3D* smoothed);
// Spreads the changed mark kTagChanged of one level: marked points mark their
// facets, marked facets their corners and sides.  Needs the adjacency tables.
GEOKERN_API void PropagateCatmullMarksREP3D(REP3D* mesh);
// Sets the level of every subdivision-smoothed shape of the tree (clamped to
// 10): a cached level is taken, a higher one refined from the cache.  A
// negative level changes nothing.
GEOKERN_API void ChangeRangSmoothGEN3D(GEN3D* tree, int level);
// Rebuilds a subdivision-smoothed object (kCtrlSmoothing) from its control
// mesh after the mesh's connectivity changed; other objects are left alone.
GEOKERN_API void UpdateSmoothREP3DByCtrl(GEN3D* obj);
// Updates a quad-smoothed object from its control object (topologyChanged 0
// or 2).
GEOKERN_API void UpdateQuarnSmoothREP3D(GEN3D* smoothed, int topologyChanged);
// Sizes and computes a Chaikin / cubic smoothed curve from its control
// curve, and recomputes its points after the control points moved.
GEOKERN_API void InitChaikinSmoothREP3D(GEN3D* smoothed);
GEOKERN_API void UpdateChaikinPtsREP3D(GEN3D* smoothed);
GEOKERN_API void InitCubicSmoothREP3D(GEN3D* smoothed);
GEOKERN_API void UpdateCubicPtsREP3D(GEN3D* smoothed);
// ---- Blending weights -------------------------------------------------------------
//
// One double per point (stamp 'subc' 'blvr') and per edge ('subc' 'bler')
// of a control mesh or cache level; which selects kBlendVertices,
// kBlendEdges or both.  A stamp whose size is not 8 bytes per element (the
// mesh was edited since) counts as missing.

// True when every requested stamp is there (which 0: true).
GEOKERN_API bool HasAlphaBlending(GEN3D* obj, int which);
// Attaches (replacing) the requested stamps, every entry value.
GEOKERN_API void NewAlphaBlending(GEN3D* obj, int which, double value);
// The vertex array (bit 1 wins), else the edge array, inside the stamp;
// null when missing.
GEOKERN_API double* GetAllAlphaBlending(GEN3D* obj, int which);
// Edge weight i (bit 2 wins), else vertex weight i; 0.0 when missing or out
// of range.
GEOKERN_API double GetAlphaBlending(GEN3D* obj, int which, int i);
// Removes the two blending-weight stamps of the object.
GEOKERN_API void FreeAlphaBlending(GEN3D* obj);
// After elements were appended: the stamp (edges win) is replaced by one of
// the current count, the first oldCount entries kept and value after them.
// 0 when the stamp is missing.
GEOKERN_API int AppendAlphaBlending(GEN3D* obj, int which, double value, int oldCount);
// The stamp (edges win) resized to the current count, new entries 0; 0 when
// missing.
GEOKERN_API int ReallocAlphaBlending(GEN3D* obj, int which);
// Edge weight limits: [-1, 2] for a scheme with the kSchemeQuad bit, [-1, 1]
// for one with kSchemeDooSabin, unlimited otherwise.
GEOKERN_API double ClipAlphaBlending(double w, int scheme);
// Sets (set) or shifts the weights of the smoothed objects of the tree: the
// edges and points tagged kTagTension of their control objects, all when none is,
// then recomputes them.
GEOKERN_API void UpdateAlphaBlendingGEN3D(GEN3D* tree, double value, int set);
// Sets (set) or shifts the weights of the control elements tagged kTagTension of
// a quad-smoothed object (edges of a shape, points of a curve) and
// recomputes it: a shape over the stretch marks of its control mesh.  The
// recomputation's result; 0 when the control object lacks the weights.
GEOKERN_API int UpdateQuarnTension(GEN3D* smoothed, double value, int set);

// ---- Catmull-Clark steps ---------------------------------------------------------------
//
// One refinement of a mesh whose ordered adjacency tables are built: the
// facet point of f at f, the edge point of e at F + e, the vertex point of v
// at F + E + v; one quad per facet corner.  With withTables the target also
// gets its ordered adjacency tables and the weights passed down, so that it
// can be refined in turn.

GEOKERN_API void InitCatmullClarkSmooth(REP3D* target, REP3D* mesh, int withTables);
GEOKERN_API GEN3D* NewCatmullClarkSmooth(REP3D* mesh, int withTables);
// next's points from mesh's points and weights; with partial, only the
// elements marked kTagChanged (spread first), and the marks passed to next.
GEOKERN_API void CatmullClarkPtsREP3D(REP3D* mesh, REP3D* next, int partial);
GEOKERN_API void CatmullClarkBreaksREP3D(REP3D* mesh, REP3D* next);
// Passes the weights down; nothing when next lacks a stamp.
GEOKERN_API void CatmullClarkAlphaREP3D(REP3D* mesh, REP3D* next);
// next's edges hidden where they lie on a hidden edge or inside a hidden
// facet of mesh; next's facets are never hidden.
GEOKERN_API void CatmullClarkHiddenMarkREP3D(REP3D* mesh, REP3D* next);

// ---- Doo-Sabin steps -------------------------------------------------------------------
//
// One refinement of a mesh whose ordered adjacency tables are built: an
// F-face per facet (its corner points first, facet by facet), an E-face per
// edge, a V-face per vertex; two points per border edge and a copy of every
// vertex of one facet.  Weights of mesh act on this step only: with
// withTables the target gets zero weights and its own tables.

GEOKERN_API void InitDooSabinSmooth(REP3D* target, REP3D* mesh, int withTables);
GEOKERN_API GEN3D* NewDooSabinSmooth(REP3D* mesh, int withTables);
// next's points; with partial, only those of facets marked kTagChanged (after
// marked points marked their facets), and the marks passed to next's faces.
GEOKERN_API void DooSabinPtsREP3D(REP3D* mesh, REP3D* next, int partial);
GEOKERN_API void DooSabinBreaksREP3D(REP3D* mesh, REP3D* next);
// next's faces (and their first new edges) hidden where they descend from
// hidden facets, edges or points of mesh.
GEOKERN_API void DooSabinHiddenMarkREP3D(REP3D* mesh, REP3D* next);

// ---- Loop and Butterfly steps -------------------------------------------------------------
//
// One refinement of a triangle mesh (a mesh with another facet is refused
// with the last error set, the target unchanged): vertex point v at v, the
// edge point of e at V + e; halves of e at 2e and 2e + 1, inner edges of
// facet f at 2E + 3f; corner triangles in fan order, then one middle
// triangle per facet.  The steps build the mesh's ordered tables; withTables
// is not used.

// next sized for one refinement of mesh (arrays and clear tag sets made,
// tables dropped); unchanged when a count would not fit an int.
GEOKERN_API void LoopCountAndAllocVtxEdgFac(REP3D* mesh, REP3D* next);
// next's edges and facets; the halves take e's crease, subdivision and
// hidden tags.
GEOKERN_API void LoopTopoREP3D(REP3D* mesh, REP3D* next);
GEOKERN_API void InitLoopSmooth(REP3D* target, REP3D* mesh, int withTables);
GEOKERN_API GEN3D* NewLoopSmooth(REP3D* mesh, int withTables);
GEOKERN_API void InitButterflySmooth(REP3D* target, REP3D* mesh, int withTables);
GEOKERN_API GEN3D* NewButterflySmooth(REP3D* mesh, int withTables);
// next's points; with partial only the marked elements (after the marks
// were spread), and the marks passed on by UpdateLoopMarkREP3D.  A border
// edge of Loop takes its midpoint.  Butterfly keeps every vertex.
GEOKERN_API void LoopPtsREP3D(REP3D* mesh, REP3D* next, int partial);
GEOKERN_API void ButterflyPtsREP3D(REP3D* mesh, REP3D* next, int partial);
// The changed marks of next: point v for a marked v, both halves and the
// edge point of a marked edge, the half at a marked end of another edge.
GEOKERN_API void UpdateLoopMarkREP3D(REP3D* mesh, REP3D* next);
// The crease (hidden) tags of next's edges: both halves of a crease
// (hidden) edge of mesh, no other edge.
GEOKERN_API void LoopEdgeMarkREP3D(REP3D* mesh, REP3D* next);
GEOKERN_API void LoopHiddenMarkREP3D(REP3D* mesh, REP3D* next);
// The points step, then (Loop and Butterfly) the crease tags passed down.
GEOKERN_API void LoopBreaksREP3D(REP3D* mesh, REP3D* next);
GEOKERN_API void ButterflyBreaksREP3D(REP3D* mesh, REP3D* next);
// n entries with their poles in one block, copied from source when given,
// else every index kNoPoleIndex and zero poles; null for n <= 0.  Both blocks are
// outside every garbage set; FreePOLES_N_INDEX releases the array and the
// block (through entry 0) whatever set holds them; null does nothing.
GEOKERN_API POLES_N_INDEX* AllocPOLES_N_INDEX(int n, const POLES_N_INDEX* source);
GEOKERN_API void FreePOLES_N_INDEX(POLES_N_INDEX* poles);
// Hidden marks of a smoothed object from its control mesh: quad smoothing,
// and the subdivision schemes through their levels.
GEOKERN_API void QuarnSmoothSetHiddenMarksREP3D(REP3D* smoothed);
GEOKERN_API void UpdateSmoothHiddenFlagsREP3D(REP3D* smoothed);
// Orienter_liste (orient.h) with the same directions applied to the facet
// and vertex normals the control mesh keeps as smoothing parameters, about
// the origin: they are directions, so the centre is not read.
GEOKERN_API void OrientTopoParam(REP3D* ctrl, POINT3D* centre, POINT3D* from, POINT3D* to);
// The linear part of the matrix applied to those same normals (never its
// translation): a rotation as it is, any other matrix through its cofactor
// matrix (determinant times inverse transpose), renormalised.
GEOKERN_API void ApplyMatrix2TopoParam(GEN3D* ctrl, const MAT4x4* matrix);

// Builds (replacing) the topology parameters of a quad-smoothed control
// shape: the continuation vertices of its edge ends and its facet and vertex
// normals (quadsmooth.h).  Another object is refused with the last error.
GEOKERN_API void InitTopoParam(REP3D* ctrl);
// Recomputes the poles of the smoothed control edges (kTagSmoothEdge) of a
// quad-smoothed shape, then the tangent rows; while the object is being
// modified only the edges tagged kTagChanged.  Edges without kTagSmoothEdge get the pole
// index kNoPoleIndex and keep their poles.  Topology parameters that are missing
// or do not fit the control mesh are rebuilt first.  Refused (last error)
// without a control shape and the record's crease records, pole array and
// tangent rows.
GEOKERN_API void QuarnSmoothPolesREP3D(REP3D* smoothed);
// Recomputes the points and topology of every quad-smoothed object of the
// tree.
GEOKERN_API void QuarnSmoothComputePtsTopoGEN3D(GEN3D* tree);

GEOKERN_END_C
