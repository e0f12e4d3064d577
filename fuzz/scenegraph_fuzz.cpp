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
#include <cstring>
#include <iterator>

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

bool (*const kImporters[])(const char*) = {ImportVrmlFile, ImportStl, importObjFile};

// One small good file per import: what Coin makes once, on first use, is
// made before the first input and not taken for a leak of it.
constexpr const char* kWarmUp[] = {
    "#VRML V2.0 utf8\nShape { geometry Box {} }\n",
    "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n"
    "endsolid a\n",
    "v 0 0 0\nv 1 0 0\nv 0 1 0\ng a\nf 1 2 3\n",
};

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

// Writes the bytes to the scratch file; false when it cannot.
bool scratch(const char* path, const void* data, size_t size) {
  FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

// Coin's clock field, made by its start-up, is held where the leak check
// cannot see it; this pointer keeps it visibly reachable.
SoField* gRealTime = nullptr;

WINDOW3D* setUp() {
  SoDB::init();
  gRealTime = SoDB::getGlobalField("realTime");
  SoNodeKit::init();
  SoReadError::setHandlerCallback(quiet, nullptr);
  SoDebugError::setHandlerCallback(quiet, nullptr);
  // Coin keeps what its start-up made until it is finished.
  std::atexit([] { SoDB::finish(); });
  kyrelhost::bind();
  kyrelhost::bindTools();
  WINDOW3D* window = kyrelhost::openWindow();
  const char* path = fuzz::scratchPath("scenegraph");
  for (size_t i = 0; i < std::size(kImporters); ++i)
    if (scratch(path, kWarmUp[i], std::strlen(kWarmUp[i]))) {
      kImporters[i](path);
      releaseAll(window);
    }
  return window;
}

WINDOW3D* fuzzWindow() {
  static WINDOW3D* window = setUp();
  return window;
}

}  // namespace

// The start-up and the warm-up imports run before the first input, so what
// they make once is not counted against it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzWindow();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WINDOW3D* window = fuzzWindow();
  const char* path = fuzz::scratchPath("scenegraph");
  if (!scratch(path, data, size)) return 0;
  for (bool (*import)(const char*) : kImporters) {
    import(path);
    releaseAll(window);
  }
  return 0;
}
