// The traversal action over the library's callback action.  The shape
// pre-callback picks each shape's road; natively converted shapes, NURBS
// nodes and skipped shapes answer PRUNE, so the library generates
// primitives only for the shapes whose triangles are wanted
// (and never for NURBS nodes, whose primitives need a display).
//
// Nothing unwinds through the library: every callback body runs through an
// ExceptionRelay; once it holds an exception the next pre- or post-callback
// answers ABORT, and apply destroys the partial result and rethrows.
#include "sgbridge/so_to_j3d_action.h"

#include <Inventor/SoPath.h>
#include <Inventor/SoPrimitiveVertex.h>
#include <Inventor/VRMLnodes/SoVRMLBox.h>
#include <Inventor/VRMLnodes/SoVRMLCone.h>
#include <Inventor/VRMLnodes/SoVRMLCoordinate.h>
#include <Inventor/VRMLnodes/SoVRMLCylinder.h>
#include <Inventor/VRMLnodes/SoVRMLElevationGrid.h>
#include <Inventor/VRMLnodes/SoVRMLExtrusion.h>
#include <Inventor/VRMLnodes/SoVRMLGroup.h>
#include <Inventor/VRMLnodes/SoVRMLImageTexture.h>
#include <Inventor/VRMLnodes/SoVRMLIndexedFaceSet.h>
#include <Inventor/VRMLnodes/SoVRMLIndexedLineSet.h>
#include <Inventor/VRMLnodes/SoVRMLPointSet.h>
#include <Inventor/VRMLnodes/SoVRMLShape.h>
#include <Inventor/VRMLnodes/SoVRMLSphere.h>
#include <Inventor/VRMLnodes/SoVRMLText.h>
#include <Inventor/VRMLnodes/SoVRMLTextureCoordinate.h>
#include <Inventor/VRMLnodes/SoVRMLViewpoint.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/elements/SoCoordinateElement.h>
#include <Inventor/elements/SoProfileCoordinateElement.h>
#include <Inventor/elements/SoTextureCoordinateElement.h>
#include <Inventor/lists/SoNodeList.h>
#include <Inventor/lists/SoPathList.h>
#include <Inventor/nodes/SoAsciiText.h>
#include <Inventor/nodes/SoCone.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoCylinder.h>
#include <Inventor/nodes/SoFaceSet.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoIndexedFaceSet.h>
#include <Inventor/nodes/SoIndexedLineSet.h>
#include <Inventor/nodes/SoIndexedNurbsCurve.h>
#include <Inventor/nodes/SoIndexedNurbsSurface.h>
#include <Inventor/nodes/SoLineSet.h>
#include <Inventor/nodes/SoNurbsCurve.h>
#include <Inventor/nodes/SoNurbsProfile.h>
#include <Inventor/nodes/SoNurbsSurface.h>
#include <Inventor/nodes/SoPerspectiveCamera.h>
#include <Inventor/nodes/SoPointSet.h>
#include <Inventor/nodes/SoProfile.h>
#include <Inventor/nodes/SoQuadMesh.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSphere.h>
#include <Inventor/nodes/SoText2.h>
#include <Inventor/nodes/SoText3.h>
#include <Inventor/nodes/SoTexture2.h>
#include <Inventor/nodes/SoVertexProperty.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "geokern/fatal.h"
#include "geokern/memory.h"
#include "face_colours.h"
#include "generation_guard.h"
#include "nurbs_roads.h"
#include "support_internal.h"
#include "triangle_collector.h"

namespace {

// The native conversions' fixed resolutions.
constexpr int kSpherePlaneCode = 4;
constexpr int kSphereResolution = 10;
constexpr int kCircleExtrudePoints = 10;
constexpr int kCircleExtrudeSteps = 5;
constexpr int kAxisY = 2;
constexpr int kMinTextureQuality = 1;
constexpr int kMaxTextureQuality = 99;

enum class Road { kSkip, kTriangles, kNative };

// Coordinates a shape reads: its own, or the current ones (4D ones
// divided into a copy).
struct Coords {
  int count = 0;
  const SbVec3f* points = nullptr;
  std::vector<SbVec3f> divided;
};

bool isA(const SoNode* node, SoType type) { return node->isOfType(type); }

}  // namespace

struct SoToJ3DAction::Traversal {
  J3DGenerator& builder;
  const std::string& sceneFolder;
  // Separators named beside the scene text; empty for other graphs.
  std::unordered_map<const SoNode*, std::string> namedSeparators;
  int depth = 0;
  // The texture in force at each open separator (VRML shape), the
  // innermost last; an empty file: none.
  struct Texture {
    std::string file;
    TextureWrap wrapU = TextureWrap::kRepeat, wrapV = TextureWrap::kRepeat;
  };
  std::vector<Texture> textures{Texture()};
  bool triangles = false;
  TriangleCollector collector;
  // Per generated triangle, while the shape's parts or faces take several
  // colours; empty otherwise.
  bool colourTriangles = false;
  std::vector<SbColor> triangleColours;
  geokern::ExceptionRelay relay;
  long long generatedTriangles = 0;
  std::string refusal;  // why the traversal stopped short; empty while it runs

  // What Texture2's CLAMP shows beyond the image.
  TextureWrap texture2Clamp;

  Traversal(J3DGenerator& b, const std::string& folder, TextureWrap clamp)
      : builder(b), sceneFolder(folder), texture2Clamp(clamp) {}

  bool stopped() const { return relay.failed() || !refusal.empty(); }

  // ---- The budget of instanced geometry ------------------------------------------------

  const long long geometryBudget = SoToJ3DAction::instancedGeometryBudget();

  // False, the traversal refused, once the shapes filed and their copies
  // hold more points and facets than the budget.
  bool withinGeometryBudget() {
    if (builder.madeGeometry() <= geometryBudget) return true;
    refusal = "the scene is refused: its shapes and their copies make more than " + std::to_string(geometryBudget) +
              " points and facets";
    return false;
  }

  // ---- The budget of generated geometry ------------------------------------------------

  // The cap is the whole scene's: the node named is the one that crossed
  // it, perhaps after others took most of it.
  void refuse(const SoNode* node) {
    const SbName type = node->getTypeId().getName(), name = node->getName();
    refusal = std::string("the scene is refused: the ") + type.getString() + " node" +
              (name.getLength() > 0 ? std::string(" ") + name.getString() : std::string()) +
              " takes the triangles generated for the scene past " + std::to_string(kMaxGeneratedTriangles) +
              ", the cap for the whole scene (texts, extrusions and the other shapes converted as triangles)";
    triangles = false;
    collector.clear();
  }

  // Shapes whose size the library multiplies are measured before it
  // builds them: an extrusion's vertex grid, a text's characters (each
  // visible one at least a triangle).
  static long long expectedTriangles(const SoNode* node) {
    auto characters = [](const SoMFString& strings) {
      long long n = 0;
      for (int i = 0; i < strings.getNum(); ++i) n += strings[i].getLength();
      return n;
    };
    if (isA(node, SoVRMLExtrusion::getClassTypeId())) {
      auto* e = static_cast<const SoVRMLExtrusion*>(node);
      return 2LL * e->crossSection.getNum() * e->spine.getNum();
    }
    if (isA(node, SoText3::getClassTypeId())) return characters(static_cast<const SoText3*>(node)->string);
    if (isA(node, SoAsciiText::getClassTypeId())) return characters(static_cast<const SoAsciiText*>(node)->string);
    if (isA(node, SoVRMLText::getClassTypeId())) return characters(static_cast<const SoVRMLText*>(node)->string);
    return 0;
  }

  // False, the traversal refused, once the library generated more
  // triangles than the budget.
  bool countTriangle(const SoNode* node) {
    if (++generatedTriangles <= kMaxGeneratedTriangles) return true;
    refuse(node);
    return false;
  }

  // ---- Shared reads ----------------------------------------------------------------------

  static void currentCoords(SoCallbackAction* action, Coords* out) {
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
  static void shapeCoords(SoCallbackAction* action, SoVertexShape* shape, Coords* out) {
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

  void takeNameAndMaterial(SoCallbackAction* action, SoNode* node) {
    builder.setName(node->getName().getString());
    builder.setTexture(textures.back().file.c_str(), textures.back().wrapU, textures.back().wrapV);
    SbColor ambient, diffuse, specular, emissive;
    float shininess = 0, transparency = 0;
    action->getMaterial(ambient, diffuse, specular, emissive, shininess, transparency, 0);
    builder.setMaterial(ambient, diffuse, specular, emissive, shininess, transparency);
  }

  // The index list with its final -1 (appended to the node's field when
  // missing); false when it is empty.
  static bool closedIndex(SoMFInt32& index) {
    const int n = index.getNum();
    if (n == 0) return false;
    if (index[n - 1] != -1) index.set1Value(n, -1);
    return true;
  }

  static int countTerminators(int n, const int32_t* index) {
    return int(std::count(index, index + n, -1));
  }

  // The texture coordinates of a face set: its own list, or the current
  // explicit ones, through its index list or else its coordinate indices.
  static J3DGenerator::TexCoords texCoords(int count, const SbVec2f* uv, const SoMFInt32& index) {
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

  static J3DGenerator::TexCoords currentTexCoords(SoCallbackAction* action, SoVertexShape* shape,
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

  void addFaces(const SbMatrix& m, const Coords& c, SoMFInt32& index, const J3DGenerator::TexCoords& uvs,
                const std::vector<SbColor>& faceColours) {
    if (!closedIndex(index)) return;
    addColouredFaces(m, c, index.getNum(), index.getValues(0), uvs, faceColours);
  }

  // The faces as one object, or as one object per colour when they have
  // several.  The material's other values stay those of its first entry.
  void addColouredFaces(const SbMatrix& m, const Coords& c, int numIndices, const int32_t* index,
                        const J3DGenerator::TexCoords& uvs, const std::vector<SbColor>& faceColours) {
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
    for (const ColourRun& run : SplitByColour(numIndices, index, uvs.index ? uvIndex.data() : nullptr, faceColours)) {
      builder.setDiffuse(run.colour);
      J3DGenerator::TexCoords runUvs = uvs;
      if (uvs.index) {
        runUvs.index = run.texCoordIndex.data();
        runUvs.numIndices = int(run.texCoordIndex.size());
      }
      builder.addIndexedFaceSet(m, run.faces, c.count, c.points, nullptr, nullptr, int(run.coordIndex.size()),
                                run.coordIndex.data(), nullptr, nullptr, &runUvs);
    }
  }

  // ---- Textures ---------------------------------------------------------------------

  // The file a texture node names, read from the scene's folder when
  // relative (empty for an image given inline or no name), and what it
  // shows beyond the image along each axis.
  Texture textureOf(const SoNode* node) const {
    Texture t;
    if (isA(node, SoTexture2::getClassTypeId())) {
      const auto* texture = static_cast<const SoTexture2*>(node);
      t.file = texture->filename.getValue().getString();
      const auto wrap = [&](const SoSFEnum& field) {
        return field.getValue() == SoTexture2::CLAMP ? texture2Clamp : TextureWrap::kRepeat;
      };
      t.wrapU = wrap(texture->wrapS);
      t.wrapV = wrap(texture->wrapT);
    } else if (isA(node, SoVRMLImageTexture::getClassTypeId())) {
      const auto* texture = static_cast<const SoVRMLImageTexture*>(node);
      if (texture->url.getNum() > 0) t.file = texture->url[0].getString();
      t.wrapU = texture->repeatS.getValue() ? TextureWrap::kRepeat : TextureWrap::kEdge;
      t.wrapV = texture->repeatT.getValue() ? TextureWrap::kRepeat : TextureWrap::kEdge;
    }
    if (!t.file.empty() && t.file[0] != '/') t.file = sceneFolder + t.file;
    return t;
  }

  // ---- Native conversions ------------------------------------------------------------

  void indexedFaceSet(SoCallbackAction* action, SoIndexedFaceSet* node) {
    Coords c;
    shapeCoords(action, node, &c);
    // Closed first: the texture index list runs beside the coordinate one.
    if (!closedIndex(node->coordIndex)) return;
    addFaces(action->getModelMatrix(), c, node->coordIndex, currentTexCoords(action, node, node->textureCoordIndex),
             faceColours(action, node, node->coordIndex.getNum(), node->coordIndex.getValues(0),
                         node->materialIndex.getNum(), node->materialIndex.getValues(0)));
  }

  // The colours of a shape's faces: its vertex property's where it holds
  // some, else the material's under the current binding.
  static std::vector<SbColor> faceColours(SoCallbackAction* action, SoVertexShape* shape, int numIndices,
                                          const int32_t* index, int numMaterialIndices,
                                          const int32_t* materialIndex) {
    std::vector<SbColor> own = VertexPropertyFaceColours(shape->vertexProperty.getValue(), numIndices, index,
                                                         numMaterialIndices, materialIndex);
    if (!own.empty()) return own;
    return MaterialFaceColours(action, numIndices, index, numMaterialIndices, materialIndex);
  }

  // A VRML 2.0 shape's own coordinates; false when it has none.
  static bool vrmlCoords(SoNode* coord, Coords* c) {
    if (!coord || !isA(coord, SoVRMLCoordinate::getClassTypeId())) return false;
    const SoMFVec3f& point = static_cast<SoVRMLCoordinate*>(coord)->point;
    c->count = point.getNum();
    c->points = point.getValues(0);
    return true;
  }

  void vrmlIndexedFaceSet(SoCallbackAction* action, SoVRMLIndexedFaceSet* node) {
    Coords c;
    if (!vrmlCoords(node->coord.getValue(), &c) || !closedIndex(node->coordIndex)) return;
    J3DGenerator::TexCoords uvs;
    SoNode* t = node->texCoord.getValue();
    if (t && isA(t, SoVRMLTextureCoordinate::getClassTypeId())) {
      const SoMFVec2f& point = static_cast<SoVRMLTextureCoordinate*>(t)->point;
      uvs = texCoords(point.getNum(), point.getValues(0), node->texCoordIndex);
    }
    addFaces(action->getModelMatrix(), c, node->coordIndex, uvs, VrmlFaceColours(node));
  }

  void faceSet(SoCallbackAction* action, SoFaceSet* node) {
    Coords c;
    shapeCoords(action, node, &c);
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
    for (const ColourRun& run : SplitByColour(int(index.size()), index.data(), nullptr, colours)) {
      std::vector<SbVec3f> points;
      std::vector<int> counts;
      int corners = 0;
      for (const int k : run.coordIndex) {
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
  void addLines(const SbMatrix& m, const Coords& c, SoMFInt32& coordIndex) {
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

  void indexedLineSet(SoCallbackAction* action, SoIndexedLineSet* node) {
    Coords c;
    shapeCoords(action, node, &c);
    addLines(action->getModelMatrix(), c, node->coordIndex);
  }

  // Read from the node rather than from the library's segments, which
  // lose the polylines' boundaries and their order.  Indices or colours
  // past their lists make the whole shape add nothing, as on the library's
  // roads.
  void vrmlIndexedLineSet(SoCallbackAction* action, SoVRMLIndexedLineSet* node) {
    Coords c;
    if (SafeToGenerate(action, node) && vrmlCoords(node->coord.getValue(), &c))
      addLines(action->getModelMatrix(), c, node->coordIndex);
  }

  void lineSet(SoCallbackAction* action, SoLineSet* node) {
    Coords c;
    shapeCoords(action, node, &c);
    int64_t next = 0;
    for (int k = 0; k < node->numVertices.getNum() && next < c.count; ++k) {
      int64_t count = node->numVertices[k];
      if (count == -1) count = c.count - next;  // the rest of the coordinates
      if (count < 0 || next + count > c.count) break;
      builder.addLine(action->getModelMatrix(), int(count), c.points + next, false);
      next += count;
    }
  }

  void cone(SoCallbackAction* action, SoCone* node) {
    const unsigned parts = unsigned(node->parts.getValue());
    if (!(parts & (SoCone::SIDES | SoCone::BOTTOM))) return;
    const float h = node->height.getValue();
    builder.addCone(action->getModelMatrix(), SbVec3f(0, -h / 2, 0), kAxisY, node->bottomRadius.getValue(), h,
                    kCircleExtrudePoints, kCircleExtrudeSteps, true);
  }

  void cylinder(SoCallbackAction* action, SoCylinder* node) {
    const unsigned parts = unsigned(node->parts.getValue());
    if (!(parts & (SoCylinder::SIDES | SoCylinder::TOP | SoCylinder::BOTTOM))) return;
    const float h = node->height.getValue();
    builder.addCylinder(action->getModelMatrix(), SbVec3f(0, -h / 2, 0), kAxisY, node->radius.getValue(), h,
                        kCircleExtrudePoints, kCircleExtrudeSteps, true);
  }

  // ---- NURBS ------------------------------------------------------------------------------

  // The control points: n of them, in order or through the index list;
  // false when one is missing.  Homogeneous (x w, y w, z w, w) either way.
  static bool controlPoints(SoCallbackAction* action, int64_t n, const SoMFInt32* index,
                            std::vector<SbVec4f>* out) {
    const SoCoordinateElement* e = SoCoordinateElement::getInstance(action->getState());
    if (!e || n <= 0) return false;
    const int available = e->getNum();
    if (index && index->getNum() < n) return false;
    if (!index && available < n) return false;
    out->reserve(size_t(n));
    for (int64_t i = 0; i < n; ++i) {
      const int64_t at = index ? (*index)[int(i)] : i;
      if (at < 0 || at >= available) return false;
      if (e->is3D()) {
        const SbVec3f& p = e->get3(int(at));
        out->emplace_back(p[0], p[1], p[2], 1.0f);
      } else {
        out->push_back(e->get4(int(at)));
      }
    }
    return true;
  }

  static std::vector<float> knotsOf(const SoMFFloat& f) {
    return std::vector<float>(f.getValues(0), f.getValues(0) + f.getNum());
  }

  void nurbsCurve(SoCallbackAction* action, SoNode* node, int n, const SoMFFloat& knotVector,
                  SoMFInt32* coordIndex) {
    const SbMatrix& m = action->getModelMatrix();
    const int64_t degree = int64_t(knotVector.getNum()) - n - 1;
    const SoCoordinateElement* e = SoCoordinateElement::getInstance(action->getState());
    const int available = e ? e->getNum() : 0;
    const bool enough = n > 0 && (coordIndex ? coordIndex->getNum() >= n : available >= n);
    if (enough && degree >= 1 && degree <= 3) {
      const float* knots = knotVector.getValues(0);
      const int numKnots = knotVector.getNum();
      if (coordIndex) {
        if (e->is3D())
          builder.addIndexedNurbsCurve(int(degree), m, n, available, e->getArrayPtr3(), coordIndex->getNum(),
                                       coordIndex->getValues(0), numKnots, knots);
        else
          builder.addIndexedNurbsCurve(int(degree), m, n, available, e->getArrayPtr4(), coordIndex->getNum(),
                                       coordIndex->getValues(0), numKnots, knots);
      } else if (e->is3D()) {
        builder.addNurbsCurve(int(degree), m, n, e->getArrayPtr3(), numKnots, knots);
      } else {
        builder.addNurbsCurve(int(degree), m, n, e->getArrayPtr4(), numKnots, knots);
      }
      return;
    }
    (void)node;
    NurbsCurveInput in{int(degree), {}, knotsOf(knotVector)};
    if (degree < 1 || !controlPoints(action, n, coordIndex, &in.points)) return;
    AddSampledCurve(builder, m, in);
  }

  static std::vector<TrimLoop> trimLoops(SoCallbackAction* action) {
    std::vector<TrimLoop> loops;
    const SoNodeList& profiles = action->getProfile();
    const SoProfileCoordinateElement* pc = SoProfileCoordinateElement::getInstance(action->getState());
    const int available = pc ? pc->getNum() : 0;
    for (int k = 0; k < profiles.getLength(); ++k) {
      auto* profile = static_cast<SoProfile*>(profiles[k]);
      std::vector<SbVec3f> points;  // (u w, v w, w)
      bool complete = true;
      for (int i = 0; i < profile->index.getNum() && complete; ++i) {
        const int at = profile->index[i];
        complete = at >= 0 && at < available;
        if (!complete) break;
        if (pc->is2D()) points.emplace_back(pc->get2(at)[0], pc->get2(at)[1], 1.0f);
        else points.push_back(pc->get3(at));
      }
      TrimLoop piece;
      if (complete && isA(profile, SoNurbsProfile::getClassTypeId())) {
        const std::vector<float> knots = knotsOf(static_cast<SoNurbsProfile*>(profile)->knotVector);
        piece = SampleProfileCurve(int(int64_t(knots.size()) - int64_t(points.size()) - 1), points, knots);
      } else if (complete) {
        for (const SbVec3f& p : points)
          if (p[2] != 0) piece.emplace_back(p[0] / p[2], p[1] / p[2]);
      }
      const bool joins = profile->linkage.getValue() == SoProfile::ADD_TO_CURRENT && !loops.empty();
      if (!joins) loops.emplace_back();
      TrimLoop& loop = loops.back();
      for (const SbVec2f& p : piece)
        if (loop.empty() || !(loop.back() == p)) loop.push_back(p);
    }
    return loops;
  }

  void nurbsSurface(SoCallbackAction* action, int numU, int numV, const SoMFFloat& uKnots, const SoMFFloat& vKnots,
                    SoMFInt32* coordIndex) {
    const SbMatrix& m = action->getModelMatrix();
    const int64_t total = int64_t(numU) * int64_t(numV);
    const int64_t uDegree = int64_t(uKnots.getNum()) - numU - 1, vDegree = int64_t(vKnots.getNum()) - numV - 1;
    const SoCoordinateElement* e = SoCoordinateElement::getInstance(action->getState());
    const int available = e ? e->getNum() : 0;
    const bool counts = numU > 0 && numV > 0 && total <= INT32_MAX;
    const bool enough = counts && (coordIndex ? coordIndex->getNum() >= total : available >= total);
    const bool trimmed = action->getProfile().getLength() > 0;
    if (enough && !trimmed && uDegree >= 1 && uDegree <= 3 && vDegree >= 1 && vDegree <= 3) {
      const int du = int(uDegree), dv = int(vDegree);
      if (coordIndex) {
        if (e->is3D())
          builder.addIndexedNurbsSurface(du, dv, m, numU, numV, available, e->getArrayPtr3(), coordIndex->getNum(),
                                         coordIndex->getValues(0), uKnots.getNum(), uKnots.getValues(0),
                                         vKnots.getNum(), vKnots.getValues(0));
        else
          builder.addIndexedNurbsSurface(du, dv, m, numU, numV, available, e->getArrayPtr4(), coordIndex->getNum(),
                                         coordIndex->getValues(0), uKnots.getNum(), uKnots.getValues(0),
                                         vKnots.getNum(), vKnots.getValues(0));
      } else if (e->is3D()) {
        builder.addNurbsSurface(du, dv, m, numU, numV, e->getArrayPtr3(), uKnots.getNum(), uKnots.getValues(0),
                                vKnots.getNum(), vKnots.getValues(0));
      } else {
        builder.addNurbsSurface(du, dv, m, numU, numV, e->getArrayPtr4(), uKnots.getNum(), uKnots.getValues(0),
                                vKnots.getNum(), vKnots.getValues(0));
      }
      return;
    }
    if (!counts || uDegree < 1 || vDegree < 1) return;
    NurbsSurfaceInput in{int(uDegree), int(vDegree), numU, numV, {}, knotsOf(uKnots), knotsOf(vKnots)};
    if (!controlPoints(action, total, coordIndex, &in.points)) return;
    AddSampledSurface(builder, m, in, trimmed ? trimLoops(action) : std::vector<TrimLoop>{});
  }

  // Native conversions that only pass a node's fields on.
  void cube(SoCallbackAction* action, SoCube* node) {
    builder.addCube(action->getModelMatrix(), SbVec3f(0, 0, 0), node->width.getValue(), node->height.getValue(),
                    node->depth.getValue());
  }

  void sphere(SoCallbackAction* action, SoSphere* node) {
    builder.addSphere(action->getModelMatrix(), SbVec3f(0, 0, 0), node->radius.getValue(), kSpherePlaneCode,
                      kSphereResolution);
  }

  void plainNurbsCurve(SoCallbackAction* action, SoNurbsCurve* c) {
    nurbsCurve(action, c, c->numControlPoints.getValue(), c->knotVector, nullptr);
  }

  void indexedNurbsCurve(SoCallbackAction* action, SoIndexedNurbsCurve* c) {
    nurbsCurve(action, c, c->numControlPoints.getValue(), c->knotVector, &c->coordIndex);
  }

  void plainNurbsSurface(SoCallbackAction* action, SoNurbsSurface* s) {
    nurbsSurface(action, s->numUControlPoints.getValue(), s->numVControlPoints.getValue(), s->uKnotVector,
                 s->vKnotVector, nullptr);
  }

  void indexedNurbsSurface(SoCallbackAction* action, SoIndexedNurbsSurface* s) {
    nurbsSurface(action, s->numUControlPoints.getValue(), s->numVControlPoints.getValue(), s->uKnotVector,
                 s->vKnotVector, &s->coordIndex);
  }

  // ---- Roads ------------------------------------------------------------------------------

  using Convert = void (Traversal::*)(SoCallbackAction*, SoNode*);

  // One row of the node-type table: a kNative row names its converter.
  struct NodeRoad {
    SoType (*type)();
    Road road;
    Convert convert;
  };

  template <class Node, void (Traversal::*F)(SoCallbackAction*, Node*)>
  void as(SoCallbackAction* action, SoNode* node) {
    (this->*F)(action, static_cast<Node*>(node));
  }

  // The table of node types, first match wins (a derived type must come
  // before its base); a type not listed yields triangles.
  Road shapeStart(SoCallbackAction* action, SoNode* node) {
    using T = Traversal;
    static constexpr NodeRoad kRoads[] = {
        {&SoText2::getClassTypeId, Road::kSkip, nullptr},
        {&SoText3::getClassTypeId, Road::kTriangles, nullptr},
        {&SoAsciiText::getClassTypeId, Road::kTriangles, nullptr},
        {&SoVRMLText::getClassTypeId, Road::kTriangles, nullptr},
        {&SoIndexedLineSet::getClassTypeId, Road::kNative, &T::as<SoIndexedLineSet, &T::indexedLineSet>},
        {&SoLineSet::getClassTypeId, Road::kNative, &T::as<SoLineSet, &T::lineSet>},
        {&SoVRMLIndexedLineSet::getClassTypeId, Road::kNative, &T::as<SoVRMLIndexedLineSet, &T::vrmlIndexedLineSet>},
        {&SoVRMLIndexedFaceSet::getClassTypeId, Road::kNative, &T::as<SoVRMLIndexedFaceSet, &T::vrmlIndexedFaceSet>},
        {&SoPointSet::getClassTypeId, Road::kSkip, nullptr},
        {&SoVRMLElevationGrid::getClassTypeId, Road::kSkip, nullptr},
        {&SoVRMLPointSet::getClassTypeId, Road::kSkip, nullptr},
        {&SoCone::getClassTypeId, Road::kNative, &T::as<SoCone, &T::cone>},
        {&SoCube::getClassTypeId, Road::kNative, &T::as<SoCube, &T::cube>},
        {&SoCylinder::getClassTypeId, Road::kNative, &T::as<SoCylinder, &T::cylinder>},
        {&SoSphere::getClassTypeId, Road::kNative, &T::as<SoSphere, &T::sphere>},
        {&SoQuadMesh::getClassTypeId, Road::kTriangles, nullptr},
        {&SoVRMLCylinder::getClassTypeId, Road::kTriangles, nullptr},
        {&SoVRMLCone::getClassTypeId, Road::kTriangles, nullptr},
        {&SoVRMLBox::getClassTypeId, Road::kTriangles, nullptr},
        {&SoVRMLExtrusion::getClassTypeId, Road::kTriangles, nullptr},
        {&SoVRMLSphere::getClassTypeId, Road::kTriangles, nullptr},
        {&SoNurbsCurve::getClassTypeId, Road::kNative, &T::as<SoNurbsCurve, &T::plainNurbsCurve>},
        {&SoIndexedNurbsCurve::getClassTypeId, Road::kNative, &T::as<SoIndexedNurbsCurve, &T::indexedNurbsCurve>},
        {&SoNurbsSurface::getClassTypeId, Road::kNative, &T::as<SoNurbsSurface, &T::plainNurbsSurface>},
        {&SoIndexedNurbsSurface::getClassTypeId, Road::kNative,
         &T::as<SoIndexedNurbsSurface, &T::indexedNurbsSurface>},
        {&SoIndexedFaceSet::getClassTypeId, Road::kNative, &T::as<SoIndexedFaceSet, &T::indexedFaceSet>},
        {&SoFaceSet::getClassTypeId, Road::kNative, &T::as<SoFaceSet, &T::faceSet>},
    };
    triangles = false;
    colourTriangles = false;
    for (const NodeRoad& row : kRoads) {
      if (!isA(node, row.type())) continue;
      if (row.road == Road::kSkip) return row.road;
      // Generated triangles take the shape's own material too, not the
      // one of the shape converted before.
      takeNameAndMaterial(action, node);
      if (row.road == Road::kNative && (colouredInParts(action, node) || degenerateRound(node) || someParts(node)))
        return trianglesRoad(action);
      if (row.convert) (this->*row.convert)(action, node);
      return row.road == Road::kTriangles ? trianglesRoad(action) : row.road;
    }
    takeNameAndMaterial(action, node);
    return trianglesRoad(action);
  }

  // A primitive whose parts or faces the material binding colours apart:
  // converted from its generated triangles, split by colour.
  static bool colouredInParts(SoCallbackAction* action, const SoNode* node) {
    const bool primitive = isA(node, SoCube::getClassTypeId()) || isA(node, SoCone::getClassTypeId()) ||
                           isA(node, SoCylinder::getClassTypeId());
    return primitive && ManyMaterialColours(action);
  }

  // A cone or cylinder drawn without some of its parts (the sides alone,
  // a cap alone) is an open shell the native road, a capped solid, cannot
  // make: taken from Coin's triangles, which draw only the parts given.
  static bool someParts(const SoNode* node) {
    const auto partial = [](unsigned parts, unsigned all) { return parts != 0 && (parts & all) != all; };
    if (isA(node, SoCone::getClassTypeId()))
      return partial(unsigned(static_cast<const SoCone*>(node)->parts.getValue()), SoCone::ALL);
    if (isA(node, SoCylinder::getClassTypeId()))
      return partial(unsigned(static_cast<const SoCylinder*>(node)->parts.getValue()), SoCylinder::ALL);
    return false;
  }

  // A cone or cylinder of no height or of negative size (a flat disc, or
  // one turned about its base), or a sphere of negative radius, is no solid
  // the native road can make; Coin still draws it, so it is taken from
  // Coin's triangles, as a cube of zero or negative size keeps its faces.
  // A radius of zero draws no area (and Coin divides by it), and a size
  // that is not a number makes nothing, on either road.
  static bool degenerateRound(const SoNode* node) {
    const auto degenerate = [](float radius, float height) {
      return std::isfinite(radius) && std::isfinite(height) && radius != 0 && (radius < 0 || height <= 0);
    };
    if (isA(node, SoCone::getClassTypeId())) {
      const auto* cone = static_cast<const SoCone*>(node);
      return degenerate(cone->bottomRadius.getValue(), cone->height.getValue());
    }
    if (isA(node, SoCylinder::getClassTypeId())) {
      const auto* cylinder = static_cast<const SoCylinder*>(node);
      return degenerate(cylinder->radius.getValue(), cylinder->height.getValue());
    }
    if (isA(node, SoSphere::getClassTypeId())) {
      const float radius = static_cast<const SoSphere*>(node)->radius.getValue();
      return std::isfinite(radius) && radius < 0;
    }
    return false;
  }

  Road trianglesRoad(SoCallbackAction* action) {
    colourTriangles = ManyMaterialColours(action);
    return Road::kTriangles;
  }

  void shapeEnd(SoCallbackAction* action) {
    if (triangles) {
      triangles = false;
      if (collector.triangleCount() > 0) {
        // Converted as an indexed face set of its own coordinates.
        const Coords c{int(collector.points().size()), collector.points().data(), {}};
        const std::vector<int>& index = collector.coordIndex();
        addColouredFaces(action->getModelMatrix(), c, int(index.size()), index.data(), {}, triangleColours);
      }
      collector.clear();
      triangleColours.clear();
    }
  }

  // A separator or VRML shape keeps the texture set inside it to itself.
  void openScope() { textures.push_back(textures.back()); }
  void closeScope() {
    if (textures.size() > 1) textures.pop_back();
  }

  static SoCallbackAction::Response onScopeStart(void* data, SoCallbackAction*, const SoNode*) {
    auto* t = static_cast<Traversal*>(data);
    if (t->stopped()) return SoCallbackAction::ABORT;
    t->relay.run([&] { t->openScope(); });
    return t->stopped() ? SoCallbackAction::ABORT : SoCallbackAction::CONTINUE;
  }

  static SoCallbackAction::Response onScopeEnd(void* data, SoCallbackAction*, const SoNode*) {
    auto* t = static_cast<Traversal*>(data);
    if (t->stopped()) return SoCallbackAction::ABORT;
    t->closeScope();
    return SoCallbackAction::CONTINUE;
  }

  bool startsGroup(const SoNode* node, int depthNow) const {
    return depthNow >= 2 || (depthNow == 1 && !isA(node, SoVRMLGroup::getClassTypeId()));
  }

  // ---- Callbacks -----------------------------------------------------------------------

  static SoCallbackAction::Response onAnyNode(void* data, SoCallbackAction*, const SoNode* node) {
    auto* t = static_cast<Traversal*>(data);
    if (t->stopped()) return SoCallbackAction::ABORT;
    // A texture node only names its file: pruned, Coin does not try to
    // load the image (which it cannot decode).
    if (isA(node, SoTexture2::getClassTypeId()) || isA(node, SoVRMLImageTexture::getClassTypeId())) {
      t->relay.run([&] { t->textures.back() = t->textureOf(node); });
      return t->stopped() ? SoCallbackAction::ABORT : SoCallbackAction::PRUNE;
    }
    t->relay.run([&] {
      if (isA(node, SoVRMLViewpoint::getClassTypeId())) {
        auto* vp = static_cast<const SoVRMLViewpoint*>(node);
        t->viewpoint(vp->position.getValue(), vp->orientation.getValue(), vp->fieldOfView.getValue());
      } else if (isA(node, SoPerspectiveCamera::getClassTypeId())) {
        auto* cam = static_cast<const SoPerspectiveCamera*>(node);
        t->viewpoint(cam->position.getValue(), cam->orientation.getValue(), cam->heightAngle.getValue());
      }
    });
    return t->stopped() ? SoCallbackAction::ABORT : SoCallbackAction::CONTINUE;
  }

  void viewpoint(const SbVec3f& position, const SbRotation& rotation, float fieldOfView) {
    SbVec3f axis;
    float angle = 0;
    rotation.getValue(axis, angle);
    const float orientation[4] = {axis[0], axis[1], axis[2], angle};
    builder.setViewpoint(position, orientation, fieldOfView);
  }

  static SoCallbackAction::Response onShapeStart(void* data, SoCallbackAction* action, const SoNode* node) {
    auto* t = static_cast<Traversal*>(data);
    if (t->stopped()) return SoCallbackAction::ABORT;
    Road road = Road::kSkip;
    t->relay.run([&] {
      road = t->shapeStart(action, const_cast<SoNode*>(node));
      // The library generates primitives from the shape's counts and
      // indices unchecked: a shape that would make it read past its
      // arrays adds nothing.
      const bool generated = road == Road::kTriangles;
      if (generated && !SafeToGenerate(action, const_cast<SoNode*>(node))) road = Road::kSkip;
      if (road == Road::kTriangles && t->generatedTriangles + expectedTriangles(node) > kMaxGeneratedTriangles) {
        t->refuse(node);
        road = Road::kSkip;
      }
      if (road == Road::kTriangles) {
        t->triangles = true;
        t->collector.beginShape();
      }
    });
    if (t->stopped()) return SoCallbackAction::ABORT;
    return road == Road::kTriangles ? SoCallbackAction::CONTINUE : SoCallbackAction::PRUNE;
  }

  static void onTriangle(void* data, SoCallbackAction* action, const SoPrimitiveVertex* v1,
                         const SoPrimitiveVertex* v2, const SoPrimitiveVertex* v3) {
    auto* t = static_cast<Traversal*>(data);
    if (!t->triangles || !t->countTriangle(action->getCurPathTail())) return;
    t->relay.run([&] {
      t->collector.addTriangle(v1->getPoint(), v2->getPoint(), v3->getPoint());
      if (t->colourTriangles) {
        const int corners[3] = {v1->getMaterialIndex(), v2->getMaterialIndex(), v3->getMaterialIndex()};
        t->triangleColours.push_back(MaterialCornerColour(action, corners));
      }
    });
  }

  static SoCallbackAction::Response onShapeEnd(void* data, SoCallbackAction* action, const SoNode*) {
    auto* t = static_cast<Traversal*>(data);
    if (t->stopped()) return SoCallbackAction::ABORT;
    t->relay.run([&] {
      t->shapeEnd(action);
      t->withinGeometryBudget();
    });
    return t->stopped() ? SoCallbackAction::ABORT : SoCallbackAction::CONTINUE;
  }

  static SoCallbackAction::Response onGroupStart(void* data, SoCallbackAction*, const SoNode* node) {
    auto* t = static_cast<Traversal*>(data);
    if (t->stopped()) return SoCallbackAction::ABORT;
    t->relay.run([&] {
      if (t->startsGroup(node, t->depth)) {
        t->builder.startGroup();
        const auto named = t->namedSeparators.find(node);
        if (named != t->namedSeparators.end()) t->builder.setName(named->second.c_str());
        else t->builder.setName(node->getName().getString());
      }
      ++t->depth;
      t->openScope();
    });
    return t->stopped() ? SoCallbackAction::ABORT : SoCallbackAction::CONTINUE;
  }

  static SoCallbackAction::Response onGroupEnd(void* data, SoCallbackAction*, const SoNode* node) {
    auto* t = static_cast<Traversal*>(data);
    if (t->stopped()) return SoCallbackAction::ABORT;
    t->relay.run([&] {
      --t->depth;
      t->closeScope();
      if (t->startsGroup(node, t->depth)) t->builder.endGroup();
    });
    return t->stopped() ? SoCallbackAction::ABORT : SoCallbackAction::CONTINUE;
  }
};

long long SoToJ3DAction::instancedGeometryBudget() {
  long long budget = kMaxInstancedGeometry;
  sgbridge::parseGeometryBudget(std::getenv(sgbridge::kGeometryBudgetVariable), &budget);
  return budget;
}

SoToJ3DAction::SoToJ3DAction(int textureQuality) : textureQuality_(textureQuality) {}

SoToJ3DAction::~SoToJ3DAction() = default;

void SoToJ3DAction::traverse(SoNode* root) {
  refused_ = false;
  builder_.forgetLoadedScene();
  if (!root) return;
  Traversal t(builder_, sceneFolder_, texture2Clamp_);
  if (!namesBeside_.names.empty()) t.namedSeparators = namedSeparators(root);
  {
    SoCallbackAction action;
    action.addPreCallback(SoNode::getClassTypeId(), Traversal::onAnyNode, &t);
    action.addPreCallback(SoShape::getClassTypeId(), Traversal::onShapeStart, &t);
    action.addTriangleCallback(SoShape::getClassTypeId(), Traversal::onTriangle, &t);
    action.addPostCallback(SoShape::getClassTypeId(), Traversal::onShapeEnd, &t);
    action.addPreCallback(SoSeparator::getClassTypeId(), Traversal::onGroupStart, &t);
    action.addPostCallback(SoSeparator::getClassTypeId(), Traversal::onGroupEnd, &t);
    action.addPreCallback(SoVRMLGroup::getClassTypeId(), Traversal::onGroupStart, &t);
    action.addPostCallback(SoVRMLGroup::getClassTypeId(), Traversal::onGroupEnd, &t);
    action.addPreCallback(SoVRMLShape::getClassTypeId(), Traversal::onScopeStart, &t);
    action.addPostCallback(SoVRMLShape::getClassTypeId(), Traversal::onScopeEnd, &t);
    action.apply(root);
  }
  refused_ = !t.refusal.empty() && !t.relay.failed();
  if (refused_) {
    builder_.forgetLoadedScene();
    errSetStrError(t.refusal.c_str());
    return;
  }
  try {
    if (t.relay.failed()) t.relay.rethrowIfAny();
    builder_.validLoadedScene();
  } catch (...) {
    // Nothing is checked in; the objects made so far stay listed in the
    // window for the host to release once memory is back.
    builder_.abandonLoadedScene();
    throw;
  }
}

std::unordered_map<const SoNode*, std::string> SoToJ3DAction::namedSeparators(SoNode* root) const {
  // The Separators in the order Coin read them: depth first, children in
  // order, a shared node at its first place only.  Wrapper kits are not
  // groups, so their content is not walked, as the writer does not count it.
  std::vector<const SoNode*> separators;
  std::unordered_set<const SoNode*> seen;
  std::vector<SoNode*> stack{root};
  while (!stack.empty()) {
    SoNode* node = stack.back();
    stack.pop_back();
    if (node->getRefCount() > 1 && !seen.insert(node).second) continue;
    if (isA(node, SoSeparator::getClassTypeId())) separators.push_back(node);
    if (!isA(node, SoGroup::getClassTypeId())) continue;
    auto* group = static_cast<SoGroup*>(node);
    for (int i = group->getNumChildren(); i-- > 0;) stack.push_back(group->getChild(i));
  }
  // Coin wraps the text's nodes in a Separator of its own unless the text
  // holds one top-level Separator.
  long long first = 0;
  if (separators.size() == size_t(namesBeside_.separators) + 1) first = 1;
  else if (separators.size() != size_t(namesBeside_.separators)) return {};
  std::unordered_map<const SoNode*, std::string> named;
  named.reserve(namesBeside_.names.size());
  for (const auto& [place, name] : namesBeside_.names)
    if (place >= 0 && size_t(first + place) < separators.size()) named.emplace(separators[size_t(first + place)], name);
  return named;
}

void SoToJ3DAction::apply(SoNode* root) {
  struct ClearFlag {
    ~ClearFlag() { xavClearFaceSetFlag(); }
  } clearFlag;
  traverse(root);
}

void SoToJ3DAction::apply(SoPath* path) { apply(path ? path->getTail() : nullptr); }

void SoToJ3DAction::apply(const SoPathList& paths, int) {
  struct ClearFlag {
    ~ClearFlag() { xavClearFaceSetFlag(); }
  } clearFlag;
  for (int i = 0; i < paths.getLength(); ++i) traverse(paths[i] ? paths[i]->getTail() : nullptr);
}

void SoToJ3DAction::setTextureQuality(int quality) {
  if (quality >= kMinTextureQuality && quality <= kMaxTextureQuality) textureQuality_ = quality;
}

int SoToJ3DAction::getTextureQuality() const { return textureQuality_; }
