// Each shape's road and the budgets that bound the traversal.  A node type
// the table names is skipped, converted natively from its fields, or taken
// from the triangles Coin generates for it; a type not listed yields
// triangles.  The scene's generated triangles and its instanced geometry
// are both capped, the traversal refusing the scene past either.
#include <Inventor/VRMLnodes/SoVRMLBox.h>
#include <Inventor/VRMLnodes/SoVRMLCone.h>
#include <Inventor/VRMLnodes/SoVRMLCylinder.h>
#include <Inventor/VRMLnodes/SoVRMLElevationGrid.h>
#include <Inventor/VRMLnodes/SoVRMLExtrusion.h>
#include <Inventor/VRMLnodes/SoVRMLIndexedFaceSet.h>
#include <Inventor/VRMLnodes/SoVRMLIndexedLineSet.h>
#include <Inventor/VRMLnodes/SoVRMLPointSet.h>
#include <Inventor/VRMLnodes/SoVRMLSphere.h>
#include <Inventor/VRMLnodes/SoVRMLText.h>
#include <Inventor/VRMLnodes/SoVRMLVertexShape.h>
#include <Inventor/nodes/SoAsciiText.h>
#include <Inventor/nodes/SoCone.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoCylinder.h>
#include <Inventor/nodes/SoFaceSet.h>
#include <Inventor/nodes/SoIndexedFaceSet.h>
#include <Inventor/nodes/SoIndexedLineSet.h>
#include <Inventor/nodes/SoIndexedNurbsCurve.h>
#include <Inventor/nodes/SoIndexedNurbsSurface.h>
#include <Inventor/nodes/SoIndexedPointSet.h>
#include <Inventor/nodes/SoLineSet.h>
#include <Inventor/nodes/SoNurbsCurve.h>
#include <Inventor/nodes/SoNurbsSurface.h>
#include <Inventor/nodes/SoPointSet.h>
#include <Inventor/nodes/SoQuadMesh.h>
#include <Inventor/nodes/SoShapeHints.h>
#include <Inventor/nodes/SoSphere.h>
#include <Inventor/nodes/SoText2.h>
#include <Inventor/nodes/SoText3.h>
#include <Inventor/nodes/SoVertexShape.h>

#include <cmath>
#include <string>

#include "convert/face_colours.h"
#include "convert/so_to_j3d_traversal.h"

using so_to_j3d::isA;

// False, the traversal refused, once the shapes filed and their copies
// hold more points and facets than the budget.
bool SoToJ3DAction::Traversal::withinGeometryBudget() {
  if (builder.madeGeometry() <= geometryBudget) return true;
  refuseGeometry();
  return false;
}

void SoToJ3DAction::Traversal::refuseGeometry() {
  refusal = "the scene is refused: its shapes and their copies make more than " + std::to_string(geometryBudget) +
            " points and facets";
  triangles = false;
  collector.clear();
}

// A shape whose triangles its own lists give one by one (a vertex or an
// index each) is bounded by the text Coin read, and its copies by the
// budget of points and facets, which its triangles alone must not pass.
bool SoToJ3DAction::Traversal::listsItsTriangles(const SoNode* node) {
  return isA(node, SoVertexShape::getClassTypeId()) || isA(node, SoVRMLVertexShape::getClassTypeId());
}

std::string SoToJ3DAction::Traversal::nodeName(const SoNode* node) {
  const SbName type = node->getTypeId().getName(), name = node->getName();
  return std::string("the ") + type.getString() + " node" +
         (name.getLength() > 0 ? std::string(" ") + name.getString() : std::string());
}

// The cap is the whole scene's: the node named is the one that crossed
// it, perhaps after others took most of it.
void SoToJ3DAction::Traversal::refuse(const SoNode* node) {
  refusal = "the scene is refused: " + nodeName(node) + " takes the triangles generated for the scene past " +
            std::to_string(kMaxGeneratedTriangles) +
            ", the cap for the whole scene (texts, extrusions and the other shapes converted as triangles)";
  triangles = false;
  collector.clear();
}

// Shapes whose size the library multiplies are measured before it
// builds them: an extrusion's vertex grid, a text's characters (each
// visible one at least a triangle).
long long SoToJ3DAction::Traversal::expectedTriangles(const SoNode* node) {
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
bool SoToJ3DAction::Traversal::countTriangle(const SoNode* node) {
  if (listedTriangles) {
    if (builder.madeGeometry() + ++shapeTriangles <= geometryBudget) return true;
    refuseGeometry();
    return false;
  }
  if (++generatedTriangles <= kMaxGeneratedTriangles) return true;
  refuse(node);
  return false;
}

void SoToJ3DAction::Traversal::takeNameAndMaterial(SoCallbackAction* action, SoNode* node) {
  builder.setName(node->getName().getString());
  builder.setTexture(textures.back().file.c_str(), textures.back().wrapU, textures.back().wrapV);
  SbColor ambient, diffuse, specular, emissive;
  float shininess = 0, transparency = 0;
  action->getMaterial(ambient, diffuse, specular, emissive, shininess, transparency, 0);
  builder.setMaterial(ambient, diffuse, specular, emissive, shininess, transparency);
}

// The table of node types, first match wins (a derived type must come
// before its base); a type not listed yields triangles.
so_to_j3d::Road SoToJ3DAction::Traversal::shapeStart(SoCallbackAction* action, SoNode* node) {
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
      {&SoIndexedPointSet::getClassTypeId, Road::kSkip, nullptr},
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
  listedTriangles = false;
  colourTriangles = false;
  skippedByTable = false;
  builder.setFacesTurned(clockwiseOrdering(action, node));
  for (const NodeRoad& row : kRoads) {
    if (!isA(node, row.type())) continue;
    if (row.road == Road::kSkip) {
      skippedByTable = true;
      leftOut.skipped(node, sgbridge::skippedShapeKind(node));
      return row.road;
    }
    // Generated triangles take the shape's own material too, not the
    // one of the shape converted before.
    takeNameAndMaterial(action, node);
    if (row.road == Road::kNative &&
        (colouredInParts(action, node) || degenerateRound(node) || someParts(node) || projectivePrimitive(action, node)))
      return trianglesRoad(action, node);
    // A solid the kernel's sweep could not make is taken from Coin's
    // triangles, as a degenerate one is.
    const bool held = !row.convert || (this->*row.convert)(action, node);
    if (row.road == Road::kTriangles || !held) return trianglesRoad(action, node);
    return row.road;
  }
  takeNameAndMaterial(action, node);
  return trianglesRoad(action, node);
}

// A primitive whose parts or faces the material binding colours apart:
// converted from its generated triangles, split by colour.
bool SoToJ3DAction::Traversal::colouredInParts(SoCallbackAction* action, const SoNode* node) {
  const bool primitive = isA(node, SoCube::getClassTypeId()) || isA(node, SoCone::getClassTypeId()) ||
                         isA(node, SoCylinder::getClassTypeId());
  return primitive && ManyMaterialColours(action);
}

// A cone or cylinder drawn without some of its parts (the sides alone,
// a cap alone) is an open shell the native road, a capped solid, cannot
// make: taken from Coin's triangles, which draw only the parts given.
bool SoToJ3DAction::Traversal::someParts(const SoNode* node) {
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
bool SoToJ3DAction::Traversal::degenerateRound(const SoNode* node) {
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

// A primitive under a projective matrix.  The native road tessellates a
// round one afresh, and a point of its own may meet the plane where w is 0
// that none of Coin's meets; a cube's face whose corners lie on both sides
// of that plane has no bounded image, and its corners divided by w make a
// quad that crosses itself, which no later split into triangles rebuilds.
// Taken from Coin's triangles, split where the face lies, its points are
// Coin's, divided alike.  (Face sets split such faces themselves, keeping
// their texture coordinates: J3DGenerator::addMesh.)
bool SoToJ3DAction::Traversal::projectivePrimitive(SoCallbackAction* action, const SoNode* node) {
  const bool primitive = isA(node, SoCone::getClassTypeId()) || isA(node, SoCylinder::getClassTypeId()) ||
                         isA(node, SoSphere::getClassTypeId()) || isA(node, SoCube::getClassTypeId());
  return primitive && J3DGenerator::projective(action->getModelMatrix());
}

// Coin's render sets the GL front face from this ordering and draws
// every shape after it so, a cube or a sphere as much as a face set; an
// unknown ordering fronts counter-clockwise corners.  A mirroring matrix
// turns nothing: the winding that counts is the placed corners'.  The
// VRML 97 face set and extrusion set the ordering from their own ccw
// while they draw; the VRML 97 sphere, cone and cylinder draw their
// fronts outward whatever the state holds (Coin's shape hints in the
// file) and whatever the matrix, a mirroring one included, which turns
// their placed corners; the VRML 97 box draws in the state's.
bool SoToJ3DAction::Traversal::clockwiseOrdering(SoCallbackAction* action, const SoNode* node) {
  if (isA(node, SoVRMLSphere::getClassTypeId()) || isA(node, SoVRMLCone::getClassTypeId()) ||
      isA(node, SoVRMLCylinder::getClassTypeId()))
    return action->getModelMatrix().det3() < 0;
  if (isA(node, SoVRMLIndexedFaceSet::getClassTypeId()))
    return !static_cast<const SoVRMLIndexedFaceSet*>(node)->ccw.getValue();
  if (isA(node, SoVRMLExtrusion::getClassTypeId())) return !static_cast<const SoVRMLExtrusion*>(node)->ccw.getValue();
  if (isA(node, SoVRMLElevationGrid::getClassTypeId()))
    return !static_cast<const SoVRMLElevationGrid*>(node)->ccw.getValue();
  return action->getVertexOrdering() == SoShapeHints::CLOCKWISE;
}

// The triangles are coloured one by one where the material gives the
// shape several colours, or where its own vertex property holds colours:
// those are in force only while the shape generates, after its start.
so_to_j3d::Road SoToJ3DAction::Traversal::trianglesRoad(SoCallbackAction* action, const SoNode* node) {
  const bool ownColours = isA(node, SoVertexShape::getClassTypeId()) &&
                          VertexPropertyHoldsColours(static_cast<const SoVertexShape*>(node)->vertexProperty.getValue());
  colourTriangles = ownColours || ManyMaterialColours(action);
  return Road::kTriangles;
}

void SoToJ3DAction::Traversal::shapeEnd(SoCallbackAction* action) {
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
