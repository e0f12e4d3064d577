// Chains Coin follows one call inside another (ROUTEs, interpolators,
// engines, field connections, nodes held in fields) as it reads, evaluates,
// traverses and frees a scene.  The text check counts the notifications
// Coin passes on as it reads the ROUTEs, by node, and refuses past its
// budget; everything else is read on the scene's stack, whatever its
// depth.  `kyrel convert` runs each chain form in a child process whose
// main thread has a stack far smaller than the chain asks for: it ends
// with exit 0, or exit 1 and its reason, never a signal.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "export_fixture.h"
#include "geokern/memory.h"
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
// chain written bottom up, whose notifications stop at an engine already
// notified and pass through any node.
std::string routedRecords(const std::string& header, const std::string& type, int n) {
  std::string text = header;
  for (int i = 0; i <= n; ++i) text += "DEF T" + str(i) + " " + type + " { }\n";
  for (int i = 0; i < n; ++i) text += "ROUTE T" + str(i + 1) + ".value TO T" + str(i) + ".value\n";
  return text;
}

constexpr const char* kTooCostly = "ROUTE statements that make Coin pass on more than";

struct TextRow {
  const char* name;
  std::string text;
  const char* refusal;  // null when the text passes
};

class Notifications : public ::testing::TestWithParam<TextRow> {
 protected:
  static void SetUpTestSuite() { sgbridgeInitCoin(); }
};

// The budget is 4,096 links written bottom up, which Coin reads in
// seconds: n links notify n (n + 1) / 2 nodes.  The counts need no read.
TEST_P(Notifications, AreCountedAsCoinPassesThem) {
  const TextRow& row = GetParam();
  const bool passes = SoToJ3DAction::checkText(row.text.data(), row.text.size());
  if (!row.refusal) {
    EXPECT_TRUE(passes) << errGetLongError();
    return;
  }
  ASSERT_FALSE(passes);
  EXPECT_NE(std::string(errGetLongError()).find(row.refusal), std::string::npos) << errGetLongError();
}

INSTANTIATE_TEST_SUITE_P(
    Chains, Notifications,
    ::testing::Values(TextRow{"BottomUpAtTheBudget", routedTransforms(4096, true), nullptr},
                      TextRow{"BottomUpPastIt", routedTransforms(4097, true), kTooCostly},
                      TextRow{"TopDownOfAnyLength", routedTransforms(60000, false), nullptr},
                      // Counted by node: two names make the chain.
                      TextRow{"ReusedNamesAtTheBudget", reusedNames(4096), nullptr},
                      TextRow{"ReusedNamesPastIt", reusedNames(4097), "(line 8196)"},
                      TextRow{"OneRouteIntoAHead", routeIntoHead(60000), nullptr},
                      TextRow{"LoopOfAnyLength", routedLoop(60000), nullptr},
                      // An interpolator or engine notified stays dirty and
                      // passes nothing on until it is evaluated.
                      TextRow{"Interpolators", interpolators(60000), nullptr},
                      TextRow{"EnginesUnderManyRoutes", chainUnderRoutes("engines", 4096, 3000), nullptr},
                      TextRow{"EnginesEvaluatedBetweenRoutes", chainUnderRoutes("engines", 4096, 3000, true),
                              kTooCostly},
                      TextRow{"ConnectionsUnderFewRoutes", chainUnderRoutes("fields", 4096, 1000), nullptr},
                      TextRow{"ConnectionsUnderManyRoutes", chainUnderRoutes("fields", 4096, 3000), kTooCostly},
                      TextRow{"NodesHeldUnderManyRoutes", chainUnderRoutes("nodes", 4096, 3000), kTooCostly},
                      // Coin looks a record's name up with the VRML prefix first in VRML 2 text
                      // only: elsewhere an interpolator's short name makes an unknown node.
                      TextRow{"EngineInInventor", routedRecords(kIv, "Calculator", 4097), nullptr},
                      TextRow{"EngineInVrml", routedRecords(kVrml, "Calculator", 4097), nullptr},
                      TextRow{"InterpolatorInVrml", routedRecords(kVrml, "ScalarInterpolator", 4097), nullptr},
                      TextRow{"InterpolatorFullNameInVrml", routedRecords(kVrml, "VRMLScalarInterpolator", 4097),
                              nullptr},
                      TextRow{"InterpolatorFullNameInInventor", routedRecords(kIv, "VRMLScalarInterpolator", 4097),
                              nullptr},
                      TextRow{"InterpolatorShortNameInInventor", routedRecords(kIv, "ScalarInterpolator", 4097),
                              kTooCostly},
                      TextRow{"NodeInInventor", routedRecords(kIv, "Material", 4097), kTooCostly}),
    [](const auto& info) { return std::string(info.param.name); });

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
                      ConvertRow{"BottomUpPastTheBudget", routedTransforms(4097, true), "c.wrl", kTooCostly},
                      ConvertRow{"ReusedNamesPastTheBudget", reusedNames(kDeep), "c.wrl", kTooCostly}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace scenechaintest
