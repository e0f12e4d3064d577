// A VRML Shape whose appearance holds a node of another type.  Coin's
// shape asks whether the node's material is null (reading, of a node of
// another type, whatever lies at that field's place) and then draws the
// node as one of its own, before its geometry: a Material colours the
// geometry.  The import keeps what Coin draws, with a note naming the
// field, and refuses the shapes Coin reaches whose node holds a member of
// another kind than a field there, which Coin may take for a field to
// evaluate and crash.  Every form read is held to plain Coin's traversal:
// its triangles, their area, and each triangle's colour.
#include <Inventor/lists/SoTypeList.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "coin_check.h"
#include "geokern/memory.h"
#include "import_fixture.h"
#include "sgbridge/so_to_j3d_action.h"

namespace sgtest::appearance {
namespace {

using sgtest::CoinScene;
using sgtest::ImportTest;

const std::string kVrml = "#VRML V2.0 utf8\n";

// Triangles by their colour, as bytes.
using Colours = std::map<std::array<int, 3>, int>;

struct Figures {
  int triangles = 0;
  double area = 0;
  Colours colours;
};

std::array<int, 3> bytes(const SbColor& c) {
  std::array<int, 3> b{};
  for (int k = 0; k < 3; ++k) b[size_t(k)] = int(std::lround(std::clamp(c[k], 0.0f, 1.0f) * 255.0));
  return b;
}

// Plain Coin's triangles: each takes its first corner's diffuse colour.
Figures coinFigures(SoNode* root) {
  const std::vector<CoinTriangle> triangles = coinTriangles(root);
  Figures f{int(triangles.size()), totalArea(triangles), {}};
  for (const CoinTriangle& t : triangles) ++f.colours[bytes(t[0].diffuse)];
  return f;
}

// The import's: each facet takes the colour of the innermost object that
// gives one, Coin's default where none does.
void addFigures(GEN3D* object, std::array<int, 3> colour, Figures* f) {
  if (object->ownColour) colour = {object->rgb[0], object->rgb[1], object->rgb[2]};
  if (object->status & kKindGroup) {
    for (GEN3D* member : sgtest::members(object)) addFigures(member, colour, f);
    return;
  }
  if (!(object->status & kKindShape)) return;
  const REP3D* mesh = sgtest::rep(object);
  f->triangles += mesh->numFacets;
  f->area += sgtest::meshArea(mesh);
  f->colours[colour] += mesh->numFacets;
}

constexpr std::array<int, 3> kCoinsDefaultColour{204, 204, 204};

// Those that hold a member of another kind than a field where an
// Appearance holds its material (the geometries and the groups), and the
// drag sensors, whose field there holds bytes Coin never set.
const char* const kMemberAtTheMaterial[] = {
    "Anchor", "Billboard", "Box", "Collision", "Cone", "Cylinder", "CylinderSensor", "ElevationGrid", "Extrusion",
    "Group", "IndexedFaceSet", "IndexedLineSet", "LOD", "PlaneSensor", "PointSet", "Sphere", "SphereSensor",
    "Switch", "Text", "Transform"};

struct AppearanceForm {
  std::string name;
  std::string text;
  bool read;         // else refused
  std::string says;  // read: the note (none when empty); refused: the reason
  std::string coin;  // the scene Coin's traversal is held to, when not text
};

std::string noteOf(const std::string& type, int shapes) {
  return std::string(std::string_view("AEIOU").find(type.front()) != std::string_view::npos ? "an " : "a ") + type +
         " stands as the appearance of " + std::to_string(shapes) + (shapes == 1 ? " Shape" : " Shapes") +
         ": read as Coin reads it, as a node drawn before the shape's geometry";
}

// type as the file names it.
std::string refusalOf(const std::string& type) {
  const bool vowel = std::string_view("AEIOU").find(type.front()) != std::string_view::npos;
  return std::string("a Shape's appearance holds ") + (vowel ? "an " : "a ") + type +
         ", which does not stand as an appearance";
}

// The refusal of a form whose appearance the text writes in place names
// its line.
std::string refusalOf(const std::string& type, int line) {
  return refusalOf(type) + " (line " + std::to_string(line) + ")";
}

std::vector<AppearanceForm> forms() {
  std::vector<AppearanceForm> rows;
  rows = {
      {"MaterialColoursTheGeometry",
       kVrml + "Shape { appearance Material { diffuseColor 1 0 0 } geometry Box { } }", true, noteOf("Material", 1),
       ""},
      {"MaterialGivenNoColour", kVrml + "Shape { appearance Material { diffuseColor 0 0 0 } geometry Box { } }", true,
       noteOf("Material", 1), ""},
      // A flag where the material stands: FALSE leaves Coin's pointer null.
      {"LightSwitchedOff", kVrml + "Shape { appearance DirectionalLight { on FALSE } geometry Box { } }", true,
       noteOf("DirectionalLight", 1), ""},
      {"ShapeInTheAppearance",
       kVrml + "Shape { appearance Shape { appearance Appearance { material Material { diffuseColor 0 0 1 } }"
               " geometry Cone { } } geometry Box { } }",
       true, noteOf("Shape", 1), ""},
      {"Prototype",
       kVrml + "PROTO Red [ ] { Material { diffuseColor 1 0 0 } }\nShape { appearance Red { } geometry Box { } }",
       true, noteOf("Material", 1), ""},
      {"PrototypeInterface",
       kVrml + "PROTO S [ field SFNode look NULL ] { Shape { appearance IS look geometry Box { } } }\n"
               "S { look Material { diffuseColor 0 0 1 } }",
       true, noteOf("Material", 1), ""},
      {"RouteOfAMaterial",
       kVrml + "DEF A Appearance { material Material { diffuseColor 0 1 0 } }\nDEF B Shape { geometry Box { } }\n"
               "ROUTE A.material TO B.appearance",
       true, noteOf("Material", 1), ""},
      // Coin never draws the choice: nothing of it is noted or refused.
      {"InAHiddenChoice",
       kVrml + "Switch { whichChoice -1 choice [ Shape { appearance Box { } geometry Box { } } ] }\n"
               "Shape { geometry Box { } }",
       true, "", ""},
      {"SharedShapeNotedOnce",
       kVrml + "DEF S Shape { appearance Material { diffuseColor 1 0 0 } geometry Box { } }\n"
               "Transform { translation 3 0 0 children [ USE S ] }\n"
               "Shape { appearance Material { diffuseColor 0 1 0 } geometry Sphere { } }",
       true, noteOf("Material", 2), ""},
      {"BesideAnAppearance",
       kVrml + "Shape { appearance Appearance { material Material { diffuseColor 0 0 1 } } geometry Box { } }\n"
               "Shape { appearance Material { diffuseColor 1 1 0 } geometry Cone { } }",
       true, noteOf("Material", 1), ""},
      // A prototype with no body stands in empty, as one that cannot be
      // read does (Coin's shape would read its Group's members).
      {"EmptyPrototype", kVrml + "PROTO E [ ] { }\nShape { appearance E { } geometry Box { } }", true, "",
       kVrml + "Shape { geometry Box { } }"},
      {"ThroughAPrototype",
       kVrml + "PROTO S [ field SFNode look NULL ] { Shape { appearance IS look geometry Box { } } }\n"
               "S { look Box { } }",
       false, refusalOf("Box"), ""},
      {"ThroughARoute",
       kVrml + "DEF A Shape { geometry Box { size 1 1 1 } }\nDEF B Shape { geometry Sphere { } }\n"
               "ROUTE A.geometry TO B.appearance",
       false, refusalOf("Box"), ""},
      {"TransformOfAShape",
       kVrml + "Shape { appearance Transform { children Shape { geometry Box { } } } geometry Sphere { } }", false,
       refusalOf("Transform", 2), ""},
      // Coin's traversal takes a Text's font style for one unasked.
      {"TextWithAFontStyleOfAnotherType",
       kVrml + "Shape { appearance FontStyle { } geometry Text { string \"a\" fontStyle Box { } } }", false,
       "the field fontStyle of a VRMLText takes a VRMLFontStyle, not the VRMLBox it holds", ""},
      // Inventor nodes: some end before the material's place.
      {"InventorCallback", kVrml + "Shape { appearance Callback { } geometry Box { } }", false,
       refusalOf("Callback", 2), ""},
      // Coin's shape branches on the unit's bytes at the material's place.
      {"InventorTextureUnit", kVrml + "Shape { appearance TextureUnit { } geometry Box { } }", false,
       refusalOf("TextureUnit", 2), ""},
      {"InventorTextureFunction",
       "#Inventor V2.1 ascii\nVRMLShape { appearance TextureCoordinateDefault { } geometry VRMLBox { } }", false,
       refusalOf("TextureCoordinateDefault", 2), ""},
      {"InventorInfo", "#Inventor V2.1 ascii\nVRMLShape { appearance Info { } geometry VRMLBox { } }", true,
       noteOf("Info", 1), ""},
  };
  return rows;
}

class AppearanceOfAnotherType : public ImportTest, public ::testing::WithParamInterface<AppearanceForm> {
 protected:
  // Imports the form into the window beside what earlier forms left there.
  void expectForm(const AppearanceForm& form) {
    const size_t before = scene().size();
    errSetStrError("");
    const bool read = importText(form.text);
    const std::string said = errGetLongError();
    ASSERT_EQ(read, form.read) << said;
    const std::vector<GEN3D*> all = scene();
    const std::vector<GEN3D*> made(all.begin() + std::ptrdiff_t(before), all.end());
    if (!form.read) {
      EXPECT_NE(said.find(form.says), std::string::npos) << said;
      EXPECT_TRUE(made.empty());
      return;
    }
    if (form.says.empty()) EXPECT_EQ(said.find("stands as the appearance"), std::string::npos) << said;
    else EXPECT_NE(said.find(form.says), std::string::npos) << said;
    CoinScene coin(form.coin.empty() ? form.text : form.coin);
    ASSERT_TRUE(coin.ok()) << coin.messages();
    const Figures expected = coinFigures(coin.root());
    ASSERT_GT(expected.triangles, 0);
    Figures got;
    for (GEN3D* object : made) addFigures(object, kCoinsDefaultColour, &got);
    EXPECT_EQ(got.triangles, expected.triangles);
    EXPECT_NEAR(got.area, expected.area, 1e-4 * expected.area);
    EXPECT_EQ(got.colours, expected.colours);
  }
};

TEST_P(AppearanceOfAnotherType, IsReadAsCoinDrawsItOrRefused) { expectForm(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Forms, AppearanceOfAnotherType, ::testing::ValuesIn(forms()), sgtest::RowName());

// Coin's own traversal settles a loop of fields before the import's: the
// graph check refuses such a shape then, and leaves it to the import's
// traversal otherwise.
TEST_F(AppearanceOfAnotherType, IsCheckedBeforeCoinTraversesALoopOfFields) {
  const std::string shape = "Shape { appearance Box { } geometry Box { } }\n";
  const std::string loop = "DEF A Transform { } DEF B Transform { }\nROUTE A.translation_changed TO B.set_translation\n"
                           "ROUTE B.translation_changed TO A.set_translation\n";
  CoinScene looped(kVrml + loop + shape);
  ASSERT_TRUE(looped.ok()) << looped.messages();
  errSetStrError("");
  EXPECT_FALSE(SoToJ3DAction::checkGraph(looped.root()));
  EXPECT_NE(std::string(errGetLongError()).find(refusalOf("Box")), std::string::npos) << errGetLongError();
  CoinScene plain(kVrml + shape);
  ASSERT_TRUE(plain.ok()) << plain.messages();
  EXPECT_TRUE(SoToJ3DAction::checkGraph(plain.root())) << errGetLongError();
}

// Every VRML 97 node type Coin makes, given its defaults.
TEST_F(AppearanceOfAnotherType, EveryVrmlNodeType) {
  CoinScene start(kVrml);
  SoTypeList types;
  SoType::getAllDerivedFrom(SoNode::getClassTypeId(), types);
  int forms = 0;
  for (int i = 0; i < types.getLength(); ++i) {
    const std::string coinName = types[i].getName().getString();
    if (!types[i].canCreateInstance() || !coinName.starts_with("VRML") || coinName == "VRMLAppearance") continue;
    const std::string type = coinName.substr(std::string_view("VRML").size());
    SCOPED_TRACE(type);
    const bool member = std::find(std::begin(kMemberAtTheMaterial), std::end(kMemberAtTheMaterial), type) !=
                        std::end(kMemberAtTheMaterial);
    expectForm({type, kVrml + "Shape { appearance " + type + " { } geometry Box { } }", !member,
                member ? refusalOf(type, 2) : noteOf(type, 1), ""});
    ++forms;
  }
  EXPECT_GT(forms, int(std::size(kMemberAtTheMaterial)));
}

}  // namespace
}  // namespace sgtest::appearance
