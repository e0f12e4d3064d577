// What each exporter's format holds of a scene's curves and shapes, and
// the one refusal of a scene the format can hold nothing of (naming the
// formats that would take its curves): every exporter the plug-in folder
// declares against a scene of curves only, of curves and shapes (the
// curves a format of shapes leaves out said), of shapes only, and empty
// (an empty group), each answer stated.
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "export_fixture.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "kyrelhost/command.h"
#include "kyrelhost/plugins.h"
#include "kyrelplugin/entry.h"
#include "kyrelplugin/nothing_to_export.h"
#include "testkit.h"

namespace formatholdstest {
namespace {

struct ExporterRow {
  const char* library;
  bool holdsCurves;          // writes a scene of curves alone; else refuses it with the one message
  const char* emptyRefusal;  // its own refusal of an empty group; null: it writes the group
  bool groupedCurvePoints = false;  // of shapes, keeps a curve in a group as its points alone
};

const ExporterRow kExporterRows[] = {
    {"artx", false, "Nothing to export: the scene holds no shape"},
    {"c4dx", false, nullptr},
    {"carx", false, nullptr},
    {"cobx", true, kyrelplugin::kNoShape},
    {"dxfio", true, nullptr},
    {"gfio", false, "Nothing to export: a 3DGF file holds one shape's facets, and the scene has no shape"},
    {"igesin", true, nullptr},
    {"ivx", true, nullptr},
    {"lwx", false, nullptr},
    {"nmox", false, nullptr, true},
    {"objx", true, nullptr},
    {"povx", false, nullptr},
    {"rdsx", false, nullptr},
    {"ribx", false, nullptr},
    {"stlx", false, "Nothing to export: an STL file holds facets only, and the shapes have none"},
    {"vrmlio", true, nullptr},
    {"webx", true, nullptr},
};

const ExporterRow* rowOf(const std::string& library) {
  for (const ExporterRow& row : kExporterRows)
    if (library == row.library) return &row;
  return nullptr;
}

enum class Scene { CurvesOnly, CurvesAndShapes, ShapesOnly, Empty };

struct SceneRow {
  const char* name;
  Scene scene;
};

const SceneRow kScenes[] = {{"CurvesOnly", Scene::CurvesOnly},
                            {"CurvesAndShapes", Scene::CurvesAndShapes},
                            {"ShapesOnly", Scene::ShapesOnly},
                            {"Empty", Scene::Empty}};

std::vector<GEN3D*> objectsOf(Scene scene) {
  switch (scene) {
    case Scene::CurvesOnly: return {testkit::polyline(4), testkit::circle(8, 1)};
    case Scene::CurvesAndShapes: return {testkit::polyline(4), testkit::groupOf({testkit::circle(8, 1), testkit::unitCube()})};
    case Scene::ShapesOnly: return {testkit::unitCube()};
    case Scene::Empty: return {testkit::groupOf({})};
  }
  return {};
}

// The formats of the table that hold curves, named as a refusal names
// them, in the exporters' declaration order.
std::string curveFormatsOfTheTable(const std::vector<exporttest::Exporter>& exporters) {
  std::string list;
  for (const exporttest::Exporter& e : exporters) {
    const ExporterRow* row = rowOf(e.library);
    if (!row || !row->holdsCurves) continue;
    const kyrelhost::ToolDeclaration* d = kyrelhost::findDeclaration(e.tool);
    list += (list.empty() ? "" : ", ") + d->realName + " (" + d->extension + ")";
  }
  return list;
}

// The export of the window's scene as `kyrel` runs it: the last error
// cleared, option dialogs confirmed, questions answered "no", the formats
// that hold curves named.
kyrelhost::RunReport exportScene(const exporttest::Exporter& e, const exporttest::TempDir& dir) {
  errSetStrError("");
  kyrelhost::CommandText command;
  command.addString("save", dir.path("out" + e.extension));
  command.addString(kCurveFormatsKey, kyrelhost::curveFormats());
  return kyrelhost::runPlugin(e.tool, command.text(), {.dialogItems = {kItemConfirm}});
}

// Written, the last error saying what was left out (empty: nothing).
void expectWritten(const kyrelhost::RunReport& report, const exporttest::TempDir& dir,
                   const std::string& leftOut = "") {
  EXPECT_TRUE(report.alerts.empty()) << report.lastError;
  EXPECT_EQ(report.lastError, leftOut);
  EXPECT_GT(exporttest::bytesBelow(dir.path("")), 0u);
}

void expectRefused(const kyrelhost::RunReport& report, const exporttest::TempDir& dir, const std::string& reason) {
  ASSERT_EQ(report.alerts.size(), 1u) << report.lastError;
  EXPECT_EQ(report.alerts[0].message, kMsgExportFailed);
  EXPECT_EQ(report.lastError, reason);
  EXPECT_TRUE(report.questions.empty()) << "refused before anything is asked";
  EXPECT_EQ(dir.names(), std::vector<std::string>{}) << "nor OUTPUT nor a side file";
}

class EveryFormat : public testing::TestWithParam<SceneRow> {};

TEST_P(EveryFormat, AnswersAsItsRowSays) {
  const std::vector<exporttest::Exporter> exporters = exporttest::declaredExporters();
  ASSERT_FALSE(exporters.empty()) << "no exporter in " << KYREL_PLUGIN_DIR;
  ASSERT_EQ(exporters.size(), std::size(kExporterRows)) << "a row for every declared exporter, and no other";
  exporttest::ApplicationDirectory application;
  testkit::WindowScope window;
  for (GEN3D* object : objectsOf(GetParam().scene)) exporttest::addNamed(window.get(), object, "part");
  const std::string curveFormats = curveFormatsOfTheTable(exporters);
  for (const exporttest::Exporter& e : exporters) {
    SCOPED_TRACE(e.library);
    const ExporterRow* row = rowOf(e.library);
    ASSERT_NE(row, nullptr) << "the table states no answer of " << e.library;
    exporttest::TempDir dir;
    const kyrelhost::RunReport report = exportScene(e, dir);
    EXPECT_TRUE(report.returned);
    const std::string shapesOnly =
        "the " + kyrelhost::findDeclaration(e.tool)->realName + " format holds only shapes (meshes and surfaces)";
    switch (GetParam().scene) {
      case Scene::CurvesOnly:
        if (row->holdsCurves) {
          expectWritten(report, dir);
        } else {
          expectRefused(report, dir,
                        "Nothing to export: the scene holds only curves (2), and " + shapesOnly +
                            "; the formats that hold curves: " + curveFormats);
        }
        break;
      case Scene::CurvesAndShapes:
        // The polyline stands alone, the circle in a group with the cube.
        expectWritten(report, dir,
                      row->holdsCurves          ? ""
                      : row->groupedCurvePoints ? "1 curve left out and 1 in a group kept as its points alone: " + shapesOnly
                                                : "2 curves left out: " + shapesOnly);
        break;
      case Scene::ShapesOnly: expectWritten(report, dir); break;
      case Scene::Empty:
        if (row->emptyRefusal) {
          expectRefused(report, dir, row->emptyRefusal);
        } else {
          expectWritten(report, dir);
        }
        break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Scenes, EveryFormat, testing::ValuesIn(kScenes),
                         [](const testing::TestParamInfo<SceneRow>& info) { return std::string(info.param.name); });

// A format that holds curves writes them: one more curve, more bytes.
TEST(FormatsOfCurves, WriteEveryCurve) {
  exporttest::ApplicationDirectory application;
  for (const exporttest::Exporter& e : exporttest::declaredExporters()) {
    const ExporterRow* row = rowOf(e.library);
    if (!row || !row->holdsCurves) continue;
    SCOPED_TRACE(e.library);
    testkit::WindowScope window;
    exporttest::addNamed(window.get(), testkit::polyline(4), "line");
    exporttest::TempDir one, two;
    expectWritten(exportScene(e, one), one);
    exporttest::addNamed(window.get(), testkit::circle(8, 1), "ring");
    expectWritten(exportScene(e, two), two);
    EXPECT_GT(exporttest::bytesBelow(two.path("")), exporttest::bytesBelow(one.path("")));
  }
}

}  // namespace
}  // namespace formatholdstest
