// Which way the imported faces look, against Coin's render: a triangle's
// front is where its placed corners turn counter-clockwise, or clockwise
// where the ordering Coin holds for the shape is clockwise (the state's
// shape hints; a VRML 97 face set's or extrusion's own ccw), as the GL
// front face Coin sets from it; a mirroring matrix turns nothing.  One
// table over the three forms, the shape kinds, the three orderings and a
// mirror or none, each shape's facing measured in Coin's own triangles: a
// closed shape's signed volume, an open one's summed normal.  A NURBS
// surface faces along its placed u x v, turned by a clockwise ordering;
// kept as a NURBS record, the record the writers write faces so too.
#include <Inventor/SbVec3d.h>
#include <Inventor/SoPrimitiveVertex.h>
#include <Inventor/VRMLnodes/SoVRMLElevationGrid.h>
#include <Inventor/VRMLnodes/SoVRMLExtrusion.h>
#include <Inventor/VRMLnodes/SoVRMLIndexedFaceSet.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/nodes/SoShape.h>
#include <Inventor/nodes/SoShapeHints.h>
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "coin_check.h"
#include "geokern/nurbs.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_knots.h"
#include "import_fixture.h"
#include "sgbridge/so_to_j3d_action.h"

namespace sgtest {
namespace {

// A closed shape's signed volume and an open one's summed normal (twice
// its vector area): positive and outward where the fronts face out.
struct Facing {
  double volume = 0;
  SbVec3d normal{0, 0, 0};
  void add(const SbVec3d& a, SbVec3d b, SbVec3d c) {
    volume += a.dot(b.cross(c)) / 6;
    normal += (b - a).cross(c - a);
  }
};

// Coin's fronts: its triangles placed by the model matrix, each turned
// round where the ordering in force for its shape is clockwise.
struct CoinFacing {
  Facing facing;
  bool clockwise = false;
};

bool coinClockwise(SoCallbackAction* action, const SoNode* node) {
  if (node->isOfType(SoVRMLIndexedFaceSet::getClassTypeId()))
    return !static_cast<const SoVRMLIndexedFaceSet*>(node)->ccw.getValue();
  if (node->isOfType(SoVRMLExtrusion::getClassTypeId()))
    return !static_cast<const SoVRMLExtrusion*>(node)->ccw.getValue();
  if (node->isOfType(SoVRMLElevationGrid::getClassTypeId()))
    return !static_cast<const SoVRMLElevationGrid*>(node)->ccw.getValue();
  return action->getVertexOrdering() == SoShapeHints::CLOCKWISE;
}

Facing coinFacing(SoNode* root) {
  CoinFacing f;
  SoCallbackAction action;
  action.addPreCallback(
      SoShape::getClassTypeId(),
      [](void* data, SoCallbackAction* a, const SoNode* node) {
        static_cast<CoinFacing*>(data)->clockwise = coinClockwise(a, node);
        return SoCallbackAction::CONTINUE;
      },
      &f);
  action.addTriangleCallback(
      SoShape::getClassTypeId(),
      [](void* data, SoCallbackAction* a, const SoPrimitiveVertex* v1, const SoPrimitiveVertex* v2,
         const SoPrimitiveVertex* v3) {
        auto* f = static_cast<CoinFacing*>(data);
        const SbMatrix& m = a->getModelMatrix();
        SbVec3f p[3];
        m.multVecMatrix(v1->getPoint(), p[0]);
        m.multVecMatrix(v2->getPoint(), p[1]);
        m.multVecMatrix(v3->getPoint(), p[2]);
        const auto d = [](const SbVec3f& v) { return SbVec3d(v[0], v[1], v[2]); };
        if (f->clockwise) f->facing.add(d(p[0]), d(p[2]), d(p[1]));
        else f->facing.add(d(p[0]), d(p[1]), d(p[2]));
      },
      &f);
  action.apply(root);
  return f.facing;
}

Facing importedFacing(const std::vector<REP3D*>& shapes) {
  Facing f;
  for (const REP3D* r : shapes)
    for (const std::vector<int>& facet : facetsOf(r))
      for (size_t k = 1; k + 1 < facet.size(); ++k) {
        const auto d = [&](int i) { return SbVec3d(r->points[i].x, r->points[i].y, r->points[i].z); };
        f.add(d(facet[0]), d(facet[k]), d(facet[k + 1]));
      }
  return f;
}

// ---- The table ------------------------------------------------------------------------------

enum class Form { kInventor, kVrml1, kVrml97 };
enum class Ordering { kClockwise, kCounterClockwise, kUnknown };

struct ShapeKind {
  const char* name;
  bool closed;
  // The shape's nodes; a face listing runs counter-clockwise seen from
  // outside (closed) or from up (open).
  std::string text;
  // Where an open shape's summed normal points when its fronts are its
  // listing's: +z for the strips, -z for the quad mesh (Coin's rows run
  // the other way), +y for a cone's sides.
  SbVec3d up{0, 0, 1};
  // A NURBS surface: Coin tessellates it through GLU, which wants a GL
  // display the test run lacks, so its front is the rule's, up (its u x v)
  // turned by exactly one of a clockwise ordering and a mirror.
  bool nurbs = false;
  // Kept as a NURBS record, whose facing is checked too.
  bool nurbsRecord = false;
};

// A unit box as eight points and its six faces.
const std::string kBoxPoints = "point [0 0 0, 1 0 0, 1 1 0, 0 1 0, 0 0 1, 1 0 1, 1 1 1, 0 1 1]";
const std::string kBoxFaces =
    "coordIndex [0 3 2 1 -1, 4 5 6 7 -1, 0 1 5 4 -1, 1 2 6 5 -1, 2 3 7 6 -1, 3 0 4 7 -1]";
// The same faces as runs of points of their own.
const std::string kBoxRuns =
    "point [0 0 0, 0 1 0, 1 1 0, 1 0 0, 0 0 1, 1 0 1, 1 1 1, 0 1 1, 0 0 0, 1 0 0, 1 0 1, 0 0 1,"
    " 1 0 0, 1 1 0, 1 1 1, 1 0 1, 1 1 0, 0 1 0, 0 1 1, 1 1 1, 0 1 0, 0 0 0, 0 0 1, 0 1 1]";
const std::string kStripPoints = "point [0 0 0, 1 0 0, 0 1 0, 1 1 0.5, 0 2 0, 1 2 0]";
// A quadratic patch, u along x and v along y (u x v is +z), raised in its
// middle; its knots open the domain away from 0, where a reversal of a
// direction would move it.
const std::string kPatchPoints =
    "point [0 0 0, 1 0 0, 2 0 0, 0 1 0, 1 1 0.5, 2 1 0, 0 2 0, 1 2 0, 2 3 0]";
const std::string kPatchKnots = "uKnotVector [2 2 2 3 3 3] vKnotVector [2 2 2 3 3 3]";

const std::vector<ShapeKind>& inventorKinds() {
  static const std::vector<ShapeKind> kinds = {
      {"IndexedFaceSet", true, "Coordinate3 { " + kBoxPoints + " } IndexedFaceSet { " + kBoxFaces + " }"},
      {"FaceSet", true, "Coordinate3 { " + kBoxRuns + " } FaceSet { numVertices [4, 4, 4, 4, 4, 4] }"},
      {"TriangleStripSet", false, "Coordinate3 { " + kStripPoints + " } TriangleStripSet { numVertices [6] }"},
      {"IndexedTriangleStripSet", false,
       "Coordinate3 { " + kStripPoints + " } IndexedTriangleStripSet { coordIndex [0, 1, 2, 3, 4, 5, -1] }"},
      {"QuadMesh", false,
       "Coordinate3 { point [0 0 0, 1 0 0, 2 0 0.5, 0 1 0, 1 1 0.5, 2 1 0] }"
       " QuadMesh { verticesPerRow 3 verticesPerColumn 2 }",
       {0, 0, -1}},
      {"Cube", true, "Cube { width 1 height 2 depth 3 }"},
      {"Sphere", true, "Sphere { radius 1 }"},
      {"Cone", true, "Cone { }"},
      {"Cylinder", true, "Cylinder { }"},
      {"ConeSides", false, "Cone { parts SIDES }", {0, 1, 0}},
      {"NurbsSurface", false,
       "Coordinate3 { " + kPatchPoints + " } NurbsSurface { numUControlPoints 3 numVControlPoints 3 " + kPatchKnots +
           " }",
       {0, 0, 1}, true, true},
      {"IndexedNurbsSurface", false,
       "Coordinate3 { " + kPatchPoints + " } IndexedNurbsSurface { numUControlPoints 3 numVControlPoints 3 " +
           kPatchKnots + " coordIndex [0, 1, 2, 3, 4, 5, 6, 7, 8] }",
       {0, 0, 1}, true, true},
      // Trimmed, the patch is sampled within its loop and kept as a mesh.
      {"TrimmedNurbsSurface", false,
       "Coordinate3 { " + kPatchPoints + " } ProfileCoordinate2 { point [2.2 2.2, 2.8 2.2, 2.8 2.8, 2.2 2.8, 2.2 2.2] }"
       " LinearProfile { index [0, 1, 2, 3, 4] } NurbsSurface { numUControlPoints 3 numVControlPoints 3 " +
           kPatchKnots + " }",
       {0, 0, 1}, true},
  };
  return kinds;
}

const std::vector<ShapeKind>& vrml1Kinds() {
  static const std::vector<ShapeKind> kinds = {
      {"IndexedFaceSet", true, "Coordinate3 { " + kBoxPoints + " } IndexedFaceSet { " + kBoxFaces + " }"},
      {"Cube", true, "Cube { width 1 height 2 depth 3 }"},
      {"Sphere", true, "Sphere { radius 1 }"},
      {"Cone", true, "Cone { }"},
      {"Cylinder", true, "Cylinder { }"},
  };
  return kinds;
}

// VRML 97 shapes: those with a ccw of their own take the ordering from it
// (the ORDERING mark replaced), the others the state's.
const std::vector<ShapeKind>& vrml97Kinds() {
  static const std::vector<ShapeKind> kinds = {
      {"IndexedFaceSet", true,
       "IndexedFaceSet { ORDERING coord Coordinate { " + kBoxPoints + " } " + kBoxFaces + " }"},
      {"Extrusion", true, "Extrusion { ORDERING spine [0 0 0, 0 1 0, 1 2 0] }"},
      {"Box", true, "Box { size 1 2 3 }"},
      {"Sphere", true, "Sphere { radius 1 }"},
      {"Cone", true, "Cone { }"},
      {"Cylinder", true, "Cylinder { }"},
      {"ConeSides", false, "Cone { bottom FALSE }", {0, 1, 0}},
  };
  return kinds;
}

struct FacingRow {
  std::string name;
  std::string text;
  bool closed;
  SbVec3d up;
  bool nurbs;
  bool nurbsRecord;
  // The facing the rule gives: outward (or along +z) unless exactly one
  // of the clockwise ordering and the mirror turns it.
  bool outward;
};

const char* orderingName(Ordering o) {
  return o == Ordering::kClockwise ? "CLOCKWISE" : o == Ordering::kCounterClockwise ? "COUNTERCLOCKWISE"
                                                                                     : "UNKNOWN_ORDERING";
}

std::string replaced(std::string text, const std::string& mark, const std::string& by) {
  const size_t at = text.find(mark);
  if (at != std::string::npos) text.replace(at, mark.size(), by);
  return text;
}

std::vector<FacingRow> facingRows() {
  std::vector<FacingRow> rows;
  const Ordering orderings[] = {Ordering::kClockwise, Ordering::kCounterClockwise, Ordering::kUnknown};
  for (const Form form : {Form::kInventor, Form::kVrml1, Form::kVrml97}) {
    const std::vector<ShapeKind>& kinds =
        form == Form::kInventor ? inventorKinds() : form == Form::kVrml1 ? vrml1Kinds() : vrml97Kinds();
    const char* formName = form == Form::kInventor ? "Iv" : form == Form::kVrml1 ? "Vrml1" : "Vrml97";
    for (const ShapeKind& kind : kinds)
      for (const Ordering ordering : orderings)
        for (const bool mirrored : {false, true}) {
          const bool ownCcw = form == Form::kVrml97 && std::string(kind.text).find("ORDERING") != std::string::npos;
          // A VRML 97 file has no shape hints: its other shapes take the
          // default ordering alone.
          if (form == Form::kVrml97 && !ownCcw && ordering != Ordering::kUnknown) continue;
          std::string text;
          if (form == Form::kVrml97) {
            const std::string ccw = ordering == Ordering::kClockwise          ? "ccw FALSE"
                                    : ordering == Ordering::kCounterClockwise ? "ccw TRUE"
                                                                              : "";
            text = "#VRML V2.0 utf8\nTransform { scale " + std::string(mirrored ? "-1 1 1" : "1 1 1") +
                   " children Shape { geometry " + replaced(kind.text, "ORDERING", ccw) + " } }";
          } else {
            text = std::string(form == Form::kInventor ? "#Inventor V2.1 ascii\n" : "#VRML V1.0 ascii\n") +
                   "Separator { ShapeHints { vertexOrdering " + orderingName(ordering) + " } " +
                   (mirrored ? "MatrixTransform { matrix -1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 } " : "") + kind.text +
                   " }";
          }
          const bool clockwise = ordering == Ordering::kClockwise;
          rows.push_back({std::string(formName) + "_" + kind.name + "_" + orderingName(ordering) +
                              (mirrored ? "_Mirrored" : ""),
                          text, kind.closed, kind.up, kind.nurbs, kind.nurbsRecord, clockwise == mirrored});
        }
  }
  return rows;
}

void PrintTo(const FacingRow& row, std::ostream* os) { *os << row.name; }

// The summed u x v of the NURBS records among the shapes, by the kernel's
// evaluation at the middle of each record's domain; *records counts them.
SbVec3d recordNormal(const std::vector<REP3D*>& shapes, int* records) {
  SbVec3d sum(0, 0, 0);
  *records = 0;
  for (REP3D* r : shapes) {
    if (!(r->status & kStatusNurbs) || !(r->status & kKindShape)) continue;
    const auto* s = static_cast<const PATCH_NURBS*>(GetNURBSObjREP3D(r));
    if (!s) continue;
    ++*records;
    const double u = (s->knotsU[s->degreeU] + s->knotsU[s->numPtsU]) / 2;
    const double v = (s->knotsV[s->degreeV] + s->knotsV[s->numPtsV]) / 2;
    POINT3D d[4];
    Calcul_Tan_Patch_NURBS(s, Indice_Segment(s->knotsU, u, s->degreeU, s->numPtsU),
                           Indice_Segment(s->knotsV, v, s->degreeV, s->numPtsV), u, v, d);
    sum += SbVec3d(d[1].x, d[1].y, d[1].z).cross(SbVec3d(d[2].x, d[2].y, d[2].z));
  }
  return sum;
}

class FacingTable : public ImportTest, public ::testing::WithParamInterface<FacingRow> {};

TEST_P(FacingTable, FrontsAreCoins) {
  const FacingRow& row = GetParam();
  CoinScene parsed(row.text);
  ASSERT_TRUE(parsed.ok()) << parsed.messages();
  Facing coin;
  if (row.nurbs) coin.normal = row.outward ? row.up : -row.up;
  else coin = coinFacing(parsed.root());
  SoToJ3DAction action(SoToJ3DAction::kDefaultTextureQuality);
  action.apply(parsed.root());
  ASSERT_FALSE(action.refused());
  const std::vector<REP3D*> shapes = leaves(scene());
  ASSERT_FALSE(shapes.empty());
  const Facing imported = importedFacing(shapes);
  if (row.closed) {
    // The rule's sign, then the import's within the difference the two
    // tessellations of a round solid make.
    EXPECT_EQ(coin.volume > 0, row.outward) << coin.volume;
    EXPECT_GT(imported.volume * coin.volume, 0) << "imported " << imported.volume << ", Coin's " << coin.volume;
    EXPECT_NEAR(imported.volume, coin.volume, 0.2 * std::abs(coin.volume));
  } else {
    // A mirror in x turns the summed normal's y and z round with the
    // fronts; its x, across the mirror, sums to nothing.
    const double length = coin.normal.length();
    ASSERT_GT(length, 0);
    EXPECT_EQ(coin.normal.dot(row.up) > 0, row.outward) << coin.normal[0] << " " << coin.normal[1] << " " << coin.normal[2];
    EXPECT_GT(imported.normal.dot(coin.normal), 0.9 * imported.normal.length() * length)
        << "imported " << imported.normal[0] << " " << imported.normal[1] << " " << imported.normal[2];
  }
  int records = 0;
  const SbVec3d record = recordNormal(shapes, &records);
  EXPECT_EQ(records, row.nurbsRecord ? 1 : 0);
  if (records > 0) {
    EXPECT_GT(record.dot(coin.normal), 0.9 * record.length() * coin.normal.length())
        << "record " << record[0] << " " << record[1] << " " << record[2];
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, FacingTable, ::testing::ValuesIn(facingRows()), RowName());

}  // namespace
}  // namespace sgtest
