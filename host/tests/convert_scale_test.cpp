// Lengths through every unit and scale a file may give: an IGES line in each
// unit the format names, and a DXF block inserted at scales from 1e-9 to
// 1e38, each converted into OBJ comes out as long as its twin written
// directly in the scene's unit; and what an insertion past a limit leaves
// out is named in the import's note, never drawn at another scale and
// never written as an infinite or undefined number.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "convert_fixture.h"

namespace convertest {
namespace {

// ---- IGES: a line in each unit --------------------------------------------------

// An IGES file of one line (entity 110) from the origin along x, length in
// the file's unit (flag and name of the global section's fields 14 and 15).
std::string igesLine(int flag, const std::string& unitName, const std::string& length) {
  const std::string name = "line.igs";
  const std::string global = "1H,,1H;,4Hline," + std::to_string(name.size()) + "H" + name +
                             ",4Hkyrl,4Hkyrl,32,38,6,308,15,4Hline,1.0," + std::to_string(flag) + "," +
                             std::to_string(unitName.size()) + "H" + unitName +
                             ",1,0.001,15H20260101.000000,1e-9,1000000.0,1Ha,1Ha,11,0,15H20260101.000000;";
  const auto record = [](std::string text, char section, int n) {
    char tail[16];
    std::snprintf(tail, sizeof tail, "%c%07d", section, n);
    text.resize(72, ' ');
    return text + tail + "\n";
  };
  std::string out = record("A line", 'S', 1);
  int g = 0;
  for (size_t at = 0; at < global.size(); at += 72) out += record(global.substr(at, 72), 'G', ++g);
  out += "     110       1       0       0       0                        00000000D0000001\n";
  out += "     110       0       0       1       0                                D0000002\n";
  std::string p = "110,0.0,0.0,0.0," + length + ",0.0,0.0;";
  p.resize(64, ' ');
  out += record(p + "       1", 'P', 1);
  char counts[40];
  std::snprintf(counts, sizeof counts, "S%07dG%07dD%07dP%07d", 1, g, 2, 1);
  return out + record(counts, 'T', 1);
}

// The points of an OBJ file's "v" lines.
std::vector<Point> objVertices(const std::string& path) {
  std::vector<Point> points;
  std::istringstream in(exporttest::readFile(path));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("v ", 0) != 0) continue;
    Point p{};
    std::istringstream(line.substr(2)) >> p[0] >> p[1] >> p[2];
    points.push_back(p);
  }
  return points;
}

// The length of the one line `kyrel convert` writes into OBJ; NaN when the
// conversion failed or wrote other than two points.
double convertedLength(const exporttest::TempDir& dir, const std::string& input, std::string* err = nullptr) {
  const std::string output = input + ".obj";
  const auto run = convert(dir, input + " " + output);
  if (err) *err = run.err;
  if (run.status != 0) return NAN;
  const std::string text = exporttest::readFile(dir.path(output));
  EXPECT_EQ(text.find("inf"), std::string::npos) << text;
  EXPECT_EQ(text.find("nan"), std::string::npos) << text;
  const std::vector<Point> v = objVertices(dir.path(output));
  if (v.size() != 2) return NAN;
  return std::hypot(v[1][0] - v[0][0], v[1][1] - v[0][1], v[1][2] - v[0][2]);
}

// Equal as the floats the scene holds: within a few steps of a float.
::testing::AssertionResult sameFloatLength(double got, double want) {
  if (std::fabs(got - want) <= 4e-7 * std::fabs(want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "length " << got << " where the twin gives " << want << " ("
                                       << 100 * (got - want) / want << " %)";
}

std::string real17(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

struct UnitRow {
  const char* name;
  int flag;
  const char* unit;  // the global section's unit name
  double inches;     // of one unit
};

// Every unit flag but 3 (a unit named by the file alone).
const UnitRow kUnitRows[] = {
    {"Inch", 1, "INCH", 1},           {"Millimetre", 2, "MM", 1 / 25.4},     {"Foot", 4, "FT", 12},
    {"Mile", 5, "MI", 63360},         {"Metre", 6, "M", 1000 / 25.4},        {"Kilometre", 7, "KM", 1e6 / 25.4},
    {"Mil", 8, "MIL", 0.001},         {"Micrometre", 9, "UM", 0.001 / 25.4}, {"Centimetre", 10, "CM", 10 / 25.4},
    {"Microinch", 11, "UIN", 1e-6},
};

class IgesUnits : public ::testing::TestWithParam<UnitRow> {};

// 1.234 units of the file against its twin of 1.234 x (inches per unit)
// written in inches, the scene's unit.
TEST_P(IgesUnits, ALineIsAsLongAsItsTwinInInches) {
  const UnitRow& row = GetParam();
  exporttest::TempDir dir;
  writeBytes(dir.path("unit.igs"), igesLine(row.flag, row.unit, "1.234"));
  writeBytes(dir.path("twin.igs"), igesLine(1, "INCH", real17(1.234 * row.inches)));
  const double twin = convertedLength(dir, "twin.igs");
  ASSERT_TRUE(sameFloatLength(twin, 1.234 * row.inches));
  EXPECT_TRUE(sameFloatLength(convertedLength(dir, "unit.igs"), twin));
}

INSTANTIATE_TEST_SUITE_P(Units, IgesUnits, ::testing::ValuesIn(kUnitRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- DXF: a block inserted at any scale -------------------------------------------

std::string dxfLine(double x0, double y0, double x1, double y1) {
  return "0\nLINE\n8\n0\n10\n" + real17(x0) + "\n20\n" + real17(y0) + "\n30\n0\n11\n" + real17(x1) + "\n21\n" +
         real17(y1) + "\n31\n0\n";
}

std::string dxfInsert(const std::string& block, const std::string& scale) {
  return "0\nINSERT\n8\n0\n2\n" + block + "\n10\n0\n20\n0\n30\n0\n41\n" + scale + "\n42\n" + scale + "\n43\n" + scale +
         "\n";
}

// A drawing of the blocks (name and entities) and the entities.
std::string dxfDrawing(const std::vector<std::pair<std::string, std::string>>& blocks, const std::string& entities) {
  std::string out = "0\nSECTION\n2\nBLOCKS\n";
  for (const auto& [name, body] : blocks)
    out += "0\nBLOCK\n8\n0\n2\n" + name + "\n70\n0\n10\n0\n20\n0\n30\n0\n" + body + "0\nENDBLK\n";
  return out + "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
}

struct ScaleRow {
  const char* name;
  const char* scale;
};

const ScaleRow kScaleRows[] = {
    {"Nano", "1e-9"},  {"TinyScale", "0.0000004"}, {"SmallScale", "0.0001234"}, {"Third", "0.333333333"},
    {"One", "1"},      {"Thousand", "1000"},      {"Large", "1.234e20"},       {"NearTheFloatsEnd", "1e38"},
};

class InsertScales : public ::testing::TestWithParam<ScaleRow> {};

// A block's 1.5-unit line inserted at the scale, against the line of 1.5 x
// the scale written directly.
TEST_P(InsertScales, TheInsertedLineIsAsLongAsItsTwin) {
  const ScaleRow& row = GetParam();
  const double scale = std::stod(row.scale), length = double(float(1.5 * scale));
  exporttest::TempDir dir;
  writeBytes(dir.path("insert.dxf"), dxfDrawing({{"B", dxfLine(0, 0, 1.5, 0)}}, dxfInsert("B", row.scale)));
  writeBytes(dir.path("twin.dxf"), dxfDrawing({}, dxfLine(0, 0, 1.5 * scale, 0)));
  const double twin = convertedLength(dir, "twin.dxf");
  ASSERT_TRUE(sameFloatLength(twin, length));
  std::string err;
  EXPECT_TRUE(sameFloatLength(convertedLength(dir, "insert.dxf", &err), twin)) << err;
  EXPECT_EQ(err, "");
}

INSTANTIATE_TEST_SUITE_P(Scales, InsertScales, ::testing::ValuesIn(kScaleRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- DXF: what a limit leaves out ---------------------------------------------------

// A chain of n blocks, each inserting the one before, the first holding a
// line.
std::vector<std::pair<std::string, std::string>> chain(int n) {
  std::vector<std::pair<std::string, std::string>> blocks{{"B0", dxfLine(0, 0, 1, 1)}};
  const auto name = [](int i) { return std::string(1, 'B').append(std::to_string(i)); };
  for (int i = 1; i < n; ++i) blocks.emplace_back(name(i), dxfInsert(name(i - 1), "1"));
  return blocks;
}

struct LimitRow {
  const char* name;
  std::string drawing;  // beside it, the entities hold a plain line
  const char* note;     // the import's note
};

const LimitRow kLimitRows[] = {
    {"NestedDeeperThanTheLimit", dxfDrawing(chain(1005), dxfInsert("B1004", "1") + dxfLine(0, 5, 3, 5)),
     "insertions left out, with what they insert: 1 INSERT nested deeper than 1000 insertions"},
    {"PlacedBeyondTheFloats", dxfDrawing({{"A", dxfLine(0, 0, 5, 0)}}, dxfInsert("A", "1e38") + dxfLine(0, 5, 3, 5)),
     "insertions left out, with what they insert: 1 INSERT placing a point beyond the float range"},
    {"ScaleBeyondTheFloats", dxfDrawing({{"A", dxfLine(0, 0, 5, 0)}}, dxfInsert("A", "1e39") + dxfLine(0, 5, 3, 5)),
     "incomplete or out of range, which are not imported: 1 INSERT"},
    {"NestedPlacementsBeyondTheFloats",
     dxfDrawing({{"A", dxfLine(0, 0, 5, 0)}, {"C", dxfInsert("A", "1e20")}}, dxfInsert("C", "1e20") + dxfLine(0, 5, 3, 5)),
     "insertions left out, with what they insert: 1 INSERT placing a point beyond the float range"},
    {"BlockIntoItself", dxfDrawing({{"A", dxfLine(0, 0, 5, 0) + dxfInsert("A", "1")}}, dxfInsert("A", "1") + dxfLine(0, 5, 3, 5)),
     "insertions left out, with what they insert: 1 INSERT of a block into itself"},
};

class InsertLimits : public ::testing::TestWithParam<LimitRow> {};

// The plain line comes through, whatever the insertion did; the note names
// the limit, and no number written is infinite or undefined.
TEST_P(InsertLimits, WhatALimitLeavesOutIsNamed) {
  const LimitRow& row = GetParam();
  exporttest::TempDir dir;
  writeBytes(dir.path("in.dxf"), row.drawing);
  const auto run = convert(dir, "in.dxf out.obj");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find(std::string("kyrel: note: ") + row.note), std::string::npos) << run.err;
  const std::string text = exporttest::readFile(dir.path("out.obj"));
  EXPECT_EQ(text.find("inf"), std::string::npos) << text;
  EXPECT_EQ(text.find("nan"), std::string::npos) << text;
  // Each line object of the OBJ file holds its own two points.
  bool plainLine = false;
  const std::vector<Point> v = objVertices(dir.path("out.obj"));
  for (size_t i = 0; i + 1 < v.size(); i += 2)
    plainLine |= std::hypot(v[i + 1][0] - v[i][0], v[i + 1][1] - v[i][1], v[i + 1][2] - v[i][2]) == 3;
  EXPECT_TRUE(plainLine) << text;
}

INSTANTIATE_TEST_SUITE_P(Limits, InsertLimits, ::testing::ValuesIn(kLimitRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A drawing whose only geometry lies past a limit says so within the
// account of what it held.
TEST(InsertLimits, ADrawingLeftWhollyOutNamesTheLimit) {
  exporttest::TempDir dir;
  writeBytes(dir.path("in.dxf"), dxfDrawing(chain(1005), dxfInsert("B1004", "1")));
  const auto run = convert(dir, "in.dxf out.obj");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("1 INSERT nested deeper than 1000 insertions"), std::string::npos) << run.err;
}

// ---- Any reader: a point past the float range -----------------------------------------

// A scale that places a point past what a float holds fails the import,
// whatever the format: no writer is left an infinite or undefined number.
TEST(BeyondTheFloats, AnImportPlacingAPointThereFails) {
  const struct {
    const char* file;
    const char* text;
  } rows[] = {
      {"big.wrl",
       "#VRML V2.0 utf8\nTransform { scale 1e38 1e38 1e38 children Shape { geometry IndexedFaceSet {"
       " coord Coordinate { point [0 0 0, 5 0 0, 0 5 0] } coordIndex [0 1 2 -1] } } }\n"},
      {"big.iv",
       "#Inventor V2.1 ascii\nSeparator { Scale { scaleFactor 1e38 1e38 1e38 }"
       " Coordinate3 { point [0 0 0, 5 0 0, 0 5 0] } LineSet { numVertices 3 } }\n"},
  };
  for (const auto& row : rows) {
    exporttest::TempDir dir;
    writeBytes(dir.path(row.file), row.text);
    const auto run = convert(dir, std::string(row.file) + " out.obj");
    EXPECT_EQ(run.status, 1) << row.file;
    EXPECT_NE(run.err.find(std::string("kyrel: import failed: ") + row.file +
                           " places 1 shape beyond the float range the scene holds"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path("out.obj"))) << row.file;
  }
}

}  // namespace
}  // namespace convertest
