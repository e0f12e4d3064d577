// The live link's reception of n shapes that all match scene shapes: the
// archive read, the objects made and the geometry replaced in place, per
// shape.  The scene index makes the time per shape flat in n (a search of
// the whole scene per shape would grow with it); no outside library merges
// this format, so the figure is the ratio between the sizes.
#include <benchmark/benchmark.h>

#include "bench_host.h"
#include "geokern/array.h"
#include "geokern/object.h"
#include "geokern/stamps.h"
#include "geokern/window.h"
#include "maxlink/link_archive.h"
#include "maxlink/link_objects.h"

namespace {

maxlink::LinkRecord triangle(int32_t id) {
  maxlink::LinkRecord r;
  r.status = kKindShape;
  r.stamps.push_back(maxlink::linkIdStamp({id, 0}));
  r.shape.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  r.shape.facetCount = 1;
  r.shape.facets = {3, 0, 1, 2};
  return r;
}

void ReceiveMatchingShapes(benchmark::State& state) {
  benchhost::bindQuietHost();
  WINDOW3D* window = kyrelhost::openWindow();
  const int n = int(state.range(0));
  maxlink::LinkWriter out(n);
  for (int32_t id = 1; id <= n; ++id) {
    GEN3D* shape = kyrelhost::makeMeshShape({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {3, 0, 1, 2});
    const int32_t words[2] = {id, 0};
    stampInsert(shape, maxlink::kLinkIdClass, maxlink::kLinkIdName, words, sizeof words);
    kyrelhost::addToScene(window, shape);
    out.object(triangle(id));
  }
  const std::vector<uint8_t> bytes = out.finish();
  int counter = 1;
  for (auto _ : state) {
    const auto message = maxlink::readLinkMessage(bytes, nullptr);
    maxlink::mergeReceived(maxlink::buildReceived(message->objects, nullptr), &counter);
  }
  if (arraySize(window->scene) != n) state.SkipWithError("a received shape was not matched");
  state.SetItemsProcessed(state.iterations() * n);
  kyrelhost::closeWindow(window);
}
BENCHMARK(ReceiveMatchingShapes)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
