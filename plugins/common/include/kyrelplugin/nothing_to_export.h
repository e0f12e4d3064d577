// The one refusal every exporter gives a scene whose curves and shapes all
// lack extent: a file of cameras, lights and empty groups, or of single
// points, would pass for a written model.  The entry decides it, through
// matchShapes (kyrelplugin/entry.h), before a writer writes or asks
// anything, so that no format answers it in its own way.
#pragma once

#include "geokern/types.h"

namespace kyrelplugin {

// The refusal of a selection, or a scene, without any curve or shape.
constexpr char kNoShape[] = "no shape to export";
constexpr char kNoExtent[] = "Nothing to export: the shapes have no extent (all their points coincide)";

// Whether the trees hold a curve or shape with points (groups through
// their members) and no curve or shape whose points spread: the export
// mesh generator would hand every one of them back empty (it measures an
// object as Dimensions does, so a shape however small keeps its
// geometry).  Lights, cameras and objects without points decide nothing.
bool withoutExtent(ARRAY trees);

}  // namespace kyrelplugin
