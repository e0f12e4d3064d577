// Which way the imported faces look, against Coin's GL render: each
// shape is drawn by Coin off screen and every pixel keeps whether its
// nearest face was a GL front or back face, as Coin set the front face for
// the shape (the shape hints' ordering, a VRML 97 shape's own ccw or the
// counter-clockwise fronts a VRML 97 sphere, cone and cylinder force).  One
// table over the three forms, the shape kinds, the three orderings and a
// mirror or none: a closed shape's imported signed volume is positive
// where Coin's fronts face out, an open one's summed normal points to the
// side Coin's fronts face, and its size is that of Coin's own triangles.
// Kept as a NURBS record, the record the writers write faces so too.
#include <Inventor/SbVec3d.h>
#include <Inventor/SoPrimitiveVertex.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/nodes/SoShape.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "coin_check.h"
#include "coin_gl_fronts.h"
#include "geokern/nurbs.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_knots.h"
#include "import_fixture.h"
#include "sgbridge/so_to_j3d_action.h"
#include "sgbridge/writer.h"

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

// Coin's triangles placed by the model matrix, as Coin lists their
// corners: their size, whichever way Coin's render fronts them.
Facing coinListed(SoNode* root) {
  Facing f;
  SoCallbackAction action;
  action.addTriangleCallback(
      SoShape::getClassTypeId(),
      [](void* data, SoCallbackAction* a, const SoPrimitiveVertex* v1, const SoPrimitiveVertex* v2,
         const SoPrimitiveVertex* v3) {
        const SbMatrix& m = a->getModelMatrix();
        SbVec3f p[3];
        m.multVecMatrix(v1->getPoint(), p[0]);
        m.multVecMatrix(v2->getPoint(), p[1]);
        m.multVecMatrix(v3->getPoint(), p[2]);
        const auto d = [](const SbVec3f& v) { return SbVec3d(v[0], v[1], v[2]); };
        static_cast<Facing*>(data)->add(d(p[0]), d(p[1]), d(p[2]));
      },
      &f);
  action.apply(root);
  return f;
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

// kVrml97Hinted: a VRML 97 file holding Coin's shape hints before its
// shapes, which the VRML 97 face set, extrusion and box draw in.
enum class Form { kInventor, kVrml1, kVrml97, kVrml97Hinted };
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
  // A NURBS surface: Coin's triangles come through GLU only in its GL
  // render, so its size is taken along up (its u x v).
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
  // The scene Coin draws for the yardstick, where it differs: a VRML 97
  // face set or extrusion drawn double-sided (solid FALSE), its fronts as
  // its ccw makes them, since a solid one's back faces are culled and
  // every pixel left shows a front.
  std::string glText;
  bool closed;
  SbVec3d up;
  bool nurbs;
  bool nurbsRecord;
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
  for (const Form form : {Form::kInventor, Form::kVrml1, Form::kVrml97, Form::kVrml97Hinted}) {
    const bool vrml97 = form == Form::kVrml97 || form == Form::kVrml97Hinted;
    const std::vector<ShapeKind>& kinds =
        form == Form::kInventor ? inventorKinds() : form == Form::kVrml1 ? vrml1Kinds() : vrml97Kinds();
    const char* formName = form == Form::kInventor ? "Iv"
                           : form == Form::kVrml1  ? "Vrml1"
                           : form == Form::kVrml97 ? "Vrml97"
                                                   : "Vrml97Hinted";
    for (const ShapeKind& kind : kinds)
      for (const Ordering ordering : orderings)
        for (const bool mirrored : {false, true}) {
          const bool ownCcw = vrml97 && std::string(kind.text).find("ORDERING") != std::string::npos;
          // Without shape hints, the other VRML 97 shapes take the
          // default ordering alone.
          if (form == Form::kVrml97 && !ownCcw && ordering != Ordering::kUnknown) continue;
          std::string text, glText;
          if (vrml97) {
            const std::string ccw = form == Form::kVrml97Hinted                ? ""
                                    : ordering == Ordering::kClockwise          ? "ccw FALSE"
                                    : ordering == Ordering::kCounterClockwise ? "ccw TRUE"
                                                                              : "";
            const std::string hints = form == Form::kVrml97Hinted ? std::string("ShapeHints { vertexOrdering ") +
                                                                        orderingName(ordering) + " } "
                                                                  : "";
            const auto scene = [&](const std::string& geometry) {
              return "#VRML V2.0 utf8\nGroup { children [ " + hints + "Transform { scale " +
                     std::string(mirrored ? "-1 1 1" : "1 1 1") + " children Shape { geometry " + geometry +
                     " } } ] }";
            };
            text = scene(replaced(kind.text, "ORDERING", ccw));
            if (ownCcw) glText = scene(replaced(kind.text, "ORDERING", ccw + " solid FALSE"));
          } else {
            text = std::string(form == Form::kInventor ? "#Inventor V2.1 ascii\n" : "#VRML V1.0 ascii\n") +
                   "Separator { ShapeHints { vertexOrdering " + orderingName(ordering) + " } " +
                   (mirrored ? "MatrixTransform { matrix -1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 } " : "") + kind.text +
                   " }";
          }
          rows.push_back({std::string(formName) + "_" + kind.name + "_" + orderingName(ordering) +
                              (mirrored ? "_Mirrored" : ""),
                          text, glText, kind.closed, kind.up, kind.nurbs, kind.nurbsRecord});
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
  std::optional<CoinScene> doubleSided;
  if (!row.glText.empty()) {
    doubleSided.emplace(row.glText);
    ASSERT_TRUE(doubleSided->ok()) << doubleSided->messages();
  }
  // Seen from up (a closed shape from +z), nearly every pixel shows the
  // same facing; a mirror in x turns neither an open shape's up nor the
  // side a closed one's fronts face.
  const SbVec3f from = row.closed ? SbVec3f(0, 0, 1) : SbVec3f(float(row.up[0]), float(row.up[1]), float(row.up[2]));
  const GlFronts gl = glFronts(doubleSided ? doubleSided->root() : parsed.root(), from);
  // A mirrored VRML 97 cone's open side, whose fronts the mirror turns
  // inward, is culled whole from outside: Coin draws no pixel of it.
  if (gl.front + gl.back == 0) GTEST_SKIP() << "Coin's render culls every face seen from outside";
  ASSERT_GT(std::max(gl.front, gl.back), 9 * std::min(gl.front, gl.back)) << gl.front << " " << gl.back;
  const bool outward = gl.front > gl.back;
  const Facing coin = row.nurbs ? Facing() : coinListed(parsed.root());
  SoToJ3DAction action(SoToJ3DAction::kDefaultTextureQuality);
  action.apply(parsed.root());
  ASSERT_FALSE(action.refused());
  const std::vector<REP3D*> shapes = leaves(scene());
  ASSERT_FALSE(shapes.empty());
  const Facing imported = importedFacing(shapes);
  SbVec3d front = row.up;
  if (row.closed) {
    // The render's sign, the size within the difference the two
    // tessellations of a round solid make.
    EXPECT_EQ(imported.volume > 0, outward) << "imported " << imported.volume << ", Coin's " << coin.volume;
    EXPECT_NEAR(std::abs(imported.volume), std::abs(coin.volume), 0.2 * std::abs(coin.volume));
  } else {
    // Coin's triangles' summed normal, turned to the side its render
    // fronts; a mirror in x turns its y and z with the fronts, and its
    // x, across the mirror, sums to nothing.
    if (!row.nurbs) front = coin.normal.dot(row.up) < 0 ? -coin.normal : coin.normal;
    if (!outward) front = -front;
    ASSERT_GT(front.length(), 0);
    EXPECT_GT(imported.normal.dot(front), 0.9 * imported.normal.length() * front.length())
        << "imported " << imported.normal[0] << " " << imported.normal[1] << " " << imported.normal[2];
  }
  int records = 0;
  const SbVec3d record = recordNormal(shapes, &records);
  EXPECT_EQ(records, row.nurbsRecord ? 1 : 0);
  if (records > 0) {
    EXPECT_GT(record.dot(front), 0.9 * record.length() * front.length())
        << "record " << record[0] << " " << record[1] << " " << record[2];
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, FacingTable, ::testing::ValuesIn(facingRows()), RowName());

// A bilinear NURBS surface (u x v along +z) and a quad beside it, its
// corners counter-clockwise about +z, as a reader hands them to the scene
// writer, written under a shape-hints mode.
std::string writtenSurfaceAndQuad(int mode) {
  const float surface[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  const float knots[] = {0, 0, 1, 1};
  const float quad[] = {2, 0, 0, 3, 0, 0, 3, 1, 0, 2, 1, 0};
  wrHint(mode);
  wrBeginScene();
  wrBeginProduct("p");
  wrBeginPart("q");
  wrBegin(WR_POLYGONS);
  wrVertices3(4, quad);
  wrEnd(WR_POLYGONS);
  wrBegin(WR_NURBSSURFACE);
  wrVertices3(4, surface);
  wrSurface(2, 2, 4, knots, 4, knots);
  wrEnd(WR_NURBSSURFACE);
  wrEndPart();
  wrEndProduct();
  const char* text = wrEndScene();
  const std::string copy = text ? text : "";
  wrReleaseScene();
  wrHint(7);
  return copy;
}

class WrittenFacing : public ImportTest, public ::testing::WithParamInterface<int> {};

// Under every shape-hints mode, the clockwise ones among them, Coin's
// render of the written scene fronts both the surface and the quad towards
// +z, and the import keeps both facing +z (the surface's record too).
TEST_P(WrittenFacing, SurfaceAndQuadKeepTheirFronts) {
  const std::string text = writtenSurfaceAndQuad(GetParam());
  CoinScene parsed(text);
  ASSERT_TRUE(parsed.root()) << parsed.messages() << text;
  const GlFronts gl = glFronts(parsed.root(), SbVec3f(0, 0, 1));
  EXPECT_GT(gl.front, 0) << text;
  EXPECT_EQ(gl.back, 0) << text;
  ASSERT_TRUE(importText(text)) << text;
  const std::vector<REP3D*> shapes = leaves(scene());
  ASSERT_EQ(shapes.size(), 2u);
  for (REP3D* shape : shapes) {
    const Facing imported = importedFacing({shape});
    EXPECT_GT(imported.normal[2], 0.9 * imported.normal.length()) << text;
  }
  int records = 0;
  const SbVec3d record = recordNormal(shapes, &records);
  ASSERT_EQ(records, 1);
  EXPECT_GT(record[2], 0.9 * record.length()) << text;
}

INSTANTIATE_TEST_SUITE_P(Modes, WrittenFacing, ::testing::Values(3, 4, 5, 6, 7));

}  // namespace
}  // namespace sgtest
