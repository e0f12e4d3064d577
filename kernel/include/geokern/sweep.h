// Sweeps: the straight sweep along an axis and the per-point scale factors
// of sweep paths; the free-hand axis choice of the host's drawing tools;
// the open sections of shapes and their capping; the ring meshes the host
// grows slice by slice and the closed prisms of planar curves.
// Sweep_GEN3D and Double_profile_prepare are declared in meshedit.h with the
// other generators of the construction modes.
//
// Module-wide state: the retired list of the capping tool (patch copies
// kept while sections are closed, so that closing can be undone).  The
// kernel is single-threaded; these functions are not re-entrant.
#pragma once

#include "geokern/array.h"
#include "geokern/export.h"
#include "geokern/object.h"

// Sweep_GEN3D flags and options.
constexpr int kSweepRelinkBand = 0x10;  // closed path: the closing band re-aligned
constexpr int kSweepTranslate = 0x40;   // translated copies, not turned to follow the path
constexpr int kSweepDerived = 1;        // option: a derived object
constexpr int kSweepRegenerate = 2;     // option: the profile takes the first section's geometry

// Stamp of the slice scale factors on a sweep path: one double per point.
constexpr uint32_t kSlicesScalingClass = fourcc("swec");
constexpr uint32_t kSlicesScalingName = fourcc("scas");

GEOKERN_BEGIN_C

// The shape swept straight by length along X (axis 1), Y (2) or Z (3)
// (another axis gives a zero vector) from its stored centre, with
// translated sections, capped on both ends when capped is nonzero.  A new
// plain object, or null.  The shape is not changed.
GEOKERN_API GEN3D* AutoSweep_GEN3D(GEN3D* shape, double length, int axis, int capped);

// Stores a copy of as many doubles of factors as the path has points in the
// path's slice-scaling stamp, replacing any earlier one; a path without
// points (or null factors) loses the stamp.
GEOKERN_API void SetSlicesScaling(GEN3D* path, const double* factors);
// The stamp's factors (owned by the stamp), or null.
GEOKERN_API double* GetSlicesScaling(GEN3D* path);
// Removes the stamp; nothing when there is none.
GEOKERN_API void FreeSlicesScaling(GEN3D* path);

// Chooses a principal axis for a free-hand construction from the normal of
// the drawn profile (components of kNoNormal are uncomputed), the current
// view's vertical and front flags and, when useStroke is nonzero, the normal
// of the stroke's strokeCount points.  1 with *axis (1 X, 2 Y, 3 Z),
// *firstAxis and *secondAxis (0 X, 1 Y, 2 Z) and *axisIndex = *axis - 1
// written; 0 when no choice is possible (outputs partly written or not),
// and always 0 without a current view.
GEOKERN_API char initFreeHandAxes(const POINT3D* normal, int* axis, int* firstAxis, int* secondAxis,
                                  int* axisIndex, int useStroke, const POINT3D* stroke, int strokeCount);

// ---- Open sections and capping ---------------------------------------------------

// A section is a new curve owned by the section lists: its uDisc field holds
// the depth-first index of its source among the tree's non-group objects
// (lights and cameras counted), and for a frontier of a NURBS patch its
// gridRow field holds which frontier (0, 1 along u, 2, 3 along v).

// The open borders of the tree's shapes (of the control object of smoothed
// ones), degenerate borders left out, seams and collapsed frontiers of
// closed patches dropped; curves, lights and cameras give none (flag is not
// read).  Empties the retired list.  A new array of new sections, or null.
GEOKERN_API ARRAY getOpenSections(GEN3D* tree, char flag);
// A new tree: a copy of tree with the open section whose box centre
// projects nearest to (screenPoint[0], screenPoint[1]) closed by a facet
// (a patch by closing its frontier); the section moves to the end of
// *closed.  A plain copy when *open is empty or the section's leaf is no
// curve or shape of the tree (the lists unchanged then).
GEOKERN_API GEN3D* closeNearestSection(GEN3D* tree, ARRAY* open, ARRAY* closed, const int* screenPoint);
// A new tree: a copy of tree with the last closed section opened again (its
// cap removed, a patch given back from the retired list); the section moves
// to the end of *open.  A plain copy when *closed is empty, the leaf is no
// curve or shape of the tree, or a patch has no retired copy.
GEOKERN_API GEN3D* uncloseLastSection(GEN3D* tree, ARRAY* open, ARRAY* closed);
// A new tree: a copy of tree with every open section closed; they are
// appended to *closed and *open becomes null.
GEOKERN_API GEN3D* closeAllSections(GEN3D* tree, ARRAY* open, ARRAY* closed);
// Frees both lists with their sections (both become null) and the retired
// list with its objects.
GEOKERN_API void freeOpenSections(ARRAY* open, ARRAY* closed);
// Records a new cap in the cap mode of a derived extrusion or sweep: type 1
// one more end (the new cap is the last facet; a first-section cap that
// lands after the last section's is swapped before it), type 2 both ends;
// other types, and objects without the matching mode and record, are left
// alone.
GEOKERN_API void CloseExtrudeREP3D(REP3D* obj, int type);
GEOKERN_API void CloseSweepREP3D(REP3D* obj, int type);

// ---- Ring meshes and prisms ---------------------------------------------------------

// Appends one ring to a ring mesh (to the control object of a smoothed
// one): gridRow new points holding the slice's points until the caller
// writes them, the edges joining the last ring to it, its own edges (the
// slice's, shifted), and one quad per slice edge against the previous
// ring's edges (the last slice-edge-count edges before the call).  *flip is
// decided when the second ring comes (set when that ring lies against the
// first ring's normal) and read for every later ring.  Refused (last error
// set, nothing changed) unless the mesh holds a whole number (one or more)
// of rings, the slice has gridRow points, its edges stay within the ring
// and do not outnumber the mesh's.  Topology dropped.
GEOKERN_API void AddSlice(REP3D* shape, REP3D* slice, char* flip);
// Removes the last ring added with the slice (from the control object of a
// smoothed mesh) and returns the new facet-list length; -1, with the last
// error set and nothing changed, on the refusals of AddSlice and for a mesh
// of fewer than two rings.  Topology dropped.
GEOKERN_API int SubSlice(REP3D* shape, REP3D* slice);
// A new closed shape: the prism of closed planar curves (outer contours and
// holes, nested as Curves2HoledFacets nests loops) along vector, capped at
// both ends and turned outward; with a vector below kEpsilon in every
// component, only the flat holed face.  Null, with the last error set, when
// a curve has fewer than three points or is not closed.
GEOKERN_API REP3D* SweepAndCloseREP3D(ARRAY curves, const POINT3D* vector);

GEOKERN_END_C
