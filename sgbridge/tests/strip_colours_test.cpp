// Triangle strip sets and quad meshes held to Coin's own triangles: their
// corners, in Coin's order (the winding), and each corner's colour, under
// every material binding, indexed and not, coloured by a Material or by the
// set's vertex property, with texture coordinates beside.  A set holding a
// short strip is read from its fields (strip_sets.h); it is compared with
// Coin's reading of its twin, the same set with the short strip removed as
// the reader promises: with its vertices, and with its material entry per
// strip and per vertex (none per face).
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/elements/SoCoordinateElement.h>
#include <Inventor/misc/SoState.h>
#include <Inventor/nodes/SoIndexedTriangleStripSet.h>
#include <Inventor/nodes/SoMaterialBinding.h>
#include <Inventor/nodes/SoTriangleStripSet.h>
#include <Inventor/nodes/SoVertexProperty.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "coin_check.h"
#include "import_fixture.h"
#include "convert/strip_sets.h"

namespace sgtest::strip_colours {
namespace {

const std::string kIv = "#Inventor V2.1 ascii\n";

enum class Shape { kStrips, kIndexedStrips, kQuadMesh };
enum class Source { kMaterial, kVertexProperty };
// Where the short strip stands among the valid ones, and its vertices.
enum class Place { kNone, kFirst, kMiddle, kLast };
// The bindings, with PER_VERTEX_INDEXED twice: through the set's own
// material index list, and through its coordinate indices (no list).
enum class Binding { kOverall, kPerPart, kPerPartIndexed, kPerFace, kPerFaceIndexed, kPerVertex, kPerVertexIndexed,
                     kPerVertexThroughCoordinates };

const char* bindingWord(Binding b) {
  switch (b) {
    case Binding::kOverall: return "OVERALL";
    case Binding::kPerPart: return "PER_PART";
    case Binding::kPerPartIndexed: return "PER_PART_INDEXED";
    case Binding::kPerFace: return "PER_FACE";
    case Binding::kPerFaceIndexed: return "PER_FACE_INDEXED";
    case Binding::kPerVertex: return "PER_VERTEX";
    case Binding::kPerVertexIndexed:
    case Binding::kPerVertexThroughCoordinates: return "PER_VERTEX_INDEXED";
  }
  return "";
}

struct Form {
  Shape shape;
  Binding binding;
  Source source;
  Place place;
};

// Colours far enough apart that the mean of two never passes for a third;
// each byte exact in both a packed value and a Material's float.
constexpr int kColours = 16;
std::array<int, 3> colourBytes(int i) { return {(i * 53 + 17) % 256, (i * 97 + 101) % 256, (i * 29 + 200) % 256}; }

// The material index lists draw their entries from a permutation, so that
// an entry taken one place off shows.
constexpr int kPermutation[kColours] = {11, 4, 14, 2, 9, 6, 0, 13, 7, 3, 15, 1, 10, 5, 12, 8};

// The valid strips (5, 4 and 3 vertices: three, two and one triangles),
// each a zigzag ribbon of its own; the short strip's vertices lie apart.
const int kValid[] = {5, 4, 3};
int shortVertices(Place p) { return p == Place::kFirst ? 1 : p == Place::kMiddle ? 2 : 0; }
int shortSlot(Place p) { return p == Place::kFirst ? 0 : p == Place::kMiddle ? 1 : 3; }

std::string pointOf(int strip, int j, bool stray) {
  char text[64];
  if (stray) std::snprintf(text, sizeof text, "%d 20 1", 20 + j);
  else std::snprintf(text, sizeof text, "%d %d %g", 3 * strip + j % 2, j / 2, 0.25 * strip);
  return text;
}

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

std::string numbers(const std::vector<int>& items) {
  std::vector<std::string> words;
  for (const int k : items) words.push_back(std::to_string(k));
  return join(words);
}

// A strip set's layout: its strips in order, the short one among them
// unless removed.
struct Strip {
  int vertices;
  bool stray;
};

std::vector<Strip> stripsOf(Place place, bool removed) {
  std::vector<Strip> strips;
  for (int s = 0; s < 3; ++s) strips.push_back({kValid[s], false});
  if (place != Place::kNone && !removed)
    strips.insert(strips.begin() + std::min<size_t>(size_t(shortSlot(place)), strips.size()),
                  {shortVertices(place), true});
  return strips;
}

// The scene of a form, or with removed, its twin.  Entries the short strip
// takes with it: its points and texture coordinates (a non-indexed set's
// run on), its colour per strip or per vertex, and its entries of the
// material index list per strip and per vertex.
std::string sceneOf(const Form& f, bool removed) {
  std::vector<std::string> points, uvs;
  std::vector<int> colours, counts, coordIndex, materialIndex;
  const bool indexed = f.shape == Shape::kIndexedStrips;
  // The twin keeps the full set's numbering of parts, faces and vertices:
  // it leaves out what the short strip took.
  int part = 0, face = 0, vertex = 0, position = 0, point = 0;
  const bool perPart = f.binding == Binding::kPerPart || f.binding == Binding::kPerPartIndexed;
  const bool perFace = f.binding == Binding::kPerFace || f.binding == Binding::kPerFaceIndexed;
  const bool ownIndex = indexed && (f.binding == Binding::kPerPartIndexed || f.binding == Binding::kPerFaceIndexed ||
                                    f.binding == Binding::kPerVertexIndexed);
  const bool perVertex = f.binding == Binding::kPerVertex || f.binding == Binding::kPerVertexIndexed ||
                         f.binding == Binding::kPerVertexThroughCoordinates;
  const bool listPerPart = perPart && !ownIndex, listPerVertex = perVertex && !ownIndex;
  if (f.shape == Shape::kQuadMesh) {
    for (int j = 0; j < 9; ++j) {
      points.push_back(std::to_string(j % 3) + " " + std::to_string(j / 3) + " " + std::to_string((j * 7) % 3));
      uvs.push_back(std::to_string(j % 3) + " " + std::to_string(j / 3));
    }
    for (int i = 0; i < kColours; ++i) colours.push_back(i);
  } else {
    const std::vector<Strip> full = stripsOf(f.place, false);
    int valid = 0;
    for (const Strip& s : full) {
      const bool kept = !(s.stray && removed);
      if (listPerPart && kept) colours.push_back(part);
      if (ownIndex && perPart && kept) materialIndex.push_back(kPermutation[part % kColours]);
      for (int j = 0; j < s.vertices; ++j) {
        if (kept || indexed) {
          points.push_back(pointOf(valid, j, s.stray));
          uvs.push_back(std::to_string(j) + " " + std::to_string(valid % 2));
        }
        if (kept) coordIndex.push_back(point);
        if (listPerVertex && kept) colours.push_back(vertex);
        if (ownIndex && perVertex && kept) materialIndex.push_back(kPermutation[position % kColours]);
        if (kept || indexed) ++point;
        ++vertex;
        ++position;
      }
      if (kept) {
        counts.push_back(s.vertices);
        coordIndex.push_back(-1);
        if (ownIndex && perVertex) materialIndex.push_back(-1);
      }
      ++position;
      ++part;
      if (!s.stray) {
        for (int t = 0; t + 2 < s.vertices; ++t, ++face)
          if (ownIndex && perFace) materialIndex.push_back(kPermutation[face % kColours]);
        ++valid;
      }
    }
    if (perFace && !ownIndex)
      for (int i = 0; i < face; ++i) colours.push_back(i);
    if (f.binding == Binding::kOverall)
      for (int i = 0; i < kColours; ++i) colours.push_back(i);
    if (ownIndex)
      for (int i = 0; i < kColours; ++i) colours.push_back(i);
    if (indexed && f.binding == Binding::kPerVertexThroughCoordinates) {
      colours.clear();
      for (int i = 0; i < point; ++i) colours.push_back(i);
    }
  }
  std::vector<std::string> diffuse, packed;
  for (const int c : colours) {
    const std::array<int, 3> b = colourBytes(c);
    char text[64];
    std::snprintf(text, sizeof text, "%.9g %.9g %.9g", b[0] / 255.0, b[1] / 255.0, b[2] / 255.0);
    diffuse.push_back(text);
    std::snprintf(text, sizeof text, "0x%02x%02x%02xff", b[0], b[1], b[2]);
    packed.push_back(text);
  }
  std::string nodes;
  std::string property;
  if (f.source == Source::kMaterial) {
    nodes = "Material { diffuseColor [" + join(diffuse) + "] } MaterialBinding { value " + bindingWord(f.binding) +
            " } Coordinate3 { point [" + join(points) + "] } TextureCoordinate2 { point [" + join(uvs) + "] } ";
  } else {
    // A Material of its own beside: the vertex property's colours replace it.
    nodes = "Material { diffuseColor 0.5 0.5 0.5 } ";
    property = "vertexProperty VertexProperty { vertex [" + join(points) + "] texCoord [" + join(uvs) +
               "] orderedRGBA [" + join(packed) + "] materialBinding " + bindingWord(f.binding) + " } ";
  }
  std::string set;
  switch (f.shape) {
    case Shape::kStrips: set = "TriangleStripSet { " + property + "numVertices [" + numbers(counts) + "] }"; break;
    case Shape::kIndexedStrips:
      set = "IndexedTriangleStripSet { " + property + "coordIndex [" + numbers(coordIndex) + "]" +
            (materialIndex.empty() ? "" : " materialIndex [" + numbers(materialIndex) + "]") + " }";
      break;
    case Shape::kQuadMesh:
      set = "QuadMesh { " + property + "verticesPerRow 3 verticesPerColumn 3 }";
      break;
  }
  return kIv + "Separator { " + nodes + set + " }";
}

// Coin's own triangles of the scene.  The scenes hold no transform: the
// corners in the scene's frame are the set's coordinates, as the reader
// gives them.
std::vector<CoinTriangle> coinTrianglesOf(const std::string& text) {
  CoinScene scene(text);
  EXPECT_TRUE(scene.ok()) << scene.messages();
  return scene.ok() ? coinTriangles(scene.root()) : std::vector<CoinTriangle>{};
}

// The reader's triangles of the scene's strip set, in the state Coin's
// traversal holds at the set, its vertex property in force as while Coin
// generates it: each corner's point and the colour of its material number.
SoCallbackAction::Response onReaderSet(void* data, SoCallbackAction* action, const SoNode* node) {
  auto* out = static_cast<std::vector<CoinTriangle>*>(data);
  const bool indexed = node->isOfType(SoIndexedTriangleStripSet::getClassTypeId());
  const auto* shape = static_cast<const SoVertexShape*>(node);
  SoState* state = action->getState();
  state->push();
  if (SoNode* vp = shape->vertexProperty.getValue()) vp->doAction(action);
  const SoCoordinateElement* coords = SoCoordinateElement::getInstance(state);
  StripRuns strips;
  StripMaterials materials{int(action->getMaterialBinding()), nullptr, 0};
  const int32_t* coordIndex = nullptr;
  int numIndices = 0;
  if (indexed) {
    const auto* set = static_cast<const SoIndexedTriangleStripSet*>(node);
    coordIndex = set->coordIndex.getValues(0);
    numIndices = set->coordIndex.getNum();
    strips = IndexedStripRuns(coordIndex, numIndices, coords->getNum());
    materials.materialIndex = set->materialIndex.getValues(0);
    materials.numMaterialIndices = set->materialIndex.getNum();
  } else {
    const auto* set = static_cast<const SoTriangleStripSet*>(node);
    strips = NonIndexedStripRuns(set->numVertices.getValues(0), set->numVertices.getNum(),
                                 set->startIndex.getValue(), coords->getNum());
  }
  EXPECT_TRUE(strips.valid);
  VisitStripTriangles(strips, coordIndex, numIndices, materials, [&](const StripTriangle& st) {
    CoinTriangle t;
    for (int k = 0; k < 3; ++k) {
      t[size_t(k)].point = coords->get3(st.coord[k]);
      t[size_t(k)].diffuse = coinDiffuse(action, st.material[k]);
    }
    out->push_back(t);
    return true;
  });
  state->pop();
  return SoCallbackAction::PRUNE;
}

std::vector<CoinTriangle> readerTriangles(const std::string& text) {
  std::vector<CoinTriangle> out;
  CoinScene scene(text);
  EXPECT_TRUE(scene.ok()) << scene.messages();
  if (!scene.ok()) return out;
  SoCallbackAction action;
  action.addPreCallback(SoTriangleStripSet::getClassTypeId(), onReaderSet, &out);
  action.addPreCallback(SoIndexedTriangleStripSet::getClassTypeId(), onReaderSet, &out);
  action.apply(scene.root());
  return out;
}

constexpr float kColourTolerance = 1e-6f;

std::string describe(const CoinTriangle& t) {
  std::string s;
  for (const CoinCorner& c : t) {
    char text[160];
    std::snprintf(text, sizeof text, "(%g %g %g | %.3f %.3f %.3f) ", c.point[0], c.point[1], c.point[2], c.diffuse[0],
                  c.diffuse[1], c.diffuse[2]);
    s += text;
  }
  return s;
}

bool sameCorners(const CoinTriangle& a, const CoinTriangle& b) {
  for (size_t k = 0; k < 3; ++k)
    if (a[k].point != b[k].point || !a[k].diffuse.equals(b[k].diffuse, kColourTolerance)) return false;
  return true;
}

std::string formName(const Form& f) {
  static const char* const kShapes[] = {"Strips", "IndexedStrips", "QuadMesh"};
  static const char* const kBindings[] = {"Overall", "PerPart", "PerPartIndexed", "PerFace", "PerFaceIndexed",
                                          "PerVertex", "PerVertexIndexed", "PerVertexThroughCoordinates"};
  static const char* const kPlaces[] = {"", "ShortFirst", "ShortMiddle", "ShortLast"};
  return std::string(kShapes[int(f.shape)]) + kBindings[int(f.binding)] +
         (f.source == Source::kVertexProperty ? "VertexProperty" : "Material") + kPlaces[int(f.place)];
}

// Every form: the strip sets under each binding (through coordinates only
// where indexed), from either source, without a short strip and with one
// first (1 vertex), in the middle (2) and last (0); the quad mesh under
// each binding from either source.
std::vector<Form> allForms() {
  std::vector<Form> forms;
  const Binding bindings[] = {Binding::kOverall,        Binding::kPerPart,   Binding::kPerPartIndexed,
                              Binding::kPerFace,        Binding::kPerFaceIndexed, Binding::kPerVertex,
                              Binding::kPerVertexIndexed, Binding::kPerVertexThroughCoordinates};
  for (const Shape shape : {Shape::kStrips, Shape::kIndexedStrips, Shape::kQuadMesh})
    for (const Binding binding : bindings) {
      if (binding == Binding::kPerVertexThroughCoordinates && shape != Shape::kIndexedStrips) continue;
      for (const Source source : {Source::kMaterial, Source::kVertexProperty})
        for (const Place place : {Place::kNone, Place::kFirst, Place::kMiddle, Place::kLast}) {
          if (shape == Shape::kQuadMesh && place != Place::kNone) continue;
          forms.push_back({shape, binding, source, place});
        }
    }
  return forms;
}

const std::vector<Form> kForms = allForms();

struct FormName {
  std::string operator()(const ::testing::TestParamInfo<Form>& info) const { return formName(info.param); }
};

// The reader, a second model of Coin's generation, gives Coin's triangles
// corner for corner.
class StripReader : public ::testing::TestWithParam<Form> {};

TEST_P(StripReader, GivesCoinsCornersWindingAndColours) {
  const Form& f = GetParam();
  const std::vector<CoinTriangle> coin = coinTrianglesOf(sceneOf(f, true));
  const std::vector<CoinTriangle> reader = readerTriangles(sceneOf(f, false));
  ASSERT_EQ(coin.size(), 6u);
  ASSERT_EQ(reader.size(), coin.size());
  for (size_t i = 0; i < coin.size(); ++i)
    EXPECT_TRUE(sameCorners(reader[i], coin[i])) << i << ": reader " << describe(reader[i]) << "\n   Coin "
                                                 << describe(coin[i]);
}

INSTANTIATE_TEST_SUITE_P(Forms, StripReader,
                         ::testing::ValuesIn([] {
                           std::vector<Form> strips;
                           for (const Form& f : kForms)
                             if (f.shape != Shape::kQuadMesh) strips.push_back(f);
                           return strips;
                         }()),
                         FormName());

// The import gives each of Coin's triangles, its corners in Coin's order
// (from any of them), in the mean of its corners' colours.
class StripImport : public ImportTest, public ::testing::WithParamInterface<Form> {};

bool facetIs(const REP3D* r, const std::vector<int>& facet, const CoinTriangle& t) {
  if (facet.size() != 3) return false;
  for (size_t start = 0; start < 3; ++start) {
    bool all = true;
    for (size_t k = 0; k < 3 && all; ++k) {
      const POINT3D& p = r->points[facet[(start + k) % 3]];
      all = SbVec3f(p.x, p.y, p.z) == t[k].point;
    }
    if (all) return true;
  }
  return false;
}

TEST_P(StripImport, KeepsCoinsTrianglesInTheirColours) {
  const Form& f = GetParam();
  const std::vector<CoinTriangle> coin = coinTrianglesOf(sceneOf(f, true));
  ASSERT_FALSE(coin.empty());
  ASSERT_TRUE(importText(sceneOf(f, false)));
  std::vector<bool> met(coin.size(), false);
  size_t facets = 0;
  for (GEN3D* object : scene()) {
    const REP3D* r = rep(object);
    for (const std::vector<int>& facet : facetsOf(r)) {
      ++facets;
      bool found = false;
      for (size_t i = 0; i < coin.size() && !found; ++i) {
        if (met[i] || !facetIs(r, facet, coin[i])) continue;
        const SbColor mean = (coin[i][0].diffuse + coin[i][1].diffuse + coin[i][2].diffuse) / 3.0f;
        for (int c = 0; c < 3; ++c)
          EXPECT_NEAR(object->rgb[c], 255 * mean[c], 1.0) << describe(coin[i]);
        met[i] = found = true;
      }
      EXPECT_TRUE(found) << "a facet none of Coin's triangles is, corners in order";
    }
  }
  EXPECT_EQ(facets, coin.size());
}

INSTANTIATE_TEST_SUITE_P(Forms, StripImport, ::testing::ValuesIn(kForms), FormName());

}  // namespace
}  // namespace sgtest::strip_colours
