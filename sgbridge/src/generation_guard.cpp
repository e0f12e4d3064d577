// Checks made before the library generates a shape's triangles or segments.
// Indexed shapes: every index list entry must lie in [-1, count) of its
// kind, and a kind bound per vertex (or per face) through the coordinate
// indices, because its own index list is empty, needs as many values as
// there are coordinates; a VRML 2.0 kind bound per polyline or face (its
// perVertex field FALSE) needs one value per polyline or face.  Non-indexed
// strip sets and quad meshes: their vertices, from startIndex on, must be
// there, and so must per-vertex normals.  No triangle strip, indexed or
// not, may hold fewer than three vertices, and a -1 count (the rest) must
// stand alone (strip_sets.h): the library's generation of a non-indexed
// one never ends, allocating until memory runs out, and of an indexed one
// reads before the coordinates.  An Image given a width or a height (its
// picture's own too) that the library takes for a size above zero: the
// library scales the picture through the graphics library, which needs a
// drawing context the conversion does not have.  A vertex shape whose
// vertexProperty holds a node of another type: the library runs that
// node's own action in the shape's state and takes it for a
// VertexProperty, unchecked, where it measures the shape.  A 3D text
// drawing its sides along a first profile of no points.
#include "generation_guard.h"

#include <Inventor/VRMLnodes/SoVRMLColor.h>
#include <Inventor/VRMLnodes/SoVRMLCoordinate.h>
#include <Inventor/VRMLnodes/SoVRMLIndexedLine.h>
#include <Inventor/VRMLnodes/SoVRMLIndexedShape.h>
#include <Inventor/VRMLnodes/SoVRMLNormal.h>
#include <Inventor/VRMLnodes/SoVRMLTextureCoordinate.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/misc/SoState.h>
#include <Inventor/elements/SoCoordinateElement.h>
#include <Inventor/elements/SoLazyElement.h>
#include <Inventor/nodes/SoImage.h>
#include <Inventor/nodes/SoIndexedShape.h>
#include <Inventor/nodes/SoIndexedTriangleStripSet.h>
#include <Inventor/nodes/SoProfile.h>
#include <Inventor/nodes/SoQuadMesh.h>
#include <Inventor/nodes/SoText3.h>
#include <Inventor/nodes/SoTriangleStripSet.h>
#include <Inventor/nodes/SoVertexProperty.h>
#include <Inventor/nodes/SoVertexShape.h>

#include <cstdint>
#include <string>

#include "strip_sets.h"

namespace {

bool indicesBelow(const SoMFInt32& index, int64_t count) {
  for (int i = 0; i < index.getNum(); ++i)
    if (index[i] < -1 || index[i] >= count) return false;
  return true;
}

bool indexedBinding(int binding) {
  return binding == SoNormalBinding::PER_VERTEX_INDEXED || binding == SoNormalBinding::PER_FACE_INDEXED ||
         binding == SoNormalBinding::PER_PART_INDEXED;
}

// One kind of value (normals, colours, texture coordinates) of an indexed
// shape: its own list, or the coordinate indices when that is empty.
bool kindOk(const SoMFInt32& own, int64_t count, int binding, int64_t coords) {
  if (own.getNum() > 0) return indicesBelow(own, count > 0 ? count : 1);
  return !indexedBinding(binding) || count == 0 || count >= coords;
}

struct Counts {
  int64_t coords = 0, normals = 0, colours = 0, texCoords = 0;
};

Counts stateCounts(SoCallbackAction* action, SoNode* vertexProperty) {
  Counts c;
  SoState* state = action->getState();
  if (const SoCoordinateElement* e = SoCoordinateElement::getInstance(state)) c.coords = e->getNum();
  c.normals = action->getNumNormals();
  c.colours = SoLazyElement::getInstance(state)->getNumDiffuse();
  c.texCoords = action->getNumTextureCoordinates();
  if (vertexProperty && vertexProperty->isOfType(SoVertexProperty::getClassTypeId())) {
    auto* vp = static_cast<SoVertexProperty*>(vertexProperty);
    if (vp->vertex.getNum() > 0) c.coords = vp->vertex.getNum();
    if (vp->normal.getNum() > 0) c.normals = vp->normal.getNum();
    if (vp->orderedRGBA.getNum() > 0) c.colours = vp->orderedRGBA.getNum();
    if (vp->texCoord.getNum() > 0) c.texCoords = vp->texCoord.getNum();
  }
  return c;
}

template <class Field, class Node>
int64_t countOf(SoNode* node, Field Node::*field) {
  if (!node || !node->isOfType(Node::getClassTypeId())) return 0;
  return (static_cast<Node*>(node)->*field).getNum();
}

// The polylines (faces) of a coordinate index list: its runs between -1s.
int64_t partsOf(const SoMFInt32& index) {
  int64_t parts = 0;
  bool open = false;
  for (int i = 0; i < index.getNum(); ++i) {
    if (index[i] == -1 && open) ++parts;
    open = index[i] != -1;
  }
  return parts + (open ? 1 : 0);
}

// A VRML 2.0 colour or normal list bound per vertex or, with the perVertex
// field FALSE, per polyline (face): its own index list must stay inside
// it; without one it needs a value per coordinate, or per polyline (face).
bool vrmlKindOk(const SoMFInt32& own, int64_t count, bool perVertex, const SoMFInt32& coordIndex, int64_t coords) {
  if (perVertex) return kindOk(own, count, SoNormalBinding::PER_VERTEX_INDEXED, coords);
  if (own.getNum() > 0) return indicesBelow(own, count > 0 ? count : 1);
  return count == 0 || count >= partsOf(coordIndex);
}

bool vrmlIndexedShapeOk(SoVRMLIndexedShape* s) {
  const int64_t coords = countOf(s->coord.getValue(), &SoVRMLCoordinate::point);
  const int64_t normals = countOf(s->normal.getValue(), &SoVRMLNormal::vector);
  const int64_t colours = countOf(s->color.getValue(), &SoVRMLColor::color);
  const int64_t texCoords = countOf(s->texCoord.getValue(), &SoVRMLTextureCoordinate::point);
  return indicesBelow(s->coordIndex, coords) &&
         vrmlKindOk(s->normalIndex, normals, s->normalPerVertex.getValue(), s->coordIndex, coords) &&
         vrmlKindOk(s->colorIndex, colours, s->colorPerVertex.getValue(), s->coordIndex, coords) &&
         kindOk(s->texCoordIndex, texCoords, SoNormalBinding::PER_VERTEX_INDEXED, coords);
}

// Per-vertex values of a non-indexed shape of `needed` vertices.  The
// library reads the coordinates and per-vertex normals while it generates;
// of the colours it only numbers the vertices, so too few colours cost the
// shape nothing.
bool perVertexOk(SoCallbackAction* action, const Counts& c, int64_t needed) {
  const bool normalsPerVertex = action->getNormalBinding() == SoNormalBinding::PER_VERTEX;
  return c.coords >= needed && (!normalsPerVertex || c.normals == 0 || c.normals >= needed);
}

// Coin scales an Image's picture through GLU whenever a width or a height
// is given, its own size too, and GLU without a context divides by zero;
// but Coin takes the size given as a short (2147483647 and 65535 are -1),
// and a size that comes to 0 or less stops GLU before it reads the
// context, after Coin has sized the scaled picture's buffer from it: a
// buffer that comes to a negative count throws out of the traversal; one
// of no bytes or of some is left unfilled, and Coin draws the quad.
bool imageScalingHarmless(const SoImage& image) {
  const int given[2] = {image.width.getValue(), image.height.getValue()};
  if (given[0] < 0 && given[1] < 0) return true;  // no scaling
  SbVec2s own;
  int components = 0;
  image.image.getValue(own, components);
  if (own[0] == 0 || own[1] == 0) return true;  // no picture: Coin draws nothing
  int size[2] = {own[0], own[1]};
  for (int k = 0; k < 2; ++k)
    if (given[k] > 0) size[k] = static_cast<int16_t>(given[k]);
  if (own[0] < 0 || own[1] < 0 || (size[0] > 0 && size[1] > 0)) return false;
  // The buffer's bytes as Coin's int arithmetic counts them, rounded up to
  // a multiple of four.
  const auto bytes = static_cast<int32_t>(int64_t{size[0]} * size[1] * components);
  return static_cast<int32_t>(int64_t{bytes} + 3) / 4 >= 0;
}

}  // namespace

bool SafeToGenerate(SoCallbackAction* action, SoNode* node) {
  if (node->isOfType(SoVertexShape::getClassTypeId()))
    if (const SoNode* vp = static_cast<SoVertexShape*>(node)->vertexProperty.getValue();
        vp && !vp->isOfType(SoVertexProperty::getClassTypeId()))
      return false;
  if (node->isOfType(SoImage::getClassTypeId())) return imageScalingHarmless(*static_cast<SoImage*>(node));
  if (node->isOfType(SoVRMLIndexedShape::getClassTypeId()))
    return vrmlIndexedShapeOk(static_cast<SoVRMLIndexedShape*>(node));
  if (node->isOfType(SoVRMLIndexedLine::getClassTypeId())) {
    auto* line = static_cast<SoVRMLIndexedLine*>(node);
    const int64_t coords = countOf(line->coord.getValue(), &SoVRMLCoordinate::point);
    const int64_t colours = countOf(line->color.getValue(), &SoVRMLColor::color);
    return indicesBelow(line->coordIndex, coords) &&
           vrmlKindOk(line->colorIndex, colours, line->colorPerVertex.getValue(), line->coordIndex, coords);
  }
  if (node->isOfType(SoIndexedShape::getClassTypeId())) {
    auto* s = static_cast<SoIndexedShape*>(node);
    const Counts c = stateCounts(action, s->vertexProperty.getValue());
    if (node->isOfType(SoIndexedTriangleStripSet::getClassTypeId()) &&
        !IndexedStripRuns(s->coordIndex.getValues(0), s->coordIndex.getNum(), c.coords).coinCanGenerate)
      return false;
    return indicesBelow(s->coordIndex, c.coords) &&
           kindOk(s->normalIndex, c.normals, action->getNormalBinding(), c.coords) &&
           kindOk(s->materialIndex, c.colours, action->getMaterialBinding(), c.coords) &&
           kindOk(s->textureCoordIndex, c.texCoords, SoNormalBinding::PER_VERTEX_INDEXED, c.coords);
  }
  if (node->isOfType(SoTriangleStripSet::getClassTypeId())) {
    auto* s = static_cast<SoTriangleStripSet*>(node);
    const Counts c = stateCounts(action, s->vertexProperty.getValue());
    const StripRuns strips = NonIndexedStripRuns(s->numVertices.getValues(0), s->numVertices.getNum(),
                                                 s->startIndex.getValue(), c.coords);
    if (!strips.valid || !strips.coinCanGenerate) return false;
    const int64_t needed = strips.runs.empty() ? 0 : strips.runs.back().first + strips.runs.back().count;
    return perVertexOk(action, c, needed);
  }
  if (node->isOfType(SoQuadMesh::getClassTypeId())) {
    auto* q = static_cast<SoQuadMesh*>(node);
    const Counts c = stateCounts(action, q->vertexProperty.getValue());
    const int64_t rows = q->verticesPerColumn.getValue(), cols = q->verticesPerRow.getValue();
    const int64_t start = q->startIndex.getValue();
    if (rows < 0 || cols < 0 || start < 0) return false;
    return perVertexOk(action, c, start + rows * cols);
  }
  return true;
}

namespace {

bool partOrFaceIndexed(int binding) {
  return binding == SoNormalBinding::PER_FACE_INDEXED || binding == SoNormalBinding::PER_PART_INDEXED;
}

const char* bindingName(int binding) {
  return binding == SoNormalBinding::PER_FACE_INDEXED ? "PER_FACE_INDEXED" : "PER_PART_INDEXED";
}

// The library takes a list for missing when it is empty or opens with a
// negative entry.
bool noIndexList(const SoMFInt32& list) { return list.getNum() == 0 || list[0] < 0; }

}  // namespace

std::string IndexedBindingRefusal(SoCallbackAction* action, SoNode* node) {
  if (!node->isOfType(SoIndexedTriangleStripSet::getClassTypeId())) return {};
  auto* set = static_cast<SoIndexedTriangleStripSet*>(node);
  SoNode* vp = set->vertexProperty.getValue();
  if (vp && !vp->isOfType(SoVertexProperty::getClassTypeId())) return {};  // passed over (SafeToGenerate)
  // The bindings as the library's generation sees them: the vertex
  // property's set in the shape's own state.
  SoState* state = action->getState();
  state->push();
  if (vp) vp->doAction(action);
  const int materials = action->getMaterialBinding(), normals = action->getNormalBinding();
  const int32_t normalCount = action->getNumNormals();
  state->pop();
  if (partOrFaceIndexed(materials) && noIndexList(set->materialIndex))
    return std::string("its colours are bound ") + bindingName(materials) + " and it has no materialIndex";
  if (partOrFaceIndexed(normals) && normalCount > 0 && noIndexList(set->normalIndex))
    return std::string("its normals are bound ") + bindingName(normals) + " and it has no normalIndex";
  return {};
}

bool TextSidesAlongNoProfile(SoCallbackAction* action, SoNode* node) {
  if (!node->isOfType(SoText3::getClassTypeId())) return false;
  if (!(static_cast<SoText3*>(node)->parts.getValue() & SoText3::SIDES)) return false;
  const SoNodeList& profiles = action->getProfile();
  if (profiles.getLength() == 0) return false;
  int32_t count = 0;
  SbVec2f* points = nullptr;
  static_cast<SoProfile*>(profiles[0])->getVertices(action->getState(), count, points);
  return count <= 0;
}
