// Chains Coin follows one call inside another (ROUTEs, interpolators,
// engines, field connections, nodes held in fields) as it reads, evaluates,
// traverses and frees a scene.  The text check weighs the work Coin does
// on a text that grows faster than the text (the notifications its ROUTEs
// pass on, the prototype instances it builds, the connections it scans)
// by what Coin pays for each step, and refuses past about ten seconds of
// Coin's time; everything else is read on the scene's stack, whatever its
// depth, a stack reserved for the links the text holds.  `kyrel convert`
// runs each chain form in a child process whose main thread has a stack
// far smaller than the chain asks for: it ends with exit 0, or exit 1 and
// its reason, never a signal.  Prototypes nested in one another convert
// into the triangles Coin generates for them, every instance released.
#include <gtest/gtest.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SbViewportRegion.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/misc/SoProto.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoShape.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "export_fixture.h"
#include "scene_file_fixture.h"
#include "geokern/memory.h"
#include "sgbridge/coin_read_keeper.h"
#include "sgbridge/sgbridge.h"
#include "sgbridge/so_to_j3d_action.h"

namespace scenechaintest {
namespace {

const std::string kVrml = "#VRML V2.0 utf8\n";
const std::string kIv = "#Inventor V2.1 ascii\n";
std::string str(int n) { return std::to_string(n); }

// n + 1 Transforms, T(i+1) routed to T(i): bottom up, each ROUTE puts a
// master above the chain read so far; top down, each targets a node that
// feeds nothing yet.
std::string routedTransforms(int n, bool bottomUp) {
  std::string text = kVrml;
  for (int i = 0; i <= n; ++i) text += "DEF T" + str(i) + " Transform { translation 1 0 0 }\n";
  text += "Shape { geometry Box {} }\n";
  for (int k = 0; k < n; ++k) {
    const int i = bottomUp ? k : n - 1 - k;
    text += "ROUTE T" + str(i + 1) + ".translation_changed TO T" + str(i) + ".set_translation\n";
  }
  return text;
}

// A chain of n Transforms under two names re-defined in turn, after a
// head that holds a box: each new one routes into the one before it
// (bottom up) or takes a ROUTE from it (top down).
std::string alternatingChain(const std::string& head, int n, bool bottomUp) {
  std::string text = kVrml + "DEF " + head + " Transform { children Shape { geometry Box {} } }\n";
  std::string before = head;
  for (int i = 0; i < n; ++i) {
    const std::string name = (i % 2 == 0) == bottomUp ? "B" : "A";
    const std::string& from = bottomUp ? name : before;
    const std::string& to = bottomUp ? before : name;
    text += "DEF " + name + " Transform { translation 1 0 0 }\nROUTE " + from + ".translation_changed TO " + to +
            ".set_translation\n";
    before = name;
  }
  return text;
}

// The bottom-up chain with two names re-defined in turn: a graph of two
// names, of n + 1 nodes.
std::string reusedNames(int n) { return alternatingChain("A", n, true); }

// A chain written top down with two re-defined names, then one ROUTE into
// its head: one notification walks the whole chain.
std::string routeIntoHead(int n) {
  const std::string text = alternatingChain("FIRST", n, false);
  return text + "DEF TOP Transform { translation 2 0 0 }\nROUTE TOP.translation_changed TO FIRST.set_translation\n";
}

// ScalarInterpolators, each one's value_changed the fraction of the one
// before, written bottom up.
std::string interpolators(int n) {
  std::string text = kVrml + "DEF TGT Transform { children Shape { geometry Box {} } }\n"
                             "DEF S0 PositionInterpolator { key [0 1] keyValue [0 0 0, 1 1 1] }\n"
                             "ROUTE S0.value_changed TO TGT.set_translation\n";
  for (int i = 1; i <= n; ++i)
    text += "DEF S" + str(i) + " ScalarInterpolator { key [0 1] keyValue [0 1] }\nROUTE S" + str(i) +
            ".value_changed TO S" + str(i - 1) + ".set_fraction\n";
  return text;
}

// n links from Material M0 (Calculator engines, connected Material fields,
// or SceneTexture2 nodes each holding the one before), held where no
// traversal goes, the chain's end read by the scene; then `routes` ROUTEs
// into M0 from new Materials, each followed, when evaluated, by a Material
// connected from the chain's end.
std::string chainUnderRoutes(const std::string& kind, int n, int routes, bool evaluated = false) {
  std::string text = kIv + "Separator { Switch { whichChild -1 DEF L0 Material { shininess 0.5 }\n";
  for (int i = 1; i <= n; ++i) {
    const std::string before = "L" + str(i - 1), at = "L" + str(i);
    if (kind == "engines")
      text += "Material { shininess = DEF " + at + " Calculator { a = USE " + before +
              (i == 1 ? ".shininess" : ".oa") + " expression \"oa = a\" } . oa }\n";
    else if (kind == "fields")
      text += "DEF " + at + " Material { shininess = USE " + before + ".shininess }\n";
    else
      text += "DEF " + at + " SceneTexture2 { scene USE " + before + " }\n";
  }
  const std::string end = "L" + str(n) + (kind == "engines" ? ".oa" : ".shininess");
  text += "}\n";
  for (int k = 0; k < routes; ++k) {
    text += "DEF R Material { shininess 0.3 } ROUTE R.shininess TO L0.shininess\n";
    if (evaluated) text += "Material { shininess = USE " + end + " }\n";
  }
  return text + "Cube {} }\n";
}

// n Transforms routed round a loop.
std::string routedLoop(int n) {
  std::string text = kVrml;
  for (int i = 0; i < n; ++i) text += "DEF T" + str(i) + " Transform { children Shape { geometry Box {} } }\n";
  for (int i = 0; i < n; ++i) text += "ROUTE T" + str(i) + ".translation TO T" + str((i + 1) % n) + ".translation\n";
  return text;
}

// n + 1 records of the type, each routed into the one made before it: a
// chain written bottom up, whose notifications pass through any node and
// any engine, and stop at a VRML interpolator already notified.
std::string routedRecords(const std::string& header, const std::string& type, int n) {
  std::string text = header;
  for (int i = 0; i <= n; ++i) text += "DEF T" + str(i) + " " + type + " { }\n";
  for (int i = 0; i < n; ++i) text += "ROUTE T" + str(i + 1) + ".value TO T" + str(i) + ".value\n";
  return text;
}

// n + 1 Calculators, each feeding a Material, routed bottom up from one
// engine's output to the next one's input.
std::string enginesRoutedBottomUp(int n) {
  std::string text = kIv + "Separator { Switch { whichChild -1\n";
  for (int i = 0; i <= n; ++i)
    text += "Material { shininess = DEF E" + str(i) + " Calculator { a 0.5 expression \"oa = a\" } . oa }\n";
  text += "}\n";
  for (int i = 0; i < n; ++i) text += "ROUTE E" + str(i + 1) + ".oa TO E" + str(i) + ".a\n";
  return text + "Cube {} }\n";
}

// A chain of n Materials connected field to field, then `routes` ROUTEs
// into its head, each from the output of an engine a new Material reads.
std::string engineRoutedIntoAHead(int n, int routes) {
  std::string text = chainUnderRoutes("fields", n, 0);
  text.resize(text.size() - std::string("Cube {} }\n").size());
  for (int k = 0; k < routes; ++k)
    text += "Material { shininess = DEF R" + str(k) + " Calculator { a 0.3 expression \"oa = a\" } . oa }\n"
            "ROUTE R" + str(k) + ".oa TO L0.shininess\n";
  return text + "Cube {} }\n";
}

// n + 1 records routed bottom up, Transforms and PositionInterpolators in
// turn: an interpolator notified through a Transform's field passes the
// notification on, however often it was notified.
std::string transformsAndInterpolators(int n) {
  std::string text = kVrml + "DEF T0 Transform { children Shape { geometry Box {} } }\n";
  for (int i = 1; i <= n; ++i)
    text += "DEF T" + str(i) +
            (i % 2 ? " PositionInterpolator { key [0 1] keyValue [0 0 0, 1 1 1] }\n" : " Transform { translation 1 0 0 }\n");
  for (int i = 0; i < n; ++i)
    text += "ROUTE T" + str(i + 1) + ((i + 1) % 2 ? ".value_changed TO T" + str(i) + ".set_translation\n"
                                                  : ".translation_changed TO T" + str(i) + ".set_keyValue\n");
  return text;
}

// A prototype whose body routes n Transforms bottom up, and `instances`
// instances: Coin connects the body's ROUTEs in each instance.
std::string routesInAPrototype(int n, int instances) {
  std::string text = kVrml + "PROTO C [ ] { Group { children [\n";
  for (int i = 0; i <= n; ++i) text += "DEF T" + str(i) + " Transform { translation 1 0 0 }\n";
  text += "Shape { geometry Box {} } ] }\n";
  for (int i = 0; i < n; ++i) text += "ROUTE T" + str(i + 1) + ".translation_changed TO T" + str(i) + ".set_translation\n";
  text += "}\n";
  for (int k = 0; k < instances; ++k) text += "C { }\n";
  return text;
}

// levels prototypes, each holding an instance of the one before (Coin
// builds it as it reads the definition), and one instance of the last.
std::string nestedPrototypes(int levels) {
  std::string text = kVrml + "PROTO P0 [ exposedField SFVec3f t 0 0 0 ] "
                             "{ Transform { translation IS t children Shape { geometry Box {} } } }\n";
  for (int i = 1; i <= levels; ++i)
    text += "PROTO P" + str(i) + " [ exposedField SFVec3f t 0 0 0 ] { P" + str(i - 1) + " { t IS t } }\n";
  return text + "P" + str(levels) + " { t 1 0 0 }\n";
}

// k Calculators each reading one Material's field: Coin scans the field's
// connections as it frees each.
std::string connectionsFromOneField(int k) {
  std::string text = kIv + "Separator { Switch { whichChild -1 DEF M0 Material { shininess 0.5 }\n";
  for (int i = 0; i < k; ++i)
    text += "Material { shininess = Calculator { a = USE M0.shininess expression \"oa = a\" } . oa }\n";
  return text + "} Cube {} }\n";
}

// k Materials each routed from one Material's field: Coin scans the ROUTEs
// leaving the field as it reads each.
std::string routesFromOneField(int k) {
  std::string text = kIv + "Separator { DEF M Material { }\n";
  for (int i = 0; i < k; ++i) text += "DEF X" + str(i) + " Material { } ROUTE M.shininess TO X" + str(i) + ".shininess\n";
  return text + "Cube {} }\n";
}

constexpr const char* kTooCostly = "that would keep Coin busy more than about 10 s";

struct TextRow {
  const char* name;
  std::string text;
  const char* refusal;  // null when the text passes
};

class ReadCost : public ::testing::TestWithParam<TextRow> {
 protected:
  static void SetUpTestSuite() { sgbridgeInitCoin(); }
};

// Each form at its limit and past it, under a sixteenth of the budget
// (the limits of the whole budget take a sanitized build tens of seconds
// to reach; the convert rows below hold the whole budget's bottom-up
// limit, 8,191 links).  The weights behind the limits are Coin's processor
// time a step, measured per form (read_cost.cpp): a bottom-up chain of n
// links makes n (n + 1) / 2 steps.  The costs need no read.
constexpr long long kRowBudgetNs = SoToJ3DAction::kReadBudgetNs / 16;
constexpr const char* kRowTooCostly = "that would keep Coin busy more than about 0.625 s";

TEST_P(ReadCost, IsWeighedAsCoinPaysIt) {
  const TextRow& row = GetParam();
  const bool passes = SoToJ3DAction::checkText(row.text.data(), row.text.size(), nullptr, kRowBudgetNs);
  if (!row.refusal) {
    EXPECT_TRUE(passes) << errGetLongError();
    return;
  }
  ASSERT_FALSE(passes);
  EXPECT_NE(std::string(errGetLongError()).find(row.refusal), std::string::npos) << errGetLongError();
}

constexpr int kRowBottomUpLimit = 2672;
constexpr int kBottomUpLimit = 8191;

INSTANTIATE_TEST_SUITE_P(
    Chains, ReadCost,
    ::testing::Values(TextRow{"BottomUpAtTheBudget", routedTransforms(kRowBottomUpLimit, true), nullptr},
                      TextRow{"BottomUpPastIt", routedTransforms(kRowBottomUpLimit + 1, true), kRowTooCostly},
                      TextRow{"TopDownOfAnyLength", routedTransforms(60000, false), nullptr},
                      // Counted by node: two names make the chain.
                      TextRow{"ReusedNamesAtTheBudget", reusedNames(kRowBottomUpLimit), nullptr},
                      TextRow{"ReusedNamesPastIt", reusedNames(kRowBottomUpLimit + 1), "(line 5348)"},
                      TextRow{"OneRouteIntoAHead", routeIntoHead(60000), nullptr},
                      TextRow{"LoopOfAnyLength", routedLoop(60000), nullptr},
                      // An interpolator notified from another's output stays dirty and
                      // passes nothing on until it is evaluated; one notified through a
                      // node's field passes every notification on.
                      TextRow{"Interpolators", interpolators(60000), nullptr},
                      TextRow{"InterpolatorsBetweenTransformsAtTheBudget",
                              transformsAndInterpolators(kRowBottomUpLimit), nullptr},
                      TextRow{"InterpolatorsBetweenTransformsPastIt", transformsAndInterpolators(kRowBottomUpLimit + 1),
                              kRowTooCostly},
                      // Coin's engines pass on every notification; a connection from
                      // the chain's end evaluates the engines notified since.
                      TextRow{"EnginesUnderRoutesAtTheBudget", chainUnderRoutes("engines", 4096, 339), nullptr},
                      TextRow{"EnginesUnderRoutesPastIt", chainUnderRoutes("engines", 4096, 340), kRowTooCostly},
                      TextRow{"EnginesEvaluatedBetweenRoutesAtTheBudget", chainUnderRoutes("engines", 4096, 180, true),
                              nullptr},
                      TextRow{"EnginesEvaluatedBetweenRoutesPastIt", chainUnderRoutes("engines", 4096, 181, true),
                              kRowTooCostly},
                      // Inventor's nodes cost Coin less a notification than VRML's.
                      TextRow{"ConnectionsUnderRoutesAtTheBudget", chainUnderRoutes("fields", 4096, 1172), nullptr},
                      TextRow{"ConnectionsUnderRoutesPastIt", chainUnderRoutes("fields", 4096, 1173), kRowTooCostly},
                      TextRow{"NodesHeldUnderRoutesAtTheBudget", chainUnderRoutes("nodes", 4096, 1172), nullptr},
                      TextRow{"NodesHeldUnderRoutesPastIt", chainUnderRoutes("nodes", 4096, 1173), kRowTooCostly},
                      // Coin looks a record's name up with the VRML prefix first in VRML 2 text
                      // only: elsewhere an interpolator's short name makes an unknown node.
                      // Coin makes no ROUTE from or into an engine, which is no node.
                      TextRow{"EngineInInventor", routedRecords(kIv, "Calculator", 60000), nullptr},
                      TextRow{"EngineInVrml", routedRecords(kVrml, "Calculator", 60000), nullptr},
                      TextRow{"EnginesRoutedBottomUp", enginesRoutedBottomUp(60000), nullptr},
                      TextRow{"EngineRoutedIntoAChainsHead", engineRoutedIntoAHead(4096, 1173), nullptr},
                      TextRow{"InterpolatorInVrml", routedRecords(kVrml, "ScalarInterpolator", 60000), nullptr},
                      TextRow{"InterpolatorFullNameInVrml", routedRecords(kVrml, "VRMLScalarInterpolator", 60000),
                              nullptr},
                      TextRow{"InterpolatorFullNameInInventor", routedRecords(kIv, "VRMLScalarInterpolator", 60000),
                              nullptr},
                      TextRow{"InterpolatorShortNameInInventor", routedRecords(kIv, "ScalarInterpolator", 4000),
                              kRowTooCostly},
                      TextRow{"NodeInInventor", routedRecords(kIv, "Material", 4000), kRowTooCostly},
                      // Each instance connects the body's ROUTEs again; a body never
                      // instanced costs nothing.
                      // The instance that passes the budget is refused with no word after it.
                      TextRow{"RoutesInAPrototypeAtTheBudget", routesInAPrototype(1000, 1), nullptr},
                      TextRow{"RoutesInAPrototypePastIt", routesInAPrototype(1000, 2), "prototype instances"},
                      TextRow{"RoutesInAPrototypeNeverBuilt", routesInAPrototype(kRowBottomUpLimit + 1, 0), nullptr},
                      TextRow{"NestedPrototypesAtTheBudget", nestedPrototypes(113), nullptr},
                      TextRow{"NestedPrototypesPastIt", nestedPrototypes(114), "prototype instances nested 115 deep"},
                      TextRow{"ConnectionsFromOneFieldAtTheBudget", connectionsFromOneField(15811), nullptr},
                      TextRow{"ConnectionsFromOneFieldPastIt", connectionsFromOneField(15812),
                              "connections from one field"},
                      TextRow{"RoutesFromOneFieldAtTheBudget", routesFromOneField(3788), nullptr},
                      TextRow{"RoutesFromOneFieldPastIt", routesFromOneField(3789), "ROUTE statements leaving one field"}),
    [](const auto& info) { return std::string(info.param.name); });

// The whole budget where it is cheap to reach: prototypes nested 455 deep
// take Coin about ten seconds to build (1,000 levels 48 s).
TEST(ReadBudget, HoldsAboutTenSecondsOfCoin) {
  sgbridgeInitCoin();
  const std::string past = nestedPrototypes(456), within = nestedPrototypes(455);
  EXPECT_TRUE(SoToJ3DAction::checkText(within.data(), within.size())) << errGetLongError();
  EXPECT_FALSE(SoToJ3DAction::checkText(past.data(), past.size()));
  EXPECT_NE(std::string(errGetLongError()).find(kTooCostly), std::string::npos) << errGetLongError();
}

struct ConvertRow {
  const char* name;
  std::string text;
  const char* file;
  const char* refusal;  // null when converted
};

class DeepChains : public ::testing::TestWithParam<ConvertRow> {};

// Far more stack than the child's main thread has (its frames take
// hundreds of bytes a link); cheap enough for the sanitized build.
constexpr int kDeep = 12000;
constexpr const char* kSmallMainStack = "ulimit -s 1024 && ";

TEST_P(DeepChains, ConvertOrAreRefusedNeverASignal) {
  const ConvertRow& row = GetParam();
  exporttest::TempDir dir;
  std::ofstream(dir.path(row.file), std::ios::binary) << row.text;
  const auto run = exporttest::kyrelCommand(
      dir, "convert --quiet --plugins '" KYREL_PLUGIN_DIR "' " + std::string(row.file) + " out.stl", kSmallMainStack);
  if (!row.refusal) {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(exporttest::readFile(dir.path("out.stl")).empty());
    return;
  }
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find(row.refusal), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DeepChains,
    ::testing::Values(ConvertRow{"RouteIntoAHead", routeIntoHead(kDeep), "c.wrl", nullptr},
                      ConvertRow{"Interpolators", interpolators(kDeep), "c.wrl", nullptr},
                      ConvertRow{"EnginesUnderARoute", chainUnderRoutes("engines", kDeep, 1), "c.iv", nullptr},
                      ConvertRow{"ConnectionsUnderARoute", chainUnderRoutes("fields", kDeep, 1), "c.iv", nullptr},
                      ConvertRow{"NodesUnderARoute", chainUnderRoutes("nodes", kDeep, 1), "c.iv", nullptr},
                      ConvertRow{"TopDown", routedTransforms(kDeep, false), "c.wrl", nullptr},
                      ConvertRow{"Loop", routedLoop(300), "c.wrl", nullptr},
                      ConvertRow{"BottomUpShort", routedTransforms(100, true), "c.wrl", nullptr},
                      ConvertRow{"BottomUpPastTheBudget", routedTransforms(kBottomUpLimit + 1, true), "c.wrl",
                                 kTooCostly},
                      ConvertRow{"ReusedNamesPastTheBudget", reusedNames(kDeep), "c.wrl", kTooCostly}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Prototypes nested in one another -------------------------------------------------------

// levels prototypes after P0 (of the body given), each one's body a single
// instance of the one before passing its interface t on by IS; then the
// instances given, of the last.
std::string nestedBodies(int levels, const std::string& firstBody, const std::string& instances) {
  std::string text =
      kVrml + "PROTO P0 [ exposedField SFVec3f t 0 0 0 exposedField SFColor c 1 1 1 ] { " + firstBody + " }\n";
  for (int i = 1; i <= levels; ++i)
    text += "PROTO P" + str(i) + " [ exposedField SFVec3f t 0 0 0 ] { P" + str(i - 1) + " { t IS t } }\n";
  return text + instances;
}

std::string lastOf(int levels) { return "P" + str(levels); }

const std::string kMovedBox = "Transform { translation IS t children Shape { geometry Box {} } }";
const std::string kBox = "Transform { children Shape { geometry Box {} } }";

// The same nesting where no instance takes anything by IS: the prototypes
// have no interface.
std::string nestedWithoutIs(int levels, const std::string& firstBody, const std::string& instances) {
  std::string text = kVrml + "PROTO P0 [] { " + firstBody + " }\n";
  for (int i = 1; i <= levels; ++i) text += "PROTO P" + str(i) + " [] { P" + str(i - 1) + " {} }\n";
  return text + instances;
}

// The nesting of nestedBodies where every other level passes t on by IS and
// the others give nothing, and every third level's inner instance is named.
std::string nestedMixed(int levels, const std::string& instances) {
  std::string text =
      kVrml + "PROTO P0 [ exposedField SFVec3f t 0 0 0 exposedField SFColor c 1 1 1 ] { " + kMovedBox + " }\n";
  for (int i = 1; i <= levels; ++i) {
    const std::string name = i % 3 == 0 ? "DEF N" + str(i) + " " : "";
    const std::string given = i % 2 == 1 ? " { t IS t }" : " {}";
    text += "PROTO P" + str(i) + " [ exposedField SFVec3f t 0 0 0 ] { " + name + "P" + str(i - 1) + given + " }\n";
  }
  return text + instances;
}

// Prototypes declared inside the body of the one that uses them, levels
// deep, the innermost instance's translation passed in by IS.
std::string declaredInBodies(int levels) {
  std::string text = kVrml;
  for (int i = levels; i > 0; --i) text += "PROTO D" + str(i) + " [ exposedField SFVec3f t 0 0 0 ] { ";
  text += "PROTO D0 [ exposedField SFVec3f t 0 0 0 ] { " + kMovedBox + " } ";
  for (int i = 0; i < levels; ++i) text += "D" + str(i) + " { t IS t } } ";
  return text + "\nD" + str(levels) + " { t 1 0 0 }\n";
}

// The triangles Coin generates for the text it reads, through the read
// keeper that the import's own read holds Coin's objects in.
long coinTriangles(const std::string& text) {
  sgbridgeInitCoin();
  long triangles = 0;
  sgbridge::CoinReadKeeper keeper;
  sgbridge::CoinReadKeeper::Input input(text);
  input.setBuffer(text.data(), text.size());
  SoSeparator* root = SoDB::readAll(&input);
  keeper.endReading();
  if (!root) return -1;
  root->ref();
  SoCallbackAction action;
  action.addTriangleCallback(
      SoShape::getClassTypeId(),
      [](void* count, SoCallbackAction*, const SoPrimitiveVertex*, const SoPrimitiveVertex*, const SoPrimitiveVertex*) {
        ++*static_cast<long*>(count);
      },
      &triangles);
  action.apply(root);
  root->unref();
  return triangles;
}

struct NestingRow {
  const char* name;
  std::string text;
  bool gzip;  // the file is written gzipped
};

class NestedPrototypes : public ::testing::TestWithParam<NestingRow> {};

// Coin builds an instance of a prototype whose body is a single instance
// of another by giving one root to an instance of each prototype down the
// nesting, and tells only the last when the root is freed; the import lets
// go of every one of them.  Each form converts (under the sanitizers the
// child's leak check passes) into the triangles Coin generates for it.
TEST_P(NestedPrototypes, ConvertIntoCoinsTrianglesAndReleaseEveryInstance) {
  const NestingRow& row = GetParam();
  exporttest::TempDir dir;
  std::ofstream(dir.path("in.wrl"), std::ios::binary) << row.text;
  std::string input = "in.wrl";
  if (row.gzip) {
    ASSERT_EQ(exporttest::runCommand("gzip -n '" + dir.path("in.wrl") + "'").status, 0);
    input += ".gz";
  }
  const auto run =
      exporttest::kyrelCommand(dir, "convert --quiet --plugins '" KYREL_PLUGIN_DIR "' " + input + " out.stl");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string stl = exporttest::readFile(dir.path("out.stl"));
  long facets = 0;
  for (size_t at = stl.find("facet normal"); at != std::string::npos; at = stl.find("facet normal", at + 1))
    ++facets;
  const long triangles = coinTriangles(row.text);
  EXPECT_GT(triangles, 0);
  EXPECT_EQ(facets, triangles);
}

std::vector<NestingRow> nestingRows() {
  // An instance of every depth, one of them used twice.
  std::string everyDepth;
  for (int levels = 1; levels <= 6; ++levels) everyDepth += lastOf(levels) + " { t 1 0 0 }\n";
  everyDepth += "DEF X P3 { t 2 0 0 }\nTransform { children USE X }\n";
  const std::string three = lastOf(3) + " { t 1 0 0 }\n";
  std::string withoutIs, mixed;
  for (int levels = 1; levels <= 6; ++levels) {
    withoutIs += "Transform { translation " + str(3 * levels) + " 0 0 children " + lastOf(levels) + " {} }\n";
    mixed += lastOf(levels) + " { t " + str(3 * levels) + " 0 0 }\n";
  }
  withoutIs += "DEF X P3 {}\nTransform { translation 0 3 0 children USE X }\n";
  mixed += "DEF X P4 { t 0 3 0 }\nTransform { translation 0 3 0 children USE X }\n";
  return {
      {"EveryDepthAndUsedTwice", nestedBodies(6, kMovedBox, everyDepth), false},
      // The root's own fields take nothing: the instances are connected
      // only to one another, or into a node below the root.
      {"IsThroughTheInterfacesOnly", nestedBodies(3, kBox, three), false},
      {"IsIntoANodeBelowTheRoot",
       nestedBodies(3,
                    "Transform { translation IS t children Shape { appearance Appearance { material "
                    "Material { diffuseColor IS c } } geometry Box {} } }",
                    three),
       false},
      {"DeclaredInsideBodies", declaredInBodies(3), false},
      {"RoutesInsideTheBodies",
       nestedBodies(3,
                    "Group { children [ DEF A Transform { translation IS t } DEF B Transform { children "
                    "Shape { geometry Box {} } } ] ROUTE A.translation_changed TO B.set_translation }",
                    three),
       false},
      {"Gzipped", nestedBodies(4, kMovedBox, lastOf(4) + " { t 1 0 0 }\n"), true},
      // Coin's inner instances are joined to nothing at all.
      {"WithoutIsEveryDepthAndUsedTwice", nestedWithoutIs(6, kBox, withoutIs), false},
      {"WithoutIsGzipped", nestedWithoutIs(4, kBox, lastOf(4) + " {}\n"), true},
      {"IsAndWithoutIsMixed", nestedMixed(6, mixed), false},
      // A body of two instances roots the next level's instance at a group.
      {"BodiesHoldingTwoInstances",
       kVrml + "PROTO P0 [] { " + kBox +
           " }\n"
           "PROTO P1 [] { P0 {} Transform { translation 3 0 0 children P0 {} } }\n"
           "PROTO P2 [] { P1 {} }\n"
           "PROTO P3 [] { Group { children [ P2 {} Transform { translation 0 3 0 children P2 {} } ] } }\n"
           "PROTO P4 [] { P3 {} }\n"
           "P4 {}\nP2 {}\nP1 {}\n",
       false},
  };
}

INSTANTIATE_TEST_SUITE_P(Forms, NestedPrototypes, ::testing::ValuesIn(nestingRows()),
                         [](const auto& info) { return std::string(info.param.name); });

// Reads text under a keeper and releases what the read made; false where
// Coin refused it.
bool readAndRelease(const std::string& text) {
  sgbridge::CoinReadKeeper keeper;
  sgbridge::CoinReadKeeper::Input input(text);
  input.setBuffer(text.data(), text.size());
  SoSeparator* root = SoDB::readAll(&input);
  keeper.endReading();
  if (!root) return false;
  root->ref();
  root->unref();
  return true;
}

// The keeper looks for Coin's nested instances only once a prototype has
// been read in the process: a process whose first reads hold none (an
// Inventor scene, a VRML one) still lets go of every nested instance, and
// with them of every prototype, once it reads prototypes.  Run in a fresh
// process, where none has been read yet.
TEST(NestedPrototypesDeathTest, ReadAfterScenesWithoutPrototypesLeaveNoPrototypeBehind) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto readInOrder = [] {
    sgbridgeInitCoin();
    const bool read = readAndRelease("#Inventor V2.1 ascii\nSeparator { DEF A Material { } Cube { } }\n") &&
                      readAndRelease(kVrml + "Transform { children Shape { geometry Box {} } }\n") &&
                      readAndRelease(nestedWithoutIs(4, kBox, lastOf(4) + " {}\nDEF X P3 {}\n"));
    int kept = 0;
    for (int level = 0; level <= 4; ++level)
      if (SoProto::findProto(SbName(("P" + str(level)).c_str()))) ++kept;
    std::_Exit(read ? kept : 99);
  };
  EXPECT_EXIT(readInOrder(), ::testing::ExitedWithCode(0), "");
}

// The x extent of a converted OBJ's vertices (placed as the scene places
// them).
std::pair<float, float> objExtent(const std::string& obj) {
  std::pair<float, float> extent{1e30f, -1e30f};
  for (size_t at = obj.find("\nv "); at != std::string::npos; at = obj.find("\nv ", at + 1)) {
    const float x = std::strtof(obj.c_str() + at + 3, nullptr);
    extent = {std::min(extent.first, x), std::max(extent.second, x)};
  }
  return extent;
}

// The x extent plain Coin gives the file's graph, read in a child process
// (Coin keeps nested instances for good, which a sanitizer would report).
std::pair<float, float> plainCoinExtent(const exporttest::TempDir& dir, const std::string& path) {
  const std::string out = dir.path("coin.box");
  const pid_t child = scenefiletest::forkPlainCoin(
      [&] {
        SoInput in;
        if (!in.openFile(path.c_str())) _exit(2);
        SoSeparator* root = SoDB::readAll(&in);
        if (!root) _exit(3);
        root->ref();
        SoGetBoundingBoxAction box{SbViewportRegion()};
        box.apply(root);
        float xmin, ymin, zmin, xmax, ymax, zmax;
        box.getBoundingBox().getBounds(xmin, ymin, zmin, xmax, ymax, zmax);
        std::ofstream(out) << xmin << " " << xmax << "\n";
        std::fflush(nullptr);
        _exit(0);
      },
      20);
  int status = 0;
  waitpid(child, &status, 0);
  std::pair<float, float> extent{0, 0};
  std::ifstream(out) >> extent.first >> extent.second;
  return extent;
}

class OwnNames : public ::testing::TestWithParam<const char*> {};

// The import names the prototype instances Coin reads unnamed, to let go
// of them later; a file that names a node of its own as the import would
// and ROUTEs from it gets its own node's value, where plain Coin puts the
// boxes.
TEST_P(OwnNames, ReachTheFilesOwnNodes) {
  exporttest::TempDir dir;
  const std::string path = std::string(VRMLIO_TEST_DATA "/keeper/") + GetParam();
  const auto run = exporttest::kyrelCommand(
      dir, "convert --quiet --plugins '" KYREL_PLUGIN_DIR "' '" + path + "' " + dir.path("out.obj"));
  ASSERT_EQ(run.status, 0) << run.err;
  const auto ours = objExtent(exporttest::readFile(dir.path("out.obj")));
  const auto coin = plainCoinExtent(dir, path);
  EXPECT_GT(coin.second, 3.f);  // the ROUTE moved a box out to the file's node
  EXPECT_NEAR(ours.first, coin.first, 1e-4f);
  EXPECT_NEAR(ours.second, coin.second, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Keeper, OwnNames,
                         ::testing::Values("n3_route_after_unnamed.wrl", "n4_route_from_instance.wrl"),
                         [](const auto& info) { return std::string(info.param).substr(0, 2); });

// An n by n grid of quads in Inventor text: no link at all.
std::string gridMesh(int n) {
  std::string text = kIv + "Separator { Coordinate3 { point [\n";
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) text += str(i) + " " + str(j) + " " + str((i * 7 + j * 3) % 11) + ",\n";
  text += "] } IndexedFaceSet { coordIndex [\n";
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
      text += str(a) + "," + str(b) + "," + str(d) + ",-1," + str(a) + "," + str(d) + "," + str(c) + ",-1,\n";
    }
  return text + "] } }\n";
}

// k Separators each using one Cube: k USE links, side by side.
std::string usedSideBySide(int k) {
  std::string text = kIv + "Separator { DEF C Cube {}\n";
  for (int i = 0; i < k; ++i) text += "Separator { USE C }\n";
  return text + "}\n";
}

// The scene's stack is reserved for the links the text writes, and counts
// against an address-space limit: a 3 MB mesh, which writes none, converts
// within 160 MiB of address space (a stack of 32 bytes a byte of text
// asked for 120 MiB of it); 400,000 USEs ask for a stack of 262 MiB, and
// the failure names it and the limit.
TEST(SceneStack, AsksTheAddressSpaceForTheLinksTheTextWrites) {
#ifdef KYREL_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve their shadow memory at start: no address-space limit leaves them room";
#endif
  const std::string within = "ulimit -v " + std::to_string(160 * 1024) + " && ";
  exporttest::TempDir dir;
  std::ofstream(dir.path("mesh.iv"), std::ios::binary) << gridMesh(250);
  std::ofstream(dir.path("uses.iv"), std::ios::binary) << usedSideBySide(400000);
  const std::string convert = "convert --quiet --plugins '" KYREL_PLUGIN_DIR "' ";
  const auto mesh = exporttest::kyrelCommand(dir, convert + "mesh.iv mesh.stl", within);
  EXPECT_EQ(mesh.status, 0) << mesh.err;
  EXPECT_FALSE(exporttest::readFile(dir.path("mesh.stl")).empty());
  const auto uses = exporttest::kyrelCommand(dir, convert + "uses.iv uses.stl", within);
  EXPECT_EQ(uses.status, 1) << uses.err;
  EXPECT_NE(uses.err.find("Out of memory. The scene's stack of 262 MiB"), std::string::npos) << uses.err;
  EXPECT_NE(uses.err.find("address-space limit of 160 MiB (ulimit -v)"), std::string::npos) << uses.err;
}

}  // namespace
}  // namespace scenechaintest
