// The Open Inventor plug-in's core: the import of Inventor files through
// Coin and the writer of Open Inventor 2.1 ASCII files.
#pragma once

#include "geokern/types.h"
#include "kyrelplugin/nothing_to_export.h"
#include "kyrelplugin/scene_file.h"
#include "toolhost/records.h"

// Inventor holds curves as line sets beside face sets.
namespace ivx {
inline constexpr kyrelplugin::Holds kFormatHolds = kyrelplugin::Holds::kCurvesAndShapes;
}  // namespace ivx

// Reads the file into the current window's scene; false when the file
// cannot be opened, holds no graph or holds one the traversal refuses.
bool ImportInventorFile(const char* path);

// Writes the shapes (scene trees) as an Open Inventor 2.1 file: the
// current view's camera, the scene cameras, then every object, NURBS
// patches as rational NURBS surfaces.  False, last error set and the file
// at path as it was, when the file cannot be written or an object gives
// no export mesh.
bool WriteInventorScene(void* state, ARRAY shapes, const char* path);

// OPEN: "save" writes the shapes (else the visible scene), "open" reads a
// file; neither refuses the command.
int ivxOPEN(void** state, TOOLEVENT* event);

namespace ivx {
// The DEF-name counter back to its value at load.  For tests.
void resetNames();
}  // namespace ivx
