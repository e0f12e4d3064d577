// One answer from every exporter the plug-in folder declares (the list
// `kyrel tools` prints, so that a new exporter is in the table the day it
// is built): curves and shapes whose points all coincide are refused with
// the one message, before anything is written or asked; beside an object
// with extent they are left out and the rest is written.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "export_fixture.h"
#include "geokern/binding.h"
#include "geokern/object.h"
#include "kyrelhost/command.h"
#include "kyrelplugin/entry.h"
#include "kyrelplugin/nothing_to_export.h"
#include "testkit.h"

namespace noextenttest {
namespace {

using exporttest::declaredExporters;
using exporttest::Exporter;

// Every point of the curve or shape moved to one place.
GEN3D* collapsed(GEN3D* object) {
  auto* rep = static_cast<REP3D*>(object);
  for (int i = 0; i < rep->numPts; ++i) rep->points[i] = {1, 1, 1};
  return object;
}

GEN3D* pointFacet() { return collapsed(testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {3, 0, 1, 2})); }
GEN3D* pointCurve() { return collapsed(testkit::polyline(3)); }

enum class Answer {
  NoExtent,     // refused with the one message, nothing written
  Written,      // written, no alert
  NotNoExtent,  // the format's own answer, never the one message
};

struct SceneRow {
  const char* name;
  std::vector<GEN3D*> (*objects)();
  Answer answer;
};

const SceneRow kScenes[] = {
    {"FacetWhosePointsCoincide", [] { return std::vector<GEN3D*>{pointFacet()}; }, Answer::NoExtent},
    {"CurveWhosePointsCoincide", [] { return std::vector<GEN3D*>{pointCurve()}; }, Answer::NoExtent},
    {"BothInAGroup", [] { return std::vector<GEN3D*>{testkit::groupOf({pointFacet(), pointCurve()})}; },
     Answer::NoExtent},
    {"FacetBesideThem", [] { return std::vector<GEN3D*>{pointFacet(), pointCurve(), testkit::unitCube()}; },
     Answer::Written},
    // What is left is a curve: a format that holds no curve refuses it as
    // the scene of curves it is (below).
    {"CurveBesideThem", [] { return std::vector<GEN3D*>{pointFacet(), testkit::polyline(3)}; }, Answer::NotNoExtent},
};

class EveryExporter : public testing::TestWithParam<SceneRow> {};

TEST_P(EveryExporter, GivesTheOneAnswer) {
  const std::vector<Exporter> exporters = declaredExporters();
  ASSERT_FALSE(exporters.empty()) << "no exporter in " << KYREL_PLUGIN_DIR;
  exporttest::ApplicationDirectory application;
  testkit::WindowScope window;
  for (GEN3D* object : GetParam().objects()) exporttest::addNamed(window.get(), object, "part");
  for (const Exporter& e : exporters) {
    SCOPED_TRACE(e.library);
    exporttest::TempDir dir;
    kyrelhost::CommandText command;
    command.addString("save", dir.path("out" + e.extension));
    // As `kyrel` runs it: option dialogs confirmed.
    const kyrelhost::RunReport report = kyrelhost::runPlugin(e.tool, command.text(), {.dialogItems = {kItemConfirm}});
    EXPECT_TRUE(report.returned);
    switch (GetParam().answer) {
      case Answer::NoExtent:
        EXPECT_EQ(report.alerts.size(), 1u);
        if (!report.alerts.empty()) {
          EXPECT_EQ(report.alerts[0].message, kMsgExportFailed);
        }
        EXPECT_EQ(report.lastError, kyrelplugin::kNoExtent);
        EXPECT_TRUE(report.questions.empty()) << "refused before anything is asked";
        EXPECT_EQ(dir.names(), std::vector<std::string>{}) << "nor OUTPUT nor a side file";
        break;
      case Answer::Written:
        EXPECT_TRUE(report.alerts.empty()) << report.lastError;
        EXPECT_FALSE(dir.names().empty());
        break;
      case Answer::NotNoExtent:
        if (!report.alerts.empty()) {
          EXPECT_NE(report.lastError, kyrelplugin::kNoExtent);
        }
        break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Scenes, EveryExporter, testing::ValuesIn(kScenes),
                         [](const testing::TestParamInfo<SceneRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace noextenttest
