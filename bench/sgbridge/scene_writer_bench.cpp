// Scene text of a 1M-triangle indexed face set: written through the wr*
// calls, against Coin's own writer (SoWriteAction) on the same graph.  Both
// report the bytes of text per second.
#include <benchmark/benchmark.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoOutput.h>
#include <Inventor/actions/SoWriteAction.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoIndexedFaceSet.h>
#include <Inventor/nodes/SoSeparator.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sgbridge/writer.h"

namespace {

// side x side quads, two triangles each: 2 x 708^2 = 1,002,528 triangles.
constexpr int kSide = 708;

struct Grid {
  std::vector<float> points;  // x, y, z
  std::vector<int> coordIndex;  // three corners and -1 per triangle
};

// Built on the first call and kept, so both benchmarks write the same mesh and fetch it before
// their timed loops.
const Grid& grid() {
  static const Grid g = [] {
    Grid out;
    // 708 quads in a row need 709 points, so the grid holds 709 x 709 = 502,681 points.
    const int row = kSide + 1;
    for (int j = 0; j < row; ++j)
      for (int i = 0; i < row; ++i) {
        out.points.push_back(static_cast<float>(i) * 0.125f);
        out.points.push_back(std::sin(static_cast<float>(i * j) * 0.001f));
        out.points.push_back(static_cast<float>(j) * 0.125f);
      }
    for (int j = 0; j < kSide; ++j)
      for (int i = 0; i < kSide; ++i) {
        const int p = j * row + i;
        // For p = 0 this gives 0, 709, 1 and 1, 709, 710: both triangles wind the same way and
        // share the edge from 1 to 709.
        for (int c : {p, p + row, p + 1, -1, p + 1, p + row, p + row + 1, -1}) out.coordIndex.push_back(c);
      }
    return out;
  }();
  return g;
}

void BM_WriterIndexedFaceSet(benchmark::State& state) {
  const Grid& g = grid();
  size_t bytes = 0;
  for (auto _ : state) {
    wrBeginScene();
    wrBeginProduct("grid");
    wrBeginPart("mesh");
    wrBegin(WR_INDEXEDFACESET);
    wrVertices3(static_cast<int>(g.points.size() / 3), g.points.data());
    // The count takes in the -1 after each triangle: 1,002,528 x 4 = 4,010,112 entries.
    wrIndices(WR_VERTEX, static_cast<int>(g.coordIndex.size()), g.coordIndex.data());
    wrEnd(WR_INDEXEDFACESET);
    wrEndPart();
    wrEndProduct();
    const char* text = wrEndScene();
    // The length is taken before wrReleaseScene, and this pass over the text is part of the
    // measured time.
    bytes = std::strlen(text);
    benchmark::DoNotOptimize(text);
    wrReleaseScene();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["text_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriterIndexedFaceSet)->Unit(benchmark::kMillisecond);

// SoOutput calls this when its buffer is full; realloc may move the block, so the first buffer
// must come from malloc.
void* growBuffer(void* buffer, size_t size) { return std::realloc(buffer, size); }

void BM_CoinWriteActionIndexedFaceSet(benchmark::State& state) {
  SoDB::init();
  const Grid& g = grid();
  auto* root = new SoSeparator;
  // A new node has a count of zero; without this reference, the action's own ref and unref during
  // apply would delete the graph.
  root->ref();
  auto* coords = new SoCoordinate3;
  coords->point.setValues(0, static_cast<int>(g.points.size() / 3),
                          reinterpret_cast<const float(*)[3]>(g.points.data()));
  auto* faces = new SoIndexedFaceSet;
  faces->coordIndex.setValues(0, static_cast<int>(g.coordIndex.size()), g.coordIndex.data());
  root->addChild(coords);
  root->addChild(faces);
  size_t bytes = 0;
  for (auto _ : state) {
    SoOutput out;
    void* buffer = std::malloc(1 << 20);
    out.setBuffer(buffer, 1 << 20, growBuffer);
    SoWriteAction write(&out);
    write.apply(root);
    void* written = nullptr;
    // The text may have moved while it grew, so the block to free is the one returned here, not
    // the pointer first passed in.
    out.getBuffer(written, bytes);
    benchmark::DoNotOptimize(written);
    std::free(written);
  }
  root->unref();
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["text_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CoinWriteActionIndexedFaceSet)->Unit(benchmark::kMillisecond);

}  // namespace
