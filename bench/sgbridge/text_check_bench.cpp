// The scene check over large texts, in bytes of text per second: the text
// of a 1M-triangle indexed face set (numbers, nearly all of it), and a text
// of names (DEF'd records, USEs, ROUTEs, prototype instances), where every
// word is a keyword, a name or a field's.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "sgbridge/so_to_j3d_action.h"
#include "sgbridge/sgbridge.h"
#include "sgbridge/writer.h"

namespace {

// side x side quads, two triangles each.
constexpr int kSide = 708;
// Records of the text of names.
constexpr int kNamedRecords = 40'000;

const std::string& gridText() {
  static const std::string text = [] {
    const int row = kSide + 1;
    std::vector<float> points;
    std::vector<int> coordIndex;
    for (int j = 0; j < row; ++j)
      for (int i = 0; i < row; ++i)
        for (float v : {float(i) * 0.125f, std::sin(float(i * j) * 0.001f), float(j) * 0.125f}) points.push_back(v);
    for (int j = 0; j < kSide; ++j)
      for (int i = 0; i < kSide; ++i) {
        const int p = j * row + i;
        for (int c : {p, p + row, p + 1, -1, p + 1, p + row, p + row + 1, -1}) coordIndex.push_back(c);
      }
    wrBeginScene();
    wrBeginProduct("grid");
    wrBeginPart("mesh");
    wrBegin(WR_INDEXEDFACESET);
    wrVertices3(int(points.size() / 3), points.data());
    wrIndices(WR_VERTEX, int(coordIndex.size()), coordIndex.data());
    wrEnd(WR_INDEXEDFACESET);
    wrEndPart();
    wrEndProduct();
    std::string out = wrEndScene();
    wrReleaseScene();
    return out;
  }();
  return text;
}

// VRML 2: a prototype of a Transform holding a Shape, instances of it each
// DEF'd, a USE of the one before, and a ROUTE from each to the next (top
// down: each notification walks one link).
const std::string& namedText() {
  static const std::string text = [] {
    std::string out =
        "#VRML V2.0 utf8\n"
        "PROTO Part [ field SFVec3f at 0 0 0 field SFNode look Appearance { } ] {\n"
        "  Transform { translation IS at children Shape { appearance IS look geometry Box { } } }\n"
        "}\n";
    for (int i = 0; i < kNamedRecords; ++i) {
      const std::string at = std::to_string(i), before = std::to_string(i - 1);
      out.append("DEF T").append(at).append(" Transform { translation ").append(at);
      out.append(" 0 0 children [ Part { at 0 1 0 } ");
      if (i > 0) out.append("USE S").append(before);
      out.append(" DEF S").append(at).append(" Shape { geometry Sphere { radius 0.5 } } ] }\n");
      if (i > 0) out.append("ROUTE T").append(before).append(".translation TO T").append(at).append(".set_translation\n");
    }
    return out;
  }();
  return text;
}

void checkText(benchmark::State& state, const std::string& text) {
  sgbridgeInitCoin();
  for (auto _ : state) {
    size_t links = 0;
    const bool passed = SoToJ3DAction::checkText(text.data(), text.size(), &links);
    if (!passed) state.SkipWithError("the text was refused");
    benchmark::DoNotOptimize(links);
  }
  state.SetBytesProcessed(int64_t(text.size()) * state.iterations());
  state.counters["text_bytes"] = double(text.size());
}

void BM_CheckGridText(benchmark::State& state) { checkText(state, gridText()); }
BENCHMARK(BM_CheckGridText)->Unit(benchmark::kMillisecond);

void BM_CheckNamedText(benchmark::State& state) { checkText(state, namedText()); }
BENCHMARK(BM_CheckNamedText)->Unit(benchmark::kMillisecond);

}  // namespace
