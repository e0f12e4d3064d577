// The state of one SoToJ3DAction traversal and its stages, one file each:
//   so_to_j3d_action.cpp   the walk: Coin's callbacks, groups, texture scopes, viewpoints
//   so_to_j3d_roads.cpp    each shape's road (skipped, native, triangles) and the budgets
//   so_to_j3d_native.cpp   the native conversions: face and line sets, primitives
//   so_to_j3d_nurbs.cpp    NURBS curves and surfaces, trimmed or not
// Internal to sgbridge.
#pragma once

#include <Inventor/SbColor.h>
#include <Inventor/SbMatrix.h>
#include <Inventor/SbRotation.h>
#include <Inventor/SbVec2f.h>
#include <Inventor/SbVec3f.h>
#include <Inventor/SbVec4f.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/fields/SoMFFloat.h>
#include <Inventor/fields/SoMFInt32.h>

#include <map>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "geokern/fatal.h"
#include "convert/left_out.h"
#include "nurbs/nurbs_roads.h"
#include "sgbridge/j3d_generator.h"
#include "sgbridge/scene_rules.h"
#include "sgbridge/so_to_j3d_action.h"
#include "convert/triangle_collector.h"

class SoCone;
class SoCube;
class SoCylinder;
class SoFaceSet;
class SoIndexedFaceSet;
class SoIndexedLineSet;
class SoIndexedNurbsCurve;
class SoIndexedNurbsSurface;
class SoLineSet;
class SoNurbsCurve;
class SoNurbsSurface;
class SoPrimitiveVertex;
class SoSphere;
class SoVRMLIndexedFaceSet;
class SoVRMLIndexedLineSet;
class SoVertexShape;

namespace so_to_j3d {

enum class Road { kSkip, kTriangles, kNative };

// Coordinates a shape reads: its own, or the current ones (4D ones
// divided into a copy).
struct Coords {
  int count = 0;
  const SbVec3f* points = nullptr;
  std::vector<SbVec3f> divided;
};

inline bool isA(const SoNode* node, SoType type) { return node->isOfType(type); }

}  // namespace so_to_j3d

struct SoToJ3DAction::Traversal {
  using Road = so_to_j3d::Road;
  using Coords = so_to_j3d::Coords;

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
  // The shape now generated has its too few normals hidden from Coin in a
  // state pushed at its start and popped at its end (GenerationCheck).
  bool normalsHidden = false;
  TriangleCollector collector;
  // Per generated triangle, while the shape's parts or faces take several
  // colours; empty otherwise.
  bool colourTriangles = false;
  std::vector<SbColor> triangleColours;
  geokern::ExceptionRelay relay;
  long long generatedTriangles = 0;
  // The shape now met lists a vertex or an index for each of its
  // triangles (strips, face sets): its triangles count against the budget
  // of points and facets, not the cap on generated triangles.
  bool listedTriangles = false;
  long long shapeTriangles = 0;
  std::string refusal;  // why the traversal stopped short; empty while it runs
  // What the traversal left out of the shapes it kept, one line each, for
  // the last error once it ends; the shapes noted, each once however many
  // copies DEF/USE makes.
  std::string notes;
  // Adds a note of the import, a line of its own; nothing for an empty one.
  void addNote(const std::string& note) {
    if (!note.empty()) notes += (notes.empty() ? "" : "\n") + note;
  }
  std::unordered_set<const SoNode*> notedShapes;
  // What the traversal passed over, said after those notes; the shape now
  // met whose node field of another type is passed over, with the geometry
  // made before it, to tell at its end whether it was kept.
  sgbridge::LeftOut leftOut;
  bool skippedByTable = false;
  struct OtherTyped {
    const SoNode* shape = nullptr;
    const char* field = nullptr;
    long long madeBefore = 0;
  } otherTyped;
  // The VRML shapes whose appearance holds a node of another type, by the
  // type's name as a file spells it, each shape once.
  std::map<std::string, std::unordered_set<const SoNode*>> appearancesOfOtherTypes;

  // What Texture2's CLAMP shows beyond the image.
  TextureWrap texture2Clamp;

  const long long geometryBudget = sgbridge::instancedGeometryBudget();

  Traversal(J3DGenerator& b, const std::string& folder, TextureWrap clamp)
      : builder(b), sceneFolder(folder), texture2Clamp(clamp) {}

  bool stopped() const { return relay.failed() || !refusal.empty(); }

  // ---- The walk (so_to_j3d_action.cpp) ------------------------------------------------------

  static SoCallbackAction::Response onAnyNode(void* data, SoCallbackAction* action, const SoNode* node);
  static SoCallbackAction::Response onShapeStart(void* data, SoCallbackAction* action, const SoNode* node);
  static void onTriangle(void* data, SoCallbackAction* action, const SoPrimitiveVertex* v1,
                         const SoPrimitiveVertex* v2, const SoPrimitiveVertex* v3);
  static SoCallbackAction::Response onShapeEnd(void* data, SoCallbackAction* action, const SoNode* node);
  static SoCallbackAction::Response onGroupStart(void* data, SoCallbackAction*, const SoNode* node);
  static SoCallbackAction::Response onGroupEnd(void* data, SoCallbackAction*, const SoNode* node);
  static SoCallbackAction::Response onScopeStart(void* data, SoCallbackAction*, const SoNode*);
  static SoCallbackAction::Response onScopeEnd(void* data, SoCallbackAction*, const SoNode*);

  bool startsGroup(const SoNode* node, int depthNow) const;
  void noteAppearance(const SoNode* shape);
  std::string appearanceNotes() const;
  // A separator or VRML shape keeps the texture set inside it to itself.
  void openScope() { textures.push_back(textures.back()); }
  void closeScope() {
    if (textures.size() > 1) textures.pop_back();
  }
  Texture textureOf(const SoNode* node) const;
  // A camera met under the transformations model: a perspective view, or a
  // parallel one showing parallelHeight on the picture's smaller side when
  // that is positive.
  void viewpoint(const SbVec3f& position, const SbRotation& rotation, float fieldOfView, float parallelHeight,
                 const SbMatrix& model);

  // ---- Roads and budgets (so_to_j3d_roads.cpp) ----------------------------------------------

  // Converts the node; false when it left the shape to be taken from
  // Coin's triangles (a solid the kernel could not make).
  using Convert = bool (Traversal::*)(SoCallbackAction*, SoNode*);

  // One row of the node-type table: a kNative row names its converter.
  struct NodeRoad {
    SoType (*type)();
    Road road;
    Convert convert;
  };

  // A converter of one node type: most convert whatever they are given;
  // a solid's says what became of it.
  template <class Node, auto F>
  bool as(SoCallbackAction* action, SoNode* node) {
    if constexpr (std::is_void_v<decltype((this->*F)(action, static_cast<Node*>(node)))>) {
      (this->*F)(action, static_cast<Node*>(node));
      return true;
    } else {
      return (this->*F)(action, static_cast<Node*>(node)) != J3DGenerator::Solid::kUnmade;
    }
  }

  Road shapeStart(SoCallbackAction* action, SoNode* node);
  void shapeEnd(SoCallbackAction* action);
  Road trianglesRoad(SoCallbackAction* action, const SoNode* node);
  void takeNameAndMaterial(SoCallbackAction* action, SoNode* node);
  static bool colouredInParts(SoCallbackAction* action, const SoNode* node);
  static bool someParts(const SoNode* node);
  static bool degenerateRound(const SoNode* node);
  static bool projectivePrimitive(SoCallbackAction* action, const SoNode* node);
  // Whether Coin fronts the shape's faces where their corners turn
  // clockwise: a VRML 97 face set or extrusion by its own ccw, any other
  // shape by the vertex ordering the state holds (shape hints).
  static bool clockwiseOrdering(SoCallbackAction* action, const SoNode* node);

  bool withinGeometryBudget();
  void refuseGeometry();
  static bool listsItsTriangles(const SoNode* node);
  // "the TYPE node NAME" (no NAME for a nameless node), as messages name a node.
  static std::string nodeName(const SoNode* node);
  void refuse(const SoNode* node);
  static long long expectedTriangles(const SoNode* node);
  bool countTriangle(const SoNode* node);

  // ---- Native conversions (so_to_j3d_native.cpp) --------------------------------------------

  static void currentCoords(SoCallbackAction* action, Coords* out);
  static void shapeCoords(SoCallbackAction* action, SoVertexShape* shape, Coords* out);
  static bool closedIndex(SoMFInt32& index);
  static int countTerminators(int n, const int32_t* index);
  static J3DGenerator::TexCoords texCoords(int count, const SbVec2f* uv, const SoMFInt32& index);
  static J3DGenerator::TexCoords currentTexCoords(SoCallbackAction* action, SoVertexShape* shape,
                                                  const SoMFInt32& index);
  // The coordinates the formats give a face set that has none while a
  // texture is in force (the current texture's file not empty): s from 0 to
  // 1 along the longest side of the box of the points its faces use, t
  // along the next longest at the same scale (ties go to x, then y), one
  // entry per point, kept in store.  uvs as given otherwise.
  J3DGenerator::TexCoords orBoxTexCoords(const J3DGenerator::TexCoords& uvs, const Coords& c,
                                         const SoMFInt32& coordIndex, std::vector<SbVec2f>* store) const;
  static std::vector<SbColor> faceColours(SoCallbackAction* action, SoVertexShape* shape, int numIndices,
                                          const int32_t* index, int numMaterialIndices,
                                          const int32_t* materialIndex);
  static bool vrmlCoords(SoNode* coord, Coords* c);
  void addFaces(const SbMatrix& m, const Coords& c, SoMFInt32& index, const J3DGenerator::TexCoords& uvs,
                const std::vector<SbColor>& faceColours);
  void addColouredFaces(const SbMatrix& m, const Coords& c, int numIndices, const int32_t* index,
                        const J3DGenerator::TexCoords& uvs, const std::vector<SbColor>& faceColours);
  void addLines(const SbMatrix& m, const Coords& c, SoMFInt32& coordIndex);

  void indexedFaceSet(SoCallbackAction* action, SoIndexedFaceSet* node);
  void vrmlIndexedFaceSet(SoCallbackAction* action, SoVRMLIndexedFaceSet* node);
  void faceSet(SoCallbackAction* action, SoFaceSet* node);
  void indexedLineSet(SoCallbackAction* action, SoIndexedLineSet* node);
  void vrmlIndexedLineSet(SoCallbackAction* action, SoVRMLIndexedLineSet* node);
  void lineSet(SoCallbackAction* action, SoLineSet* node);
  bool stripsFromFields(SoCallbackAction* action, SoNode* node);
  J3DGenerator::Solid cone(SoCallbackAction* action, SoCone* node);
  J3DGenerator::Solid cylinder(SoCallbackAction* action, SoCylinder* node);
  void cube(SoCallbackAction* action, SoCube* node);
  J3DGenerator::Solid sphere(SoCallbackAction* action, SoSphere* node);

  // ---- NURBS (so_to_j3d_nurbs.cpp) ------------------------------------------------------------

  static bool controlPoints(SoCallbackAction* action, int64_t n, const SoMFInt32* index,
                            std::vector<SbVec4f>* out);
  static std::vector<float> knotsOf(const SoMFFloat& f);
  static std::vector<TrimLoop> trimLoops(SoCallbackAction* action);
  void nurbsCurve(SoCallbackAction* action, SoNode* node, int n, const SoMFFloat& knotVector,
                  SoMFInt32* coordIndex);
  void nurbsSurface(SoCallbackAction* action, int numU, int numV, const SoMFFloat& uKnots, const SoMFFloat& vKnots,
                    SoMFInt32* coordIndex);
  void plainNurbsCurve(SoCallbackAction* action, SoNurbsCurve* c);
  void indexedNurbsCurve(SoCallbackAction* action, SoIndexedNurbsCurve* c);
  void plainNurbsSurface(SoCallbackAction* action, SoNurbsSurface* s);
  void indexedNurbsSurface(SoCallbackAction* action, SoIndexedNurbsSurface* s);
};
