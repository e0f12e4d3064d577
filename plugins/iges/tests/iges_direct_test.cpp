// The direct reader: records and fields, the index pass, the builders by
// type, references (cycles, depth, fan-out), consumption of members,
// transformation matrices checked against Open CASCADE's edges, the round
// trip with the writer, and every corpus file under a leak guard.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/memory.h"
#include "geokern/meshedit.h"
#include "geokern/nurbs.h"
#include "geokern/nurbs_build.h"
#include "geokern/prefs.h"
#include "geokern/object.h"
#include "geokern/vecmath.h"
#include "iges/direct/direct_records.h"
#include "iges/direct/iges_direct.h"
#include "iges/iges_writer.h"
#include "iges_fixture.h"
#include "shapes.h"
#include "testkit.h"

namespace igestest {
namespace {

using ObjPtr = testkit::ObjectPtr;
using testkit::rep;

// The objects of a direct read, owned.
std::vector<ObjPtr> directRead(const std::string& path) {
  std::vector<ObjPtr> out;
  ARRAY a = igesDirectRead(path.c_str());
  for (int i = 0; i < arraySize(a); ++i) out.emplace_back(static_cast<GEN3D*>(a[i]));
  Free(a);
  return out;
}
std::vector<ObjPtr> directReadText(const std::string& name, const std::string& text) {
  return directRead(writeTemp(name, text));
}
std::vector<ObjPtr> directReadEntities(const std::string& name, const std::vector<TestEntity>& entities) {
  return directReadText(name, igesText(entities));
}

std::string dataPath(const std::string& relative) { return std::string(IGESIN_TEST_DATA) + "/" + relative; }

std::string slurpFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool isCurve(const ObjPtr& o) { return o && (o->status & kKindCurve); }
bool isShape(const ObjPtr& o) { return o && (o->status & kKindShape); }
double pointGap(const POINT3D& a, const POINT3D& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

// A chain of composites, entity i naming entity i + 1 (twice with fan-out
// 2), ending in one line; written straight (deep chains are long files).
std::string compositeChain(int depth, int fanOut) {
  std::string d, p;
  // Room for a data field longer than its 72 columns and any sequence number.
  char line[128];
  auto add = [&](std::string& to, const char* data, char letter, int sequence) {
    std::snprintf(line, sizeof line, "%-72s%c%7d\n", data, letter, sequence);
    to += line;
  };
  char text[80];
  for (int i = 0; i <= depth; ++i) {
    const int type = i < depth ? 102 : 110;
    std::snprintf(text, sizeof text, "%8d%8d%8d%8d%8d%8d%8d%8d%8s", type, i + 1, 0, 1, 0, 0, 0, 0, "00000000");
    add(d, text, 'D', 2 * i + 1);
    std::snprintf(text, sizeof text, "%8d%8d%8d%8d%8d", type, 0, 0, 1, 0);
    add(d, text, 'D', 2 * i + 2);
    const int next = 2 * i + 3;
    if (i == depth) std::snprintf(text, sizeof text, "110,0.,0.,0.,1.,0.,0.;");
    else if (fanOut == 1) std::snprintf(text, sizeof text, "102,1,%d;", next);
    else std::snprintf(text, sizeof text, "102,2,%d,%d;", next, next);
    char data[96];
    std::snprintf(data, sizeof data, "%-64s%8d", text, 2 * i + 1);
    add(p, data, 'P', i + 1);
  }
  std::string s;
  add(s, "chain", 'S', 1);
  add(s, "1H,,1H;;", 'G', 1);
  return s + d + p;
}

// Blocks the kernel allocates once per process: the window's lists at
// its first object, a table at the first NURBS skin, and one at the
// writer's first file.  Made and freed before the leak guard counts.
struct FirstObject {
  FirstObject() {
    static bool done = false;
    if (done) return;
    done = true;
    const POINT3D a[4] = {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}};
    const POINT3D b[4] = {{0, 0, 2}, {1, 1, 2}, {2, 1, 2}, {3, 0, 2}};
    GEN3D* pair[] = {NURBS_2_REP3D(Creer_NURBS(3, a, 4), 3, nullptr), NURBS_2_REP3D(Creer_NURBS(3, b, 4), 3, nullptr)};
    ARRAY sections = ListToArray(2, reinterpret_cast<void**>(pair));
    Free_GEN3D(Construit_geode(sections, nullptr, 1, nullptr, false));
    Free(sections);
    Free_GEN3D(pair[0]);
    Free_GEN3D(pair[1]);
    const std::string path = ::testing::TempDir() + "igesdirect-first-" + std::to_string(getpid()) + ".igs";
    ObjPtr cube(testkit::unitCube());
    GEN3D* shapes[] = {cube.get()};
    iges::igesWriteShapes(shapes, 1, path.c_str(), 1, 1);
    std::remove(path.c_str());
  }
};

class IgesDirectTest : public ::testing::Test {
 protected:
  testkit::WindowScope window_;
  FirstObject first_;
  testkit::ScopedNoProgressSlots quiet_;
  testkit::LeakGuard leaks_;
  ~IgesDirectTest() override { EXPECT_EQ(leaks_.leaked(), 0); }

  // The fields of the first entity of a one-entity file, after its type.
  void openFields(const char* name, int type, const std::string& parameters) {
    const std::string path = writeTemp(name, igesText({TestEntity(type, parameters)}));
    ASSERT_TRUE(file_.load(path.c_str()));
    ASSERT_EQ(file_.index(), igesdirect::IndexResult::kOk);
    ASSERT_TRUE(fields_.start(file_, 1));
    EXPECT_EQ(fields_.igesDirectInt(), type);
  }
  igesdirect::RecordFile file_;
  igesdirect::FieldCursor fields_;
};

// ---- Records and fields ---------------------------------------------------------------

TEST_F(IgesDirectTest, LineEndsAndFixedRecordsGiveTheSameObjects) {
  const std::string disc = slurpFile(dataPath("corpus/occt/Disc.igs"));  // 80-byte records
  std::string lf, crlf;
  for (size_t i = 0; i + 80 <= disc.size(); i += 80) {
    lf += disc.substr(i, 80) + "\n";
    crlf += disc.substr(i, 80) + "\r\n";
  }
  std::vector<std::vector<ObjPtr>> reads;
  reads.push_back(directReadText("disc80.igs", disc));
  reads.push_back(directReadText("disclf.igs", lf));
  reads.push_back(directReadText("disccrlf.igs", crlf));
  ASSERT_GT(reads[0].size(), 0u);
  for (size_t r = 1; r < reads.size(); ++r) {
    ASSERT_EQ(reads[r].size(), reads[0].size()) << r;
    for (size_t i = 0; i < reads[0].size(); ++i) {
      const REP3D* a = rep(reads[0][i].get());
      const REP3D* b = rep(reads[r][i].get());
      ASSERT_EQ(a->numPts, b->numPts);
      for (int k = 0; k < a->numPts; ++k) EXPECT_EQ(pointGap(a->points[k], b->points[k]), 0.0);
    }
  }
}

TEST_F(IgesDirectTest, FieldsReadHollerithEmptyAndEndedEntities) {
  // One entity whose list runs over two records: a Hollerith string with
  // both delimiters continuing onto the next record, an empty integer, a
  // real with a D exponent, and reads past the record delimiter.
  const std::string hollerith = "30Ha,b;c" + std::string(25, 'x');
  const std::string text = igesText({TestEntity(777, std::string(50, ' ') + hollerith + ",,1.5D2;")});
  const std::string path = writeTemp("fields.igs", text);
  igesdirect::RecordFile file;
  ASSERT_TRUE(file.load(path.c_str()));
  ASSERT_EQ(file.index(), igesdirect::IndexResult::kOk);
  igesdirect::FieldCursor f;
  ASSERT_TRUE(f.start(file, 1));
  EXPECT_EQ(f.igesDirectNextField(), "777");
  EXPECT_EQ(f.igesDirectNextField(), "a,b;c" + std::string(25, 'x'));
  EXPECT_EQ(f.igesDirectInt(), -1);
  double v = 0;
  f.igesDirectReal(v);
  EXPECT_EQ(v, 150.0);
  EXPECT_TRUE(f.ended());
  v = 7;
  f.igesDirectReal(v);  // past the end: unchanged
  EXPECT_EQ(v, 7.0);
  EXPECT_EQ(f.igesDirectInt(), -1);
}

TEST_F(IgesDirectTest, HollerithCountsAreTheFileReadersOwn) {
  // The count letter in either case, as the file reader takes it, and a
  // string the entity's end cuts short read as far as it goes.
  openFields("hollerith.igs", 777, "3ha,b,2Hxy,99Hcd;");
  igesdirect::FieldCursor& f = fields_;
  EXPECT_EQ(f.igesDirectNextField(), "a,b");
  EXPECT_EQ(f.igesDirectNextField(), "xy");
  EXPECT_EQ(f.igesDirectNextField(), "cd;");
  EXPECT_TRUE(f.truncated());
}

TEST_F(IgesDirectTest, IndexFailuresAndCancelGiveNothing) {
  // No Start record first.
  std::string noStart = igesText({TestEntity(110, "0,0,0,1,0,0;")});
  noStart[72] = 'X';
  EXPECT_TRUE(directReadText("nostart.igs", noStart).empty());
  EXPECT_NE(std::string(errGetLongError()).find("Start"), std::string::npos);
  // A missing file.
  EXPECT_TRUE(directRead(::testing::TempDir() + "no-such-file.igs").empty());

  // Cancel at the third step of the index pass.
  static int steps;
  steps = 0;
  const KRUN_DoWait saved = _KRUN_DoWait;
  _KRUN_DoWait = [](int) { return ++steps == 3 ? 1 : 0; };
  auto cancelled = directReadEntities("cancel.igs", {TestEntity(110, "0,0,0,1,0,0;")});
  _KRUN_DoWait = saved;
  EXPECT_TRUE(cancelled.empty());
  EXPECT_EQ(steps, 3);
}

TEST_F(IgesDirectTest, ManyRecordsAreReachedThroughTheIndex) {
  // 2,448 D records: sequence numbers far past any page of a paged index.
  auto objects = directRead(dataPath("corpus/iges5x/startrek.igs"));
  EXPECT_EQ(std::count_if(objects.begin(), objects.end(), isCurve), 1219);
}

TEST_F(IgesDirectTest, NothingIsWrittenBesideTheReader) {
  const std::string dir = ::testing::TempDir() + "igesdirect-cwd-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string user = dir + "/IGES0001.TMP";
  writeText(user, "the user's own file");
  const std::string file = writeTemp("cwd.igs", igesText({TestEntity(110, "0,0,0,1,0,0;")}));
  const auto saved = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  const size_t objects = directRead(file).size();
  std::filesystem::current_path(saved);
  EXPECT_EQ(objects, 1u);
  EXPECT_EQ(slurpFile(user), "the user's own file");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
  std::filesystem::remove_all(dir);
}

// ---- Curves -------------------------------------------------------------------------

TEST_F(IgesDirectTest, ArcsLieOnTheirCircleFromStartToEnd) {
  // A full circle, and a quarter arc from (5, 0) to (0, 5) at z = 2.
  auto objects = directReadEntities("arcs.igs", {TestEntity(100, "0.,1.,1.,3.,1.,3.,1.;"),
                                                 TestEntity(100, "2.,0.,0.,5.,0.,0.,5.;")});
  ASSERT_EQ(objects.size(), 2u);
  const REP3D* circle = rep(objects[0].get());
  EXPECT_EQ(circle->numPts, 8);
  EXPECT_FALSE(circle->status & kStatusOpen);
  for (int i = 0; i < circle->numPts; ++i) EXPECT_NEAR(pointGap(circle->points[i], {1, 1, 0}), 2.0, 1e-5);
  const REP3D* arc = rep(objects[1].get());
  ASSERT_EQ(arc->numPts, 8);
  EXPECT_TRUE(arc->status & kStatusOpen);
  EXPECT_NEAR(pointGap(arc->points[0], {5, 0, 2}), 0, 1e-5);
  EXPECT_NEAR(pointGap(arc->points[7], {0, 5, 2}), 0, 1e-5);
  for (int i = 0; i < arc->numPts; ++i) {
    EXPECT_NEAR(pointGap(arc->points[i], {0, 0, 2}), 5.0, 1e-5);
    EXPECT_GE(arc->points[i].x, -1e-5);  // the quarter from +x to +y, not the long way round
    EXPECT_GE(arc->points[i].y, -1e-5);
  }
}

struct CountCase {
  const char* name;
  std::vector<TestEntity> entities;
  size_t objects;  // top-level objects of the file
};

class IgesDirectCounts : public IgesDirectTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(IgesDirectCounts, GiveTheirObjects) {
  EXPECT_EQ(directReadEntities(std::string(GetParam().name) + ".igs", GetParam().entities).size(),
            GetParam().objects);
}

std::string manyPointers(int n, int pointer) {
  std::string s = std::to_string(n);
  for (int i = 0; i < n; ++i) s += ',' + std::to_string(pointer);
  return s + ";";
}

const CountCase kCountCases[] = {
    {"CompositeOfNoMember", {TestEntity(102, "0;")}, 0},
    {"CompositeOf3001Members", {TestEntity(102, manyPointers(3001, 3)), TestEntity(110, "0,0,0,1,0,0;")}, 1},
    {"CompositeNamingItselfFailsAlone", {TestEntity(102, "1,1;"), TestEntity(110, "0,0,0,1,0,0;")}, 1},
    {"CompositeNamingASecondRecord", {TestEntity(102, "1,4;"), TestEntity(110, "0,0,0,1,0,0;")}, 1},
    {"CopiousDataOfOnePoint", {TestEntity(106, "2,1,0.,0.,0.;", "00000000", 12)}, 0},
    {"CopiousDataOfANegativeCount", {TestEntity(106, "2,-4,0.,0.,0.;", "00000000", 12)}, 0},
    {"CopiousDataOfAnOtherForm", {TestEntity(106, "2,2,0.,0.,0.,1.,1.,1.;", "00000000", 40)}, 0},
    {"NurbsCurveOfAHugeCount", {TestEntity(126, "2000000000,3,0,0,0,0,0.,0.,0.,0.,1.,1.,1.,1.;")}, 0},
    {"NurbsCurveOfDegree12", {TestEntity(126, "12,12,0,0,1,0," + std::string(100, '0') + ";")}, 0},
    {"NurbsPatchOfAHugeGrid", {TestEntity(128, "100000,100000,1,1,0,0,1,0,0,0.,0.,1.,1.;")}, 0},
    {"ValueBeyondFloatRange", {TestEntity(110, "0,0,0,1D99,0,0;")}, 0},
    {"UnbuiltTypes", {TestEntity(112, "1;"), TestEntity(114, "1;"), TestEntity(140, "1;"), TestEntity(199, ";")}, 0},
    {"GroupOfCurvesAndMeshes",
     {TestEntity(110, "0,0,0,1,0,0;"), TestEntity(158, "1.,0.,0.,0.;"), TestEntity(402, "2,1,3;", "00000000", 7)},
     0},
    {"GroupNamingALaterEntry",
     {TestEntity(402, "1,3;", "00000000", 7), TestEntity(110, "0,0,0,1,0,0;")},
     1},
    {"GroupOfAnOtherForm",
     {TestEntity(110, "0,0,0,1,0,0;"), TestEntity(402, "1,1;", "00000000", 3)},
     1},
    {"RuledSurfaceOfAMissingCurve", {TestEntity(110, "0,0,0,1,0,0;"), TestEntity(118, "1,99;")}, 0},
    {"RevolutionOfAMissingCurve", {TestEntity(110, "0,0,0,0,0,1;"), TestEntity(120, "1,99,0.,3.14;")}, 0},
};
INSTANTIATE_TEST_SUITE_P(Cases, IgesDirectCounts, ::testing::ValuesIn(kCountCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IgesDirectTest, ReferenceChainsEndAtTheirLimits) {
  // 20,000 composites deep (recursion that deep overflows the stack of a
  // sanitized build): the chain's head fails; at most the last links,
  // within the depth limit of the line, weld into one object.
  const std::string deepPath = writeTemp("deep.igs", compositeChain(20000, 1));
  EXPECT_LE(directRead(deepPath).size(), 1u);
  std::remove(deepPath.c_str());
  // Two members nested 40 deep asks for 2^40 builds: the slot cap ends it.
  const std::string widePath = writeTemp("wide.igs", compositeChain(40, 2));
  auto wide = directRead(widePath);
  std::remove(widePath.c_str());
  EXPECT_LE(wide.size(), 1u);
}

TEST_F(IgesDirectTest, AFileCutInsideAParameterListKeepsWhatCameBefore) {
  std::string text = igesText({TestEntity(110, "0,0,0,1,0,0;"), TestEntity(126, "3,3,0,0,1,0,0.,0.,0.,0.,1.,1.,1.,1.," +
                                                                                    std::string(200, ' ') + "1.;")});
  // Cut the file in the middle of the 126's parameter records.
  const size_t cut = text.find("P      3");
  ASSERT_NE(cut, std::string::npos);
  text.resize(cut + 10);
  auto objects = directReadText("cut.igs", text);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(rep(objects[0].get())->numPts, 2);
}

TEST_F(IgesDirectTest, NurbsCurvesKeepTheirDefinitionUpToDegreeThree) {
  const std::string cubic = "3,3,0,0,1,0,0.,0.,0.,0.,1.,1.,1.,1.,1.,1.,1.,1.,0.,0.,0.,1.,2.,0.,2.,2.,0.,3.,0.,0.,0.,1.,0.,0.,1.;";
  const std::string quintic =
      "5,5,0,0,1,0,0.,0.,0.,0.,0.,0.,1.,1.,1.,1.,1.,1.,1.,1.,1.,1.,1.,1.,"
      "0.,0.,0.,1.,2.,0.,2.,2.,0.,3.,0.,0.,4.,1.,0.,5.,0.,0.,0.,1.,0.,0.,1.;";
  auto objects = directReadEntities("nurbs.igs", {TestEntity(126, cubic), TestEntity(126, quintic)});
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_TRUE(objects[0]->status & kStatusNurbs);
  EXPECT_TRUE(isCurve(objects[1]));
  EXPECT_FALSE(objects[1]->status & kStatusNurbs);
  EXPECT_GT(rep(objects[1].get())->numPts, 2);
}

// ---- Groups and consumption ----------------------------------------------------------------

TEST_F(IgesDirectTest, GroupsWeldTheirMembers) {
  const std::vector<TestEntity> square = {TestEntity(110, "0,0,0,1,0,0;"), TestEntity(110, "1,0,0,1,1,0;"),
                                          TestEntity(110, "1,1,0,0,1,0;"), TestEntity(110, "0,1,0,0,0,0;")};
  std::vector<TestEntity> closed = square;
  closed.emplace_back(402, "4,1,3,5,7;", "00000000", 7);
  auto face = directReadEntities("closed.igs", closed);
  ASSERT_EQ(face.size(), 1u);
  ASSERT_TRUE(isShape(face[0]));
  EXPECT_EQ(rep(face[0].get())->numFacets, 1);
  EXPECT_EQ(rep(face[0].get())->numPts, 4);

  std::vector<TestEntity> open(square.begin(), square.begin() + 3);
  open.emplace_back(402, "3,1,3,5;", "00000000", 1);
  auto chain = directReadEntities("open.igs", open);
  ASSERT_EQ(chain.size(), 1u);
  ASSERT_TRUE(isCurve(chain[0]));
  EXPECT_EQ(rep(chain[0].get())->numPts, 4);
}

TEST_F(IgesDirectTest, ConsumedMembersAreNoTopLevelObjects) {
  // A composite after its members and one before them: either way the
  // members come back only inside it.
  const std::vector<TestEntity> after = {TestEntity(110, "0,0,0,1,0,0;"), TestEntity(110, "1,0,0,1,1,0;"),
                                         TestEntity(110, "1,1,0,0,1,0;"), TestEntity(102, "3,1,3,5;")};
  const std::vector<TestEntity> before = {TestEntity(102, "3,3,5,7;"), TestEntity(110, "0,0,0,1,0,0;"),
                                          TestEntity(110, "1,0,0,1,1,0;"), TestEntity(110, "1,1,0,0,1,0;")};
  for (const auto& es : {after, before}) {
    auto objects = directReadEntities("wire.igs", es);
    ASSERT_EQ(objects.size(), 1u);
    ASSERT_TRUE(isCurve(objects[0]));
    EXPECT_EQ(rep(objects[0].get())->numPts, 4);
    EXPECT_EQ(rep(objects[0].get())->numEdges, 3);
  }
  // The DRAW wire: a line, an arc and a Bezier curve welded into one.
  EXPECT_EQ(directRead(dataPath("occt/wire.igs")).size(), 1u);
}

// ---- Surfaces and solids -------------------------------------------------------------

// A B-spline surface faces along its u x v, kept as a patch or, of a
// higher degree, as its mesh: a tetrahedron of them faces out, as Open
// CASCADE reads it (the surface tests hold that).
TEST_F(IgesDirectTest, BSplineSurfacesFaceAlongTheirOwnNormal) {
  for (const char* file : {"facing/tetra_plain_surfaces.igs", "facing/tetra_degree4_surfaces.igs"}) {
    double volume = 0;
    for (const ObjPtr& o : directRead(dataPath(file))) {
      ASSERT_TRUE(isShape(o)) << file;
      const REP3D* r = rep(o.get());
      for (const std::vector<int>& f : testkit::countedLists(r->facets, r->numFacets))
        for (size_t k = 1; k + 1 < f.size(); ++k) {
          const POINT3D &a = r->points[f[0]], &b = r->points[f[k]], &c = r->points[f[k + 1]];
          volume += (a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x)) / 6;
        }
    }
    EXPECT_NEAR(volume, 1.0, 0.01) << file;
  }
}

TEST_F(IgesDirectTest, RuledSurfaceOfTwoNurbsCurvesIsAMesh) {
  const std::string a = "3,3,0,0,1,0,0.,0.,0.,0.,1.,1.,1.,1.,1.,1.,1.,1.,0.,0.,0.,1.,1.,0.,2.,1.,0.,3.,0.,0.,0.,1.,0.,0.,1.;";
  const std::string b = "3,3,0,0,1,0,0.,0.,0.,0.,1.,1.,1.,1.,1.,1.,1.,1.,0.,0.,2.,1.,1.,2.,2.,1.,2.,3.,0.,2.,0.,1.,0.,0.,1.;";
  auto objects = directReadEntities("ruled.igs", {TestEntity(126, a), TestEntity(126, b), TestEntity(118, "1,3;")});
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_TRUE(isShape(objects[0]));
  EXPECT_TRUE(testkit::isValidMesh(objects[0].get()));
}

struct SolidCase {
  const char* name;
  TestEntity entity;
  POINT3D axis;  // the solid's box is longest along this world axis (zero: round)
};

class IgesDirectSolids : public IgesDirectTest, public ::testing::WithParamInterface<SolidCase> {};

TEST_P(IgesDirectSolids, AreClosedMeshesAlongTheirAxes) {
  auto objects = directReadEntities(std::string(GetParam().name) + ".igs", {GetParam().entity});
  ASSERT_EQ(objects.size(), 1u);
  ASSERT_TRUE(isShape(objects[0]));
  EXPECT_TRUE(testkit::isClosedMesh(objects[0].get()));
  const BOX& b = objects[0]->box;
  const double extent[3] = {b.xmax - b.xmin, b.ymax - b.ymin, b.zmax - b.zmin};
  const POINT3D a = GetParam().axis;
  if (a.x == 0 && a.y == 0 && a.z == 0) return;
  const int longest = int(std::max_element(extent, extent + 3) - extent);
  EXPECT_EQ(longest, a.x != 0 ? 0 : a.y != 0 ? 1 : 2) << extent[0] << " " << extent[1] << " " << extent[2];
}

const SolidCase kSolidCases[] = {
    // Block 1 x 2 x 6 with its corner at (1, 1, 1): the z axis along world x.
    {"Block", TestEntity(150, "1.,2.,6.,1.,1.,1.,0.,1.,0.,1.,0.,0.;"), {1, 0, 0}},
    {"Wedge", TestEntity(152, "1.,2.,6.,0.5,0.,0.,0.,1.,0.,0.,0.,0.,1.;"), {0, 0, 1}},
    {"Cylinder", TestEntity(154, "10.,1.,0.,0.,0.,0.,1.,0.;"), {0, 1, 0}},
    {"Cone", TestEntity(156, "10.,2.,1.,0.,0.,0.,1.,0.,0.;"), {1, 0, 0}},
    {"Sphere", TestEntity(158, "2.,1.,1.,1.;"), {0, 0, 0}},
};
INSTANTIATE_TEST_SUITE_P(Cases, IgesDirectSolids, ::testing::ValuesIn(kSolidCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IgesDirectTest, BlockStartsAtItsCorner) {
  auto objects = directReadEntities("block.igs", {TestEntity(150, "1.,2.,6.,1.,1.,1.,0.,1.,0.,1.,0.,0.;")});
  ASSERT_EQ(objects.size(), 1u);
  // x along world y, z along world x, so y = z x x along world z.
  const BOX& b = objects[0]->box;
  EXPECT_NEAR(b.xmin, 1, 1e-5);
  EXPECT_NEAR(b.xmax, 7, 1e-5);
  EXPECT_NEAR(b.ymin, 1, 1e-5);
  EXPECT_NEAR(b.ymax, 2, 1e-5);
  EXPECT_NEAR(b.zmin, 1, 1e-5);
  EXPECT_NEAR(b.zmax, 3, 1e-5);
}

TEST_F(IgesDirectTest, TorusTurnsAboutItsAxis) {
  // Ring radius 5, tube 1, about (1, 2, 3) along x.
  auto objects = directReadEntities("torus.igs", {TestEntity(160, "5.,1.,1.,2.,3.,1.,0.,0.;")});
  ASSERT_EQ(objects.size(), 1u);
  const REP3D* t = rep(objects[0].get());
  EXPECT_TRUE(testkit::isClosedMesh(t));
  for (int i = 0; i < t->numPts; ++i) {
    const POINT3D& p = t->points[i];
    const double ring = std::hypot(p.y - 2.0, p.z - 3.0);  // distance from the axis
    EXPECT_NEAR(std::hypot(ring - 5.0, p.x - 1.0), 1.0, 1e-4) << i;
  }
}

}  // namespace
}  // namespace igestest

namespace igestest {
namespace {

// ---- Matrices, round trip, corpus ---------------------------------------------------------

TEST_F(IgesDirectTest, PlacedArcsLieOnOpenCascadeEdges) {
  // The DRAW solid: a box with a sphere of radius 5 cut out of the corner
  // at the origin.  The arcs where the sphere meets the faces x = 0 and
  // y = 0 are written in the xy plane and placed by matrices.  (The
  // parameter-space curves of its trimmed faces come back too: nothing
  // consumes them, and they lie in z = 0.)
  const std::string path = dataPath("occt/cut.igs");
  std::vector<POINT3D> placed;
  int loops = 0;
  for (const ObjPtr& o : directRead(path)) {
    if (!isCurve(o)) continue;
    const REP3D* r = rep(o.get());
    const bool arc = std::any_of(r->points, r->points + r->numPts, [](const POINT3D& p) {
      return std::fabs(pointGap(p, {0, 0, 0}) - 5) < 1e-3 && std::fabs(p.z) > 1e-3;
    });
    if (!arc) continue;
    ++loops;
    placed.insert(placed.end(), r->points, r->points + r->numPts);
  }
  EXPECT_GE(loops, 2);
  EXPECT_LT(occtEdgeDistance(path, placed), 1e-3);
}

class IgesDirectRoundTrip : public IgesDirectTest {
 protected:
  IgesDirectRoundTrip() : savedUnit_(gPrefsPtr->lengthUnit) { gPrefsPtr->lengthUnit = 3; }
  ~IgesDirectRoundTrip() override { gPrefsPtr->lengthUnit = savedUnit_; }
  std::vector<ObjPtr> roundTrip(GEN3D* obj, const std::string& name) {
    const std::string path = dir_.path(name);
    EXPECT_TRUE(iges::igesWriteShapes(&obj, 1, path.c_str(), 1, 1)) << errGetLongError();
    return directRead(path);
  }
  int savedUnit_;
  exporttest::TempDir dir_;
};

TEST_F(IgesDirectRoundTrip, MeshAndPolylineComeBackWhole) {
  ObjPtr cube(testkit::unitCube());
  auto mesh = roundTrip(cube.get(), "cube.igs");
  ASSERT_EQ(mesh.size(), 1u);
  ASSERT_TRUE(isShape(mesh[0]));
  EXPECT_EQ(rep(mesh[0].get())->numPts, rep(cube.get())->numPts);
  EXPECT_EQ(rep(mesh[0].get())->numFacets, rep(cube.get())->numFacets);
  EXPECT_TRUE(testkit::isClosedMesh(mesh[0].get()));

  ObjPtr line(testkit::polyline(5));
  auto curve = roundTrip(line.get(), "line.igs");
  ASSERT_EQ(curve.size(), 1u);
  ASSERT_TRUE(isCurve(curve[0]));
  ASSERT_EQ(rep(curve[0].get())->numPts, 5);
  // Welding may run the chain either way.
  const REP3D* r = rep(curve[0].get());
  const bool reversed = r->points[0].x > r->points[4].x;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(pointGap(r->points[reversed ? 4 - i : i], rep(line.get())->points[i]), 0) << i;
}

TEST_F(IgesDirectRoundTrip, NurbsKeepTheirKnotsAndControlPoints) {
  const POINT3D centre{0, 0, 0}, on{2, 0, 0};
  ObjPtr circle(NURBS_2_REP3D(Cercle_NURBS(&centre, &on, kPlaneXY), 6, nullptr));
  ASSERT_NE(circle, nullptr);
  auto curves = roundTrip(circle.get(), "circle.igs");
  ASSERT_EQ(curves.size(), 1u);
  ASSERT_TRUE(curves[0]->status & kStatusNurbs);
  const auto* a = static_cast<NURBS*>(rep(circle.get())->nurbs);
  const auto* b = static_cast<NURBS*>(rep(curves[0].get())->nurbs);
  ASSERT_EQ(b->degree, a->degree);
  ASSERT_EQ(b->numPts, a->numPts);
  for (int i = 0; i < a->numKnots; ++i) EXPECT_NEAR(b->knots[i], a->knots[i], 1e-6);
  for (int i = 0; i < a->numPts; ++i) {
    EXPECT_NEAR(b->weights[i], a->weights[i], 1e-6);
    EXPECT_NEAR(pointGap(b->ctrlPts[i], a->ctrlPts[i]), 0, 1e-6);
  }

  std::vector<POINT4D> grid(20);
  std::vector<POINT4D*> rows(4);
  for (int i = 0; i < 4; ++i) {
    rows[size_t(i)] = &grid[size_t(5 * i)];
    for (int j = 0; j < 5; ++j) grid[size_t(5 * i + j)] = {float(i), float((i % 3) * (j % 3)) * 0.5f, float(j), 1.0f};
  }
  const double knotsU[] = {0, 0, 0, 0, 1, 1, 1, 1}, knotsV[] = {0, 0, 0, 0.5, 1, 1, 1, 1};
  ObjPtr patch(PATCH_NURBS_2_REP3D(Editer_Patch_NURBS(3, 2, rows.data(), 4, 5, knotsU, knotsV), 4, 4));
  ASSERT_NE(patch, nullptr);
  auto patches = roundTrip(patch.get(), "patch.igs");
  ASSERT_EQ(patches.size(), 1u);
  ASSERT_TRUE(patches[0]->status & kStatusNurbs);
  const auto* p = static_cast<PATCH_NURBS*>(rep(patch.get())->nurbs);
  const auto* q = static_cast<PATCH_NURBS*>(rep(patches[0].get())->nurbs);
  ASSERT_EQ(std::vector<int>({q->degreeU, q->degreeV, q->numPtsU, q->numPtsV}),
            std::vector<int>({p->degreeU, p->degreeV, p->numPtsU, p->numPtsV}));
  for (int i = 0; i < p->numKnotsU; ++i) EXPECT_NEAR(q->knotsU[i], p->knotsU[i], 1e-6);
  for (int i = 0; i < p->numKnotsV; ++i) EXPECT_NEAR(q->knotsV[i], p->knotsV[i], 1e-6);
  for (int i = 0; i < p->numPtsU; ++i)
    for (int j = 0; j < p->numPtsV; ++j) {
      EXPECT_NEAR(pointGap(q->ctrlPts[i][j], p->ctrlPts[i][j]), 0, 1e-6) << i << " " << j;
      EXPECT_NEAR(q->weights[i][j], p->weights[i][j], 1e-6);
    }
}

TEST_F(IgesDirectTest, EveryCorpusAndInvalidFileReadsWithoutLeak) {
  size_t files = 0, objects = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(IGESIN_TEST_DATA)) {
    const std::string ext = e.path().extension().string();
    if (!e.is_regular_file() || (ext != ".igs" && ext != ".iges")) continue;
    objects += directRead(e.path().string()).size();
    ++files;
  }
  EXPECT_GT(files, 30u);
  EXPECT_GT(objects, 1000u);
}

}  // namespace
}  // namespace igestest
