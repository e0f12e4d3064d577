// The release before's trimmed-patch mesher (trimmed_mesh_before.cpp), the
// reference of the mesher's benchmark: the contract of TrimmedPatchMesh
// (trimmed_mesh.h) at the tolerance of that release.
#pragma once

#include <vector>

#include "nurbs/trimmed_mesh.h"

namespace trimmed_before {

bool TrimmedPatchMeshBefore(const PATCH_NURBS* patch, const std::vector<TrimLoop>& loops, TrimmedMesh* out);

}  // namespace trimmed_before
