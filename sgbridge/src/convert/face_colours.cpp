// Face colours from the material binding or a VRML 2.0 colour node, and
// the split of a shape's faces by colour.  Colours are compared exactly:
// the file's own values, so faces given one colour meet in one run.
#include "convert/face_colours.h"

#include <Inventor/VRMLnodes/SoVRMLColor.h>
#include <Inventor/VRMLnodes/SoVRMLIndexedFaceSet.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/elements/SoLazyElement.h>
#include <Inventor/nodes/SoMaterialBinding.h>
#include <Inventor/nodes/SoVertexProperty.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstddef>

namespace {

// A colour list, of colours or of packed 0xRRGGBBAA values, and the rule
// that picks an entry from an index.  A packed value's alpha byte is its
// transparency, not its colour.
struct ColourList {
  const SbColor* colours = nullptr;
  const uint32_t* packed = nullptr;
  int count = 0;
  SbColor at(int64_t i) const {
    const int64_t k = i < 0 ? 0 : std::min<int64_t>(i, count - 1);
    if (!packed) return colours[k];
    SbColor c;
    float transparency = 0;
    c.setPackedValue(packed[k], transparency);
    return c;
  }
};

// The diffuse colours in force.  A PackedColor node, or a vertex property
// while its shape generates, sets a packed list and leaves the element's
// colour pointer at the list before it, which may be shorter.
ColourList currentDiffuse(SoCallbackAction* action) {
  const SoLazyElement* e = SoLazyElement::getInstance(action->getState());
  if (!e || e->getNumDiffuse() <= 0) return {};
  if (e->isPacked()) return {nullptr, e->getPackedPointer(), int(e->getNumDiffuse())};
  return {e->getDiffusePointer(), nullptr, int(e->getNumDiffuse())};
}

// An index list with entries: one lone -1 is the Inventor field's default
// and names none.
bool hasEntries(int n, const int32_t* list) { return list && n > 0 && !(n == 1 && list[0] == -1); }

// Per face: entry f of the list, or of the index list when given.  Per
// vertex: the mean of the corners' entries, taken at the running corner
// count, at the corner's position in the index list, or at its coordinate.
enum class Pick { kFace, kFaceIndexed, kCorner, kCornerIndexed };

std::vector<SbColor> faceColours(const ColourList& list, Pick pick, int numIndices, const int32_t* coordIndex,
                                 int numColourIndices, const int32_t* colourIndex) {
  std::vector<SbColor> out;
  const bool indexed = hasEntries(numColourIndices, colourIndex);
  auto entry = [&](int64_t position, int64_t fallback) {
    if (!indexed) return list.at(fallback);
    return list.at(position < numColourIndices ? colourIndex[position] : fallback);
  };
  int64_t corners = 0;
  SbColor sum(0, 0, 0);
  int n = 0;
  for (int j = 0; j <= numIndices; ++j) {
    const bool ends = j == numIndices || coordIndex[j] == -1;
    if (!ends) {
      if (pick == Pick::kCorner) sum += list.at(corners);
      else if (pick == Pick::kCornerIndexed) sum += entry(j, coordIndex[j]);
      ++corners;
      ++n;
      continue;
    }
    if (n == 0) continue;
    const int64_t face = int64_t(out.size());
    if (pick == Pick::kFace) out.push_back(list.at(face));
    else if (pick == Pick::kFaceIndexed) out.push_back(entry(face, face));
    else out.push_back(sum / float(n));
    sum.setValue(0, 0, 0);
    n = 0;
  }
  return out;
}

}  // namespace

bool ManyMaterialColours(SoCallbackAction* action) {
  return action->getMaterialBinding() != SoMaterialBinding::OVERALL && currentDiffuse(action).count > 1;
}

namespace {

// The face colours a binding (the material binding's values, which a
// vertex property's binding shares) gives an index list from a colour list.
std::vector<SbColor> boundFaceColours(const ColourList& list, int binding, int numIndices, const int32_t* coordIndex,
                                      int numMaterialIndices, const int32_t* materialIndex) {
  switch (binding) {
    case SoMaterialBinding::PER_PART:
    case SoMaterialBinding::PER_FACE:
      return faceColours(list, Pick::kFace, numIndices, coordIndex, 0, nullptr);
    case SoMaterialBinding::PER_PART_INDEXED:
    case SoMaterialBinding::PER_FACE_INDEXED:
      return faceColours(list, Pick::kFaceIndexed, numIndices, coordIndex, numMaterialIndices, materialIndex);
    case SoMaterialBinding::PER_VERTEX:
      return faceColours(list, Pick::kCorner, numIndices, coordIndex, 0, nullptr);
    case SoMaterialBinding::PER_VERTEX_INDEXED:
      return faceColours(list, Pick::kCornerIndexed, numIndices, coordIndex, numMaterialIndices, materialIndex);
    default: return {};
  }
}

}  // namespace

std::vector<SbColor> MaterialFaceColours(SoCallbackAction* action, int numIndices, const int32_t* coordIndex,
                                         int numMaterialIndices, const int32_t* materialIndex) {
  if (!ManyMaterialColours(action) || !coordIndex) return {};
  return boundFaceColours(currentDiffuse(action), int(action->getMaterialBinding()), numIndices, coordIndex,
                          numMaterialIndices, materialIndex);
}

bool VertexPropertyHoldsColours(const SoNode* vertexProperty) {
  return vertexProperty && vertexProperty->isOfType(SoVertexProperty::getClassTypeId()) &&
         static_cast<const SoVertexProperty*>(vertexProperty)->orderedRGBA.getNum() > 0;
}

std::vector<SbColor> VertexPropertyFaceColours(const SoNode* vertexProperty, int numIndices, const int32_t* coordIndex,
                                               int numMaterialIndices, const int32_t* materialIndex) {
  if (!VertexPropertyHoldsColours(vertexProperty) || !coordIndex) return {};
  const auto* vp = static_cast<const SoVertexProperty*>(vertexProperty);
  const ColourList list{nullptr, vp->orderedRGBA.getValues(0), vp->orderedRGBA.getNum()};
  const int binding = list.count == 1 ? int(SoMaterialBinding::OVERALL) : int(vp->materialBinding.getValue());
  if (binding == int(SoMaterialBinding::OVERALL)) {
    std::vector<SbColor> out = faceColours(list, Pick::kFace, numIndices, coordIndex, 0, nullptr);
    std::fill(out.begin(), out.end(), list.at(0));
    return out;
  }
  return boundFaceColours(list, binding, numIndices, coordIndex, numMaterialIndices, materialIndex);
}

SbColor MaterialCornerColour(SoCallbackAction* action, const int (&materialIndex)[3]) {
  const ColourList list = currentDiffuse(action);
  if (list.count == 0) return SbColor(0, 0, 0);
  return (list.at(materialIndex[0]) + list.at(materialIndex[1]) + list.at(materialIndex[2])) / 3.0f;
}

std::vector<SbColor> VrmlFaceColours(const SoVRMLIndexedFaceSet* node) {
  const SoNode* c = node->color.getValue();
  if (!c || !c->isOfType(SoVRMLColor::getClassTypeId())) return {};
  const SoMFColor& colours = static_cast<const SoVRMLColor*>(c)->color;
  if (colours.getNum() <= 0) return {};
  const ColourList list{colours.getValues(0), nullptr, colours.getNum()};
  const Pick pick = node->colorPerVertex.getValue() ? Pick::kCornerIndexed : Pick::kFaceIndexed;
  return faceColours(list, pick, node->coordIndex.getNum(), node->coordIndex.getValues(0),
                     node->colorIndex.getNum(), node->colorIndex.getValues(0));
}

namespace {

// A colour's key for finding its run: its components' bits, with -0 read as
// 0, so that the key is equal where the colours compare equal.
struct ColourKey {
  uint32_t bits[3];
  bool operator==(const ColourKey&) const = default;
};

size_t hashOf(const ColourKey& k) {
  uint64_t h = 1469598103934665603ull;
  for (const uint32_t b : k.bits) h = (h ^ b) * 1099511628211ull;
  return size_t(h ^ (h >> 29));
}

// False for a colour with a NaN component, which equals no colour, itself
// included: each face of it has a run of its own.
bool colourKey(const SbColor& c, ColourKey* key) {
  for (int k = 0; k < 3; ++k) {
    if (std::isnan(c[k])) return false;
    const float v = c[k] + 0.0f;
    std::memcpy(&key->bits[k], &v, sizeof v);
  }
  return true;
}

// The run of each colour key, in one flat table probed linearly and kept
// at most half full: a shape of a colour a face holds as many keys as
// faces, and a table of nodes would cost an allocation each.
class RunTable {
 public:
  // The run of the key, or fresh when the key is new (then given it).
  size_t find(const ColourKey& key, size_t fresh) {
    if (2 * (used_ + 1) > slots_.size()) grow();
    const size_t mask = slots_.size() - 1;
    for (size_t i = hashOf(key) & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.run == kEmpty) {
        s = {key, fresh};
        ++used_;
        return fresh;
      }
      if (s.key == key) return s.run;
    }
  }

 private:
  static constexpr size_t kEmpty = SIZE_MAX;
  struct Slot {
    ColourKey key;
    size_t run;
  };
  void grow() {
    std::vector<Slot> old(std::max<size_t>(16, 2 * slots_.size()), Slot{{}, kEmpty});
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& s : old)
      if (s.run != kEmpty) {
        size_t i = hashOf(s.key) & mask;
        while (slots_[i].run != kEmpty) i = (i + 1) & mask;
        slots_[i] = s;
      }
  }
  std::vector<Slot> slots_;
  size_t used_ = 0;
};

}  // namespace

ColourSplit SplitByColour(int numIndices, const int32_t* coordIndex, const int32_t* texCoordIndex,
                          const std::vector<SbColor>& faceColours) {
  ColourSplit split;
  if (faceColours.empty() || !coordIndex) return split;
  // First each face's run and each run's size, then the faces copied to
  // their places: every face is looked up once and copied once.
  struct Face {
    int begin, end;  // its entries of the index list, the -1 excluded
    size_t run;
  };
  std::vector<Face> faces;
  RunTable runOf;
  std::vector<ColourRun>& runs = split.runs;
  for (int i = 0; i < numIndices;) {
    int end = i;
    while (end < numIndices && coordIndex[end] != -1) ++end;
    if (end > i) {
      const SbColor& colour = faceColours[std::min(faces.size(), faceColours.size() - 1)];
      ColourKey key;
      const size_t at = colourKey(colour, &key) ? runOf.find(key, runs.size()) : runs.size();
      if (at == runs.size()) runs.push_back(ColourRun{colour, 0, 0, 0});
      ++runs[at].faces;
      runs[at].size += size_t(end - i) + 1;
      faces.push_back({i, end, at});
    }
    i = end + 1;
  }
  size_t first = 0;
  for (ColourRun& run : runs) {
    run.first = first;
    first += run.size;
  }
  split.coordIndex.resize(first);
  if (texCoordIndex) split.texCoordIndex.resize(first);
  std::vector<size_t> next(runs.size());
  for (size_t r = 0; r < runs.size(); ++r) next[r] = runs[r].first;
  for (const Face& f : faces) {
    size_t& at = next[f.run];
    std::copy(coordIndex + f.begin, coordIndex + f.end, split.coordIndex.begin() + ptrdiff_t(at));
    if (texCoordIndex) {
      std::copy(texCoordIndex + f.begin, texCoordIndex + f.end, split.texCoordIndex.begin() + ptrdiff_t(at));
      split.texCoordIndex[at + size_t(f.end - f.begin)] = -1;
    }
    at += size_t(f.end - f.begin);
    split.coordIndex[at++] = -1;
  }
  return split;
}
