// Reversal of the facets and curves of a tree, removal of duplicated edges,
// resampling of a polyline to a given number of points, and the joining of
// a group of curves into one curve of several loops.  (Single facets and
// curves are reversed by the functions of invert.h.)
#pragma once

#include "geokern/export.h"
#include "geokern/object.h"

GEOKERN_BEGIN_C

// Reverses the facet (its count word in a shape of the tree) with
// InvertFacetREP3D on the shape that holds it; nothing when none does.
GEOKERN_API void Invert_Facet_GEN3D(GEN3D* tree, int* facet);
// InvertFacetREP3D on every facet of every curve and shape of the tree.
GEOKERN_API void Invert_Faces_GEN3D(GEN3D* tree);
// Reverses every facet of every shape and every curve (Inverser_courbe) of
// the tree.
GEOKERN_API void Invert_GEN3D(GEN3D* tree);
// Removes duplicated edges: the edge list becomes the distinct edges, each
// with its larger index first, in ascending order; a kept edge carries the
// union of the tags of the edges it stands for.  The topology is dropped.
// Returns whether duplicates were found (otherwise nothing changes).
GEOKERN_API bool SupprimeAretesDoubles(REP3D* obj);
// A new curve with exactly n points: the curve's points, with the n - p
// points missing spread evenly over its segments (one more into each of the
// longest when they do not divide), open like the curve.  n below the
// curve's point count, or a curve without edges, gives a copy; n below 2
// gives null (last error set).  flag is not read.  The curve is unchanged.
GEOKERN_API GEN3D* Fixer_nb_points_courbe(REP3D* curve, int n, int flag);
// A new curve holding every point and edge of a tree of curves (one curve
// of several loops, marked open), projected; for a single curve a copy
// without its NURBS definition.
GEOKERN_API GEN3D* CurvesGroupToHoledCurve(GEN3D* obj);

GEOKERN_END_C
