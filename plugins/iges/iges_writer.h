// The IGES writer: scene objects as one fixed-column IGES file.  NURBS-backed
// curves and shapes become rational B-spline curves (126) and surfaces
// (128); other curves become lines (110) and other shapes two-point paths
// (106 form 12), gathered per facet and per object by associativity groups
// (402 form 7).  A group that would list nothing is left out, so an object
// whose mesh is empty writes nothing.
//
// The file is written beside its path and takes it only when everything
// was written; the Parameter Data, which follow the Directory in the file,
// are spooled in memory (then in an unnamed temporary file) meanwhile.  A
// number that does not fit its fixed field or its record, a coordinate
// that is not finite, a NURBS record that fails its check, a failed
// generator call or a failed write refuse the file: false, last error set,
// no file left.
#pragma once

#include <string>

#include "geokern/object.h"
#include "geokern/types.h"

namespace iges {

// How shapes without NURBS are written (meshMode): 1 paths with facet and
// object groups, 2 lines with the groups, 3 paths, 4 lines.
// How curves without NURBS are written (curveMode): 1 lines and an object
// group, 2 one path through the ends of every edge, 3 lines.
// Modes out of range read as 1.  False, path left as it was and the last
// error set, when the file cannot be written.  (A scene without extent
// never reaches it: the entry refuses it, as every exporter does.)
bool igesWriteShapes(GEN3D** shapes, int count, const char* path, int meshMode, int curveMode);

// The name the file gives itself in its Start and Global records: the
// path's last component without its extension, control characters as '_',
// cut to 64 bytes (so that "<name>.igs" fits the Start record and its
// Hollerith string one Global record).
std::string igesOutputBaseName(const char* path);

}  // namespace iges

// The save of 'OPEN': the shapes of the trees of the array, meshMode 1 and
// curveMode 1.
bool igesWriteFile(ARRAY shapes, const char* path);
