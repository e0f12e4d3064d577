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
#include "convert/generation_guard.h"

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
#include <Inventor/elements/SoMultiTextureEnabledElement.h>
#include <Inventor/nodes/SoFaceSet.h>
#include <Inventor/nodes/SoImage.h>
#include <Inventor/nodes/SoIndexedShape.h>
#include <Inventor/nodes/SoIndexedTriangleStripSet.h>
#include <Inventor/nodes/SoProfile.h>
#include <Inventor/nodes/SoQuadMesh.h>
#include <Inventor/nodes/SoText3.h>
#include <Inventor/nodes/SoTriangleStripSet.h>
#include <Inventor/nodes/SoVertexProperty.h>
#include <Inventor/nodes/SoVertexShape.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "convert/strip_sets.h"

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

// The counts and bindings a vertex shape's generation reads: those of the
// state with the shape's vertex property applied, as the library applies
// it before it generates, in a state of their own.
struct ShapeState {
  Counts counts;
  int normalBinding = SoNormalBinding::DEFAULT;
  int materialBinding = SoMaterialBinding::DEFAULT;
  bool textures = false;  // the generation reads texture coordinates
};

ShapeState shapeState(SoCallbackAction* action, SoNode* vertexProperty) {
  ShapeState s;
  SoState* state = action->getState();
  state->push();
  if (vertexProperty && vertexProperty->isOfType(SoVertexProperty::getClassTypeId())) vertexProperty->doAction(action);
  if (const SoCoordinateElement* e = SoCoordinateElement::getInstance(state)) s.counts.coords = e->getNum();
  s.counts.normals = action->getNumNormals();
  s.counts.colours = SoLazyElement::getInstance(state)->getNumDiffuse();
  s.counts.texCoords = action->getNumTextureCoordinates();
  s.normalBinding = action->getNormalBinding();
  s.materialBinding = action->getMaterialBinding();
  s.textures = state->isElementEnabled(SoMultiTextureEnabledElement::getClassStackIndex()) &&
               SoMultiTextureEnabledElement::get(state, 0);
  state->pop();
  return s;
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

// Whether a shape's generation reads past a list of count values the state
// holds (none held: the library makes its own, as many as it reads).
bool readsPast(int64_t count, int64_t read) { return count != 0 && count < read; }

// What a shape's generation reads of one kind of value past the list the
// state holds: "with 1 normal where Coin reads 4"; empty when it reads
// inside the list, or the state holds none (the library then makes its
// own, as many as it reads).
std::string tooFew(int64_t count, int64_t read, const char* kind, const char* kinds) {
  if (!readsPast(count, read)) return {};
  return "with " + std::to_string(count) + " " + (count == 1 ? kind : kinds) + " where Coin reads " +
         std::to_string(read);
}

// A non-indexed or indexed shape's vertices, faces (triangles of a strip
// set) and parts (strips, a quad mesh's rows), as its generation counts
// them off for a binding that is not indexed.
struct Layout {
  int64_t vertices = 0, faces = 0, parts = 0;
};

bool bindsPerVertex(int b) { return b == SoNormalBinding::PER_VERTEX || b == SoNormalBinding::PER_VERTEX_INDEXED; }
bool bindsPerFace(int b) { return b == SoNormalBinding::PER_FACE || b == SoNormalBinding::PER_FACE_INDEXED; }
bool bindsPerPart(int b) { return b == SoNormalBinding::PER_PART || b == SoNormalBinding::PER_PART_INDEXED; }

// The normals a non-indexed shape's generation reads under a binding: one
// a vertex, a face or a part; a face set takes a part for a face.  A quad
// mesh reads one more a row than the row has faces: its generation takes
// a normal at every vertex of a row's top, bound per face.
int64_t normalsRead(int binding, const Layout& l, bool oneMoreAPart) {
  if (bindsPerVertex(binding)) return l.vertices;
  if (bindsPerFace(binding)) return l.faces + (oneMoreAPart ? l.parts : 0);
  if (bindsPerPart(binding)) return l.parts;
  return 1;  // OVERALL
}

// Of a non-indexed shape (a quad mesh, a strip set, a face set) laid out
// so from startIndex on: the coordinates past its list, then the normals
// and, where the generation reads them, the texture coordinates.
GenerationCheck nonIndexedCheck(const ShapeState& s, int64_t start, const Layout& l, int normalBinding,
                                bool oneMoreAPart) {
  if (std::string why = tooFew(s.counts.coords, start + l.vertices, "point", "points"); !why.empty() ||
      (s.counts.coords == 0 && l.vertices > 0))
    return {false, why};
  const int64_t normals = normalsRead(normalBinding, l, oneMoreAPart);
  const std::string fewNormals = tooFew(s.counts.normals, normals, "normal", "normals");
  // Without normals of its own (none given, or too few hidden) the library
  // makes one a face, bound per face, and reads as many as it reads of
  // given ones.
  if ((s.counts.normals == 0 || !fewNormals.empty()) && bindsPerFace(normalBinding) && normals > l.faces)
    return {false, !fewNormals.empty() ? fewNormals
                                       : "with no normals, of which Coin makes " + std::to_string(l.faces) +
                                             " and reads " + std::to_string(normals)};
  if (s.textures)
    if (std::string why = tooFew(s.counts.texCoords, l.vertices, "texture coordinate", "texture coordinates");
        !why.empty())
      return {false, why};
  return {true, {}, !fewNormals.empty()};
}

// Whether an indexed shape's generation reads past its normals bound
// without an index (per vertex, per face, per part, in the list's order).
// A face set takes a part for a face; an indexed face set reads no normal
// bound per face through an index.
bool indexedNormalsInOrderTooFew(const ShapeState& s, const Layout& l, bool faceSet) {
  const int b = s.normalBinding;
  if (b == SoNormalBinding::PER_VERTEX) return readsPast(s.counts.normals, l.vertices);
  if (b == SoNormalBinding::PER_FACE || (faceSet && b == SoNormalBinding::PER_PART))
    return readsPast(s.counts.normals, l.faces);
  if (b == SoNormalBinding::PER_PART) return readsPast(s.counts.normals, l.parts);
  return false;
}

// The vertices, faces and strips (as parts) of an index list's runs.
Layout indexedLayout(const SoMFInt32& index, bool strips) {
  Layout l;
  int64_t run = 0;
  const auto close = [&] {
    if (run == 0) return;
    ++l.parts;
    l.faces += strips ? std::max<int64_t>(run - 2, 0) : 1;
    run = 0;
  };
  for (int i = 0; i < index.getNum(); ++i) {
    if (index[i] < 0) close();
    else ++run, ++l.vertices;
  }
  close();
  return l;
}

// "with a face past its 2 points": an index list entry past the list its
// kind reads.
std::string pastItsList(const char* what, int64_t count, const char* kind, const char* kinds) {
  return std::string("with ") + what + " past its " + std::to_string(count) + " " + (count == 1 ? kind : kinds);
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

GenerationCheck CheckGeneration(SoCallbackAction* action, SoNode* node) {
  if (node->isOfType(SoVertexShape::getClassTypeId()))
    if (const SoNode* vp = static_cast<SoVertexShape*>(node)->vertexProperty.getValue();
        vp && !vp->isOfType(SoVertexProperty::getClassTypeId()))
      return {false, {}};
  if (node->isOfType(SoImage::getClassTypeId())) return {imageScalingHarmless(*static_cast<SoImage*>(node)), {}};
  if (node->isOfType(SoVRMLIndexedShape::getClassTypeId())) {
    auto* s = static_cast<SoVRMLIndexedShape*>(node);
    if (!vrmlIndexedShapeOk(s)) {
      const int64_t coords = countOf(s->coord.getValue(), &SoVRMLCoordinate::point);
      if (!indicesBelow(s->coordIndex, coords)) return {false, pastItsList("a face", coords, "point", "points")};
      return {false, {}};
    }
    return {};
  }
  if (node->isOfType(SoVRMLIndexedLine::getClassTypeId())) {
    auto* line = static_cast<SoVRMLIndexedLine*>(node);
    const int64_t coords = countOf(line->coord.getValue(), &SoVRMLCoordinate::point);
    const int64_t colours = countOf(line->color.getValue(), &SoVRMLColor::color);
    return {indicesBelow(line->coordIndex, coords) &&
                vrmlKindOk(line->colorIndex, colours, line->colorPerVertex.getValue(), line->coordIndex, coords),
            {}};
  }
  if (node->isOfType(SoIndexedShape::getClassTypeId())) {
    auto* s = static_cast<SoIndexedShape*>(node);
    const ShapeState st = shapeState(action, s->vertexProperty.getValue());
    const Counts& c = st.counts;
    const bool strips = node->isOfType(SoIndexedTriangleStripSet::getClassTypeId());
    if (strips && !IndexedStripRuns(s->coordIndex.getValues(0), s->coordIndex.getNum(), c.coords).coinCanGenerate)
      return {false, {}};
    if (!indicesBelow(s->coordIndex, c.coords))
      return {false, pastItsList(strips ? "a strip" : "a face", c.coords, "point", "points")};
    // The generation reads normals through the coordinate indices where
    // it takes the normal index list for missing: empty, or opening with a
    // negative entry (the field's default is one -1).
    const bool ownNormalIndex = s->normalIndex.getNum() > 0 && s->normalIndex[0] >= 0;
    if (ownNormalIndex && !indicesBelow(s->normalIndex, c.normals > 0 ? c.normals : 1))
      return {false, pastItsList("a normal index", c.normals, "normal", "normals")};
    // Too few normals, read through the coordinate indices or in order,
    // are hidden: Coin makes its own, as for a shape given none.
    const Layout l = indexedLayout(s->coordIndex, strips);
    const bool fewNormals =
        (!ownNormalIndex && indexedBinding(st.normalBinding) && readsPast(c.normals, c.coords)) ||
        indexedNormalsInOrderTooFew(st, l, !strips);
    return {kindOk(s->materialIndex, c.colours, st.materialBinding, c.coords) &&
                kindOk(s->textureCoordIndex, c.texCoords, SoNormalBinding::PER_VERTEX_INDEXED, c.coords),
            {}, fewNormals};
  }
  if (node->isOfType(SoTriangleStripSet::getClassTypeId())) {
    auto* s = static_cast<SoTriangleStripSet*>(node);
    const ShapeState st = shapeState(action, s->vertexProperty.getValue());
    const StripRuns strips = NonIndexedStripRuns(s->numVertices.getValues(0), s->numVertices.getNum(),
                                                 s->startIndex.getValue(), st.counts.coords);
    if (!strips.valid) {
      int64_t needed = s->startIndex.getValue();
      for (int k = 0; k < s->numVertices.getNum(); ++k) needed += std::max(s->numVertices[k], 0);
      return {false, s->startIndex.getValue() < 0 ? std::string() : tooFew(st.counts.coords, needed, "point", "points")};
    }
    if (!strips.coinCanGenerate) return {false, {}};
    Layout l;
    for (const StripRun& run : strips.runs) l.vertices += run.count, l.faces += run.count - 2, ++l.parts;
    const int64_t start = strips.runs.empty() ? 0 : strips.runs.front().first;
    return nonIndexedCheck(st, start, l, st.normalBinding, false);
  }
  if (node->isOfType(SoQuadMesh::getClassTypeId())) {
    auto* q = static_cast<SoQuadMesh*>(node);
    const ShapeState st = shapeState(action, q->vertexProperty.getValue());
    const int64_t rows = q->verticesPerColumn.getValue(), cols = q->verticesPerRow.getValue();
    const int64_t start = q->startIndex.getValue();
    if (rows < 0 || cols < 0 || start < 0) return {false, {}};
    if (rows < 2 || cols < 2) return {};  // the library generates nothing
    // A row of quads is a part.
    const Layout l{rows * cols, (rows - 1) * (cols - 1), rows - 1};
    return nonIndexedCheck(st, start, l, st.normalBinding, true);
  }
  if (node->isOfType(SoFaceSet::getClassTypeId())) {
    auto* f = static_cast<SoFaceSet*>(node);
    const ShapeState st = shapeState(action, f->vertexProperty.getValue());
    const int64_t start = f->startIndex.getValue();
    if (start < 0) return {false, {}};
    Layout l;
    const int n = f->numVertices.getNum();
    if (n == 1 && f->numVertices[0] == -1) {
      // the rest of the coordinates make one face
      l = {std::max<int64_t>(st.counts.coords - start, 0), 1, 1};
    } else {
      for (int k = 0; k < n; ++k) {
        // The generation counts a face's vertices down to 0 after its
        // first: a face of none never ends.
        if (f->numVertices[k] < 1) return {false, {}};
        l.vertices += f->numVertices[k], ++l.faces;
      }
      l.parts = l.faces;
    }
    return nonIndexedCheck(st, start, l, st.normalBinding, false);
  }
  return {};
}

bool SafeToGenerate(SoCallbackAction* action, SoNode* node) { return CheckGeneration(action, node).safe; }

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
