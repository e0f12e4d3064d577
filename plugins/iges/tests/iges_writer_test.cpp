// The IGES writer: record layout to the byte for the small cases, the
// Global record breaks, levels and colours, NURBS entities and their
// parameter ranges, facet groups through the edge index, the files it
// refuses (and leaves no file for), the plug-in's "save", and every file
// read back by Open CASCADE and by our own reader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "geokern/memory.h"
#include "geokern/nurbs.h"
#include "geokern/nurbs_build.h"
#include "geokern/prefs.h"
#include "geokern/vecmath.h"
#include "iges/iges_writer.h"
#include "iges_fixture.h"
#include "kyrelhost/host.h"
#include "kyrelplugin/entry.h"
#include "shapes.h"
#include "testkit.h"
#include "toolhost/toolhost.h"

namespace igestest {
namespace {

using GenPtr = testkit::ObjectPtr;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> recordsOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// One entity as the Directory and Parameter sections give it.
struct WrittenEntity {
  long d = 0;
  int type = 0, level = 0, colour = 0, form = 0;
  long pFirst = 0, pCount = 0;
  std::string status, params;
};

long fieldAt(const std::string& record, size_t from, size_t width) {
  return std::stol(record.substr(from, width));
}

// Every entity of a written file, in directory order; every record 80
// columns and every parameter text at most 64.
std::vector<WrittenEntity> entitiesOf(const std::string& text) {
  std::vector<WrittenEntity> out;
  std::map<long, std::string> params;
  const std::vector<std::string> records = recordsOf(text);
  for (size_t i = 0; i < records.size(); ++i) {
    const std::string& r = records[i];
    EXPECT_EQ(r.size(), 80u) << "record " << i << ": " << r;
    if (r.size() != 80) continue;
    if (r[72] == 'D' && fieldAt(r, 73, 7) % 2 == 1 && i + 1 < records.size()) {
      const std::string& s = records[i + 1];
      WrittenEntity e;
      e.d = fieldAt(r, 73, 7);
      e.type = int(fieldAt(r, 0, 8));
      e.pFirst = fieldAt(r, 8, 8);
      e.level = int(fieldAt(r, 32, 8));
      e.status = r.substr(64, 8);
      e.colour = int(fieldAt(s, 16, 8));
      e.pCount = fieldAt(s, 24, 8);
      e.form = int(fieldAt(s, 32, 8));
      out.push_back(e);
    } else if (r[72] == 'P') {
      std::string body = r.substr(0, 64);
      body.erase(body.find_last_not_of(' ') + 1);
      params[fieldAt(r, 64, 8)] += body;
    }
  }
  for (WrittenEntity& e : out) e.params = params[e.d];
  return out;
}

// The member list of a 402 text "402,n,m1,...;".
std::vector<long> membersOf(const std::string& params) {
  std::vector<long> v;
  std::stringstream s(params.substr(0, params.size() - 1));
  std::string item;
  while (std::getline(s, item, ',')) v.push_back(std::stol(item));
  return std::vector<long>(v.begin() + 2, v.end());
}

class IgesWriterTest : public ::testing::Test {
 protected:
  IgesWriterTest() : savedUnit_(gPrefsPtr->lengthUnit) { gPrefsPtr->lengthUnit = 3; }
  ~IgesWriterTest() override { gPrefsPtr->lengthUnit = savedUnit_; }

  bool write(const std::vector<GEN3D*>& shapes, const std::string& name, int meshMode = 1, int curveMode = 1) {
    std::vector<GEN3D*> copy = shapes;
    path_ = dir_.path(name);
    return iges::igesWriteShapes(copy.data(), int(copy.size()), path_.c_str(), meshMode, curveMode);
  }
  // The file just written, read back by Open CASCADE without a fail and
  // by our reader without a message.
  // Open CASCADE's reader throws on a file without entities: those are
  // read by ours only.
  OcctRead readBack(bool withOcct = true) {
    OcctRead occt;
    if (withOcct) {
      occt = occtRead(path_);
      EXPECT_TRUE(occt.read) << path_;
      EXPECT_EQ(occt.fails, 0) << path_;
    }
    ReadResult ours = readFile(path_);
    EXPECT_EQ(ours.code, 0) << path_;
    EXPECT_TRUE(ours.messages.empty()) << path_;
    // The entities stay plain ones; their directory fields are as written.
    const std::vector<WrittenEntity> written = entitiesOf(slurp(path_));
    if (!ours.file || ours.file->entityCount != long(written.size())) {
      ADD_FAILURE() << path_ << ": our reader holds another entity count";
      return occt;
    }
    for (size_t i = 0; i < written.size(); ++i) {
      const iges::Entity& e = *ours.file->entities[i];
      const WrittenEntity& w = written[i];
      EXPECT_EQ(std::vector<long>({e.entityType, e.parameterDataPointer, e.level, e.colour, e.parameterLineCount,
                                   e.formNumber, e.subordinateSwitch}),
                std::vector<long>(
                    {w.type, w.pFirst, w.level, w.colour, w.pCount, w.form, std::stol(w.status.substr(2, 2))}))
          << path_ << " entity " << i;
    }
    return occt;
  }

  int savedUnit_;
  testkit::WindowScope window_;
  exporttest::TempDir dir_;
  std::string path_;
};


TEST_F(IgesWriterTest, NoShapesGiveStartGlobalAndTerminate) {
  ASSERT_TRUE(write({}, "empty.igs"));
  const std::string expected =
      igesLine("empty.igs", 'S', 1) + "\n" +
      igesLine(",,7Hempty.x,9Hempty.igs,7HKYREL3D,2Hv6,32,38,7,133,16,9Hempty.igs,", 'G', 1) + "\n" +
      igesLine("1.0,2,2HMM,1,1.,13H920625.131100,0.000001,100000,", 'G', 2) + "\n" +
      igesLine("6HTALVEK,4HQRNV,4,0;", 'G', 3) + "\n" + igesLine("S      1G      3D      0P      0", 'T', 1) + "\n";
  EXPECT_EQ(slurp(path_), expected);
  readBack(false);
}

TEST_F(IgesWriterTest, OneTriangleAsPathsWithItsGroups) {
  GenPtr triangle(testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {3, 0, 1, 2}));
  ASSERT_TRUE(write({triangle.get()}, "tri.igs"));
  const std::string text = slurp(path_);
  const std::vector<WrittenEntity> es = entitiesOf(text);
  ASSERT_EQ(es.size(), 5u) << text;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(es[i].d, 1 + 2 * i);
    EXPECT_EQ(es[i].type, 106);
    EXPECT_EQ(es[i].form, 12);
    EXPECT_EQ(es[i].pFirst, i + 1);
    EXPECT_EQ(es[i].pCount, 1);
    EXPECT_EQ(es[i].status, "00000000");
    EXPECT_EQ(es[i].colour, 2);
    EXPECT_EQ(es[i].level, 1);
    EXPECT_EQ(es[i].params.rfind("106,2,2,", 0), 0u) << es[i].params;
  }
  EXPECT_EQ(es[3].d, 7);
  EXPECT_EQ(es[3].params, "402,3,1,3,5;");
  EXPECT_EQ(es[3].status, "00000000");
  EXPECT_EQ(es[3].form, 7);
  EXPECT_EQ(es[3].colour, 0);
  EXPECT_EQ(es[4].d, 9);
  EXPECT_EQ(es[4].params, "402,1,7;");
  EXPECT_EQ(es[4].status, "00000000");
  EXPECT_EQ(recordsOf(text).back(), igesLine("S      1G      3D     10P      5", 'T', 1));
  const OcctRead occt = readBack();
  EXPECT_EQ(occt.edges, 3);
}

// A facet with a repeated corner, and a side that no edge joins (its edge
// taken out of the object): each is left out of the count and the members.
TEST_F(IgesWriterTest, FacetGroupsCountTheMembersWritten) {
  GenPtr quad(testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {4, 0, 1, 2, 3}));
  REP3D* r = testkit::rep(quad.get());
  ASSERT_EQ(r->numEdges, 4);
  r->numEdges = 3;  // the last edge is gone
  ASSERT_TRUE(write({quad.get()}, "quad.igs"));
  std::vector<WrittenEntity> es = entitiesOf(slurp(path_));
  ASSERT_EQ(es.size(), 5u);
  EXPECT_EQ(membersOf(es[3].params).size(), 3u) << es[3].params;
  EXPECT_EQ(es[3].params.substr(0, 6), "402,3,");
  readBack();

  GenPtr repeated(testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {3, 0, 1, 2}));
  r = testkit::rep(repeated.get());
  r->facets[3] = 1;  // corners 0, 1, 1
  ASSERT_TRUE(write({repeated.get()}, "repeated.igs"));
  es = entitiesOf(slurp(path_));
  ASSERT_GE(es.size(), 2u);
  const WrittenEntity& facet = es[es.size() - 2];
  EXPECT_EQ(facet.type, 402);
  EXPECT_EQ(membersOf(facet.params).size(), 2u) << facet.params;
  EXPECT_EQ(facet.params.substr(0, 6), "402,2,");
}

TEST_F(IgesWriterTest, GlobalRecordsFollowTheBaseName) {
  struct Case {
    std::string file, base;
    int globals;
    int fieldTwelveRecord;  // the G record field 12 opens or ends in
  };
  const Case cases[] = {
      {"abcdef.igs", "abcdef", 3, 1},
      {"abcdefg.igs", "abcdefg", 3, 2},
      {"abcdefghijklm.igs", "abcdefghijklm", 3, 2},
      {"abcdefghijklmn.igs", "abcdefghijklmn", 4, 2},
      {"a\nb.igs", "a_b", 3, 1},
      {std::string(70, 'x') + ".iges", std::string(64, 'x'), 6, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    ASSERT_TRUE(write({}, c.file));
    const std::vector<std::string> records = recordsOf(slurp(path_));
    ASSERT_EQ(records.size(), size_t(c.globals + 2));
    for (const std::string& r : records) EXPECT_EQ(r.size(), 80u) << r;
    EXPECT_EQ(records[0], igesLine(c.base + ".igs", 'S', 1));
    const std::string twelve = std::to_string(c.base.size() + 4) + "H" + c.base + ".igs,";
    const std::string& g = records[size_t(c.fieldTwelveRecord)];
    const size_t at = g.rfind(twelve);
    ASSERT_NE(at, std::string::npos) << g;
    const std::string after = g.substr(at + twelve.size(), 72 - at - twelve.size());
    EXPECT_TRUE(after.rfind("1.0,", 0) == 0 || after.find_first_not_of(' ') == std::string::npos) << g;
    char t[40];
    std::snprintf(t, sizeof t, "S      1G%7dD      0P      0", c.globals);
    EXPECT_EQ(records.back(), igesLine(t, 'T', 1));
    readBack(false);
  }
}

TEST_F(IgesWriterTest, LevelsAndColoursCycle) {
  std::vector<GenPtr> owned;
  std::vector<GEN3D*> shapes;
  for (int i = 0; i < 256; ++i) {
    owned.emplace_back(testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {3, 0, 1, 2}));
    shapes.push_back(owned.back().get());
  }
  ASSERT_TRUE(write(shapes, "many.igs", 3));
  const std::vector<WrittenEntity> es = entitiesOf(slurp(path_));
  ASSERT_EQ(es.size(), 256u * 3);
  EXPECT_EQ(es[3 * 5].colour, 2);      // the sixth object
  EXPECT_EQ(es[3 * 4].colour, 6);      // the fifth
  EXPECT_EQ(es[3 * 253].level, 254);   // the 254th
  EXPECT_EQ(es[3 * 254].level, 1);     // the 255th
  EXPECT_EQ(es[3 * 255].level, 2);
}

// An object whose points all coincide writes no group (readers refuse a
// 402 of no members); a shape without edges, as imports hand meshes on, is
// written by its facet sides.
TEST_F(IgesWriterTest, EmptyMeshesWriteNothingEdgelessOnesTheirSides) {
  GenPtr flat(testkit::makeShape({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {3, 0, 1, 2}));
  GenPtr beside(testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {3, 0, 1, 2}));
  ASSERT_TRUE(write({flat.get(), beside.get()}, "flat.igs"));
  EXPECT_EQ(entitiesOf(slurp(path_)).size(), 5u) << "the triangle's three lines and two groups only";

  GenPtr triangle(testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {3, 0, 1, 2}));
  REP3D* r = testkit::rep(triangle.get());
  Free(r->edges);
  r->edges = nullptr;
  r->numEdges = 0;
  ASSERT_TRUE(write({triangle.get()}, "edgeless.igs"));
  const std::vector<WrittenEntity> es = entitiesOf(slurp(path_));
  ASSERT_EQ(es.size(), 5u);
  EXPECT_EQ(es[3].params, "402,3,1,3,5;");
  EXPECT_EQ(es[4].params, "402,1,7;");
  EXPECT_EQ(readBack().edges, 3);
}

TEST_F(IgesWriterTest, CurvesKeepTheirGroupByMode) {
  GenPtr line(testkit::polyline(3));
  ASSERT_TRUE(write({line.get()}, "curve.igs"));
  std::vector<WrittenEntity> es = entitiesOf(slurp(path_));
  ASSERT_EQ(es.size(), 3u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(es[i].type, 110);
    EXPECT_EQ(es[i].status, "00000000");
  }
  EXPECT_EQ(es[2].params, "402,2,1,3;");
  EXPECT_EQ(es[2].status, "00000000");
  EXPECT_EQ(readBack().edges, 2);

  ASSERT_TRUE(write({line.get()}, "path.igs", 1, 2));
  es = entitiesOf(slurp(path_));
  ASSERT_EQ(es.size(), 1u);
  EXPECT_EQ(es[0].type, 106);
  EXPECT_EQ(es[0].status, "00000000");
  EXPECT_EQ(es[0].params.rfind("106,2,4,", 0), 0u) << es[0].params;
}

TEST_F(IgesWriterTest, NurbsBecomeOneEntityWithTheirOwnRanges) {
  const POINT3D centre{0, 0, 0}, on{2, 0, 0};
  GenPtr circle(NURBS_2_REP3D(Cercle_NURBS(&centre, &on, kPlaneXY), 6, nullptr));
  ASSERT_NE(circle, nullptr);
  ASSERT_TRUE(write({circle.get()}, "circle.igs"));
  std::vector<WrittenEntity> es = entitiesOf(slurp(path_));
  ASSERT_EQ(es.size(), 1u);
  EXPECT_EQ(es[0].type, 126);
  EXPECT_EQ(es[0].status, "00000000");
  EXPECT_EQ(es[0].colour, 2);
  EXPECT_NE(es[0].params.find(",0.000000,4.000000,0.0,0.0,0.0,0,0;"), std::string::npos) << es[0].params;
  EXPECT_GE(readBack().edges, 1);

  std::vector<POINT4D> points(16);
  std::vector<POINT4D*> rows(4);
  for (int i = 0; i < 4; ++i) {
    rows[size_t(i)] = &points[size_t(4 * i)];
    for (int j = 0; j < 4; ++j) points[size_t(4 * i + j)] = {float(i), float((i % 3) * (j % 3)) * 0.5f, float(j), 1.0f};
  }
  const double knots[] = {2, 2, 2, 2, 5, 5, 5, 5};
  GenPtr patch(PATCH_NURBS_2_REP3D(Editer_Patch_NURBS(3, 3, rows.data(), 4, 4, knots, knots), 4, 4));
  ASSERT_NE(patch, nullptr);
  ASSERT_TRUE(write({patch.get()}, "patch.igs"));
  es = entitiesOf(slurp(path_));
  ASSERT_EQ(es.size(), 1u);
  EXPECT_EQ(es[0].type, 128);
  EXPECT_EQ(es[0].params.rfind("128,3,3,3,3,0,0,0,0,0,2.000000,", 0), 0u) << es[0].params;
  EXPECT_NE(es[0].params.find(",2.000000,5.000000,2.000000,5.000000,0,0;"), std::string::npos) << es[0].params;
  EXPECT_EQ(readBack().faces, 1);

  // Knots of a double's every digit, and their parameter ranges, each a
  // value of the records: wider than one record's columns together.
  const double fine[] = {1.0 / 3, 1.0 / 3, 1.0 / 3, 1.0 / 3, 5.0 / 7, 5.0 / 7, 5.0 / 7, 5.0 / 7};
  GenPtr finePatch(PATCH_NURBS_2_REP3D(Editer_Patch_NURBS(3, 3, rows.data(), 4, 4, fine, fine), 4, 4));
  ASSERT_NE(finePatch, nullptr);
  ASSERT_TRUE(write({finePatch.get()}, "fine.igs"));
  es = entitiesOf(slurp(path_));
  ASSERT_EQ(es.size(), 1u);
  EXPECT_NE(es[0].params.find("0.3333333333333333,0.7142857142857143,0.3333333333333333,0.7142857142857143,0,0;"),
            std::string::npos)
      << es[0].params;
  EXPECT_EQ(readBack().faces, 1);

  // A record that fails its check refuses the file.
  auto* record = static_cast<PATCH_NURBS*>(testkit::rep(patch.get())->nurbs);
  record->knotsU[5] = 1;  // knots no longer non-decreasing
  EXPECT_FALSE(write({patch.get()}, "bad.igs"));
  EXPECT_STRNE(errGetLongError(), "");
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"circle.igs", "fine.igs", "patch.igs"}));
}

TEST_F(IgesWriterTest, WideNumbersAndBadTargets) {
  GenPtr triangle(testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {3, 0, 1, 2}));
  REP3D* r = testkit::rep(triangle.get());
  // After the first point, 1e15 still fits the record; the next value
  // opens a record.
  r->points[1].x = 1e15f;
  ASSERT_TRUE(write({triangle.get()}, "wide.igs"));
  const std::vector<WrittenEntity> es = entitiesOf(slurp(path_));
  ASSERT_EQ(es.size(), 5u);
  EXPECT_EQ(es[0].pCount, 2);
  readBack();

  // The kernel keeps no non-finite point; the host's point transform can
  // still give one.
  r->points[1].x = 1;
  for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    static float gBad;
    gBad = bad;
    const TRUN_ctxtTransformIO saved = _TRUN_ctxtTransformIO;
    _TRUN_ctxtTransformIO = [](POINT3D* p, int) {
      if (p->x == 1) p->x = gBad;
    };
    const bool written = write({triangle.get()}, "bad.igs");
    _TRUN_ctxtTransformIO = saved;
    EXPECT_FALSE(written);
    EXPECT_NE(std::string(errGetLongError()).find("not a finite number"), std::string::npos) << errGetLongError();
  }
  r->points[1].x = 1;
  EXPECT_FALSE(write({triangle.get()}, "missing/out.igs"));
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"wide.igs"});

  // The working directory is never used: a file named "pardat" there stays.
  const std::string pardat = dir_.path("pardat");
  { std::ofstream(pardat) << "mine"; }
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir_.path("").c_str()), 0);
  const bool ok = write({triangle.get()}, "here.igs");
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_TRUE(ok);
  EXPECT_EQ(slurp(pardat), "mine");
}

// The edge list shuffled and turned: each side still names the line of the
// first edge that joins its points, as a search along the list finds it.
TEST_F(IgesWriterTest, FacetGroupsNameTheFirstJoiningEdge) {
  GenPtr grid(testkit::grid(20, 20));
  REP3D* r = testkit::rep(grid.get());
  std::mt19937 random(78);
  std::shuffle(r->edges, r->edges + r->numEdges, random);
  for (int e = 0; e < r->numEdges; e += 3) std::swap(r->edges[e].first, r->edges[e].second);
  ASSERT_TRUE(write({grid.get()}, "grid.igs"));
  const std::vector<WrittenEntity> es = entitiesOf(slurp(path_));
  ASSERT_EQ(es.size(), size_t(r->numEdges + r->numFacets + 1));
  const std::vector<std::vector<int>> facets = testkit::countedLists(r->facets, r->numFacets);
  for (size_t f = 0; f < facets.size(); ++f) {
    std::vector<long> expected;
    const std::vector<int>& c = facets[f];
    for (size_t k = 0; k < c.size(); ++k) {
      const int a = c[k], b = c[(k + 1) % c.size()];
      for (int e = 0; e < r->numEdges; ++e)
        if ((r->edges[e].first == a && r->edges[e].second == b) ||
            (r->edges[e].first == b && r->edges[e].second == a)) {
          expected.push_back(1 + 2 * e);
          break;
        }
    }
    EXPECT_EQ(membersOf(es[size_t(r->numEdges) + f].params), expected) << f;
  }
  EXPECT_EQ(readBack().edges, r->numEdges);
}

}  // namespace
}  // namespace igestest
