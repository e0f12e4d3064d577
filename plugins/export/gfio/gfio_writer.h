// The 3DGF writer: each exported shape in a big-endian binary file of its
// own, named after the output path with the shape's number and ".DGF"
// ("out.3DGF00.DGF", "out.3DGF01.DGF", ...): a header with the box and the
// counts of the shape's export mesh, a colour block, a point block and a
// polygon block.
#pragma once

#include <string>

#include "geokern/exportmesh.h"
#include "geokern/types.h"
#include "kyrelplugin/output_file.h"

namespace gfio {

// Request bits of the export meshes: smoothed objects themselves, split
// normals, non-planar facets triangulated.
constexpr int kMeshFlags = kExportSmoothed | kExportWriterMark | kExportSplitNormals | kExportTriWarped;

// The largest count or index the format's 16-bit fields hold.
constexpr int kMaxShortField = 65535;

// Writes one file per curve-free shape in the trees of shapes, numbered
// from 00 in order.  All or nothing: false, with every file of the run
// removed and the last error set, when there is no shape (curves only), a
// file cannot be written, an export mesh cannot be made, or a shape has
// more than kMaxShortField points, facets or facet corners.
bool write3dgf(ARRAY shapes, const char* path);

// The file of shape number n: path, n in two digits at least, ".DGF".
std::string shapeFileName(const char* path, int number);

// False, with the last error set, when a count of the mesh does not fit
// the 16-bit fields.
bool fitsShortFields(const EXPORT_MESH& mesh);

// The bytes of one shape's file (the mesh fits the 16-bit fields).
void writeShape(kyrelplugin::OutputFile& out, const EXPORT_MESH& mesh, const uint8_t rgb[3]);

}  // namespace gfio
