// The live link's archive reader, then what it accepted made into objects
// and merged into a scene holding two linked quads.  A merged scene must
// hold meshes the kernel can walk.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_scene.h"
#include "geokern/array.h"
#include "geokern/stamps.h"
#include "maxlink/link_objects.h"

namespace {

void addLinkedQuad(WINDOW3D* window, int32_t id) {
  const std::vector<POINT3D> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  GEN3D* quad = kyrelhost::makeMeshShape(points, {4, 0, 1, 2, 3});
  const int32_t words[2] = {id, 0};
  stampInsert(quad, maxlink::kLinkIdClass, maxlink::kLinkIdName, words, sizeof words);
  kyrelhost::addToScene(window, quad);
}

void checkTree(GEN3D* obj) {
  if (obj->status & kKindGroup) {
    for (GEN3D* m = static_cast<GROUP3D*>(obj)->child; m; m = m->next) checkTree(m);
    return;
  }
  if (!(obj->status & kKindShape)) return;
  fuzz::trapUnlessWalkable(static_cast<const REP3D*>(obj));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WINDOW3D* window = fuzz::sceneWindow();
  const auto message = maxlink::readLinkMessage({data, size}, nullptr);
  if (!message) return 0;
  addLinkedQuad(window, 1);
  addLinkedQuad(window, 2);
  int counter = 1;
  maxlink::mergeReceived(maxlink::buildReceived(message->objects, nullptr), &counter);
  for (int i = 0, n = arraySize(window->scene); i < n; ++i) checkTree(static_cast<GEN3D*>(window->scene[i]));
  Libere_scene();
  return 0;
}
