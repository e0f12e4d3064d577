// The RenderMan RIB writer: one attribute block per shape with its unique
// name and colour, holding a NURBS patch or a general polygon mesh with
// per-vertex normals.  No camera, lights or options.
#pragma once

#include <string>

#include "geokern/exportmesh.h"
#include "geokern/types.h"
#include "kyrelplugin/output_file.h"

namespace ribx {

// Request bits of the export meshes: smoothed objects themselves and the
// NURBS record of a NURBS-backed shape.
constexpr int kMeshFlags = kExportSmoothed | kExportWriterMark | kExportNurbs;

// Writes every curve-free shape in the trees of shapes to path.  False when
// the file cannot be written (path left as it was, last error set) or an
// export mesh cannot be made.
bool writeRib(ARRAY shapes, const char* path);

// text as a RIB string between double quotes, with " and \ escaped.
std::string ribString(const char* text);

// The geometry of one export mesh: "NuPatch" for a mesh carrying a patch,
// else "PointsGeneralPolygons" with "P" and "N"; nothing for a mesh without
// facets (empty lists are not valid RIB).
void writeGeometry(kyrelplugin::OutputFile& out, const EXPORT_MESH& mesh);

// One unit normal per point of the mesh: the normalised sum of the unit
// normals of the facets holding it, computed on the mesh's own (already
// transformed) points; (0, 0, 0) for a point no facet holds.  A new block
// (Alloc) of pointCount normals, null for a mesh without points.
POINT3D* vertexNormals(const EXPORT_MESH& mesh);

}  // namespace ribx
