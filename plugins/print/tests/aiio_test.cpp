// The Illustrator path reader: line classes, paths read into curves of the
// XZ plane, extrusion groups, the plug-in's dialog, stored options and the
// boolean tool's answers through the host, and files our EPS driver writes
// read back (checked against Ghostscript's box and assimp).
#include <unistd.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "aiio/ai_reader.h"
#include "aiio/aiio_tool.h"
#include "geokern/array.h"
#include "geokern/bezier.h"
#include "geokern/binding.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/units.h"
#include "geokern/window.h"
#include "kyrelhost/command.h"
#include "kyrelhost/host.h"
#include "kyrelplugin/entry.h"
#include "print_fixture.h"
#include "shapes.h"
#include "testkit.h"
#include "toolhost/toolhost.h"

namespace aiiotest {
namespace {

// World units per point at 72 per inch.
constexpr double kWorldPerPoint = 10.0 / 72.0;
constexpr double kTolerance = 1e-5;
const std::string kNote = "%AI3_Note:\n";
const std::string kTrailer = "%%Trailer\n%%EOF\n";

aiio::AI_OPTIONS optionsWith(int factor, bool extrude = false) {
  aiio::AI_OPTIONS o;
  aiio::defaultOptions(&o);
  o.shapeFactor = factor;
  o.extrude = extrude ? 1 : 0;
  return o;
}

void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string dataFile(const char* name) { return std::string(KYREL_PRINT_DATA) + "/" + name; }

// What one read gave, freed with it.
struct Read {
  bool opened = false;
  aiio::AI_IMPORT import{};
  Read() = default;
  Read(const Read&) = delete;
  Read& operator=(const Read&) = delete;
  ~Read() { aiio::aiFreeImport(&import, import.groupCount, true); }
  int curves() const { return arraySize(import.plain); }
  REP3D* curve(int i) const { return testkit::rep(static_cast<GEN3D*>(import.plain[i])); }
  bool closed(int i) const { return !(curve(i)->status & kStatusOpen); }
};

void expectPoint(const POINT3D& p, double fx, double fy, const std::string& what) {
  EXPECT_NEAR(p.x, fx * kWorldPerPoint, kTolerance) << what;
  EXPECT_EQ(p.y, 0.0f) << what;
  EXPECT_NEAR(p.z, -fy * kWorldPerPoint, kTolerance) << what;
}

// The cubic through the four file points at t, in file points.
std::pair<double, double> cubicAt(const double (*poles)[2], double t) {
  const double s = 1 - t, b[4] = {s * s * s, 3 * s * s * t, 3 * s * t * t, t * t * t};
  double x = 0, y = 0;
  for (int k = 0; k < 4; ++k) {
    x += b[k] * poles[k][0];
    y += b[k] * poles[k][1];
  }
  return {x, y};
}

// ---- Line classes --------------------------------------------------------------

struct ClassRow {
  const char* line;
  aiio::LineClass expected;
};

TEST(AiLines, ClassesByTheirLastCharacter) {
  const ClassRow rows[] = {
      {"0 i 0 J 0 j 1 w 4 M []0 d", aiio::kLineDashReset},
      {"b", aiio::kLineEndPath},
      {"S", aiio::kLineEndPath},
      {"n", aiio::kLineEndPath},
      {"s", aiio::kLineEndPathHoles},
      {"u", aiio::kLineGroup},
      {"*u", aiio::kLineGroupStart},
      {"*U", aiio::kLineGroupEnd},
      {"0 D", aiio::kLineDirectionOff},
      {"1 D", aiio::kLineDirectionOn},
      {"1 2 3 4 5 6 c", aiio::kLineCurveC},
      {"1 2 3 4 V", aiio::kLineCurveV},
      {"1 2 3 4 y", aiio::kLineCurveY},
      {"1 2 L", aiio::kLineLineTo},
      {"1 2 m", aiio::kLineMoveTo},
      {"1 2m", aiio::kLineOther},
      {"bb", aiio::kLineOther},
      {"0.00 1.00 1.00 0.00 k", aiio::kLineOther},
      {"(a b) Tx", aiio::kLineOther},
      {"TP", aiio::kLineOther},
      {"", aiio::kLineOther},
  };
  for (const ClassRow& r : rows) EXPECT_EQ(aiio::classifyLine(r.line), r.expected) << '"' << r.line << '"';
}

// ---- Reading files ----------------------------------------------------------------

class AiRead : public ::testing::Test {
 protected:
  // Reads text (a header ending with the note line first and the trailer
  // last unless raw).
  void read(Read* out, const std::string& text, const aiio::AI_OPTIONS& o = optionsWith(5), bool raw = false) {
    const std::string path = dir_.path("in.ai");
    writeText(path, raw ? text : kNote + text + kTrailer);
    out->opened = aiio::aiReadFile(path.c_str(), o, &out->import);
  }

  testkit::WindowScope window_;
  exporttest::TempDir dir_;
};

const std::string kSquare = "0 0 m\n100 0 l\n100 100 l\n0 100 l\n0 0 l\nb\n";

TEST_F(AiRead, SquareIsOneClosedCurveInTheXZPlane) {
  Read r;
  read(&r, kSquare);
  ASSERT_TRUE(r.opened);
  ASSERT_EQ(r.curves(), 1);
  EXPECT_TRUE(r.closed(0));
  ASSERT_EQ(r.curve(0)->numPts, 4);
  EXPECT_EQ(r.curve(0)->numEdges, 4);
  const double corners[4][2] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  for (int i = 0; i < 4; ++i) expectPoint(r.curve(0)->points[i], corners[i][0], corners[i][1], std::to_string(i));
  EXPECT_EQ(r.import.groupCount, 0);
}

struct PieceRow {
  const char* name;
  const char* line;
  int factor;
  double poles[4][2];  // P0 .. P3 as the piece means them
};

// A piece adds factor - 1 points on the cubic at k / factor, then its end
// point exactly; "v" starts its tangent at the current point, "y" ends it
// at the end point.
TEST_F(AiRead, CurvePiecesAddTheirSamplesAndEnd) {
  const PieceRow rows[] = {
      {"c", "10 0 20 10 30 10 c", 5, {{0, 0}, {10, 0}, {20, 10}, {30, 10}}},
      {"v", "20 10 30 10 v", 5, {{0, 0}, {0, 0}, {20, 10}, {30, 10}}},
      {"y", "10 0 30 10 y", 5, {{0, 0}, {10, 0}, {30, 10}, {30, 10}}},
      {"factor1", "10 0 20 10 30 10 c", 1, {{0, 0}, {10, 0}, {20, 10}, {30, 10}}},
      {"factor2", "10 0 20 10 30 10 C", 2, {{0, 0}, {10, 0}, {20, 10}, {30, 10}}},
  };
  for (const PieceRow& row : rows) {
    Read r;
    read(&r, std::string("0 0 m\n") + row.line + "\nS\n", optionsWith(row.factor));
    ASSERT_EQ(r.curves(), 1) << row.name;
    const REP3D* c = r.curve(0);
    ASSERT_EQ(c->numPts, 1 + row.factor) << row.name;
    for (int k = 1; k <= row.factor; ++k) {
      const auto [x, y] = cubicAt(row.poles, double(k) / row.factor);
      expectPoint(c->points[k], x, y, std::string(row.name) + " sample " + std::to_string(k));
    }
    EXPECT_EQ(c->points[row.factor].x, unitConvertUnit(6, 30)) << row.name;
  }
}

struct PathRow {
  const char* name;
  std::string text;
  std::vector<int> points;  // per curve read
};

TEST_F(AiRead, PathRules) {
  const std::string longLine = std::string(aiio::kMaxLineLength, '%') + " 9 9 l\n";
  const PathRow rows[] = {
      {"SingleMoveThenPaint", kNote + "5 5 m\nb\n", {}},
      {"LineAndCurveBeforeAnyMove", kNote + "5 5 l\n1 2 3 4 5 6 c\n0 0 m\n10 0 l\n10 10 l\nS\n", {3}},
      {"BadNumbersAfterMove", kNote + "0 0 m\n1 2 c\nnan 0 l\n1e40 0 l\n1 2 3 l\n0 0x l\ninf 1 l\n10 0 l\nS\n", {2}},
      {"MoveEndsTheOpenPath", kNote + "0 0 m\n10 0 l\n50 50 m\n60 50 l\n60 60 l\nb\n", {2, 3}},
      {"UnpaintedAtTheEnd", kNote + "0 0 m\n10 0 l\n10 10 l\n", {}},
      {"BackAndForthStaysOpen", kNote + "0 0 m\n10 0 l\n0 0 l\nb\n", {3}},
      {"LongLineRestIsNoLine", kNote + "0 0 m\n10 0 l\n" + longLine + "10 10 l\nS\n", {3}},
      {"PatternInTheHeaderIsSkipped",
       "%AI3_BeginPattern\n0 i []0 d\n0 0 m\n5 0 l\n5 5 l\nb\n%AI3_EndPattern\n" + kNote + kSquare, {4}},
      {"SpacedDashResetEndsTheHeader", "%!PS-Adobe-2.0\n 1.0 i 0 J 0 j 1.0 w 10.0 M [ ]  0 d \n" + kSquare, {4}},
      {"NoHeaderEnd", "%!PS-Adobe-3.0\n[3 1] 0 d\n[]10 d\n" + kSquare, {}},
  };
  for (const PathRow& row : rows) {
    Read r;
    read(&r, row.text + kTrailer, optionsWith(5), true);
    ASSERT_TRUE(r.opened) << row.name;
    std::vector<int> points;
    for (int i = 0; i < r.curves(); ++i) points.push_back(r.curve(i)->numPts);
    EXPECT_EQ(points, row.points) << row.name;
  }
}

// A path that is never painted is never made: nothing is left among the
// window's objects, and nothing leaks.
TEST_F(AiRead, UnpaintedPathLeavesNothing) {
  {
    Read warm;
    read(&warm, kSquare);
  }
  const int objects = arraySize(window_->allObjects);
  testkit::LeakGuard guard;
  {
    Read r;
    read(&r, "0 0 m\n10 0 l\n10 10 10 20 30 40 c\n");
    EXPECT_EQ(r.curves(), 0);
  }
  EXPECT_EQ(arraySize(window_->allObjects), objects);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST_F(AiRead, LineEndsReadAlike) {
  const std::string lf = kNote + "0 0 m\n10 20 30 40 50 60 c\n100 0 l\nb\n" + kTrailer;
  std::vector<std::vector<float>> results;
  for (const char* end : {"\n", "\r\n", "\r"}) {
    std::string text;
    for (char c : lf) text += c == '\n' ? std::string(end) : std::string(1, c);
    Read r;
    read(&r, text, optionsWith(5), true);
    ASSERT_EQ(r.curves(), 1) << int(end[0]) << int(end[1]);
    std::vector<float> coords;
    for (int i = 0; i < r.curve(0)->numPts; ++i) coords.insert(coords.end(), {r.curve(0)->points[i].x, r.curve(0)->points[i].z});
    results.push_back(coords);
  }
  EXPECT_EQ(results[0].size(), 14u);
  EXPECT_EQ(results[1], results[0]);
  EXPECT_EQ(results[2], results[0]);
}

// A converter's header ends with the dash reset spaced out ("[] 0 d"):
// the body after it reads.  A file whose header never ends gives nothing,
// and the last error says what the file is by its header's comments.
TEST_F(AiRead, ConvertersHeadersReadAndOtherDialectsAreNamed) {
  Read spaced;
  ASSERT_TRUE(aiio::aiReadFile(dataFile("probe.ai").c_str(), optionsWith(5), &spaced.import));
  ASSERT_EQ(spaced.curves(), 1);
  EXPECT_EQ(spaced.curve(0)->numPts, 4);
  Read modern;
  errSetStrError("");
  EXPECT_TRUE(aiio::aiReadFile(dataFile("illu10_no_preview.eps").c_str(), optionsWith(5, true), &modern.import));
  EXPECT_TRUE(aiio::aiImportEmpty(modern.import));
  const std::string why = errGetLongError();
  EXPECT_NE(why.find("Illustrator 16.0.3 document"), std::string::npos) << why;
  EXPECT_NE(why.find("only the paths of Illustrator 3 documents are read"), std::string::npos) << why;
  Read missing;
  EXPECT_FALSE(aiio::aiReadFile(dir_.path("none.ai").c_str(), optionsWith(5), &missing.import));
}

struct CutRow {
  const char* name;
  std::string text;
  int curves;  // -1: cut short
};

// A body that never reaches its trailer ("%%PageTrailer", "%%Trailer",
// "%%EOF"; a placed document's own not counted) is cut short: nothing is
// made, nothing is left in the window, and the last error says so.
TEST_F(AiRead, FileEndingBeforeItsTrailerIsCutShort) {
  const std::string printed = exporttest::readFile(dataFile("sample_view.ai"));
  const size_t body = printed.find(kNote) + kNote.size(), trailer = printed.find("%%PageTrailer");
  ASSERT_LT(body, trailer);
  Read whole;
  read(&whole, printed, optionsWith(5), true);
  ASSERT_GT(whole.curves(), 1);
  const std::string placed = "%%BeginDocument: placed.eps\n%%Trailer\n%%EOF\n%%EndDocument\n";
  const CutRow rows[] = {
      {"InsideTheHeader", printed.substr(0, printed.find("[]0 d") - 4), -1},
      {"RightAfterTheHeader", printed.substr(0, body), -1},
      {"InsideThePaths", printed.substr(0, (body + trailer) / 2), -1},
      {"BeforeThePageTrailer", printed.substr(0, trailer), -1},
      {"InsideThePageTrailerComment", printed.substr(0, trailer + 4), -1},
      {"AfterThePageTrailer", printed.substr(0, printed.find('\n', trailer) + 1), whole.curves()},
      {"WithoutItsLastLine", printed.substr(0, printed.rfind("%%EOF")), whole.curves()},
      {"EndOfFileAlone", kNote + kSquare + "%%EOF", 1},
      {"PlacedDocumentsTrailer", kNote + placed + kSquare, -1},
      {"AfterAPlacedDocument", kNote + placed + kSquare + kTrailer, 1},
  };
  const int objects = arraySize(window_->allObjects);
  testkit::LeakGuard guard;
  for (const CutRow& row : rows) {
    errSetStrError("");
    Read r;
    read(&r, row.text, optionsWith(5), true);
    ASSERT_TRUE(r.opened) << row.name;
    const std::string why = errGetLongError();
    if (row.curves < 0) {
      EXPECT_TRUE(aiio::aiImportEmpty(r.import)) << row.name;
      EXPECT_NE(why.find(": it is cut short"), std::string::npos) << row.name << ": " << why;
    } else {
      EXPECT_EQ(r.curves(), row.curves) << row.name << ": " << why;
    }
  }
  EXPECT_EQ(arraySize(window_->allObjects), objects);
  EXPECT_EQ(guard.leaked(), 0);
}

// Without a window there is no table to sample cubic pieces with, and
// options that cannot drive a read are refused: nothing is made.
TEST_F(AiRead, RefusedWithoutWindowOrUsableOptions) {
  const std::string path = dir_.path("in.ai");
  writeText(path, kNote + kSquare);
  WINDOW3D* const window = gWindow;
  gWindow = nullptr;
  Read r;
  const bool opened = aiio::aiReadFile(path.c_str(), optionsWith(5), &r.import);
  gWindow = window;
  EXPECT_FALSE(opened);
  EXPECT_FALSE(aiio::aiReadFile(path.c_str(), optionsWith(0), &r.import));
  EXPECT_TRUE(aiio::aiImportEmpty(r.import));
}

const std::string kHoled = "0 0 m\n100 0 l\n100 100 l\n0 100 l\n0 0 l\nb\n0 D\n"
                           "25 25 m\n75 25 l\n75 75 l\n25 75 l\n25 25 l\nb\n*U\n";

TEST_F(AiRead, ExtrusionGroups) {
  {
    // Every closed path of a file without direction lines is an outline.
    Read r;
    read(&r, kSquare + "200 0 m\n300 0 l\n300 100 l\n200 0 l\nb\n", optionsWith(5, true));
    EXPECT_EQ(r.curves(), 0);
    ASSERT_EQ(r.import.groupCount, 1);
    EXPECT_EQ(r.import.groups[0].holes, nullptr);
    GEN3D* shape = r.import.groups[0].shape;
    ASSERT_EQ(GroupSize_GEN3D(shape), 2);
    for (GEN3D* solid = testkit::group(shape)->child; solid; solid = solid->next) {
      EXPECT_TRUE(solid->status & kKindShape);
      EXPECT_NEAR(solid->box.ymax - solid->box.ymin, aiio::kDefaultHeight, kTolerance);
    }
  }
  {
    // Holes after "0 D", finished by "*U", then a group of holes only.
    Read r;
    read(&r, kHoled + "0 D\n200 0 m\n300 0 l\n300 100 l\n200 0 l\nb\n", optionsWith(5, true));
    ASSERT_EQ(r.import.groupCount, 2);
    ASSERT_NE(r.import.groups[0].holes, nullptr);
    EXPECT_TRUE(r.import.groups[0].holes->status & kKindCurve);
    EXPECT_TRUE(r.import.groups[0].shape->status & kKindShape);
    EXPECT_EQ(r.import.groups[1].holes, nullptr);
    EXPECT_TRUE(r.import.groups[1].shape->status & kKindShape);
  }
}

// ---- The plug-in through the host ------------------------------------------------

// The application directory moved to a directory of the test.
class AiPlugin : public ::testing::Test {
 protected:
  AiPlugin() : tool_(exporttest::pluginTool("aiio")) {
    std::strcpy(savedApp_, VOSTPATH);
    std::strcpy(VOSTPATH, app_.path("").c_str());
  }
  ~AiPlugin() override { std::strcpy(VOSTPATH, savedApp_); }

  void storeOptions(const aiio::AI_OPTIONS& o) {
    writeText(app_.path(aiio::kPrefsFile), std::string(reinterpret_cast<const char*>(&o), sizeof o));
  }
  std::string storedOptions() const { return exporttest::readFile(app_.path(aiio::kPrefsFile)); }

  kyrelhost::RunReport import(const std::string& path, kyrelhost::RunOptions options = {.dialogItems = {kItemConfirm}}) {
    kyrelhost::CommandText open;
    open.addString("open", path);
    return kyrelhost::runPlugin(tool_, open.text(), options);
  }
  std::string file(const std::string& text) {
    const std::string path = work_.path("in.ai");
    writeText(path, kNote + text + kTrailer);
    return path;
  }
  int sceneSize() const { return arraySize(window_->scene); }

  int tool_;
  exporttest::TempDir app_, work_;
  testkit::WindowScope window_;

 private:
  char savedApp_[PATH_MAX];
};

TEST_F(AiPlugin, CurvesReachTheSceneAndTheResult) {
  ASSERT_NE(tool_, 0);
  const auto report = import(file(kSquare + "0 0 m\n10 0 l\nS\n"));
  EXPECT_TRUE(report.returned);
  EXPECT_TRUE(report.alerts.empty());
  ASSERT_EQ(sceneSize(), 2);
  std::ostringstream ids;
  ids << "[#" << static_cast<GEN3D*>(window_->scene[0])->id << " #" << static_cast<GEN3D*>(window_->scene[1])->id
      << "]";
  EXPECT_NE(report.result.find(ids.str()), std::string::npos) << report.result;
  aiio::AI_OPTIONS defaults;
  aiio::defaultOptions(&defaults);
  EXPECT_EQ(storedOptions(), std::string(reinterpret_cast<const char*>(&defaults), sizeof defaults));
}

TEST_F(AiPlugin, Refusals) {
  const auto noOpen = kyrelhost::runPlugin(tool_, "", {});
  EXPECT_EQ(noOpen.openResult, kOpenMissingArgument);
  EXPECT_FALSE(noOpen.lastError.empty());
  import(work_.path("none.ai"));
  testkit::LeakGuard guard;
  for (const std::string& path : {work_.path("none.ai"), dataFile("illu10_no_preview.eps")}) {
    const auto report = import(path);
    EXPECT_TRUE(report.returned) << path;
    ASSERT_EQ(report.alerts.size(), 1u) << path;
    EXPECT_EQ(report.alerts[0].message, kMsgImportFailed) << path;
  }
  EXPECT_EQ(guard.leaked(), 0);
  const auto cancelled = import(file(kSquare), {.dialogItems = {kItemCancel}});
  EXPECT_TRUE(cancelled.returned);
  EXPECT_TRUE(cancelled.alerts.empty());
  EXPECT_EQ(sceneSize(), 0);
}

struct StoredRow {
  const char* name;
  std::string bytes;
  int points;  // of the curve of one "c" piece
  bool rewritten;
};

std::string optionBytes(int32_t factor, float height = aiio::kDefaultHeight) {
  aiio::AI_OPTIONS o = optionsWith(5);
  o.shapeFactor = factor;
  o.height = height;
  return std::string(reinterpret_cast<const char*>(&o), sizeof o);
}

// Options that cannot drive an import give the defaults, and the file is
// written again with them.
TEST_F(AiPlugin, StoredOptions) {
  const StoredRow rows[] = {
      {"ElevenBytes", std::string(11, '\x02'), 6, true},
      {"FactorZero", optionBytes(0), 6, true},
      {"FactorHuge", optionBytes(INT32_MAX), 6, true},
      {"HeightNaN", optionBytes(2, NAN), 6, true},
      {"FactorTwo", optionBytes(2), 3, false},
  };
  for (const StoredRow& row : rows) {
    writeText(app_.path(aiio::kPrefsFile), row.bytes);
    const auto report = import(file("0 0 m\n10 0 20 10 30 10 c\nS\n"));
    ASSERT_EQ(sceneSize(), 1) << row.name;
    EXPECT_EQ(testkit::rep(static_cast<GEN3D*>(window_->scene[0]))->numPts, row.points) << row.name;
    EXPECT_EQ(storedOptions() == optionBytes(aiio::kDefaultShapeFactor), row.rewritten) << row.name;
    Libere_scene();
  }
}

// With extrusion on, the group with holes is checked in with its holes and
// sent to the boolean tool, whose parts join the result; the group without
// holes joins it directly.
TEST_F(AiPlugin, HolesArePunchedByTheBooleanTool) {
  storeOptions(optionsWith(5, true));
  const auto report = import(file(kHoled + "0 D\n200 0 m\n300 0 l\n300 100 l\n200 0 l\nb\n"));
  EXPECT_TRUE(report.returned);
  ASSERT_EQ(report.sent.size(), 1u);
  EXPECT_EQ(report.sent[0].rfind("boolean: groupresult", 0), 0u) << report.sent[0];
  const auto items = kyrelhost::parseCommand(report.result);
  ASSERT_TRUE(items && items->size() == 1) << report.result;
  // The triangle's prism, then the parts of the holed square.
  const std::vector<int>& ids = items->front().ids;
  ASSERT_GE(ids.size(), 2u) << report.result;
  const int scene = sceneSize();
  // The prism, the square's extrusion and its hole curve, then the parts.
  EXPECT_EQ(scene, 3 + int(ids.size()) - 1);
  for (int id : ids) EXPECT_TRUE(Find_GEN3DById(id)->status & kKindShape) << id;
}

// The boolean tool never answers: EXIT releases the groups not handed over
// and what the run kept.
TEST_F(AiPlugin, ExitWhileTheBooleanToolIsSilentLeavesNothing) {
  storeOptions(optionsWith(5, true));
  const std::string path = file(kHoled + kHoled);
  const kyrelhost::RunOptions silent{.dialogItems = {kItemConfirm}, .booleanAnswers = false};
  {
    testkit::WindowScope warm;
    import(path, silent);
  }
  testkit::LeakGuard guard;
  {
    testkit::WindowScope window;
    const auto report = import(path, silent);
    EXPECT_FALSE(report.returned);
    EXPECT_EQ(report.sent.size(), 1u);
  }
  EXPECT_EQ(guard.leaked(), 0);
}

// Hits on the check boxes before OK: extrusion on, closing off, both
// stored; the square then arrives as one uncapped solid.
TEST_F(AiPlugin, CheckBoxHitsChangeTheImport) {
  const auto report = import(file(kSquare), {.dialogItems = {aiio::kItemExtrude, aiio::kItemClosing, kItemConfirm}});
  EXPECT_TRUE(report.returned);
  const std::string stored = storedOptions();
  ASSERT_EQ(stored.size(), sizeof(aiio::AI_OPTIONS));
  aiio::AI_OPTIONS o;
  std::memcpy(&o, stored.data(), sizeof o);
  EXPECT_EQ(o.extrude, 1);
  EXPECT_EQ(o.closing, 0);
  ASSERT_EQ(sceneSize(), 1);
  const REP3D* solid = testkit::rep(static_cast<GEN3D*>(window_->scene[0]));
  ASSERT_TRUE(solid->status & kKindShape);
  // Four side walls, no caps.
  EXPECT_EQ(solid->numFacets, 4);
}

// A second import is grouped as the first, whatever direction the file
// read between them ended with.
TEST_F(AiPlugin, DirectionStartsOnAtEachImport) {
  storeOptions(optionsWith(5, true));
  const std::string holed = file(kHoled);
  const auto first = import(holed);
  const std::string between = work_.path("between.ai");
  writeText(between, kNote + kSquare + "0 D\n" + kTrailer);
  import(between);
  const auto again = import(holed);
  EXPECT_EQ(first.sent.size(), 1u);
  EXPECT_EQ(again.sent.size(), 1u);
}

// The dialog driven directly, its text fields typed in: a factor below 1
// or a height that is no number marks the field and keeps the dialog.
struct DialogRow {
  const char* name;
  const char* factor;
  const char* height;
  bool extrude;
  int marked;  // item marked for editing; 0: the dialog ends with OK
};

std::vector<int>* gMarked = nullptr;
std::vector<int>* gEnded = nullptr;
const char* gOpenCommand = nullptr;

TEST_F(AiPlugin, DialogRefusesBadFields) {
  const DialogRow rows[] = {
      {"FactorZero", "0", "10", false, aiio::kItemShapeFactor},
      {"FactorNegative", "-3", "10", false, aiio::kItemShapeFactor},
      {"FactorNoNumber", "x", "10", false, aiio::kItemShapeFactor},
      {"HeightNoNumber", "5", "high", true, aiio::kItemHeight},
      {"HeightIgnoredWithoutExtrusion", "5", "high", false, 0},
      {"Valid", "7", "2.5", true, 0},
  };
  const auto savedMark = _TRUN_ndlgMakeEditTextEdited;
  const auto savedEnd = _TRUN_ndlgEndModalDialog;
  const auto savedResult = _TRUN_protoGetResult;
  kyrelhost::CommandText open;
  open.addString("open", work_.path("in.ai"));
  const std::string command = open.text();
  gOpenCommand = command.c_str();
  _TRUN_ndlgMakeEditTextEdited = [](int, int item) { gMarked->push_back(item); };
  _TRUN_ndlgEndModalDialog = [](int, int code) { gEnded->push_back(code); };
  _TRUN_protoGetResult = [](TOOLEVENT*) { return gOpenCommand; };
  for (const DialogRow& row : rows) {
    std::vector<int> marked, ended;
    gMarked = &marked;
    gEnded = &ended;
    void* slot = nullptr;
    TOOLEVENT event{};
    ASSERT_EQ(aiio::toolOPEN(&slot, &event), 0) << row.name;
    auto* s = static_cast<aiio::AI_TOOL_STATE*>(slot);
    _TRUN_ndlgSetTextItem(s->dialog, aiio::kItemShapeFactor, row.factor);
    _TRUN_ndlgSetTextItem(s->dialog, aiio::kItemHeight, row.height);
    if (row.extrude) _TRUN_ndlgActivateItem(s->dialog, aiio::kItemExtrude);
    event.item = kItemConfirm;
    aiio::toolMDLG(s, &event);
    if (row.marked) {
      EXPECT_EQ(marked, std::vector<int>{row.marked}) << row.name;
      EXPECT_TRUE(ended.empty()) << row.name;
    } else {
      EXPECT_TRUE(marked.empty()) << row.name;
      EXPECT_EQ(ended, std::vector<int>{8192}) << row.name;
      const std::string stored = storedOptions();
      ASSERT_EQ(stored.size(), sizeof(aiio::AI_OPTIONS));
      aiio::AI_OPTIONS o;
      std::memcpy(&o, stored.data(), sizeof o);
      EXPECT_EQ(o.shapeFactor, std::atoi(row.factor)) << row.name;
      EXPECT_EQ(o.extrude, row.extrude ? 1 : 0) << row.name;
      if (row.extrude) {
        EXPECT_EQ(o.height, 2.5f) << row.name;
      }
    }
    _TRUN_ctxtCloseDialog(s->dialog);
    aiio::toolEXIT(&slot);
  }
  _TRUN_ndlgMakeEditTextEdited = savedMark;
  _TRUN_ndlgEndModalDialog = savedEnd;
  _TRUN_protoGetResult = savedResult;
}

// ---- Files our EPS driver writes -------------------------------------------------

// The paths of an Illustrator body as the file's numbers: per painted path
// its points and whether it closes on its first.
struct FilePath {
  std::vector<std::pair<double, double>> points;
};

std::vector<FilePath> paintedPaths(const std::string& path) {
  std::ifstream in(path);
  std::vector<FilePath> paths;
  FilePath current;
  bool body = false;
  for (std::string line; std::getline(in, line);) {
    if (!body) {
      body = line.size() >= 5 && line.compare(line.size() - 5, 5, "[]0 d") == 0;
      continue;
    }
    std::istringstream words(line);
    double x, y;
    std::string op;
    if (words >> x >> y >> op && (op == "m" || op == "l")) {
      if (op == "m") current.points.clear();
      current.points.push_back({x, y});
    } else if ((line == "b" || line == "F") && current.points.size() > 1) {
      paths.push_back(current);
      current.points.clear();
    }
  }
  return paths;
}

// The sample printed with the EPS driver reads back as one curve per
// painted path, with the file's numbers (x, 0, -y) x 10/72; Ghostscript's
// box of the drawing is the curves' box on the page.
TEST(AiRoundTrip, PrintedSampleReadsBack) {
  exporttest::SampleWindow window;
  exporttest::TempDir dir;
  const std::string path = dir.path("view.ai");
  ASSERT_TRUE(printtest::printThroughHost("epsdrv", path).alerts.empty());
  const std::vector<FilePath> paths = paintedPaths(path);
  ASSERT_FALSE(paths.empty());
  Read r;
  ASSERT_TRUE(aiio::aiReadFile(path.c_str(), optionsWith(5), &r.import));
  ASSERT_EQ(r.curves(), int(paths.size()));
  BOX box{INFINITY, -INFINITY, INFINITY, -INFINITY, INFINITY, -INFINITY};
  for (int i = 0; i < r.curves(); ++i) {
    const REP3D* c = r.curve(i);
    const auto& p = paths[size_t(i)].points;
    const bool closed = !(c->status & kStatusOpen);
    ASSERT_EQ(size_t(c->numPts), p.size() - (closed ? 1 : 0)) << i;
    if (closed) {
      EXPECT_EQ(p.front(), p.back()) << i;
    }
    for (int k = 0; k < c->numPts; ++k) {
      // Six decimals in the file, float in the curve.
      EXPECT_NEAR(c->points[k].x, p[size_t(k)].first * kWorldPerPoint, 1e-4) << i << ":" << k;
      EXPECT_NEAR(c->points[k].z, -p[size_t(k)].second * kWorldPerPoint, 1e-4) << i << ":" << k;
      box.xmin = std::min(box.xmin, c->points[k].x);
      box.xmax = std::max(box.xmax, c->points[k].x);
      box.zmin = std::min(box.zmin, c->points[k].z);
      box.zmax = std::max(box.zmax, c->points[k].z);
    }
  }
  const std::string noText = dir.path("notext.ps");
  // Texts left out, and strokes drawn as hairlines so the box is the
  // paths' own (a 1-point pen with mitred corners reaches past them).
  writeText(noText, "/Tx { pop } def\n/w { pop 0 setlinewidth } def\n");
  const exporttest::CommandRun gs = exporttest::runCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox '" +
                                                           printtest::ai3Prolog() + "' '" + noText + "' '" + path +
                                                           "' 2>&1");
  const size_t at = gs.out.find("%%HiResBoundingBox: ");
  ASSERT_TRUE(gs.status == 0 && at != std::string::npos) << gs.out;
  std::istringstream hires(gs.out.substr(at + 20));
  double llx, lly, urx, ury;
  ASSERT_TRUE(hires >> llx >> lly >> urx >> ury) << gs.out;
  constexpr double kPagePoints = 7.2, kOriginX = 339, kOriginY = 245, kOnePoint = 1.0;
  EXPECT_NEAR(llx, box.xmin * kPagePoints + kOriginX, kOnePoint);
  EXPECT_NEAR(urx, box.xmax * kPagePoints + kOriginX, kOnePoint);
  EXPECT_NEAR(lly, -box.zmax * kPagePoints + kOriginY, kOnePoint);
  EXPECT_NEAR(ury, -box.zmin * kPagePoints + kOriginY, kOnePoint);
}

// `kyrel convert` of a view the EPS driver printed: OBJ lines that assimp
// reads, spanning the box of the curves the reader makes of the file.
TEST(AiRoundTrip, KyrelConvertsAPrintedView) {
  const std::string view = dataFile("sample_view.ai");
  BOX box{INFINITY, -INFINITY, INFINITY, -INFINITY, INFINITY, -INFINITY};
  {
    testkit::WindowScope window;
    Read r;
    ASSERT_TRUE(aiio::aiReadFile(view.c_str(), optionsWith(aiio::kDefaultShapeFactor), &r.import));
    ASSERT_GT(r.curves(), 0);
    for (int i = 0; i < r.curves(); ++i)
      for (int k = 0; k < r.curve(i)->numPts; ++k) {
        const POINT3D& p = r.curve(i)->points[k];
        box = BOX{std::min(box.xmin, p.x), std::max(box.xmax, p.x), 0, 0,
                  std::min(box.zmin, p.z), std::max(box.zmax, p.z)};
      }
  }
  exporttest::TempDir dir;
  setenv("KYREL_HOME", dir.path("home").c_str(), 1);
  const auto convert = exporttest::kyrelCommand(
      dir, "convert --quiet --plugins '" KYREL_PLUGIN_DIR "' '" + view + "' out.obj");
  unsetenv("KYREL_HOME");
  ASSERT_EQ(convert.status, 0) << convert.err;
  const exporttest::CommandRun assimp = exporttest::runCommand("assimp info '" + dir.path("out.obj") + "' 2>&1");
  ASSERT_EQ(assimp.status, 0) << assimp.out;
  EXPECT_NE(assimp.out.find("Primitive Types:    pointslines"), std::string::npos) << assimp.out;
  const auto pointAfter = [&](const char* label) {
    const size_t at = assimp.out.find(label);
    std::array<double, 3> p{NAN, NAN, NAN};
    if (at != std::string::npos)
      std::sscanf(assimp.out.c_str() + at + std::strlen(label), " (%lf %lf %lf)", &p[0], &p[1], &p[2]);
    return p;
  };
  const auto low = pointAfter("Minimum point"), high = pointAfter("Maximum point");
  EXPECT_NEAR(low[0], box.xmin, kTolerance);
  EXPECT_NEAR(low[2], box.zmin, kTolerance);
  EXPECT_NEAR(high[0], box.xmax, kTolerance);
  EXPECT_NEAR(high[2], box.zmax, kTolerance);
  EXPECT_EQ(low[1], 0.0);
  EXPECT_EQ(high[1], 0.0);
}

}  // namespace
}  // namespace aiiotest
