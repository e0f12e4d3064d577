// Scene objects: the GEN3D header shared by every object, the REP3D body of
// curves and shapes, the group, light and camera bodies, the status word, and
// the life cycle of an object (creation, copy, release, edge rebuilding,
// element adders, lookup by id and creation time).
//
// Ownership: an object owns its arrays, its NURBS record, its control object
// and control info, its tag sets, topology tables and group children; stamps
// are shared by reference count.  Arrays and records come from Alloc and
// belong to the garbage set current at their allocation; tag sets and
// topology tables are untracked and live with their object.
//
// Times: creation and modification times are clock ticks (1/60 s) handed out
// from one process-wide sequence that never repeats a value: a time not later
// (unsigned) than the last one handed out becomes last + 1.  Two edits within
// one tick therefore still give two different modification times.
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/types.h"

// ---- Status word ---------------------------------------------------------

// View class written by the projection.
constexpr uint32_t kStatusViewInside = 0x1;
constexpr uint32_t kStatusViewPartly = 0x2;
constexpr uint32_t kStatusViewBeyond = 0x4;
// Open curve: n - 1 edges instead of n.
constexpr uint32_t kStatusOpen = 0x8;
// Edited through its NURBS control points or its control object.
constexpr uint32_t kStatusCtrlPoints = 0x10;
constexpr uint32_t kStatusVisible = 0x20;
constexpr uint32_t kStatusLocked = 0x40;
// The host's own flag, passed down to group members like kStatusVisible
// and kStatusLocked.
constexpr uint32_t kStatusHostFlag = 0x80;
// Classify against the view by all points instead of the box corners.
constexpr uint32_t kStatusClassifyPoints = 0x100;

// Kind bits: exactly one is set.
constexpr uint32_t kKindSpot = 0x400;
constexpr uint32_t kKindCamera = 0x800;
constexpr uint32_t kKindCurve = 0x1000;
constexpr uint32_t kKindShape = 0x2000;
constexpr uint32_t kKindGroup = 0x10000;
constexpr uint32_t kKindBits = kKindSpot | kKindCamera | kKindCurve | kKindShape | kKindGroup;
// The kinds a shape yields to.
constexpr uint32_t kKindsOverShape = kKindSpot | kKindCamera | kKindCurve | kKindGroup;

constexpr uint32_t kStatusNurbs = 0x20000;
// Control modes, at most one.
constexpr uint32_t kCtrlSmoothing = 0x40000;
constexpr uint32_t kCtrlCoons = 0x80000;
constexpr uint32_t kCtrlGordon = 0x100000;
constexpr uint32_t kCtrlSweep = 0x200000;
constexpr uint32_t kCtrlExtrusion = 0x400000;
constexpr uint32_t kCtrlSkinning = 0x800000;
constexpr uint32_t kCtrlModes =
    kCtrlSmoothing | kCtrlCoons | kCtrlGordon | kCtrlSweep | kCtrlExtrusion | kCtrlSkinning;
// Control-point mode parked while work needs the objects' own points.
constexpr uint32_t kStatusParkedCtrlPoints = 0x8000000;
// Counted temporary control-point mode (count in stamp 'disp' 'tmpp').
constexpr uint32_t kStatusCountedCtrlPoints = 0x10000000;
// Set on new curves and shapes; cleared means the point grid is closed in u
// (a seam column), respectively in v (a seam row).
constexpr uint32_t kStatusOpenGridU = 0x20000000;
constexpr uint32_t kStatusOpenGridV = 0x40000000;
// Set on the leaves of a tree while an interactive edit runs.
constexpr uint32_t kStatusBeingModified = 0x80000000;

// Name field: 23 bytes; setters store at most 20 characters.
constexpr int kGen3dNameSize = 23;
constexpr int kGen3dNameMax = 20;

// ---- Records ---------------------------------------------------------------

// Header of every scene object.
struct GEN3D {
  uint32_t status;
  int id;              // unique, never reused, never copied
  uint32_t created;    // creation time, unique over all objects
  uint32_t modified;   // time of the last Touch_GEN3D
  GEN3D* next;         // next child of the same group; null for the last
  ARRAY stamps;        // STAMP*, null when none
  uint8_t colourIndex; // index into the window's palette
  uint8_t ownColour;   // 1 when the RGB was given explicitly
  uint8_t rgb[3];
  char name[kGen3dNameSize];
  POINT3D centre;      // mid-point of box
  BOX box;             // display box
  BOX classBox;        // classification box against the view
  float depthCueStep;
  float minDepth;
};

// Per-element tag bytes of one element type with the two running counts.
struct Occur {
  int count;     // elements the tag bytes cover
  int tagged;    // bytes not zero
  int selected;  // bytes with kTagSelected
  uint8_t* tags; // count bytes, or null
};

// Adjacency tables of a curve or shape: jagged int tables (row pointers into
// one block of count-prefixed rows), null while not built.  Untracked.
struct TOPOLOGY {
  int** edgeFacets;   // one row per edge
  int** facetEdges;   // one row per facet
  int** vertexFacets; // one row per point
  int** vertexEdges;  // one row per point
  int status;         // result of the last fan ordering
  uint32_t flags;     // kTopo* bits
};
constexpr uint32_t kTopoVertexEdges = 1;
constexpr uint32_t kTopoVertexFacets = 2;
constexpr uint32_t kTopoEdgeFacets = 4;
constexpr uint32_t kTopoOrdered = 8;

// Control points of a Gregory shape: a four-sided one keeps the 20 points
// of its Gregory patch net, any other the 5 N points of its N-sided region
// (GregoryCtrlPointCount).  Owned by the shape that holds it.
struct GREGORY_CTRL {
  int sides;
  POINT3D* points;
};

// Points held by the control record of a Gregory shape of the given sides.
inline int GregoryCtrlPointCount(int sides) { return sides == 4 ? 20 : 5 * sides; }

// Body of curves (kKindCurve) and shapes (kKindShape).
// Invariants: every index in edges and facets is below numPts; a curve has no
// facets; a closed curve has as many edges as points, an open one one fewer;
// a tag set in use has as many entries as its elements.
struct REP3D : GEN3D {
  int numPts;
  int numEdges;
  int numFacets;
  POINT3D* points;
  EDGE* edges;      // undirected, no duplicate pair
  int* facets;      // [k, i1 .. ik] back to back
  int facetLen;     // ints in facets
  PROJ_POINT* proj; // one per point
  void* nurbs;      // NURBS* (curve) or PATCH_NURBS* (shape) with kStatusNurbs
  int gridRow;      // points per row of a point grid
  int uDisc;        // NURBS samples in u
  int vDisc;        // NURBS samples in v
  GEN3D* ctrl;      // control object, owned
  void* ctrlInfo;   // record of the control mode, owned
  Occur ptOccur;
  Occur edgeOccur;
  Occur facetOccur;
  TOPOLOGY topo;    // dropped whenever points, edges or facets change
  POINT3D frame[4]; // origin, X, Y, Z axes
  GREGORY_CTRL* gregory; // control record of a Gregory shape, owned; null otherwise
};

// Body of groups: children chained through their next links.
struct GROUP3D : GEN3D {
  GEN3D* child;
};

// Body of spot lights.  The parameters are the host's; the kernel sets them
// at creation and copies them with the object.
struct SPOT3D : GEN3D {
  POINT3D ctrlPts[4];
  float param;
  int tagged;
  uint8_t tags[4];
  float params[3];
  int lightType;
  int intParams[3];
  float params2[3];
  int param2;
};

// Body of cameras.
struct CAMERA3D : GEN3D {
  POINT3D eye;
  POINT3D target;
  float param;
  POINT3D third; // its distance to the target is the lens half-width
  int tagged;
  uint8_t tags[3];
};

GEOKERN_BEGIN_C

// ---- Creation --------------------------------------------------------------

// A new object of the kind in bits (a shape when bits has no kind bit), with
// the next id, a new creation time (modification time equal), status
// kStatusVisible, the next colour of the window's cycle, an empty name, and
// its place in the window's list of all objects and on the active layer.
// A group takes status kKindGroup | kStatusVisible alone.  With a source:
// name, RGB, own-colour byte, stamps and layer are taken from it; a
// controlled source also lends its status bits and its control set-up,
// otherwise only its open bit.  Two kind bits are a caller error.
GEOKERN_API GEN3D* Init_GEN3D(uint32_t bits, GEN3D* source);
// A new shape from the source as Init_GEN3D; name, when given, replaces the
// inherited one (at most 20 characters kept).
GEOKERN_API GEN3D* Init_REP3D2(GEN3D* source, const char* name);
// A new curve holding a copy of the n points: type 1 open, 2 closed; grid
// row length n, screen records for n points, box updated.
GEOKERN_API GEN3D* Cree_forme_courbe(const POINT3D* points, int n, int type);

// ---- Copy and release --------------------------------------------------------

// Deep copy of any object with a new id and new times; takes the next colour
// step but shows the source's colour.  The copy's next link is the source's.
GEOKERN_API GEN3D* Copy_GEN3D(GEN3D* source);
// As Copy_GEN3D, keeping the source's creation and modification times.
GEOKERN_API GEN3D* Mirror_Copy_GEN3D(GEN3D* source);
// Copy of the selected part of a tree (selected points give a curve,
// selected facets a shape; lights, cameras and NURBS or controlled objects
// are copied whole); null when nothing is selected.  With cut, the copied
// facets leave the source.
GEOKERN_API GEN3D* CopyPartGEN3D(GEN3D* tree, bool cut);
// Releases an object and all it owns; null does nothing.  The object is not
// unlinked from a parent group: callers unlink members first.
GEOKERN_API void Free_GEN3D(GEN3D* obj);
// Free_GEN3D of every entry; the array itself stays.
GEOKERN_API void Free_Array_GEN3D(ARRAY objects);
// Frees every object of the current window's scene and the scene array, and
// zeroes the window's scene and scene state.  Needs a window.
GEOKERN_API void Libere_scene(void);
// Drops the NURBS definition of every NURBS-backed curve and shape of the
// tree; the polygons stay.
GEOKERN_API void Libere_nurbs(GEN3D* tree);

// ---- Status, times ---------------------------------------------------------------

// Sets (on) or clears bits, then applies the kind rules (no kind: shape; a
// shape yields to any other kind).  Exactly kStatusVisible, kStatusLocked or
// kStatusHostFlag on a group goes down to every member; exactly
// kStatusCtrlPoints on a controlled object whose
// control tree holds only NURBS curves and groups goes to the control tree.
// A change after which the object would need another body (curve or shape
// to group, light or camera, and back) is refused: status unchanged.
GEOKERN_API void dataSetGEN3DStatus(GEN3D* obj, uint32_t bits, bool on);
// A new creation time for every node of the tree (and the control trees of
// objects in control-point mode).
GEOKERN_API void setNewCreatedTimeToShape(GEN3D* tree);
// A new modification time for the object, or with whole for every node of
// the tree (control trees of objects in control-point mode, and then those
// objects themselves); then tells the host the scene changed.
GEOKERN_API void Touch_GEN3D(GEN3D* obj, bool whole);

// ---- Edges and element adders ------------------------------------------------------

// Edges of a curve from its point count and open bit: edge i = (i, i + 1 mod n).
GEOKERN_API void Cree_aretes_courbe(GEN3D* curve);
// The unique edge list of a shape from its facets, each side in the
// orientation of the first facet that has it; degenerate sides skipped.  The
// edge tag set in use is reset to the new count; topology dropped.  Curves:
// Cree_aretes_courbe.
GEOKERN_API void Cree_aretes_forme(GEN3D* obj);
// The segments a curve or shape is drawn with, each handed to fn as its two
// point indices: its edges, or for a shape that has facets but no edges (as
// the import bridge hands meshes on) its facet sides, each once, in the
// orientation of the first facet that has it (degenerate sides and sides
// with an index out of range skipped).  The object is left unchanged.  A
// null object or fn, or a group, does nothing.
typedef void (*DRAWN_EDGE_FN)(int first, int second, void* user);
GEOKERN_API void ForEachDrawnEdge(GEN3D* obj, DRAWN_EDGE_FN fn, void* user);
// For every curve and shape of the tree: screen records sized to the point
// count, then Cree_aretes_forme.
GEOKERN_API void dataUpdateEdges(GEN3D* tree);
// Index of the first point within kEpsilon of p in every coordinate, or of p
// appended (screen records grown).  Tag sets and topology are left to the
// caller, as with the two adders below.
GEOKERN_API int Cree_point_forme(GEN3D* obj, const POINT3D* p);
// Appends the edge (a, b) unless (a, b) or (b, a) exists.
GEOKERN_API void Cree_arete_forme(GEN3D* obj, int a, int b);
// Appends a facet through the indices (an index equal to the one before it
// is dropped) and the edges of its sides.
GEOKERN_API void Cree_facette_forme(GEN3D* obj, int n, const int* indices);

// ---- Lookup and garbage sets -----------------------------------------------------

// The object of the current window with the id.  An id no listed object has
// raises the kernel error (message 5379); the function does not return then.
GEOKERN_API GEN3D* Find_GEN3DById(int id);
// The node of the visible scene with that creation time (control trees of
// objects in control-point mode searched before the object); null when none.
GEOKERN_API GEN3D* Find_GEN3DByTime(uint32_t created);
// Moves the registration of the tree's blocks (records, arrays, NURBS
// blocks, tag bytes; not control objects nor stamps) from one garbage set to
// another (either may be null).  The current set is left as it was.
GEOKERN_API void garbyValidGEN3D(GEN3D* tree, GARBY* from, GARBY* to);

GEOKERN_END_C
