// The one refusal of the writers whose shapes all lack extent: a file of
// cameras, lights and empty groups would pass for a written model.  The
// export mesh generator hands an object back empty only when its points
// all coincide, however small it is otherwise (a facet is lost only when
// its corners coincide in float).
#pragma once

#include "geokern/exportmesh.h"
#include "geokern/memory.h"
#include "geokern/object.h"

namespace kyrelplugin {

constexpr char kNoExtent[] = "Nothing to export: the shapes have no extent (all their points coincide)";

// Whether the generator handed the object back empty: a curve or shape
// holding points, given a record of none.
inline bool collapsed(const GEN3D* object, const EXPORT_MESH& mesh) {
  return (object->status & (kKindCurve | kKindShape)) && static_cast<const REP3D*>(object)->numPts > 0 &&
         mesh.pointCount == 0;
}

// Sets the refusal of a writer that wrote no geometry where an object
// collapsed; false.  A writer given nothing with points to write keeps
// its own answer (an empty scene gives the format's bare file, or the
// writer's own "Nothing to export" of what its format cannot hold).
inline bool refuseNoExtent() {
  errSetStrError(kNoExtent);
  return false;
}

}  // namespace kyrelplugin
