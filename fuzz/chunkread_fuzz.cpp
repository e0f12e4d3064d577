// The chunk stream's readers on a bounded body: the first byte picks the
// reader, the rest is the body.  What a reader accepts must hold together.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/window.h"
#include "kyrelhost/host.h"
#include "kyrelhost/plugins.h"
#include "fuzz_scene.h"
#include "kyrelrender/material.h"
#include "obj/obj_chunks.h"

namespace {

// Indices in range and facets filling the list: a reader that accepted a
// body must leave a mesh the kernel can walk.
void checkMesh(const REP3D* r) {
  fuzz::trapUnlessWalkable(r);
  if (r->numPts > 0) r->proj[r->numPts - 1].x = 0;
}

// The embedded picture's room: 64 x 64 pixels.
constexpr int kPictureSide = 64;

void embeddedJpeg(const uint8_t* data, size_t size) {
  std::vector<uint8_t> copy(data, data + size);
  FILE* file = fmemopen(copy.data(), copy.size(), "rb");
  if (!file) return;
  unsigned char* pixels = nullptr;
  const long start = std::ftell(file);
  if (readEmbeddedJpeg(file, &pixels, kPictureSide, kPictureSide)) {
    if (!pixels) __builtin_trap();
    Free(pixels);
  } else if (pixels || std::ftell(file) != start) {
    __builtin_trap();
  }
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  WINDOW3D* window = fuzz::sceneWindow();
  ChunkCursor cursor{data + 1, size - 1};
  const ChunkCursor start = cursor;
  GEN3D* obj = Init_GEN3D(kKindShape, nullptr);
  auto* r = static_cast<REP3D*>(obj);
  rt_material* newest = window->renderContext->materials;
  int result = 1;
  switch (data[0] % 7) {
    case 0: result = readMeshChunk(&cursor, r); break;
    case 1: result = readPatchChunk(&cursor, r); break;
    case 2: result = readTextureMaterialChunk(&cursor, obj); break;
    case 3: result = skipAnimationChunk(&cursor); break;
    case 4: result = skipViewChunk(&cursor); break;
    case 5: embeddedJpeg(data + 1, size - 1); break;
    default:
      if (size >= 4) readObjectColour(obj, data + 1);
      break;
  }
  if (result) {
    if (cursor.at < start.at || cursor.at + cursor.left != start.at + start.left) __builtin_trap();
    checkMesh(r);
  } else if (cursor.at != start.at || r->numPts != 0 || window->renderContext->materials != newest) {
    __builtin_trap();
  }
  if (rt_material* made = window->renderContext->materials; made != newest)
    rt_delete_material(window->renderContext, &made);
  Free_GEN3D(obj);
  return 0;
}
