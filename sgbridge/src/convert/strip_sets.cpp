// A strip of n vertices makes n - 2 triangles, each of three consecutive
// vertices, every second one turned so that all face the strip's way.
// Corner material numbers follow Coin's generation: per strip, each strip
// one number; per face, each triangle one number for its three corners,
// counted on from the strips before; per vertex, each corner its own.  An
// indexed binding looks the number up in the index list, per vertex by the
// corner's place in the list.  A strip left out takes what its vertices
// take per vertex and its own number per strip, and nothing per face, so
// the strips after it keep theirs.
#include "convert/strip_sets.h"

#include <Inventor/nodes/SoMaterialBinding.h>

#include <algorithm>
#include <string>

namespace {

constexpr int64_t kFewestVertices = 3;

enum class Per { kOverall, kStrip, kTriangle, kVertex };

Per perOf(int binding) {
  switch (binding) {
    case SoMaterialBinding::PER_PART:
    case SoMaterialBinding::PER_PART_INDEXED: return Per::kStrip;
    case SoMaterialBinding::PER_FACE:
    case SoMaterialBinding::PER_FACE_INDEXED: return Per::kTriangle;
    case SoMaterialBinding::PER_VERTEX:
    case SoMaterialBinding::PER_VERTEX_INDEXED: return Per::kVertex;
    default: return Per::kOverall;
  }
}

bool indexedBinding(int binding) {
  return binding == SoMaterialBinding::PER_PART_INDEXED || binding == SoMaterialBinding::PER_FACE_INDEXED ||
         binding == SoMaterialBinding::PER_VERTEX_INDEXED;
}

// The material number of corner j of a strip's triangle k under each
// binding, from the numbers the strips before it took.
struct Numbering {
  Per per = Per::kOverall;
  int64_t strip = 0, triangle = 0, vertex = 0;

  int64_t corner(int64_t k, int64_t j) const {
    switch (per) {
      case Per::kStrip: return strip;
      case Per::kTriangle: return triangle + k;
      case Per::kVertex: return vertex + j;
      case Per::kOverall: return 0;
    }
    return 0;
  }
  void pass(const StripRun& run) {
    ++strip;
    vertex += run.count;
    if (run.count >= kFewestVertices) triangle += run.count - 2;
  }
};

// The list an indexed binding reads: the set's material index list, else
// its coordinate index list; empty for a binding that is not indexed.
struct IndexList {
  const int32_t* entries = nullptr;
  int64_t count = 0;
  int at(int64_t k) const { return entries[std::clamp<int64_t>(k, 0, count - 1)]; }
};

IndexList materialList(const StripMaterials& m, const int32_t* coordIndex, int numIndices) {
  if (!coordIndex || !indexedBinding(m.binding)) return {};
  const bool own = m.materialIndex && m.numMaterialIndices > 0 &&
                   !(m.numMaterialIndices == 1 && m.materialIndex[0] == -1);
  if (own) return {m.materialIndex, m.numMaterialIndices};
  return {coordIndex, numIndices};
}

}  // namespace

StripRuns NonIndexedStripRuns(const int32_t* counts, int numCounts, int64_t start, int64_t coords) {
  StripRuns s;
  if (start < 0) return s;
  const bool lone = numCounts == 1;
  int64_t next = start;
  for (int i = 0; i < numCounts; ++i) {
    if (counts[i] < -1) return s;
    // Coin takes -1 for the rest only as the set's one count.
    if (counts[i] == -1 && !lone) s.coinCanGenerate = false;
    const int64_t n = counts[i] == -1 ? coords - next : counts[i];
    if (n < 0 || next + n > coords) return s;
    s.runs.push_back({next, n});
    next += n;
  }
  for (const StripRun& run : s.runs)
    if (run.count < kFewestVertices) s.coinCanGenerate = false;
  // A lone -1 is the field's default: with fewer than three coordinates
  // left it holds no strip.  Coin passes over a lone 0 itself, but not
  // such a -1.
  if (lone && (s.runs[0].count == 0 || counts[0] == -1) && s.runs[0].count < kFewestVertices) {
    s.runs.clear();
    s.coinCanGenerate = counts[0] == 0;
  }
  s.valid = true;
  return s;
}

StripRuns IndexedStripRuns(const int32_t* coordIndex, int numIndices, int64_t coords) {
  StripRuns s;
  for (int i = 0; i < numIndices; ++i)
    if (coordIndex[i] < -1 || coordIndex[i] >= coords) return s;
  s.valid = true;
  if (numIndices < kFewestVertices) return s;
  for (int i = 0; i < numIndices;) {
    int end = i;
    while (end < numIndices && coordIndex[end] != -1) ++end;
    s.runs.push_back({i, end - i});
    if (end - i < kFewestVertices) s.coinCanGenerate = false;
    i = end + 1;
  }
  return s;
}

std::vector<ShortStrip> ShortStrips(const StripRuns& strips) {
  std::vector<ShortStrip> out;
  for (size_t k = 0; k < strips.runs.size(); ++k)
    if (strips.runs[k].count < kFewestVertices) out.push_back({int64_t(k), strips.runs[k].count});
  return out;
}

std::string ShortStripsNote(const std::string& shape, const std::vector<ShortStrip>& strips) {
  if (strips.empty()) return {};
  const size_t named = std::min(strips.size(), kNamedShortStrips);
  std::string note = shape + " leaves out strip" + (strips.size() > 1 ? "s " : " ");
  for (size_t k = 0; k < named; ++k) {
    if (k > 0) note += k + 1 == strips.size() ? " and " : ", ";
    const int64_t n = strips[k].vertices;
    note += std::to_string(strips[k].strip + 1) + " (" + std::to_string(n) + (n == 1 ? " vertex)" : " vertices)");
  }
  if (strips.size() > named) note += " and " + std::to_string(strips.size() - named) + " more";
  return note + ": a strip takes three vertices or more";
}

bool VisitStripTriangles(const StripRuns& strips, const int32_t* coordIndex, int numIndices,
                         const StripMaterials& materials, const std::function<bool(const StripTriangle&)>& visit) {
  Numbering numbers;
  numbers.per = perOf(materials.binding);
  const IndexList list = materialList(materials, coordIndex, numIndices);
  const auto coordAt = [&](const StripRun& run, int64_t j) {
    return coordIndex ? coordIndex[run.first + j] : int32_t(run.first + j);
  };
  const auto materialAt = [&](const StripRun& run, int64_t k, int64_t j) {
    if (!list.entries) return int(numbers.corner(k, j));
    return list.at(numbers.per == Per::kVertex ? run.first + j : numbers.corner(k, j));
  };
  for (const StripRun& run : strips.runs) {
    for (int64_t k = 0; k + 2 < run.count; ++k) {
      // Every second triangle turned: (k+1, k, k+2) keeps the strip's way.
      const int64_t corners[3] = {k % 2 ? k + 1 : k, k % 2 ? k : k + 1, k + 2};
      StripTriangle t;
      for (int c = 0; c < 3; ++c) {
        t.coord[c] = coordAt(run, corners[c]);
        t.material[c] = materialAt(run, k, corners[c]);
      }
      if (!visit(t)) return false;
    }
    numbers.pass(run);
  }
  return true;
}
