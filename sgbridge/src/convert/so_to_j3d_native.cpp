// The native conversions: face and line sets read from their nodes' own
// fields (their coordinates, index lists, texture coordinates and colours)
// and the primitives passed on with the resolutions below, instead of
// Coin's generated triangles.
#include <Inventor/SbBox3f.h>
#include <Inventor/VRMLnodes/SoVRMLCoordinate.h>
#include <Inventor/VRMLnodes/SoVRMLIndexedFaceSet.h>
#include <Inventor/VRMLnodes/SoVRMLIndexedLineSet.h>
#include <Inventor/VRMLnodes/SoVRMLTextureCoordinate.h>
#include <Inventor/elements/SoCoordinateElement.h>
#include <Inventor/elements/SoTextureCoordinateElement.h>
#include <Inventor/nodes/SoCone.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoCylinder.h>
#include <Inventor/nodes/SoFaceSet.h>
#include <Inventor/nodes/SoIndexedFaceSet.h>
#include <Inventor/nodes/SoIndexedLineSet.h>
#include <Inventor/nodes/SoIndexedTriangleStripSet.h>
#include <Inventor/nodes/SoLineSet.h>
#include <Inventor/nodes/SoSphere.h>
#include <Inventor/nodes/SoTriangleStripSet.h>
#include <Inventor/nodes/SoVertexProperty.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "convert/face_colours.h"
#include "convert/generation_guard.h"
#include "convert/left_out.h"
#include "convert/so_to_j3d_traversal.h"
#include "convert/strip_sets.h"

using so_to_j3d::isA;

namespace {

// The native conversions' fixed resolutions.
constexpr int kSpherePlaneCode = 4;
constexpr int kSphereResolution = 10;
constexpr int kCircleExtrudePoints = 10;
constexpr int kCircleExtrudeSteps = 5;
constexpr int kAxisY = 2;

// A face or line set's vertices run from its startIndex on, as Coin reads
// them; a start outside the coordinates leaves the set none (Coin reads
// outside its array there).
// Faces naming a point past the coordinates, which the builder leaves out
// (Coin would draw them from memory past the list), are named in a note.
void notePastPoints(sgbridge::LeftOut& leftOut, const SoNode* node, const so_to_j3d::Coords& c,
                    const SoMFInt32& index) {
  const std::string past = sgbridge::facesPast(index.getValues(0), index.getNum(), c.count);
  if (past.empty()) return;
  const bool one = past.starts_with("with a face");
  leftOut.passedOver(node, sgbridge::fileNodeName(node), past + (one ? ", which is left out" : ", which are left out"),
                     sgbridge::LeftOut::Fate::kKept);
}

void fromStart(const SoNonIndexedShape* shape, so_to_j3d::Coords* c) {
  const int32_t start = shape->startIndex.getValue();
  if (start < 0 || start > c->count) {
    c->count = 0;
    return;
  }
  c->points += start;
  c->count -= start;
}

}  // namespace

void SoToJ3DAction::Traversal::currentCoords(SoCallbackAction* action, Coords* out) {
  const SoCoordinateElement* e = SoCoordinateElement::getInstance(action->getState());
  if (!e) return;
  out->count = e->getNum();
  if (out->count <= 0) {
    out->count = 0;
    return;
  }
  if (e->is3D()) {
    out->points = e->getArrayPtr3();
    return;
  }
  out->divided.reserve(size_t(out->count));
  for (int i = 0; i < out->count; ++i) out->divided.push_back(e->get3(i));
  out->points = out->divided.data();
}

// A VertexProperty without vertices leaves the current coordinates in
// force, as Coin draws the shape.
void SoToJ3DAction::Traversal::shapeCoords(SoCallbackAction* action, SoVertexShape* shape, Coords* out) {
  SoNode* vp = shape->vertexProperty.getValue();
  if (vp && isA(vp, SoVertexProperty::getClassTypeId())) {
    const SoMFVec3f& v = static_cast<SoVertexProperty*>(vp)->vertex;
    if (v.getNum() > 0) {
      out->count = v.getNum();
      out->points = v.getValues(0);
      return;
    }
  }
  currentCoords(action, out);
}

// The index list with its final -1 (appended to the node's field when
// missing); false when it is empty.
bool SoToJ3DAction::Traversal::closedIndex(SoMFInt32& index) {
  const int n = index.getNum();
  if (n == 0) return false;
  if (index[n - 1] != -1) index.set1Value(n, -1);
  return true;
}

int SoToJ3DAction::Traversal::countTerminators(int n, const int32_t* index) {
  return int(std::count(index, index + n, -1));
}

// The texture coordinates of a face set: its own list, or the current
// explicit ones, through its index list or else its coordinate indices.
J3DGenerator::TexCoords SoToJ3DAction::Traversal::texCoords(int count, const SbVec2f* uv, const SoMFInt32& index) {
  J3DGenerator::TexCoords t;
  if (count <= 0 || !uv) return t;
  t.count = count;
  t.uv = uv;
  // A lone -1 (the Inventor field's default) names no index list.
  if (index.getNum() > 0 && !(index.getNum() == 1 && index[0] == -1)) {
    t.numIndices = index.getNum();
    t.index = index.getValues(0);
  }
  return t;
}

J3DGenerator::TexCoords SoToJ3DAction::Traversal::currentTexCoords(SoCallbackAction* action, SoVertexShape* shape,
                                                                   const SoMFInt32& index) {
  SoNode* vp = shape->vertexProperty.getValue();
  if (vp && isA(vp, SoVertexProperty::getClassTypeId())) {
    const SoMFVec2f& t = static_cast<SoVertexProperty*>(vp)->texCoord;
    if (t.getNum() > 0) return texCoords(t.getNum(), t.getValues(0), index);
  }
  const SoTextureCoordinateElement* e = SoTextureCoordinateElement::getInstance(action->getState());
  if (!e || e->getType() != SoTextureCoordinateElement::EXPLICIT || e->getNum() <= 0 || !e->is2D()) return {};
  return texCoords(e->getNum(), e->getArrayPtr2(), index);
}

J3DGenerator::TexCoords SoToJ3DAction::Traversal::orBoxTexCoords(const J3DGenerator::TexCoords& uvs, const Coords& c,
                                                                 const SoMFInt32& coordIndex,
                                                                 std::vector<SbVec2f>* store) const {
  if (uvs.uv || textures.back().file.empty() || c.count <= 0) return uvs;
  SbBox3f box;
  for (int i = 0; i < coordIndex.getNum(); ++i)
    if (coordIndex[i] >= 0 && coordIndex[i] < c.count) box.extendBy(c.points[coordIndex[i]]);
  if (box.isEmpty()) return uvs;
  const SbVec3f low = box.getMin(), size = box.getMax() - low;
  // The sides by length, longest first; a stable sort keeps x before y
  // before z among equals.
  int axes[3] = {0, 1, 2};
  std::stable_sort(axes, axes + 3, [&](int a, int b) { return size[a] > size[b]; });
  const float longest = size[axes[0]];
  if (!(longest > 0) || !std::isfinite(longest)) return uvs;
  store->resize(size_t(c.count));
  for (int k = 0; k < c.count; ++k) {
    const SbVec3f d = c.points[k] - low;
    (*store)[size_t(k)] = SbVec2f(d[axes[0]] / longest, d[axes[1]] / longest);
  }
  return texCoords(c.count, store->data(), SoMFInt32());
}

void SoToJ3DAction::Traversal::addFaces(const SbMatrix& m, const Coords& c, SoMFInt32& index,
                                        const J3DGenerator::TexCoords& uvs, const std::vector<SbColor>& faceColours) {
  if (!closedIndex(index)) return;
  addColouredFaces(m, c, index.getNum(), index.getValues(0), uvs, faceColours);
}

// The faces as one object, or as one object per colour when they have
// several.  The material's other values stay those of its first entry.
void SoToJ3DAction::Traversal::addColouredFaces(const SbMatrix& m, const Coords& c, int numIndices,
                                                const int32_t* index, const J3DGenerator::TexCoords& uvs,
                                                const std::vector<SbColor>& faceColours) {
  if (faceColours.empty()) {
    builder.addIndexedFaceSet(m, countTerminators(numIndices, index), c.count, c.points, nullptr, nullptr,
                              numIndices, index, nullptr, nullptr, &uvs);
    return;
  }
  // The texture index list beside the coordinate one, as long as it.
  std::vector<int32_t> uvIndex;
  if (uvs.index) {
    uvIndex.assign(size_t(numIndices), -1);
    std::copy_n(uvs.index, std::min(numIndices, uvs.numIndices), uvIndex.begin());
  }
  const ColourSplit split = SplitByColour(numIndices, index, uvs.index ? uvIndex.data() : nullptr, faceColours);
  for (const ColourRun& run : split.runs) {
    builder.setDiffuse(run.colour);
    J3DGenerator::TexCoords runUvs = uvs;
    if (uvs.index) {
      runUvs.index = split.texCoordIndexOf(run);
      runUvs.numIndices = int(run.size);
    }
    builder.addIndexedFaceSet(m, run.faces, c.count, c.points, nullptr, nullptr, int(run.size),
                              split.coordIndexOf(run), nullptr, nullptr, &runUvs);
  }
}

void SoToJ3DAction::Traversal::indexedFaceSet(SoCallbackAction* action, SoIndexedFaceSet* node) {
  Coords c;
  shapeCoords(action, node, &c);
  // Closed first: the texture index list runs beside the coordinate one.
  if (!closedIndex(node->coordIndex)) return;
  std::vector<SbVec2f> boxUvs;
  J3DGenerator::TexCoords uvs = currentTexCoords(action, node, node->textureCoordIndex);
  if (SoTextureCoordinateElement::getType(action->getState()) == SoTextureCoordinateElement::DEFAULT)
    uvs = orBoxTexCoords(uvs, c, node->coordIndex, &boxUvs);
  notePastPoints(leftOut, node, c, node->coordIndex);
  addFaces(action->getModelMatrix(), c, node->coordIndex, uvs,
           faceColours(action, node, node->coordIndex.getNum(), node->coordIndex.getValues(0),
                       node->materialIndex.getNum(), node->materialIndex.getValues(0)));
}

// The colours of a shape's faces: its vertex property's where it holds
// some, else the material's under the current binding.
std::vector<SbColor> SoToJ3DAction::Traversal::faceColours(SoCallbackAction* action, SoVertexShape* shape,
                                                           int numIndices, const int32_t* index, int numMaterialIndices,
                                                           const int32_t* materialIndex) {
  std::vector<SbColor> own = VertexPropertyFaceColours(shape->vertexProperty.getValue(), numIndices, index,
                                                       numMaterialIndices, materialIndex);
  if (!own.empty()) return own;
  return MaterialFaceColours(action, numIndices, index, numMaterialIndices, materialIndex);
}

// A VRML 2.0 shape's own coordinates; false when it has none.
bool SoToJ3DAction::Traversal::vrmlCoords(SoNode* coord, Coords* c) {
  if (!coord || !isA(coord, SoVRMLCoordinate::getClassTypeId())) return false;
  const SoMFVec3f& point = static_cast<SoVRMLCoordinate*>(coord)->point;
  c->count = point.getNum();
  c->points = point.getValues(0);
  return true;
}

void SoToJ3DAction::Traversal::vrmlIndexedFaceSet(SoCallbackAction* action, SoVRMLIndexedFaceSet* node) {
  Coords c;
  if (!vrmlCoords(node->coord.getValue(), &c) || !closedIndex(node->coordIndex)) return;
  J3DGenerator::TexCoords uvs;
  SoNode* t = node->texCoord.getValue();
  if (t && isA(t, SoVRMLTextureCoordinate::getClassTypeId())) {
    const SoMFVec2f& point = static_cast<SoVRMLTextureCoordinate*>(t)->point;
    uvs = texCoords(point.getNum(), point.getValues(0), node->texCoordIndex);
  }
  std::vector<SbVec2f> boxUvs;
  uvs = orBoxTexCoords(uvs, c, node->coordIndex, &boxUvs);
  notePastPoints(leftOut, node, c, node->coordIndex);
  addFaces(action->getModelMatrix(), c, node->coordIndex, uvs, VrmlFaceColours(node));
}

void SoToJ3DAction::Traversal::faceSet(SoCallbackAction* action, SoFaceSet* node) {
  Coords c;
  shapeCoords(action, node, &c);
  fromStart(node, &c);
  const SbMatrix& m = action->getModelMatrix();
  // The faces as runs of coordinate indices, as the builder counts them
  // off (-1: the rest), for the colours the binding gives them in order.
  std::vector<int32_t> index;
  int64_t next = 0;
  for (int f = 0; f < node->numVertices.getNum() && next < c.count; ++f) {
    int64_t count = node->numVertices[f];
    if (count == -1) count = c.count - next;
    if (count < 0 || next + count > c.count) break;
    for (int64_t k = next; k < next + count; ++k) index.push_back(int32_t(k));
    index.push_back(-1);
    next += count;
  }
  const std::vector<SbColor> colours = faceColours(action, node, int(index.size()), index.data(), 0, nullptr);
  if (colours.empty()) {
    builder.addFaceSet(m, node->numVertices.getNum(), c.count, c.points, nullptr, nullptr,
                       node->numVertices.getValues(0));
    return;
  }
  // One face set per colour, of its faces' own coordinates.
  const ColourSplit split = SplitByColour(int(index.size()), index.data(), nullptr, colours);
  for (const ColourRun& run : split.runs) {
    std::vector<SbVec3f> points;
    std::vector<int> counts;
    int corners = 0;
    for (const int* at = split.coordIndexOf(run), *end = at + run.size; at != end; ++at) {
      const int k = *at;
      if (k >= 0) {
        points.push_back(c.points[k]);
        ++corners;
      } else {
        counts.push_back(corners);
        corners = 0;
      }
    }
    builder.setDiffuse(run.colour);
    builder.addFaceSet(m, int(counts.size()), int(points.size()), points.data(), nullptr, nullptr, counts.data());
  }
}

// One polyline per run of the index list, in its visiting order.
void SoToJ3DAction::Traversal::addLines(const SbMatrix& m, const Coords& c, SoMFInt32& coordIndex) {
  if (!closedIndex(coordIndex)) return;
  const int n = coordIndex.getNum();
  const int32_t* index = coordIndex.getValues(0);
  for (int i = 0; i < n;) {
    int end = i;
    while (end < n && index[end] != -1) ++end;
    if (end > i) builder.addIndexedLine(m, c.count, c.points, end - i + 1, index + i, false);
    i = end + 1;
  }
}

void SoToJ3DAction::Traversal::indexedLineSet(SoCallbackAction* action, SoIndexedLineSet* node) {
  Coords c;
  shapeCoords(action, node, &c);
  addLines(action->getModelMatrix(), c, node->coordIndex);
}

// Read from the node rather than from the library's segments, which
// lose the polylines' boundaries and their order.  Indices or colours
// past their lists make the whole shape add nothing, as on the library's
// roads.
void SoToJ3DAction::Traversal::vrmlIndexedLineSet(SoCallbackAction* action, SoVRMLIndexedLineSet* node) {
  Coords c;
  if (SafeToGenerate(action, node) && vrmlCoords(node->coord.getValue(), &c))
    addLines(action->getModelMatrix(), c, node->coordIndex);
}

void SoToJ3DAction::Traversal::lineSet(SoCallbackAction* action, SoLineSet* node) {
  Coords c;
  shapeCoords(action, node, &c);
  fromStart(node, &c);
  int64_t next = 0;
  for (int k = 0; k < node->numVertices.getNum() && next < c.count; ++k) {
    int64_t count = node->numVertices[k];
    if (count == -1) count = c.count - next;  // the rest of the coordinates
    if (count < 0 || next + count > c.count) break;
    builder.addLine(action->getModelMatrix(), int(count), c.points + next, false);
    next += count;
  }
}

// A triangle strip set holding a strip Coin's generation cannot take is
// read from its fields instead (strip_sets.h): its other strips' triangles
// filed as Coin's would be, its short strips named in a note, once a node.
// Its corners' colours come from the state its vertex property sets, as
// in Coin's generation.  False, the shape left to Coin's road, for any
// other shape, a set Coin can take, and one whose vertex property is of
// another type or whose strips reach past its coordinates (the generation
// guard passes those over).
bool SoToJ3DAction::Traversal::stripsFromFields(SoCallbackAction* action, SoNode* node) {
  const bool indexed = isA(node, SoIndexedTriangleStripSet::getClassTypeId());
  if (!indexed && !isA(node, SoTriangleStripSet::getClassTypeId())) return false;
  auto* shape = static_cast<SoVertexShape*>(node);
  SoNode* vp = shape->vertexProperty.getValue();
  if (vp && !isA(vp, SoVertexProperty::getClassTypeId())) return false;
  Coords c;
  shapeCoords(action, shape, &c);
  const SoMFInt32* coordIndex = indexed ? &static_cast<SoIndexedTriangleStripSet*>(node)->coordIndex : nullptr;
  StripRuns strips;
  if (indexed) {
    strips = IndexedStripRuns(coordIndex->getValues(0), coordIndex->getNum(), c.count);
  } else {
    const auto* set = static_cast<SoTriangleStripSet*>(node);
    strips = NonIndexedStripRuns(set->numVertices.getValues(0), set->numVertices.getNum(), set->startIndex.getValue(),
                                 c.count);
  }
  if (!strips.valid || strips.coinCanGenerate) return false;

  triangles = true;
  listedTriangles = true;
  shapeTriangles = 0;
  collector.beginShape();
  {
    struct Pushed {
      SoState* state;
      explicit Pushed(SoState* s) : state(s) { state->push(); }
      ~Pushed() { state->pop(); }
    } pushed(action->getState());
    if (vp) vp->doAction(action);
    StripMaterials materials{int(action->getMaterialBinding()), nullptr, 0};
    if (indexed) {
      const SoMFInt32& own = static_cast<SoIndexedTriangleStripSet*>(node)->materialIndex;
      materials.materialIndex = own.getValues(0);
      materials.numMaterialIndices = own.getNum();
    }
    VisitStripTriangles(strips, indexed ? coordIndex->getValues(0) : nullptr, indexed ? coordIndex->getNum() : 0,
                        materials, [&](const StripTriangle& t) {
                          if (!countTriangle(node)) return false;
                          collector.addTriangle(c.points[t.coord[0]], c.points[t.coord[1]], c.points[t.coord[2]]);
                          if (colourTriangles) triangleColours.push_back(MaterialCornerColour(action, t.material));
                          return true;
                        });
  }
  if (stopped()) return true;
  if (notedShapes.insert(node).second) {
    const std::string note = ShortStripsNote(nodeName(node), ShortStrips(strips));
    addNote(note);
  }
  shapeEnd(action);
  return true;
}

J3DGenerator::Solid SoToJ3DAction::Traversal::cone(SoCallbackAction* action, SoCone* node) {
  const unsigned parts = unsigned(node->parts.getValue());
  if (!(parts & (SoCone::SIDES | SoCone::BOTTOM))) return J3DGenerator::Solid::kNone;
  const float h = node->height.getValue();
  return builder.addCone(action->getModelMatrix(), SbVec3f(0, -h / 2, 0), kAxisY, node->bottomRadius.getValue(), h,
                         kCircleExtrudePoints, kCircleExtrudeSteps, true);
}

J3DGenerator::Solid SoToJ3DAction::Traversal::cylinder(SoCallbackAction* action, SoCylinder* node) {
  const unsigned parts = unsigned(node->parts.getValue());
  if (!(parts & (SoCylinder::SIDES | SoCylinder::TOP | SoCylinder::BOTTOM))) return J3DGenerator::Solid::kNone;
  const float h = node->height.getValue();
  return builder.addCylinder(action->getModelMatrix(), SbVec3f(0, -h / 2, 0), kAxisY, node->radius.getValue(), h,
                             kCircleExtrudePoints, kCircleExtrudeSteps, true);
}

// Native conversions that only pass a node's fields on.
void SoToJ3DAction::Traversal::cube(SoCallbackAction* action, SoCube* node) {
  builder.addCube(action->getModelMatrix(), SbVec3f(0, 0, 0), node->width.getValue(), node->height.getValue(),
                  node->depth.getValue());
}

J3DGenerator::Solid SoToJ3DAction::Traversal::sphere(SoCallbackAction* action, SoSphere* node) {
  return builder.addSphere(action->getModelMatrix(), SbVec3f(0, 0, 0), node->radius.getValue(), kSpherePlaneCode,
                           kSphereResolution);
}
