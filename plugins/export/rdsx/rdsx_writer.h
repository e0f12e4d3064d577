// The Ray Dream and Carrara scene writer: one "3DC" text tree in two
// modes, a header block, the object list with each shape's vertices, edges
// and polygons, and a scene tree placing the objects under "Universe".
//
// The text is a tree of blocks, one item per LF-ended line: an opening line
// "<indent><name> {", the block's items one blank deeper, and its closing
// "}" at that inner depth.  Depth is unbounded.  String fields are quoted;
// a '"' in a value is written as '\'' and control characters as blanks, so
// that a value never ends its line or its quotes early.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geokern/exportmesh.h"
#include "geokern/types.h"

namespace rdsx {

constexpr int kModeRayDream = 1;
constexpr int kModeCarrara = 2;

// Request bits of the export meshes: smoothed objects themselves, large
// facets triangulated; the mesh carries its edge list.
constexpr int kMeshFlags = kExportSmoothed | kExportWriterMark | kExportTriLarge;

// Host text naming what wrote the file (the header's "sf").
constexpr int kMsgSourceText = 30467;

// Writes the visible top-level entries of shapes (groups descended) to
// path as a Ray Dream (mode 1) or Carrara (mode 2) scene.  False, with the
// last error set and no file at path changed, for another mode, an empty
// array, no visible group or shape, a file that cannot be written, or an
// export mesh that cannot be made.  Not re-entrant: a call made while
// another runs is refused.
bool writeSceneText(ARRAY shapes, const char* path, int mode);

// The corners a polygon is written with: the count corners in order, each
// repeated index kept only at its last occurrence (1 2 3 1 4 gives
// 2 3 1 4).  out is replaced.
void polygonCorners(const int32_t* corners, int count, std::vector<int32_t>& out);

// text as it stands between the quotes of a string field.
std::string fieldText(const char* text);

}  // namespace rdsx
