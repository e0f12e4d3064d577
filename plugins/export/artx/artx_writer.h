// The Artlantis writer: a ".db" text scene of one material per shape, every
// point, every facet and one light at the eye, and an ".opt" text beside it
// with the camera (eye, target, focal length).
#pragma once

#include <string>

#include "geokern/exportmesh.h"
#include "geokern/types.h"

namespace artx {

// Request bits of the export meshes.
constexpr int kMeshFlags = kExportSmoothed | kExportWriterMark;
// Bytes of a material name, its terminator included.
constexpr int kMaterialNameSize = 100;
constexpr int kMaterialColours = 12;

// One material ("property") per exported shape, in shape order; its index
// in the table is the material index of the shape's facets.
struct ART_MATERIAL {
  char name[kMaterialNameSize];
  int colours[kMaterialColours];  // diffuse, specular, colour 4, colour 5 RGB, 0-255
  float specularCoef;             // shininess x 10
  float last;
  int ambient[3];
  float ambientCoef;              // x 10
  GEN3D* shape;
};

// The material of shape named name (cut to kMaterialNameSize - 1 bytes):
// from the host's render parameters when it has them, else from the
// shape's RGB (pure green for black) with the default coefficients.
ART_MATERIAL materialOf(GEN3D* shape, const char* name);

// name as it may stand on a "# " comment line: without line breaks and
// double quotes.
std::string commentText(const char* name);

// True when path can be quoted on the ".opt" file's "-dbfile" line: no
// double quote and no control character.
bool isQuotablePath(const char* path);

// The ".opt" path of a ".db" path: the path without its extension, then
// ".opt" (/p/house.db gives /p/house.opt).
std::string cameraPath(const char* path);

// Writes the curve-free shapes of the trees of shapes to path (".db") and
// the camera beside it (".opt"), both or neither.  False, with nothing
// written and the last error set, when the path holds a double quote or a
// control character, has no file name before its extension (".db") or is
// its own camera file ("x.opt"), there is no current view, no shape is left
// once curves are dropped, an export mesh cannot be made, or either file
// cannot be written (both paths left as they were).  Paths are taken as
// given, relative ones against the process's working directory, which is
// never changed.
bool writeArtlantis(ARRAY shapes, const char* path);

}  // namespace artx
