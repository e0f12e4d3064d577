// Engines as Coin evaluates them.  The padded-input table is held to what
// Coin does with every engine type it registers, each input empty in turn,
// evaluated in a child process (a read before an empty array ends it with a
// signal, or the sanitizer's report); the keeper is held to every type Coin
// creates, to failed reads, and to chains released on a small stack.
#include <fcntl.h>
#include <fenv.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <Inventor/SbBox3f.h>
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/VRMLnodes/SoVRMLTransform.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/engines/SoConcatenate.h>
#include <Inventor/engines/SoEngine.h>
#include <Inventor/engines/SoGate.h>
#include <Inventor/engines/SoNodeEngine.h>
#include <Inventor/engines/SoSelectOne.h>
#include <Inventor/fields/SoMFFloat.h>
#include <Inventor/fields/SoMField.h>
#include <Inventor/lists/SoFieldList.h>
#include <Inventor/lists/SoTypeList.h>
#include <Inventor/nodes/SoSeparator.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "coin_check.h"
#include "check/engine_check.h"
#include "check/loop_settling.h"
#include "geokern/memory.h"
#include "sgbridge/coin_read_keeper.h"
#include "sgbridge/sgbridge.h"
#include "sgbridge/so_to_j3d_action.h"

namespace enginecheck_test {
namespace {

using sgtest::runsCleanly;

// The engines Coin reads with an input type of their own take multiple
// floats here; every other type as Coin makes it.
SoFieldContainer* makeEngine(SoType type) {
  const SoType floats = SoMFFloat::getClassTypeId();
  if (type.isDerivedFrom(SoConcatenate::getClassTypeId())) return new SoConcatenate(floats);
  if (type.isDerivedFrom(SoGate::getClassTypeId())) return new SoGate(floats);
  if (type.isDerivedFrom(SoSelectOne::getClassTypeId())) return new SoSelectOne(floats);
  return type.canCreateInstance() ? static_cast<SoFieldContainer*>(type.createInstance()) : nullptr;
}

std::vector<SoType> engineTypes() {
  SoTypeList types;
  SoType::getAllDerivedFrom(SoEngine::getClassTypeId(), types);
  SoType::getAllDerivedFrom(SoNodeEngine::getClassTypeId(), types);
  std::vector<SoType> out;
  for (int i = 0; i < types.getLength(); ++i) out.push_back(types[i]);
  return out;
}

std::vector<std::string> multipleInputs(SoFieldContainer* engine) {
  SoFieldList fields;
  const int count = engine->getFields(fields);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    if (!fields[i]->isOfType(SoMField::getClassTypeId())) continue;
    SbName name;
    engine->getFieldName(fields[i], name);
    names.push_back(name.getString());
  }
  return names;
}

// Evaluates and frees an engine of the type whose multiple-value inputs
// all hold values but empty, which is read as a file gives it "[]".
void evaluateWithEmpty(SoType type, const std::string& empty) {
  SoFieldContainer* engine = makeEngine(type);
  engine->ref();
  for (const std::string& name : multipleInputs(engine)) {
    auto* input = static_cast<SoMField*>(engine->getField(name.c_str()));
    if (name == empty) input->set("[]");
    else if (input->getNum() == 0) input->setNum(1);
  }
  if (engine->isOfType(SoEngine::getClassTypeId())) static_cast<SoEngine*>(engine)->evaluateWrapper();
  else static_cast<SoNodeEngine*>(engine)->evaluateWrapper();
  engine->unref();
}

bool padded(SoType type, const std::string& input) {
  for (const sgbridge::PaddedInputs& row : sgbridge::paddedEngineInputs())
    if (type.getName() == row.engine)
      for (const char* const* name = row.inputs; *name; ++name)
        if (input == *name) return true;
  return false;
}

class EngineInputs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sgbridgeInitCoin(); }
};

TEST_F(EngineInputs, PaddedAreExactlyWhatCoinCannotEvaluateEmpty) {
  int cases = 0;
  for (const SoType type : engineTypes()) {
    SoFieldContainer* engine = makeEngine(type);
    if (!engine) continue;  // abstract, or made by Coin for a connection only
    engine->ref();
    const std::vector<std::string> inputs = multipleInputs(engine);
    engine->unref();
    const char* name = type.getName().getString();
    EXPECT_TRUE(runsCleanly([&] { evaluateWithEmpty(type, ""); })) << name << " with every input held";
    for (const std::string& input : inputs) {
      ++cases;
      EXPECT_EQ(!runsCleanly([&] { evaluateWithEmpty(type, input); }), padded(type, input))
          << name << "'s input " << input << " empty beside the others";
    }
  }
  EXPECT_GT(cases, 50);
  // Every row names an engine Coin registers and its own inputs.
  for (const sgbridge::PaddedInputs& row : sgbridge::paddedEngineInputs()) {
    const SoType type = SoType::fromName(row.engine);
    ASSERT_FALSE(type == SoType::badType()) << row.engine;
    SoFieldContainer* engine = makeEngine(type);
    engine->ref();
    for (const char* const* input = row.inputs; *input; ++input)
      EXPECT_TRUE(engine->getField(*input)) << row.engine << " has no input " << *input;
    engine->unref();
  }
}

// ---- The keeper ---------------------------------------------------------------------------

TEST_F(EngineInputs, KeeperHoldsEveryTypeCoinCreatesWhileItReads) {
  SoTypeList types;
  SoType::getAllDerivedFrom(SoBase::getClassTypeId(), types);
  std::vector<SoType> creatable;
  for (int i = 0; i < types.getLength(); ++i)
    if (types[i].canCreateInstance()) creatable.push_back(types[i]);
  ASSERT_GT(creatable.size(), 200u);
  int engines = 0;
  {
    sgbridge::CoinReadKeeper keeper;
    for (const SoType type : creatable) {
      auto* made = static_cast<SoBase*>(type.createInstance());
      if (!made) continue;
      // Coin frees a duplicate global field by its own count.
      if (type.getName() == "GlobalField") {
        EXPECT_EQ(made->getRefCount(), 0);
        made->ref();
        made->unref();
        continue;
      }
      EXPECT_EQ(made->getRefCount(), 1) << type.getName().getString();
      if (type.isDerivedFrom(SoEngine::getClassTypeId())) ++engines;
    }
    EXPECT_GT(engines, 25);
    keeper.endReading();
    SoBase* after = static_cast<SoBase*>(SoSeparator::getClassTypeId().createInstance());
    EXPECT_EQ(after->getRefCount(), 0) << "held after the reading ended";
    after->ref();
    after->unref();
  }
  EXPECT_EQ(sgbridge::CoinReadKeeper::current(), nullptr);
}

const std::string kIv = "#Inventor V2.1 ascii\n";
const std::string kEmptyX = "Coordinate3 { point = ComposeVec3f { x [] y [0 1 0] z [0 0 0] } . vector }";

struct FailedRead {
  const char* name;
  std::string text;
};

class FailedReads : public EngineInputs, public ::testing::WithParamInterface<FailedRead> {};

// Coin frees what a failed read made before the reader sees it: held, the
// engine is settled first, and named.
TEST_P(FailedReads, FreeNoEngineInsideCoin) {
  const std::string text = GetParam().text;
  EXPECT_TRUE(runsCleanly([&] {
    std::string engines;
    {
      sgbridge::CoinReadKeeper keeper;
      SoInput in;
      in.setBuffer(text.data(), text.size());
      SoSeparator* root = SoDB::readAll(&in);
      keeper.endReading();
      if (root) _exit(3);
      engines = keeper.settleEngines();
    }
    if (engines.find("(ComposeVec3f's input x)") == std::string::npos) _exit(2);
  }));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FailedReads,
    ::testing::Values(FailedRead{"CutAfterTheEngine", kIv + "Separator { " + kEmptyX + " IndexedFaceSet {"},
                      FailedRead{"UnknownNodeAfterIt", kIv + "Separator { " + kEmptyX + " Bogus {} }"},
                      FailedRead{"Vrml1", "#VRML V1.0 ascii\nSeparator { " + kEmptyX + " Bogus {} }"},
                      FailedRead{"InAFieldOfANodeInAField",
                                 kIv + "Separator { IndexedFaceSet { vertexProperty VertexProperty { vertex = "
                                       "ComposeVec3f { x [] y [0 1 0] } . vector } } Bogus {} }"}),
    [](const auto& info) { return std::string(info.param.name); });

// A chain of n links, each reading the one before it through a USE, held
// where no traversal goes; the end of the chain read by the scene.  cut:
// the file ends in an unknown node after the chain.
std::string chain(const std::string& kind, int n, bool cut) {
  std::string text = kIv + "Separator { Switch { whichChild -1 DEF L0 Material { shininess 0.5 }\n";
  for (int i = 1; i <= n; ++i) {
    const std::string at = std::to_string(i), before = std::to_string(i - 1);
    if (kind == "engines")
      text += "Material { shininess = DEF E" + at + " Calculator { a = " + (i == 1 ? "USE L0 . shininess" : "USE E" + before + " . oa") + " expression \"oa = a\" } . oa }\n";
    else if (kind == "fields")
      text += "DEF L" + at + " Material { shininess = USE L" + before + " . shininess }\n";
    else if (kind == "wrapped")  // each link made before what it holds, which holds the link made before it
      text += "DEF L" + at + " Separator { Separator { USE L" + before + " } }\n";
    else
      text += "DEF L" + at + " SceneTexture2 { scene USE L" + before + " }\n";
  }
  text += "} ";
  if (kind == "engines") text += "Material { shininess = USE E" + std::to_string(n) + " . oa } ";
  if (kind == "fields") text += "Material { shininess = USE L" + std::to_string(n) + " . shininess } ";
  return text + (cut ? "Bogus {" : "Cube {} }");
}

// Coin follows a chain link by link when it evaluates, frees or fails to
// read it: on a thread with room for a few hundred levels of Coin's calls,
// a chain of thousands is read, checked, traversed and released.
constexpr int kChainLinks = 5000;
constexpr size_t kSmallStack = size_t(512) << 10;

void readCheckTraverseRelease(const std::string& text) {
  sgbridge::CoinReadKeeper keeper;
  SoInput in;
  in.setBuffer(text.data(), text.size());
  SoSeparator* root = SoDB::readAll(&in);
  keeper.endReading();
  if (!root) return;
  root->ref();
  if (SoToJ3DAction::checkGraph(root)) {
    SoCallbackAction action;
    action.apply(root);
  }
  root->unref();
}

void onSmallStack(const std::string& text) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kSmallStack);
  pthread_t thread;
  auto run = [](void* data) -> void* {
    readCheckTraverseRelease(*static_cast<const std::string*>(data));
    return nullptr;
  };
  if (pthread_create(&thread, &attributes, run, const_cast<std::string*>(&text)) != 0) _exit(4);
  pthread_join(thread, nullptr);
}

struct Chain {
  const char* kind;
  bool cut;
};

class Chains : public EngineInputs, public ::testing::WithParamInterface<Chain> {};

TEST_P(Chains, AreFollowedWithoutRecursion) {
  const std::string text = chain(GetParam().kind, kChainLinks, GetParam().cut);
  EXPECT_TRUE(runsCleanly([&] { onSmallStack(text); }));
}

INSTANTIATE_TEST_SUITE_P(Kinds, Chains,
                         ::testing::Values(Chain{"engines", false}, Chain{"engines", true}, Chain{"fields", false},
                                           Chain{"fields", true}, Chain{"nodes", false}, Chain{"nodes", true},
                                           Chain{"wrapped", false}, Chain{"wrapped", true}),
                         [](const auto& info) {
                           return std::string(info.param.kind) + (info.param.cut ? "Cut" : "Whole");
                         });

// The walk follows a chain of engines to its far end: the engine that
// cannot be evaluated is three engines upstream of the node it feeds.
TEST_F(EngineInputs, FarUpstreamEngineIsNamed) {
  std::string link = "ComposeVec3f { x [] y [0 1 0] } . vector";
  for (int i = 0; i < 3; ++i) link = "Calculator { A = " + link + " expression \"oA = A\" } . oA";
  const std::string text = kIv + "Separator { Switch { whichChild -1 Coordinate3 { point = " + link + " } } Cube {} }";
  EXPECT_TRUE(runsCleanly([&] {
    SoInput in;
    in.setBuffer(text.data(), text.size());
    SoSeparator* root = SoDB::readAll(&in);
    if (!root) _exit(3);
    root->ref();
    if (SoToJ3DAction::checkGraph(root)) _exit(2);
    if (!std::strstr(errGetLongError(), "(ComposeVec3f's input x)")) _exit(5);
    root->unref();
  }));
}

// Coin evaluates a VRML interpolator only where a field it feeds is read
// while dirty: T3, connected after its inputs were read and never notified
// since, leaves T2 as the file gives it, and T0 follows T2 through T1.  The
// walk leaves the same values as Coin's own reading of them.
TEST(NodeEngines, AreEvaluatedOnlyWhereCoinReadsADirtyFieldTheyFeed) {
  const std::string text =
      "#VRML V2.0 utf8\n"
      "DEF T0 Transform { children Shape { geometry Box {} } }\n"
      "DEF T1 PositionInterpolator { key [0 1] keyValue [0 0 0, 1 1 1] }\n"
      "DEF T2 Transform { translation 1 0 0 }\n"
      "DEF T3 PositionInterpolator { key [0 1] keyValue [0 0 0, 1 1 1] }\n"
      "ROUTE T1.value_changed TO T0.set_translation\n"
      "ROUTE T2.translation_changed TO T1.set_keyValue\n"
      "ROUTE T3.value_changed TO T2.set_translation\n";
  const auto translation = [](const sgtest::CoinScene& scene, int child) {
    return static_cast<SoVRMLTransform*>(scene.root()->getChild(child))->translation.getValue();
  };
  const sgtest::CoinScene plain(text);
  ASSERT_TRUE(plain.ok()) << plain.messages();
  EXPECT_EQ(translation(plain, 0), SbVec3f(1, 0, 0));
  const sgtest::CoinScene settled(text);
  ASSERT_TRUE(settled.ok()) << settled.messages();
  EXPECT_TRUE(sgbridge::settleEngines(settled.root(), {}, false).emptyInput.empty());
  EXPECT_EQ(translation(settled, 2), SbVec3f(1, 0, 0));
  EXPECT_EQ(translation(settled, 0), SbVec3f(1, 0, 0));
}


// What a traversal of a graph draws: its triangles, their box in the
// scene's axes, and the first one's diffuse colour, and its first
// corner's normal and texture coordinates.
struct Drawn {
  int triangles = 0;
  float box[6] = {0, 0, 0, 0, 0, 0};
  float colour[3] = {0, 0, 0};
  float normal[3] = {0, 0, 0};
  float texture[2] = {0, 0};
};
// A child writes it to its parent through a pipe, byte for byte.
static_assert(std::is_trivially_copyable_v<Drawn>);

Drawn drawnBy(SoNode* root) {
  const std::vector<sgtest::CoinTriangle> triangles = sgtest::coinTriangles(root);
  Drawn drawn;
  drawn.triangles = int(triangles.size());
  if (triangles.empty()) return drawn;
  const SbBox3f box = sgtest::cornerBox(triangles);
  const sgtest::CoinCorner& first = triangles.front()[0];
  for (int i = 0; i < 3; ++i) {
    drawn.box[i] = box.getMin()[i], drawn.box[3 + i] = box.getMax()[i];
    drawn.colour[i] = first.diffuse[i];
    drawn.normal[i] = first.normal[i];
    if (i < 2) drawn.texture[i] = first.texture[i];
  }
  return drawn;
}

// Plain Coin's read and traversal of the text, in a child process (a loop
// Coin cannot follow ends only the child); false when the child fails.
bool plainCoinDraws(const std::string& text, Drawn* drawn) {
  int ends[2];
  if (pipe(ends) != 0) return false;
  const bool ran = runsCleanly([&] {
    const sgtest::CoinScene plain(text);
    if (!plain.ok()) _exit(3);
    const Drawn made = drawnBy(plain.root());
    if (write(ends[1], &made, sizeof made) != ssize_t(sizeof made)) _exit(4);
  });
  close(ends[1]);
  const bool got = read(ends[0], drawn, sizeof *drawn) == ssize_t(sizeof *drawn);
  close(ends[0]);
  return ran && got;
}

// The import's read: Coin reading under the keeper, the graph check (which
// settles the engines and loops), then the same traversal.
Drawn importedDraws(const std::string& text) {
  sgbridge::CoinReadKeeper keeper;
  SoInput in;
  in.setBuffer(text.data(), text.size());
  SoSeparator* root = SoDB::readAll(&in);
  keeper.endReading();
  if (!root) return {-1, {}};
  root->ref();
  Drawn drawn{-2, {}};
  if (SoToJ3DAction::checkGraph(root)) drawn = drawnBy(root);
  root->unref();
  return drawn;
}

struct LoopForm {
  const char* name;
  std::string text;
  friend void PrintTo(const LoopForm& form, std::ostream* out) { *out << form.name; }
};

const std::string kVrml = "#VRML V2.0 utf8\n";
const std::string kBox = " children Shape { geometry Box { } }";

// A VRML Transform inside the one it ROUTEs its field to and from.
std::string nestedPair(const std::string& field, const std::string& outer, const std::string& inner,
                       const std::string& between, bool innerFirst) {
  const std::string there = "ROUTE A." + field + "_changed TO B.set_" + field + "\n";
  const std::string back = "ROUTE B." + field + "_changed TO A.set_" + field + "\n";
  std::string innerNode = "DEF B Transform { " + field + " " + inner + kBox + " }";
  if (!between.empty()) innerNode = between + " { children " + innerNode + " }";
  return kVrml + "DEF A Transform { " + field + " " + outer + " children " + innerNode + " }\n" +
         (innerFirst ? back + there : there + back);
}

// n sibling Transforms, each ROUTEd into the next, the last into the
// first: Coin goes once round the ring from the first.
std::string ring(int n) {
  std::string text = kVrml, routes;
  for (int i = 0; i < n; ++i) {
    const std::string at = std::to_string(i);
    text += "DEF T" + at + " Transform { translation " + at + " 0 0" + kBox + " }\n";
    routes += "ROUTE T" + at + ".translation_changed TO T" + std::to_string((i + 1) % n) + ".set_translation\n";
  }
  return text + routes;
}

const std::string kShuttle = kIv + "Separator { DEF S Shuttle { translation0 0 4 -1 } Cube { }\n";

class LoopForms : public EngineInputs, public ::testing::WithParamInterface<LoopForm> {};

// A node whose fields of one type are ROUTEd round among themselves.
struct OneNode {
  const char* name;
  bool vrml;
  std::string node;  // "DEF N Cylinder { ... }", to be put into place by scene
  std::vector<const char*> fields;
  std::string (*scene)(const std::string& node);
};

std::string vrmlShape(const std::string& node) { return kVrml + "Shape { geometry " + node + " }\n"; }
std::string vrmlChildren(const std::string& node) { return kVrml + node + "\n"; }
std::string vrmlAppearance(const std::string& node) {
  return kVrml + "Shape { appearance Appearance { material " + node + " } geometry Box { } }\n";
}
std::string ivBeforeCube(const std::string& node) { return kIv + "Separator { " + node + " Cube { } }\n"; }
std::string ivAlone(const std::string& node) { return kIv + "Separator { " + node + " }\n"; }

const OneNode kOneNodes[] = {
    {"VrmlTransform", true, "DEF N Transform { translation 10 0 0 scale 2 3 4 center 0 3 0" + kBox + " }",
     {"translation", "scale", "center"}, vrmlChildren},
    {"VrmlTransformTurns", true,
     "DEF N Transform { rotation 0 0 1 0.785 scaleOrientation 0 1 0 0.3 scale 4 1 1" + kBox + " }",
     {"rotation", "scaleOrientation"}, vrmlChildren},
    {"VrmlCylinder", true, "DEF N Cylinder { radius 0.5 height 3 }", {"radius", "height"}, vrmlShape},
    {"VrmlCone", true, "DEF N Cone { bottomRadius 1 height 6 }", {"bottomRadius", "height"}, vrmlShape},
    {"VrmlMaterial", true, "DEF N Material { diffuseColor 0.9 0.1 0.1 specularColor 0.2 0.7 0.2 "
     "emissiveColor 0.1 0.1 0.6 }", {"diffuseColor", "specularColor", "emissiveColor"}, vrmlAppearance},
    {"IvTransform", false, "DEF N Transform { translation 10 0 0 scaleFactor 2 3 4 center 0 3 0 }",
     {"translation", "scaleFactor", "center"}, ivBeforeCube},
    {"IvTransformTurns", false, "DEF N Transform { rotation 0 0 1 0.785 scaleOrientation 0 1 0 0.3 "
     "scaleFactor 4 1 1 }", {"rotation", "scaleOrientation"}, ivBeforeCube},
    {"IvCube", false, "DEF N Cube { width 1 height 4 depth 2 }", {"width", "height", "depth"}, ivAlone},
    {"IvCylinder", false, "DEF N Cylinder { radius 0.5 height 3 }", {"radius", "height"}, ivAlone},
    {"IvMaterial", false, "DEF N Material { ambientColor 0.1 0.2 0.3 diffuseColor 0.9 0.1 0.1 "
     "emissiveColor 0.1 0.1 0.6 }", {"ambientColor", "diffuseColor", "emissiveColor"}, ivBeforeCube},
};

std::string routeWithin(bool vrml, const std::string& from, const std::string& to) {
  return vrml ? "ROUTE N." + from + "_changed TO N.set_" + to + "\n" : "ROUTE N." + from + " TO N." + to + "\n";
}

// The node with each field given in feeds connected from the field named
// ("translation 10 0 0 = USE N.scaleFactor").
std::string connectedWithin(std::string node, const std::vector<std::pair<std::string, std::string>>& feeds) {
  for (const auto& [field, from] : feeds) {
    const size_t at = node.find(' ' + field + ' ');
    const size_t end = node.find_first_of("}", at);
    size_t value = at + field.size() + 2;
    // The value runs to the next field name or the node's end.
    size_t next = end;
    for (size_t k = value; k < end; ++k)
      if (std::isalpha(static_cast<unsigned char>(node[k]))) {
        next = k - 1;
        break;
      }
    node.insert(next, " = USE N." + from);
  }
  return node;
}

// Every pair of a node's fields ROUTEd to each other, in both orders, and
// (Inventor) connected to each other; the fields of three ROUTEd round.
std::vector<LoopForm> oneNodeLoops() {
  std::vector<LoopForm> forms;
  static std::vector<std::string> names;  // the rows' names live as long as the table
  names.reserve(128);
  const auto add = [&](std::string name, std::string text) {
    names.push_back(std::move(name));
    forms.push_back({names.back().c_str(), std::move(text)});
  };
  for (const OneNode& kind : kOneNodes) {
    const auto& f = kind.fields;
    for (size_t a = 0; a < f.size(); ++a)
      for (size_t b = a + 1; b < f.size(); ++b) {
        const std::string there = routeWithin(kind.vrml, f[a], f[b]), back = routeWithin(kind.vrml, f[b], f[a]);
        const std::string pair = std::string(kind.name) + "_" + f[a] + "_" + f[b];
        add(pair, kind.scene(kind.node) + there + back);
        add(pair + "_RoutesReversed", kind.scene(kind.node) + back + there);
        if (!kind.vrml) add(pair + "_Connected", kind.scene(connectedWithin(kind.node, {{f[a], f[b]}, {f[b], f[a]}})));
      }
    if (f.size() == 3) {
      add(std::string(kind.name) + "_Round", kind.scene(kind.node) + routeWithin(kind.vrml, f[0], f[1]) +
                                                 routeWithin(kind.vrml, f[1], f[2]) +
                                                 routeWithin(kind.vrml, f[2], f[0]));
      add(std::string(kind.name) + "_RoundBack", kind.scene(kind.node) + routeWithin(kind.vrml, f[0], f[2]) +
                                                     routeWithin(kind.vrml, f[2], f[1]) +
                                                     routeWithin(kind.vrml, f[1], f[0]));
    }
  }
  return forms;
}

// An interpolator ROUTEd into one field of a loop between two nodes,
// written before the loop's nodes and after them: Coin's field reads
// from the field ROUTEd into it, never from the interpolator.
struct IntoLoop {
  const char* name;
  std::string interpolator, nodes, into, loop;
};

const IntoLoop kIntoLoops[] = {
    {"Position", "PositionInterpolator { key [ 0 1 ] keyValue [ 0 0 0, 8 0 0 ] }",
     "DEF T Transform { translation 2 2 2" + kBox + " }\nDEF U Transform { translation 5 0 0 }\n",
     "T.set_translation",
     "ROUTE T.translation_changed TO U.set_translation\nROUTE U.translation_changed TO T.set_translation\n"},
    {"Orientation", "OrientationInterpolator { key [ 0 1 ] keyValue [ 0 0 1 0.5, 0 0 1 1 ] }",
     "DEF T Transform { children Shape { geometry Box { size 4 1 1 } } }\nDEF U Transform { rotation 0 1 0 0.3 }\n",
     "T.set_rotation", "ROUTE T.rotation_changed TO U.set_rotation\nROUTE U.rotation_changed TO T.set_rotation\n"},
    {"Scalar", "ScalarInterpolator { key [ 0 1 ] keyValue [ 0.2 0.9 ] }",
     "DEF C Cylinder { radius 1 height 2 }\nDEF D Cylinder { radius 3 height 2 }\nShape { geometry USE C }\n",
     "C.set_radius", "ROUTE C.radius TO D.radius\nROUTE D.radius TO C.radius\n"},
    {"Coordinate", "CoordinateInterpolator { key [ 0 1 ] keyValue [ 0 0 0, 1 0 0, 0 1 0, 0 0 0, 2 0 0, 0 2 0 ] }",
     "DEF C Coordinate { point [ 0 0 0, 5 0 0, 0 5 0 ] }\nDEF D Coordinate { point [ 0 0 0, 3 0 0, 0 3 0 ] }\n"
     "Shape { geometry IndexedFaceSet { coord USE C coordIndex [ 0 1 2 -1 ] } }\n",
     "C.set_point", "ROUTE C.point_changed TO D.set_point\nROUTE D.point_changed TO C.set_point\n"},
    {"Color", "ColorInterpolator { key [ 0 1 ] keyValue [ 0 1 0, 0 0 1 ] }",
     "DEF M Material { diffuseColor 1 0 0 }\nDEF W Material { diffuseColor 0.5 0.5 0.5 }\n"
     "Shape { appearance Appearance { material USE M } geometry Box { } }\n",
     "M.set_diffuseColor",
     "ROUTE M.diffuseColor_changed TO W.set_diffuseColor\nROUTE W.diffuseColor_changed TO M.set_diffuseColor\n"},
    {"PositionIntoOneNode", "PositionInterpolator { key [ 0 1 ] keyValue [ 0 0 0, 8 0 0 ] }",
     "DEF T Transform { translation 10 0 0 scale 2 3 4" + kBox + " }\n", "T.set_translation",
     "ROUTE T.translation TO T.scale\nROUTE T.scale TO T.translation\n"},
};

std::vector<LoopForm> interpolatorsIntoLoops() {
  std::vector<LoopForm> forms;
  static std::vector<std::string> names;
  names.reserve(32);
  for (const IntoLoop& row : kIntoLoops) {
    const std::string feed = "ROUTE I.value_changed TO " + row.into + "\n";
    const std::string interpolator = "DEF I " + row.interpolator + "\n";
    names.push_back(std::string(row.name) + "_Before");
    forms.push_back({names.back().c_str(), kVrml + interpolator + row.nodes + feed + row.loop});
    names.push_back(std::string(row.name) + "_After");
    forms.push_back({names.back().c_str(), kVrml + row.nodes + interpolator + feed + row.loop});
  }
  return forms;
}

// Where Coin's traversal reads a loop first, the step that field reads
// from keeps its value, and the whole loop takes it: the outer Transform
// of a nested pair, whatever the order of the ROUTEs; the Shuttle's
// translation, which its interpolator makes from translation0 and
// translation1.  The import's settled graph draws what plain Coin draws.
TEST_P(LoopForms, DrawAsPlainCoinDraws) {
  const std::string& text = GetParam().text;
  Drawn plain;
  ASSERT_TRUE(plainCoinDraws(text, &plain)) << text;
  ASSERT_GT(plain.triangles, 0) << text;
  const Drawn imported = importedDraws(text);
  EXPECT_EQ(imported.triangles, plain.triangles) << text;
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(imported.box[i], plain.box[i], 1e-5) << "bound " << i << "\n" << text;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(imported.colour[i], plain.colour[i]) << "colour " << i << "\n" << text;
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(imported.normal[i], plain.normal[i], 1e-6) << "normal " << i << "\n" << text;
  for (int i = 0; i < 2; ++i)
    EXPECT_NEAR(imported.texture[i], plain.texture[i], 1e-6) << "texture coordinate " << i << "\n" << text;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LoopForms,
    ::testing::Values(
        LoopForm{"NestedTranslation", nestedPair("translation", "0 4 0", "3 0 0", "", false)},
        LoopForm{"NestedTranslationRoutesReversed", nestedPair("translation", "0 4 0", "3 0 0", "", true)},
        LoopForm{"NestedRotation", nestedPair("rotation", "0 0 1 0.5", "0 0 1 0", "", false)},
        LoopForm{"NestedScale", nestedPair("scale", "2 2 2", "1 1 3", "", true)},
        LoopForm{"GroupBetween", nestedPair("translation", "0 4 0", "3 0 0", "Group", false)},
        LoopForm{"TransformBetween", nestedPair("translation", "0 4 0", "3 0 0", "Transform", true)},
        LoopForm{"Siblings", kVrml + "DEF A Transform { translation 0 4 0" + kBox + " }\n" +
                                 "DEF B Transform { translation 3 0 0" + kBox + " }\n" +
                                 "ROUTE A.translation_changed TO B.set_translation\n" +
                                 "ROUTE B.translation_changed TO A.set_translation\n"},
        LoopForm{"ChildToParentOnly", kVrml + "DEF A Transform { translation 0 4 0 children DEF B Transform { "
                                                  "translation 3 0 0" + kBox + " } }\n" +
                                          "ROUTE B.translation_changed TO A.set_translation\n"},
        LoopForm{"RingOfThree",
                 kVrml + "DEF A Transform { translation 0 4 0 children DEF B Transform { translation 3 0 0 children "
                         "DEF C Transform { translation 0 0 5" + kBox + " } } }\n" +
                     "ROUTE A.translation_changed TO C.set_translation\n"
                     "ROUTE C.translation_changed TO B.set_translation\n"
                     "ROUTE B.translation_changed TO A.set_translation\n"},
        LoopForm{"RingOfAThousandSiblings", ring(1000)},
        LoopForm{"ItsOwnRoute", kVrml + "DEF A Transform { translation 0 4 0" + kBox + " }\n" +
                                    "ROUTE A.translation_changed TO A.set_translation\n"},
        // B takes the last ROUTE into it only: the loop runs through C.
        LoopForm{"TwoRoutesIntoOneField",
                 kVrml + "DEF A Transform { translation 0 4 0 children DEF B Transform { translation 3 0 0 children "
                         "DEF C Transform { translation 0 0 5" + kBox + " } } }\n" +
                     "ROUTE A.translation_changed TO B.set_translation\n"
                     "ROUTE C.translation_changed TO B.set_translation\n"
                     "ROUTE B.translation_changed TO C.set_translation\n"
                     "ROUTE B.translation_changed TO A.set_translation\n"},
        LoopForm{"ChosenChoiceOfASwitch",
                 kVrml + "Switch { whichChoice 1 choice [ DEF A Transform { translation 0 4 0" + kBox +
                     " } DEF B Transform { translation 3 0 0" + kBox + " } ] }\n" +
                     "ROUTE A.translation_changed TO B.set_translation\n"
                     "ROUTE B.translation_changed TO A.set_translation\n"},
        LoopForm{"ThroughAnInterpolator",
                 kVrml + "DEF A Transform { translation 0 4 0 children DEF B Transform { translation 3 0 0" + kBox +
                     " } }\n" +
                     "DEF P PositionInterpolator { key [0 1] keyValue [1 1 1, 2 2 2] }\n"
                     "ROUTE A.translation_changed TO B.set_translation\n"
                     "ROUTE P.value_changed TO A.set_translation\n"
                     "ROUTE B.scale_changed TO A.set_scale\n"},
        LoopForm{"ShuttleRoutes", kShuttle + "ROUTE S.translation1 TO S.translation0\n"
                                             "ROUTE S.translation TO S.translation1 }\n"},
        LoopForm{"ShuttleRoutesReversed", kShuttle + "ROUTE S.translation TO S.translation1\n"
                                                     "ROUTE S.translation1 TO S.translation0 }\n"},
        LoopForm{"ShuttleConnections",
                 kIv + "Separator { DEF S Shuttle { translation0 0 4 -1 = USE S.translation1 "
                       "translation1 0 0 0 = USE S.translation } Cube { } }\n"},
        LoopForm{"Pendulum", kIv + "Separator { DEF P Pendulum { rotation0 0 0 1 1.5 } Cube { width 4 }\n"
                                   "ROUTE P.rotation1 TO P.rotation0\n"
                                   "ROUTE P.rotation TO P.rotation1 }\n"},
        LoopForm{"ThroughACalculator",
                 kIv + "Separator { DEF M Translation { translation 1 2 3 } Cube { }\n"
                       "DEF T Translation { translation = Calculator { A = USE M.translation "
                       "expression \"oA = A + vec3f(1, 0, 0)\" } . oA } Cube { }\n"
                       "ROUTE T.translation TO M.translation }\n"},
        // A loop whose field feeds an engine, and one Coin's traversal
        // reads only where it makes a shape from indices: both walked.
        LoopForm{"LoopFeedsACalculator",
                 kIv + "Separator { DEF A Translation { translation 0 4 0 } Cube { }\n"
                       "DEF B Translation { translation 3 0 0 } Cube { }\n"
                       "DEF C Translation { translation = Calculator { A = USE A.translation "
                       "expression \"oA = A\" } . oA } Cube { }\n"
                       "ROUTE A.translation TO B.translation\nROUTE B.translation TO A.translation }\n"},
        LoopForm{"LoopOfIndices",
                 kIv + "Separator { Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0, 5 5 0 ] }\n"
                       "DEF F IndexedFaceSet { coordIndex [ 0 1 2 -1 ] } "
                       "DEF G IndexedFaceSet { coordIndex [ 0 1 3 -1 ] }\n"
                       "ROUTE F.coordIndex TO G.coordIndex\nROUTE G.coordIndex TO F.coordIndex }\n"},
        LoopForm{"ConnectionThenRoute",
                 kIv + "Separator { DEF A Translation { translation 0 4 0 } Cube { }\n"
                       "Separator { DEF B Translation { translation 3 0 0 = USE A.translation } Cube { } }\n"
                       "ROUTE B.translation TO A.translation }\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A loop beside what the walk settles itself (an engine reading one of
// its fields, a loop of node fields, a vertex property's loop), a loop
// between a drawn property node and one held after its shape, a loop fed
// by a ROUTE written after it: each loop keeps what Coin's code leaves it.
std::string heldAfter(const std::string& geometry, const std::string& held, const std::string& field,
                      const std::string& heldField) {
  return kVrml + "Shape { geometry " + geometry + " }\n" + held + "\nROUTE D." + heldField + "_changed TO C.set_" +
         field + "\nROUTE C." + field + "_changed TO D.set_" + heldField + "\n";
}

const std::string kTriangleCoord = "coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] } coordIndex [ 0 1 2 -1 ]";

INSTANTIATE_TEST_SUITE_P(
    BesideOthers, LoopForms,
    ::testing::Values(
        LoopForm{"ReadByACalculator", kIv + "Separator { DEF K Cube { width 1 height 4 } }\n"
                                            "DEF E Calculator { a = USE K.height expression \"oa = a\" }\n"
                                            "ROUTE K.width TO K.height\nROUTE K.height TO K.width\n"},
        LoopForm{"FeedsAComposeVec3f",
                 kIv + "Separator { DEF K Cylinder { radius 0.5 height 3 }\n"
                       "Translation { translation = ComposeVec3f { x = USE K.radius y = USE K.height z 0 } . vector }\n"
                       "Cube { } }\nROUTE K.radius TO K.height\nROUTE K.height TO K.radius\n"},
        LoopForm{"BesideALoopOfGroups", kVrml + "Shape { geometry DEF Y Cylinder { radius 0.5 height 3 } }\n"
                                                "DEF G Group { }\nDEF H Group { }\n"
                                                "ROUTE G.children TO H.set_children\nROUTE H.children TO G.set_children\n"
                                                "ROUTE Y.height TO Y.set_radius\nROUTE Y.radius TO Y.set_height\n"},
        LoopForm{"BesideAVertexPropertyLoop",
                 kIv + "Separator { DEF K Cube { width 1 height 4 }\nTranslation { translation 3 0 0 }\n"
                       "FaceSet { vertexProperty DEF V VertexProperty { vertex [ 0 0 0, 1 0 0, 0 1 0 ] } } }\n"
                       "DEF W VertexProperty { vertex [ 0 0 0, 2 0 0, 0 2 0 ] }\n"
                       "ROUTE V.vertex TO W.vertex\nROUTE W.vertex TO V.vertex\n"
                       "ROUTE K.width TO K.height\nROUTE K.height TO K.width\n"},
        // The graph check reads a vertex property's texture coordinates
        // before the traversal, last node first: the walk settles the
        // loop, from the node Coin's traversal reads first.
        LoopForm{"VertexPropertyHeldAfter",
                 kIv + "Separator { Texture2 { image 1 1 3 0xff0000 }\n"
                       "FaceSet { vertexProperty DEF V VertexProperty { vertex [ 0 0 0, 1 0 0, 0 1 0 ] "
                       "texCoord [ 0 0, 1 0, 0 1 ] } } }\n"
                       "DEF W VertexProperty { texCoord [ 0.5 0.25, 1 1, 0 0.5 ] }\n"
                       "ROUTE V.texCoord TO W.texCoord\nROUTE W.texCoord TO V.texCoord\n"},
        LoopForm{"CoordinateHeldAfter",
                 heldAfter("IndexedFaceSet { coord DEF C Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] } "
                           "coordIndex [ 0 1 2 -1 ] }",
                           "DEF D Coordinate { point [ 0 0 0, 3 0 0, 0 3 0 ] }", "point", "point")},
        LoopForm{"NormalHeldAfter",
                 heldAfter("IndexedFaceSet { " + kTriangleCoord + " normalPerVertex FALSE "
                           "normal DEF C Normal { vector [ 0 0 1 ] } }",
                           "DEF D Normal { vector [ 1 0 0 ] }", "vector", "vector")},
        LoopForm{"TextureCoordinateHeldAfter",
                 heldAfter("IndexedFaceSet { " + kTriangleCoord + " texCoord DEF C TextureCoordinate { "
                           "point [ 0 0, 1 0, 0 1 ] } } "
                           "appearance Appearance { texture PixelTexture { image 1 1 3 0xff0000 } }",
                           "DEF D TextureCoordinate { point [ 0.5 0.25, 1 1, 0 0.5 ] }", "point", "point")},
        LoopForm{"ColorHeldAfter",
                 heldAfter("IndexedFaceSet { " + kTriangleCoord + " colorPerVertex FALSE "
                           "color DEF C Color { color [ 1 0 0 ] } }",
                           "DEF D Color { color [ 0 0 1 ] }", "color", "color")},
        LoopForm{"CrossSectionHeldAfter",
                 heldAfter("DEF C Extrusion { spine [ 0 0 0, 0 2 0 ] crossSection [ 1 1, 1 -1, -1 -1, -1 1, 1 1 ] }",
                           "DEF D TextureCoordinate { point [ 2 2, 2 -2, -2 -2, -2 2, 2 2 ] }", "crossSection",
                           "point")},
        LoopForm{"SpineHeldAfter",
                 heldAfter("DEF C Extrusion { spine [ 0 0 0, 0 2 0 ] crossSection [ 1 1, 1 -1, -1 -1, -1 1, 1 1 ] }",
                           "DEF D Coordinate { point [ 0 0 0, 0 5 0 ] }", "spine", "point")},
        // Coin reads the loop first where the Box reads the interpolator
        // that reads the loop's keys.
        LoopForm{"ReadFirstThroughAnInterpolator",
                 kVrml + "DEF I PositionInterpolator { key [ 0 1 ] keyValue [ 0.5 2 1, 2 0.5 1 ] }\n"
                         "Shape { geometry DEF B Box { size 2 0.25 4 } }\n"
                         "Shape { geometry IndexedFaceSet { coord DEF C Coordinate { point [ 0 0 0, 3 0 0, 0 3 0 ] } "
                         "coordIndex [ 0 1 2 -1 ] } }\n"
                         "ROUTE I.value_changed TO B.set_size\nROUTE I.keyValue TO C.set_point\n"
                         "ROUTE C.point TO I.set_keyValue\n"},
        LoopForm{"ReadFirstThroughAnInterpolatorIntoATransform",
                 kVrml + "DEF I PositionInterpolator { key [ 0 1 ] keyValue [ 1 1 3, 2 0 -1 ] }\n"
                         "DEF T Transform { translation -1 2 0.5 scale 0.25 3 2 center 1 1 3" + kBox + " }\n"
                         "Shape { geometry IndexedFaceSet { coord DEF C Coordinate { point [ -1 3 3, 0 0 0, 1 3 -1 ] } "
                         "coordIndex [ 0 1 2 -1 ] } }\n"
                         "ROUTE I.value_changed TO T.center\nROUTE C.point TO I.keyValue\n"
                         "ROUTE I.keyValue TO C.point\n"},
        LoopForm{"InterpolatorKeysFirst", kVrml + "DEF S ScalarInterpolator { key [ 0 1 ] keyValue [ 7 8 ] }\n"
                                                  "Shape { geometry DEF Y Cylinder { radius 0.5 height 3 } }\n"
                                                  "ROUTE S.keyValue TO Y.set_radius\nROUTE Y.radius TO S.keyValue\n"},
        LoopForm{"FedAfterTheLoop",
                 kVrml + "DEF T Transform { translation 0.5 2 1 scale 4 0.5 3 center 3 2 3" + kBox + " }\n"
                         "DEF U Transform { translation 7 0 0 }\n"
                         "ROUTE T.translation TO T.center\nROUTE T.center TO T.translation\n"
                         "ROUTE U.translation TO T.translation\n"},
        LoopForm{"FedAfterTheLoopByItsOwnThirdField",
                 kVrml + "DEF T Transform { translation 0.5 2 1 scale 4 0.5 3 center 3 2 3" + kBox + " }\n"
                         "ROUTE T.translation TO T.center\nROUTE T.center TO T.translation\n"
                         "ROUTE T.scale TO T.translation\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Which field of a loop inside one node keeps its value is the order the
// node's own code reads its fields in (a Cylinder's height before its
// radius): the import leaves that to Coin's code.
INSTANTIATE_TEST_SUITE_P(OneNode, LoopForms, ::testing::ValuesIn(oneNodeLoops()),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Interpolators, LoopForms, ::testing::ValuesIn(interpolatorsIntoLoops()),
                         [](const auto& info) { return std::string(info.param.name); });

// The import's read of the text under the keeper, in a child process: the
// graph check's answer, and its last error where it refuses.  Exits 7
// where the check accepts and drawing after it fails.
bool checkedInChild(const std::string& text, bool expected, const char* reason) {
  return runsCleanly([&] {
    sgbridge::CoinReadKeeper keeper;
    SoInput in;
    in.setBuffer(text.data(), text.size());
    SoSeparator* root = SoDB::readAll(&in);
    keeper.endReading();
    if (!root) _exit(3);
    root->ref();
    const bool accepted = SoToJ3DAction::checkGraph(root);
    if (accepted != expected) _exit(2);
    if (!accepted && !std::strstr(errGetLongError(), reason)) _exit(5);
    root->unref();
  });
}

// What the loops feed waits for Coin's traversal to settle them, and is
// checked then as everything else is: an engine fed by a loop has its
// inputs checked (the walk runs it after the traversal, never Coin's
// traversal before the check); a vertex property's texture units fed by
// a loop are held to the same limits as written ones.  A shape Coin makes
// from indices is not made to settle a loop, even one of its own fields:
// its indices, 50 million past its three points, are the conversion's to
// check.
TEST_F(EngineInputs, WhatLoopsFeedIsCheckedOnceCoinSettlesThem) {
  const std::string loop = "ROUTE K.radius TO K.height\nROUTE K.height TO K.radius\n";
  EXPECT_TRUE(checkedInChild(kIv + "Separator { DEF K Cylinder { radius 0.5 height 3 }\n"
                                     "Translation { translation = ComposeVec3f { x = USE K.radius y [ ] z [ 0 1 ] } "
                                     ". vector }\nCube { } }\n" + loop,
                             false, "(ComposeVec3f's input y)"));
  EXPECT_TRUE(checkedInChild(kIv + "Separator { DEF K Cylinder { radius 0.5 height 3 }\n"
                                     "FaceSet { vertexProperty VertexProperty { vertex [ 0 0 0, 1 0 0, 0 1 0 ] "
                                     "texCoord = ComposeVec2f { x = USE K.radius y [ ] } . vector } } }\n" + loop,
                             false, "(ComposeVec2f's input y)"));
  EXPECT_TRUE(checkedInChild(kIv + "Separator { DEF K Cylinder { radius 0.5 height 3 }\n"
                                     "Switch { whichChild -1 DEF A IndexedLineSet { coordIndex [ -5 ] } "
                                     "DEF B IndexedLineSet { coordIndex [ -5 ] } }\n"
                                     "FaceSet { vertexProperty DEF V VertexProperty { vertex [ 0 0 0, 1 0 0, 0 1 0 ] "
                                     "texCoord [ 0 0, 1 0, 0 1 ] textureUnit 0 } } }\n"
                                     "ROUTE A.coordIndex TO B.coordIndex\nROUTE B.coordIndex TO A.coordIndex\n"
                                     "ROUTE A.coordIndex TO V.textureUnit\n" + loop,
                             false, "texture unit -5"));
  EXPECT_TRUE(checkedInChild(kVrml + "Shape { geometry DEF Y Cylinder { radius 0.5 height 3 } }\n"
                                       "Shape { geometry DEF F IndexedFaceSet {\n"
                                       "  coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] }\n"
                                       "  coordIndex [ 0 1 2 -1, 0 1 50000000 -1 ] creaseAngle 0.5 } }\n"
                                       "ROUTE Y.radius TO F.set_creaseAngle\n"
                                       "ROUTE F.creaseAngle TO Y.set_radius\n",
                             true, ""));
}

// A loop through an engine settles as Coin's own traversal settles it,
// drawn or not: a Calculator between two Cubes, a field two ROUTEs feed,
// the loop's other node in a Switch choice or an LOD level Coin never
// draws, a VRML interpolator whose node Coin never draws, an interpolator
// inside a loop with its ROUTEs in either order.
const std::string kCalculatorLoop =
    "DEF E Calculator { a = USE A.height expression \"oa = a\" }\n"
    "Separator { Translation { translation 6 0 0 } DEF D Cube { height = USE E.oa width 0.25 } }\n"
    "ROUTE D.height TO A.width\nROUTE A.width TO A.height\n";
const std::string kInterpolatorOut = "ROUTE I.value_changed TO C.bottomRadius\n";
const std::string kInterpolatorIn = "ROUTE C.bottomRadius TO I.set_fraction\n";
// Its keys give the Cone another radius than its own.
const std::string kOwnFractionCone = kVrml + "Shape { geometry DEF C Cone { bottomRadius 1 height 2 } }\n"
                                             "DEF I ScalarInterpolator { key [ 0 1 ] keyValue [ 0.5 0.25 ] }\n";
const std::string kInterpolatorCone = kVrml + "Shape { geometry DEF C Cone { bottomRadius 0.75 height 3 } }\n"
                                              "DEF I ScalarInterpolator { key [ 0 1 ] keyValue [ 0.75 1 ] }\n";

INSTANTIATE_TEST_SUITE_P(
    ThroughEngines, LoopForms,
    ::testing::Values(
        LoopForm{"EveryNodeDrawn", kIv + "Separator { DEF A Cube { width 2 height 3 } }\n" + kCalculatorLoop},
        LoopForm{"InASwitchChoiceNeverDrawn",
                 kIv + "Switch { whichChild -1 DEF A Cube { width 1.5 height 3 } }\n" + kCalculatorLoop},
        LoopForm{"InAnLodLevelNotTaken",
                 kIv + "LOD { range [ 1000 ] Sphere { radius 0.1 } DEF A Cube { width 1.5 } }\n" + kCalculatorLoop},
        LoopForm{"InNoGroup", kIv + "DEF E Calculator { a = DEF A Cube { width 0.5 height 2 } . height "
                                    "expression \"oa = a\" }\n"
                                    "Separator { Translation { translation 6 0 0 } DEF D Cube { height = USE E.oa } }\n"
                                    "ROUTE D.height TO A.width\nROUTE A.width TO A.height\n"},
        LoopForm{"AFieldTwoRoutesFeed",
                 kIv + "Separator { DEF N0 Cube { width 0.25 height 1.5 } }\n"
                       "Separator { Translation { translation 6 0 0 } DEF N1 Cylinder { radius 3 height 0.5 } }\n"
                       "DEF E0 Calculator { a = USE N0.height expression \"oa = a\" }\n"
                       "Separator { Translation { translation 12 0 0 } "
                       "DEF D Cylinder { height = USE E0.oa radius 0.5 } }\n"
                       "ROUTE D.height TO N0.height\nROUTE N1.radius TO N0.height\nROUTE D.height TO N0.width\n"},
        LoopForm{"ThroughAnInterpolateFloat",
                 kIv + "Separator { DEF A Cube { width 2 height 3 } }\n"
                       "DEF E InterpolateFloat { input0 = USE A.height input1 4 alpha 0.5 }\n"
                       "Separator { Translation { translation 6 0 0 } DEF D Cube { height = USE E.output } }\n"
                       "ROUTE D.height TO A.width\nROUTE A.width TO A.height\n"},
        LoopForm{"InterpolatorAndANodeNeverDrawn",
                 kVrml + "Switch { whichChoice -1 choice Shape { geometry DEF H Cylinder { radius 0.6 } } }\n"
                         "DEF I ScalarInterpolator { key [ 0 1 ] keyValue [ 0 4 ] }\n"
                         "Shape { geometry DEF C Cylinder { radius 0.25 height 0.5 } }\n"
                         "ROUTE H.radius TO I.set_fraction\nROUTE I.value_changed TO C.set_height\n"
                         "ROUTE C.height TO C.radius\nROUTE C.radius TO H.radius\n"},
        LoopForm{"InterpolatorRoundACylinder",
                 kVrml + "Shape { geometry DEF C Cylinder { radius 0.25 height 0.5 } }\n"
                         "DEF I ScalarInterpolator { key [ 0 1 ] keyValue [ 0 4 ] }\n"
                         "ROUTE C.height TO I.set_fraction\nROUTE I.value_changed TO C.set_radius\n"
                         "ROUTE C.radius TO C.set_height\n"},
        LoopForm{"InterpolatorRoundACylinderReadFirst",
                 kVrml + "Shape { geometry DEF C Cylinder { radius 0.25 height 0.5 } }\n"
                         "DEF I ScalarInterpolator { key [ 0 1 ] keyValue [ 0 4 ] }\n"
                         "ROUTE C.radius TO I.set_fraction\nROUTE I.value_changed TO C.set_height\n"
                         "ROUTE C.height TO C.set_radius\n"},
        LoopForm{"InterpolatorRoutedOutFirst", kInterpolatorCone + kInterpolatorOut + kInterpolatorIn},
        LoopForm{"InterpolatorRoutedInFirst", kInterpolatorCone + kInterpolatorIn + kInterpolatorOut},
        // An engine padding inputs, fed by a loop whose fields give it one
        // value each: Coin's drawing of the Cube reads its height, and so
        // the engine, before its width.
        LoopForm{"LoopFeedsAnInterpolateFloatBesideANodeNeverDrawn",
                 kIv + "Switch { whichChild -1 DEF N0 Cube { width 0.25 height 0.5 } }\n"
                       "DEF E0 InterpolateFloat { input0 = USE N0.height input1 4 alpha 0.5 }\n"
                       "Separator { DEF D Cube { height = USE E0.output width 3 } }\n"
                       "ROUTE D.width TO N0.height\nROUTE N0.height TO D.width\n"},
        LoopForm{"LoopFeedsAnInterpolateFloatAllDrawn",
                 kIv + "Separator { DEF N0 Cube { width 0.25 height 0.5 } }\n"
                       "DEF E0 InterpolateFloat { input0 = USE N0.height input1 [ 4, 2 ] alpha 0.5 }\n"
                       "Separator { Translation { translation 6 0 0 } DEF D Cube { height = USE E0.output width 3 } }\n"
                       "ROUTE N0.height TO D.width\nROUTE D.width TO N0.height\n"},
        // An interpolator ROUTEd into its own fraction: nothing Coin draws
        // reads the fraction, and the Cone keeps its own radius.
        LoopForm{"InterpolatorIntoItsOwnFraction", kOwnFractionCone +
                                                       "ROUTE I.value_changed TO I.set_fraction\n"
                                                       "ROUTE C.height TO I.set_fraction\n" + kInterpolatorOut},
        LoopForm{"InterpolatorIntoItsOwnFractionRoutedOutFirst",
                 kOwnFractionCone + kInterpolatorOut + "ROUTE C.height TO I.set_fraction\n"
                                                       "ROUTE I.value_changed TO I.set_fraction\n"},
        LoopForm{"InterpolatorIntoItsOwnFractionAlone",
                 kOwnFractionCone + "ROUTE I.value_changed TO I.set_fraction\n" + kInterpolatorOut}),
    [](const auto& info) { return std::string(info.param.name); });

// A value the file writes after a field's connection is kept, whatever
// engine the connection comes from: Coin reads the field only while it is
// dirty, and the value written last made it clean.  A SelectOne of the
// field's own type writes into the field straight, the others through a
// converter or a type of their own; a node field alike.
INSTANTIATE_TEST_SUITE_P(
    ValueAfterConnection, LoopForms,
    ::testing::Values(
        LoopForm{"SelectOne", kIv + "DEF E SelectOne { type MFFloat input [ 2, 1.5 ] index 1 }\n"
                                    "Separator { Cube { width = USE E.output width 1 } }\n"},
        LoopForm{"SelectOneBesideADirtyField",
                 kIv + "DEF E SelectOne { type MFFloat input [ 2, 1.5 ] index 1 }\n"
                       "Separator { Cube { width = USE E.output width 1 } Cube { height = USE E.output } }\n"},
        LoopForm{"Gate", kIv + "DEF E Gate { type MFFloat input [ 2 ] enable TRUE }\n"
                               "Separator { Cube { width = USE E.output width 1 } }\n"},
        LoopForm{"Concatenate", kIv + "DEF E Concatenate { type MFVec3f input0 [ 0 0 0, 4 0 0, 0 4 0 ] }\n"
                                      "Separator { Coordinate3 { point = USE E.output point [ 0 0 0, 1 0 0, 0 1 0 ] } "
                                      "FaceSet { numVertices 3 } }\n"},
        LoopForm{"Calculator", kIv + "DEF E Calculator { a 2 expression \"oa = a\" }\n"
                                     "Separator { Cube { width = USE E.oa width 1 } }\n"},
        LoopForm{"NodeField", kIv + "DEF C Cube { width 2 }\nSeparator { Cube { width = USE C.width width 1 } }\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every engine of a loop is checked before anything of the loop is
// evaluated, wherever it stands in the loop (not at the step Coin's
// traversal enters the loop by, here), as one outside a loop is: refused,
// naming the engine and its input, where plain Coin crashes.  A padded
// input the loop fills from a list of values cannot be counted before the
// loop runs: refused too.  A padded input the loop fills with one value
// beside others holding values passes: from a field of one value, or from
// a decomposer or a padding engine whose list inputs are given or hold
// one value each (one holding two makes two).
TEST_F(EngineInputs, EnginesInsideALoopAreCheckedBeforeTheLoopRuns) {
  const auto looped = [](const std::string& inputs) {
    return kIv + "Separator { DEF M Translation { translation 1 2 3 } Cube { }\n"
                 "DEF T Translation { translation = ComposeVec3f { " + inputs + " } . vector } Cube { }\n"
                 "ROUTE T.translation TO M.translation }\n";
  };
  EXPECT_TRUE(checkedInChild(looped("x [ ] y = DecomposeVec3f { vector = USE M.translation } . y z [ 0, 0 ]"), false,
                             "(ComposeVec3f's input x)"));
  EXPECT_TRUE(checkedInChild(looped("x = DecomposeVec3f { vector = USE M.translation } . x y [ 1 ] z [ 0 ]"), true, ""));
  const auto interpolated = [&](const char* input1) {
    return looped(std::string("x = InterpolateFloat { input0 = DecomposeVec3f { vector = USE M.translation } . x "
                              "input1 ") +
                  input1 + " } . output y [ 1 ] z [ 0 ]");
  };
  EXPECT_TRUE(checkedInChild(interpolated("[ 1 ]"), true, ""));
  EXPECT_TRUE(checkedInChild(interpolated("[ 1, 2 ]"), false,
                             "cannot tell before Coin evaluates it (ComposeVec3f's input x)"));
  EXPECT_TRUE(checkedInChild(looped("x = Calculator { A = USE M.translation expression \"oa = A[0]\" } . oa y 1 z 0"),
                             false, "(ComposeVec3f's input x)"));
  EXPECT_TRUE(checkedInChild(kIv + "Separator { DEF K Cube { width 2 }\nDEF T Translation { translation = "
                                     "ComposeVec3f { x = USE K.width y [ 1 ] z [ 0 ] } . vector }\nDEF L Cube { "
                                     "width = Calculator { A = USE T.translation expression \"oa = A[0] + 1\" } . oa } "
                                     "}\nROUTE L.width TO K.width\n",
                             true, ""));
}

// The settling traversal makes the shapes whose own fields a loop holds
// and no other: made, each shape costs its triangles (a scene of spheres
// beside one loop would pay for every sphere).
TEST_F(EngineInputs, SettlingMakesOnlyTheLoopsOwnShapes) {
  const std::string text = kIv + "Separator { Sphere { } Sphere { radius 2 } DEF K Cube { width 1 height 4 } "
                                 "Cone { } Cylinder { }\nROUTE K.width TO K.height\nROUTE K.height TO K.width }\n";
  sgtest::CoinScene scene(text);
  ASSERT_TRUE(scene.ok());
  sgbridge::EngineVerdict verdict = sgbridge::settleEngines(scene.root(), {}, false, sgbridge::Loops::ToTraversal);
  ASSERT_TRUE(verdict.left);
  EXPECT_EQ(sgbridge::settleLeftLoops(scene.root(), *verdict.left), 1);
  EXPECT_TRUE(sgbridge::engineRefusal(verdict.left->finish(false)).empty());
}

struct SelfFeed {
  const char* name;
  std::string text;
  const char* reason;
  friend void PrintTo(const SelfFeed& feed, std::ostream* out) { *out << feed.name; }
};

class SelfFeeds : public EngineInputs, public ::testing::WithParamInterface<SelfFeed> {};

// The import's read under the keeper: refused, naming the field the ROUTE
// feeds (the graph check cuts the link, which plain Coin's release of the
// converter Coin puts between the two fields then frees twice; the
// keeper's ordered release frees it once), and released cleanly.
bool importedRefuses(const std::string& text, std::string* reason) {
  sgbridge::CoinReadKeeper keeper;
  SoInput in;
  in.setBuffer(text.data(), text.size());
  SoSeparator* root = SoDB::readAll(&in);
  keeper.endReading();
  if (!root) return false;
  root->ref();
  const bool refused = !SoToJ3DAction::checkGraph(root);
  *reason = errGetLongError();
  root->unref();
  return refused;
}

// A ROUTE that gives a node a node holding it makes a cycle no release
// frees: refused, though Coin's traversal never enters a Switch's choice.
TEST_P(SelfFeeds, AreRefusedNamingTheField) {
  std::string reason;
  ASSERT_TRUE(runsCleanly([&] { importedRefuses(GetParam().text, &reason); }));
  ASSERT_TRUE(importedRefuses(GetParam().text, &reason));
  EXPECT_NE(reason.find(GetParam().reason), std::string::npos) << reason;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SelfFeeds,
    ::testing::Values(
        SelfFeed{"SwitchGivenItself",
                 kVrml + "DEF N0 Appearance { texture DEF N1 Switch { } } Shape { geometry Box { } }\n"
                         "ROUTE N0.texture TO N1.choice ROUTE N1.whichChoice TO N1.whichChoice\n",
                 "a node contains itself (a ROUTE, a connection or a prototype's field gives the choice of "
                 "VRMLSwitch N1 a node that holds it)"},
        SelfFeed{"TransformGivenItsParent",
                 kVrml + "DEF G Group { children [ DEF T Transform { } ] } ROUTE G.children TO T.children\n",
                 "gives the children of VRMLTransform T a node that holds it"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace enginecheck_test
