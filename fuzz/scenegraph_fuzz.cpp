// Inventor or VRML files through the scene-graph plug-ins' file road:
// the text check, Coin's reader (include nodes not followed), the graph
// check, the traversal action and the object builder, on the stand-in
// host.  The same bytes also go through the STL and OBJ imports, so that
// Coin parses the scene text those readers write.  What an import checks
// in is freed again, so every input starts from an empty scene.
#include <Inventor/SoDB.h>
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/errors/SoReadError.h>
#include <Inventor/nodekits/SoNodeKit.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "geokern/array.h"
#include "geokern/object.h"
#include "geokern/window.h"
#include "kyrelhost/host.h"
#include "kyrelhost/plugins.h"
#include "obj/objx.h"
#include "scratch_file.h"
#include "stlx/stlx.h"
#include "vrmlio/vrmlio.h"

namespace {

void quiet(const SoError*, void*) {}

WINDOW3D* setUp() {
  SoDB::init();
  SoNodeKit::init();
  SoReadError::setHandlerCallback(quiet, nullptr);
  SoDebugError::setHandlerCallback(quiet, nullptr);
  // Coin keeps what its start-up made until it is finished.
  std::atexit([] { SoDB::finish(); });
  kyrelhost::bind();
  kyrelhost::bindTools();
  return kyrelhost::openWindow();
}

// The scene and every object still listed in the window, trees from their
// roots.
void releaseAll(WINDOW3D* window) {
  Libere_scene();
  while (arraySize(window->allObjects) > 0) {
    GEN3D* root = static_cast<GEN3D*>(window->allObjects[0]);
    for (int i = 0; i < arraySize(window->allObjects); ++i) {
      auto* obj = static_cast<GEN3D*>(window->allObjects[i]);
      if (obj->status & kKindGroup)
        for (GEN3D* c = static_cast<GROUP3D*>(obj)->child; c; c = c->next)
          if (c == root) root = obj, i = -1;
    }
    Free_GEN3D(root);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static WINDOW3D* window = setUp();
  const char* path = fuzz::scratchPath("scenegraph");
  FILE* file = std::fopen(path, "wb");
  if (!file) return 0;
  const bool written = std::fwrite(data, 1, size, file) == size;
  if (std::fclose(file) != 0 || !written) return 0;
  for (bool (*import)(const char*) : {ImportVrmlFile, ImportStl, importObjFile}) {
    import(path);
    releaseAll(window);
  }
  return 0;
}
