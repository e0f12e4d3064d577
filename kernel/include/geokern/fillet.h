// Fillets: rounding the marked corners of curves and the marked edges and
// vertices of shapes, and the circular arc construction the host also uses.
//
// Marks read on the source (geokern/occur.h): a point tagged
// kTagFilletMark rounds a curve's corner (or a shape's vertex without
// marked edges), an edge tagged kTagFilletMark rounds a shape's edge, a
// point tagged kTagFilletRadiusPick is one whose radii SetFilletRadiusGEN3D
// changes.
//
// A FILLET_INFO records, per curve or shape of the tree it was made for,
// the radii of every point and what the build made for it; it also keeps
// the tree's object count and each object's point count, so it is never
// read past its records when handed another tree.  It belongs to the
// caller, who frees it with Free_FILLET_INFO.
#pragma once

#include "geokern/object.h"

struct FILLET_INFO;

GEOKERN_BEGIN_C

// A new tree in which every curve and shape of obj is replaced by its
// rounded copy (groups rebuilt, lights and cameras copied).  e >= 0: every
// arc has 2e segments.  *info null: a new record is made with the two radii
// for every point and stored in *info; *info from an earlier call on the
// same tree: its radii are kept and the radius arguments are not used (a
// slot whose object changed its point count or its facets is renewed with
// the arguments).  A shape comes back with strips of quads along its marked
// edges, its corners closed by patches and its facets rebuilt around them;
// a shape whose fans cannot be ordered is copied.  Null, last error set,
// when *info was made for a tree of another number of objects, or when a
// radius is not a finite number of magnitude at most 1e12.
// The source loses the fillet mark of its shapes' border edges and its
// redundant facet points.
GEOKERN_API GEN3D* FilletGEN3D(GEN3D* obj, double edgeRadius, double vertexRadius, int subdivisions,
                               FILLET_INFO** info);

// Stores both radii in info for the points of obj tagged 64, or for all
// points of the objects where none is.  0; -1 (last error set, nothing
// changed) when info does not match the tree or a radius is refused as by
// FilletGEN3D.
GEOKERN_API int SetFilletRadiusGEN3D(GEN3D* obj, FILLET_INFO* info, double edgeRadius, double vertexRadius);

// Rebuilds, in place, each rounded object of result (the tree FilletGEN3D
// returned for source) from the radii now stored in info: its points,
// facets and edges become those a fresh FilletGEN3D with these radii would
// make, the object record (name, colour, place in its group) staying.  0;
// -1 with the last error set when info or result does not match source (a
// source whose facets were edited since included); objects before the
// mismatch are already rebuilt.
GEOKERN_API int ChangeRadiusFilletREP3D(GEN3D* source, GEN3D* result, FILLET_INFO* info, int subdivisions);

// Releases info and all it holds (null: nothing).  obj is not read: the
// record knows its own extent.
GEOKERN_API void Free_FILLET_INFO(GEN3D* obj, FILLET_INFO* info);

// The circular arc of the given radius tangent to the two rays leaving
// corner along t1 and t2: new Alloc'd points the caller frees, the 2e + 1
// samples of its cubic Bezier approximation (e = 0: the two tangent
// points).  When poles is not null and e > 0, the four Bezier poles are
// written to it.  Opposite rays give every sample at the corner; a null t1
// takes the radius as the tangent distance.
GEOKERN_API POINT3D* CreerArcPoles(const POINT3D* corner, double radius, const POINT3D* t1, const POINT3D* t2,
                                   int e, POINT3D* poles);

GEOKERN_END_C
