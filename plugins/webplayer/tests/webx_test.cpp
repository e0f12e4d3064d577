// The web-player export as the host runs it: the three paths, the geometry
// stream read back by a chunk walker after gunzip, the scene and the page
// read by libxml2's tools, behaviours and settings, and the failure paths.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/bounds.h"
#include "geokern/memory.h"
#include "geokern/meshedit.h"
#include "geokern/nurbs.h"
#include "geokern/object.h"
#include "geokern/patch.h"
#include "geokern/prefs.h"
#include "geokern/smooth.h"
#include "geokern/stamps.h"
#include "geokern/window.h"
#include "kyrelhost/plugins.h"
#include "kyrelhost/render.h"
#include "kyrelplugin/entry.h"
#include "kyrelrender/image.h"
#include "kyrelrender/mapping.h"
#include "kyrelrender/material.h"
#include "shapes.h"
#include "testkit.h"
#include "webplayer/webx.h"

namespace {

using exporttest::gunzip;
using exporttest::readFile;
using exporttest::TempDir;

// ---- Reading the files back ----------------------------------------------------------------

// What a shell command printed on its error stream, and its status.
struct Shell {
  // The value std::system returned, not decoded into an exit code. The tests only compare it with
  // 0.
  int status;
  std::string err;
};
// Runs the command with its error stream sent to a file in a directory of its own and its standard
// output dropped. The file is read while building the result, before the TempDir goes out of
// scope. Callers quote their own paths for the shell.
Shell shell(const std::string& command) {
  TempDir dir;
  const std::string errPath = dir.path("err");
  const int status = std::system((command + " 2>'" + errPath + "' >/dev/null").c_str());
  return {status, readFile(errPath)};
}

// Big-endian reads with the position.
struct Cursor {
  // A reference, so the string must outlive the cursor.
  const std::string& s;
  size_t at = 0;
  bool ok = true;
  // The subtraction cannot wrap, because at never passes s.size(): tag and i advance after this
  // test, and skip clamps its count to what is left.
  bool has(size_t n) const { return s.size() - at >= n; }
  bool atEnd() const { return at == s.size(); }
  std::string tag() {
    if (!has(4)) return ok = false, std::string();
    at += 4;
    return s.substr(at - 4, 4);
  }
  // The first byte ends up highest: 00 00 00 E8 gives 232. With fewer than four bytes left it
  // returns 0, clears ok and leaves the position alone.
  int32_t i() {
    if (!has(4)) return ok = false, 0;
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v = v << 8 | uint8_t(s[at++]);
    return int32_t(v);
  }
  float f() {
    const int32_t v = i();
    float out;
    std::memcpy(&out, &v, 4);
    return out;
  }
  void skip(size_t n) {
    if (!has(n)) ok = false, n = s.size() - at;
    at += n;
  }
};

// The stream read chunk by chunk: one entry per chunk, the tag and the
// words that matter ("GEOM 232 8 6 30 0"); every length checked against
// what follows it, construction lengths against their closing "EGEO".
// Errors go to *error.
struct Walk {
  // One text for a chunk, in stream order. The tests compare these strings, so a change of format
  // here changes their expected lists.
  std::vector<std::string> chunks;
  std::vector<std::string> jpegs;  // the embedded pictures
  // The first error with its byte position; empty when none was found.
  std::string error;
};

// Reads a tag, lets that tag's branch consume the body, then expects the next tag right behind it.
// A branch that takes too few or too many bytes therefore tends to show up as an unknown tag one
// step later. The input is the unzipped stream without its checksum, as WebxTest::raw returns it.
Walk walk(const std::string& raw) {
  Walk w;
  Cursor c{raw};
  // Used as a stack, because records may nest: an EGEO closes the record opened last.
  std::vector<std::pair<size_t, int32_t>> open;  // construction records: length word position, length
  std::string params;  // a record whose parameters follow its material
  // Later errors are dropped, since one misread chunk usually upsets what follows it, and the
  // first message is the useful one.
  auto fail = [&](const std::string& why) {
    if (w.error.empty()) w.error = why + " at " + std::to_string(c.at);
  };
  auto chunk = [&](const std::string& text) { w.chunks.push_back(text); };
  auto lengthCheck = [&](const char* tag, size_t start, int32_t length) {
    if (c.at - start != size_t(length)) fail(std::string(tag) + " length " + std::to_string(length));
  };
  while (c.ok && w.error.empty()) {
    const std::string t = c.tag();
    // The comma expression records the error and then returns w; the same form serves the other
    // early returns.
    if (!c.ok) return fail("no EOF"), w;
    if (t == "EOF ") {
      // Leaving the loop here, rather than reading on, lets the check after the loop catch bytes
      // behind the end tag.
      chunk(t);
      break;
    }
    if (t == "AZAP") {
      chunk(t + " " + std::to_string(c.i()));
    } else if (t == "VIEW") {
      c.skip(36);
      chunk(t);
    } else if (t == "GROU") {
      // Two declarators in one declaration are evaluated in order, so the first word lands in
      // minus and the second in n. As arguments of a single call the two reads would have no fixed
      // order.
      const int32_t minus = c.i(), n = c.i();
      // The name follows a word of -1 and a length from 0 to 22. The has test comes before substr,
      // which would quietly return a shorter name at the end of the stream.
      if (minus != -1 || n < 0 || n > 22 || !c.has(size_t(n))) return fail("GROU"), w;
      chunk(t + " " + raw.substr(c.at, size_t(n)));
      c.skip(size_t(n));
    } else if (t == "SHAP" || t == "ESHA" || t == "ENGR") {
      chunk(t);
    } else if (t == "SMOO" || t == "COON" || t == "SWEE" || t == "EXTR") {
      // Taken before the length is read: a record's length counts from its own length word.
      const size_t lengthAt = c.at;
      const int32_t length = c.i();
      open.push_back({lengthAt, length});
      std::string text = t;
      if (t == "SMOO") {
        const int32_t scheme = c.i(), levels = c.i();
        text += ' ' + std::to_string(scheme) + " " + std::to_string(levels);
      } else {
        // Sweep, Coons and extrusion records put their parameters behind the record's material, so
        // the tag is remembered here and the bytes are skipped at the next CRAN.
        params = t;  // after the record's own material
      }
      chunk(text);
    } else if (t == "EGEO") {
      if (open.empty()) return fail("EGEO outside a record"), w;
      // At this point the EGEO tag has been read, so the record's length covers its length word,
      // its contents and the closing tag.
      lengthCheck("record", open.back().first, open.back().second);
      open.pop_back();
      chunk(t);
    } else if (t == "MATL") {
      // The body is a word of 1, eleven bytes and a word of 0. SingleCubeByteForByte compares
      // those eleven bytes.
      const int32_t one = c.i();
      c.skip(11);
      if (one != 1 || c.i() != 0) return fail("MATL"), w;
      chunk(t);
    } else if (t == "CRAN" || t == "SMTY" || t == "CULL") {
      // These three chunks share one form, a length of 4 and one word. The word is reported for
      // SMTY and CULL but not for CRAN.
      if (c.i() != 4) return fail(t), w;
      const int32_t v = c.i();
      chunk(t == "CRAN" ? t : t + " " + std::to_string(v));
      if (t == "CRAN" && !params.empty()) {
        // An extrusion has one word, followed by twelve more bytes when that word is not zero; the
        // other two kinds have twelve bytes in any case.
        if (params == "EXTR") c.skip(c.i() ? 12 : 0);
        else c.skip(12);  // COON: count and two blendings; SWEE: flags, mode, parameter
        // Cleared so that the CRAN of the shape inside the record, which comes later, is read as a
        // plain one.
        params.clear();
      }
    } else if (t == "TXEX") {
      if (c.i() != 8) return fail(t), w;
      c.skip(8);
      chunk(t);
    } else if (t == "TX2D") {
      // The skips add up to 88 bytes, and the entry count comes after them; an entry takes 24
      // bytes.
      c.skip(4 + 48 + 4 + 20 + 8 + 4);
      const int32_t entries = c.i();
      c.skip(size_t(entries) * 24);
      chunk(t + " " + std::to_string(entries));
    } else if (t == "MAPP") {
      const int32_t width = c.i(), height = c.i(), components = c.i();
      c.skip(4 + 48 + 16);
      const int32_t bytes = c.i();
      // The byte count must be positive and lie within the stream, since substr would otherwise
      // cut the picture short without a sign.
      if (bytes <= 0 || !c.has(size_t(bytes))) return fail("MAPP picture"), w;
      w.jpegs.push_back(raw.substr(c.at, size_t(bytes)));
      c.skip(size_t(bytes));
      chunk(t + " " + std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(components));
    } else if (t == "GEOM") {
      const int32_t length = c.i();
      // Unlike a record, GEOM counts from behind its length word. For the cube that is four words,
      // 8 points of 12 bytes and 30 facet words: 16 + 96 + 120 = 232.
      const size_t start = c.at;
      const int32_t np = c.i(), nf = c.i(), L = c.i(), levels = c.i();
      c.skip(size_t(np) * 12);
      int32_t read = 0;
      // The c.ok test ends the loop after a failed read, however large nf claims to be.
      for (int f = 0; f < nf && c.ok; ++f) {
        const int32_t n = c.i();
        for (int k = 0; k < n; ++k)
          if (const int32_t index = c.i(); index < 0 || index >= np) fail("GEOM index");
        // A facet takes one word for its count and one for an index, so the cube's six quads give
        // 6 x 5 = 30, which must equal L.
        read += n + 1;
      }
      if (read != L) fail("GEOM facet list");
      lengthCheck("GEOM", start, length);
      chunk(t + " " + std::to_string(length) + " " + std::to_string(np) + " " + std::to_string(nf) + " " +
            std::to_string(L) + " " + std::to_string(levels));
    } else if (t == "CURV") {
      const int32_t length = c.i();
      const size_t start = c.at;
      // The length covers the point count and the points: 4 + 5 x 12 = 64 for five points.
      const int32_t m = c.i();
      c.skip(size_t(m) * 12);
      lengthCheck("CURV", start, length);
      chunk(t + " " + std::to_string(length) + " " + std::to_string(m));
    } else if (t == "NURB" || t == "NCUR") {
      const int32_t length = c.i();
      // The body is skipped by its own stated length, so a wrong length shows only in whether a
      // known tag follows.
      chunk(t + " " + std::to_string(length));
      c.skip(size_t(length));
    } else {
      return fail("unknown tag '" + t + "'"), w;
    }
  }
  // These two checks run after an error too, but fail keeps the earlier message.
  if (!open.empty()) fail("record without EGEO");
  if (!c.atEnd()) fail("bytes after EOF");
  return w;
}
}  // namespace

// ---- Fixture -----------------------------------------------------------------------------------

namespace {

std::vector<std::string> chunksOf(const Walk& w) { return w.chunks; }

// Gives a test the loaded plug-in, a window and an empty directory. The usual order is add, then
// run, then reading the files back through raw, walked or xml. The preferences and the render
// parameters are global to the process, so the destructor puts the first back and clears the
// second; otherwise one test's settings would reach the next.
class WebxTest : public ::testing::Test {
 protected:
  WebxTest() : tool_(exporttest::pluginTool("webx")) {
    // The copy must come before the unit is changed, or the destructor would restore the changed
    // unit.
    saved_ = *gPrefsPtr;
    gPrefsPtr->lengthUnit = kMetres;  // coordinates as they stand
  }
  ~WebxTest() override {
    *gPrefsPtr = saved_;
    // A test may have pointed this at a settings object on its own stack, which is gone by the
    // time the fixture is destroyed.
    gWindow->playerSettings = nullptr;
    kyrelhost::clearRenderParams();
  }

  // Returns the object so that a test can still change its status or attach stamps before run. The
  // tests do not free what they add here.
  GEN3D* add(GEN3D* obj, const char* name) { return exporttest::addNamed(window_.get(), obj, name); }

  // Runs the export to dir/name with more command text; true without alert.
  bool run(const std::string& name = "robot.z3d", const std::string& more = "") {
    // Replaced on each run, so alerts and lastError tell of the latest export alone.
    report_ = exporttest::runExport(tool_, dir_.path(name), more);
    return report_.alerts.empty() && report_.openResult == 0;
  }
  // The stream of dir/name unzipped, without its checksum (which is checked).
  std::string raw(const std::string& name = "robot.z3d") {
    bool ok = false;
    std::string all = gunzip(readFile(dir_.path(name)), &ok);
    EXPECT_TRUE(ok) << "gunzip";
    // Guards the size() - 4 below, which would wrap around on a shorter stream.
    if (all.size() < 4) return ADD_FAILURE() << "no checksum", std::string();
    const std::string body = all.substr(0, all.size() - 4);
    uint32_t trailer = 0;
    // The checksum is stored lowest byte first, unlike the big-endian words of the body: 6C 3C 51
    // A5 reads as 0xA5513C6C.
    for (int k = 3; k >= 0; --k) trailer = trailer << 8 | uint8_t(all[all.size() - 4 + size_t(k)]);
    EXPECT_EQ(trailer, webx::z3dChecksum(unsigned(body.size()), reinterpret_cast<const unsigned char*>(body.data())));
    return body;
  }
  // Reads the stream twice over, first for its checksum in raw and then for its structure, and
  // returns the chunks for the test to compare.
  Walk walked(const std::string& name = "robot.z3d") {
    Walk w = walk(raw(name));
    EXPECT_EQ(w.error, "");
    return w;
  }
  std::string xml(const std::string& name = "robot.xml") { return readFile(dir_.path(name)); }

  static constexpr int kMetres = 5;
  int tool_;
  testkit::WindowScope window_;
  TempDir dir_;
  PREFS saved_;
  kyrelhost::RunReport report_;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
// The search resumes one character after a match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// ---- Paths ---------------------------------------------------------------------------------

struct PathCase {
  // Also the suffix of the test's name, which GoogleTest wants unique and made of letters, digits
  // or underscores.
  const char* name;
  // The path given to exportPaths; the five fields below are what must come out of it.
  const char* save;
  const char* geometry;
  const char* scene;
  const char* page;
  const char* baseName;
  const char* geometryName;
};
// A given extension stays on the geometry file, while the scene and the page replace it. The dot
// counts only inside the last path part, after either kind of slash, and neither as its first nor
// as its last character. So "robot." has no extension, and ".z3d" is added behind its dot to give
// "robot..z3d".
const PathCase kPathCases[] = {
    {"z3d", "C:\\site\\robot.z3d", "C:\\site\\robot.z3d", "C:\\site\\robot.xml", "C:\\site\\robot.htm", "robot",
     "robot.z3d"},
    {"noExtension", "C:\\site\\robot", "C:\\site\\robot.z3d", "C:\\site\\robot.xml", "C:\\site\\robot.htm", "robot",
     "robot.z3d"},
    {"otherExtension", "/site/robot.dat", "/site/robot.dat", "/site/robot.xml", "/site/robot.htm", "robot",
     "robot.dat"},
    {"dottedDirectory", "C:\\my.site\\robot", "C:\\my.site\\robot.z3d", "C:\\my.site\\robot.xml",
     "C:\\my.site\\robot.htm", "robot", "robot.z3d"},
    {"trailingDot", "/site/robot.", "/site/robot..z3d", "/site/robot..xml", "/site/robot..htm", "robot.",
     "robot..z3d"},
    {"leadingDot", ".robot", ".robot.z3d", ".robot.xml", ".robot.htm", ".robot", ".robot.z3d"},
};

class WebxPathTest : public ::testing::TestWithParam<PathCase> {};
TEST_P(WebxPathTest, ThreeFilesSideBySide) {
  const PathCase& c = GetParam();
  const webx::WebPaths p = webx::exportPaths(c.save);
  EXPECT_EQ(p.geometry, c.geometry);
  EXPECT_EQ(p.scene, c.scene);
  EXPECT_EQ(p.page, c.page);
  EXPECT_EQ(p.baseName, c.baseName);
  EXPECT_EQ(p.geometryName, c.geometryName);
}
INSTANTIATE_TEST_SUITE_P(Paths, WebxPathTest, ::testing::ValuesIn(kPathCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Fixed sums are needed because raw checks the stream with the same function that is tested here:
// an error shared by the writer and that check would pass unnoticed there.
TEST(WebxChecksumTest, KnownValues) {
  const struct {
    const char* bytes;
    uint32_t sum;
  } cases[] = {{"", 0}, {"abc", 0xA5513C6C}};
  for (const auto& c : cases)
    EXPECT_EQ(webx::z3dChecksum(unsigned(std::strlen(c.bytes)), reinterpret_cast<const unsigned char*>(c.bytes)),
              c.sum)
        << c.bytes;
}

// The scene has to name the geometry by the file really written, so the usual "robot.z3d" must not
// occur in it.
TEST_F(WebxTest, OtherExtensionKeepsTheGeometryWhereTheSceneSaysItIs) {
  add(testkit::unitCube(), "cube");
  ASSERT_TRUE(run("robot.dat")) << report_.lastError;
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"robot.dat", "robot.htm", "robot.xml"}));
  EXPECT_TRUE(contains(xml(), "url=\"robot.dat\""));
  EXPECT_FALSE(contains(xml(), "robot.z3d"));
  walked("robot.dat");
}

// ---- The stream ----------------------------------------------------------------------------

// The geometry, then the scene naming it, then the page naming the scene;
// a failed rename gives every old file back.
TEST_F(WebxTest, FailedRenameKeepsTheWholeOldSet) {
  // The array is built by hand because exportWebScene is called directly, without the tool's
  // handlers. Freeing it at the end leaves the cube alone, which was added to the window.
  ARRAY shapes = arrayAddEntry(nullptr, add(testkit::unitCube(), "cube"));
  exporttest::checkSetReplacedWhole(dir_, [&] {
    // A new zeroed state for each call of the lambda, so that nothing is carried over from one
    // attempt to the next.
    WebExportState state{};
    return webx::exportWebScene(&state, shapes, dir_.path("set.z3d").c_str());
  });
  Free(shapes);
}

// Compares the stream in two ways: the chunk order through walk, and the bytes from GEOM to the
// end against words built here without the reader. An error in walk's own decoding therefore
// cannot hide an error in the writer.
TEST_F(WebxTest, SingleCubeByteForByte) {
  GEN3D* cube = add(testkit::unitCube(), "cube");
  ASSERT_TRUE(run()) << report_.lastError;
  const std::string body = raw();
  EXPECT_EQ(chunksOf(walk(body)), (std::vector<std::string>{"AZAP 4", "VIEW", "GROU cube", "SHAP", "MATL", "CRAN",
                                                             "GEOM 232 8 6 30 0", "CULL 1", "ESHA", "ENGR", "EOF "}));
  // The geometry words exactly: the cube's points in metres and its facets.
  auto* r = static_cast<REP3D*>(cube);
  std::string expected;
  // Appends a word highest byte first, the order that Cursor::i reads.
  auto be = [&](uint32_t v) {
    for (int k = 3; k >= 0; --k) expected += char(v >> (8 * k));
  };
  auto real = [&](float f) {
    uint32_t v;
    // Copies the float's bits, so that the comparison is exact and does not depend on rounding in
    // text.
    std::memcpy(&v, &f, 4);
    be(v);
  };
  expected = "GEOM";
  for (uint32_t v : {232u, 8u, 6u, 30u, 0u}) be(v);
  for (int i = 0; i < r->numPts; ++i) {
    real(r->points[i].x);
    real(r->points[i].y);
    real(r->points[i].z);
  }
  for (int i = 0; i < r->facetLen; ++i) be(uint32_t(r->facets[i]));
  expected += "CULL";
  be(4);
  be(1);
  expected += "ESHAENGREOF ";
  // Without this check a body shorter than expected would make the subtraction below wrap around.
  ASSERT_GE(body.size(), expected.size());
  // Only the tail is compared, so the test does not depend on the VIEW bytes, which come from the
  // window's view.
  EXPECT_EQ(body.substr(body.size() - expected.size()), expected);
  // Material of an object without render parameters: ambient 51, diffuse its colour, opaque.
  const size_t matl = body.find("MATL");
  // The offset passes the tag and the word of 1. The bytes are 51 three times, the colour 10, 20,
  // 30, four zeros and 255 for opaque. The explicit length of 11 is needed because the literal
  // holds zero bytes, at which the string would otherwise end.
  EXPECT_EQ(body.substr(matl + 8, 11), std::string("\x33\x33\x33\x0a\x14\x1e\0\0\0\0\xff", 11));
}

TEST_F(WebxTest, GzipAndXmllintAcceptTheFilesOfTheSampleScene) {
  exporttest::SampleWindow sample;
  ASSERT_TRUE(run()) << report_.lastError;
  EXPECT_EQ(shell("gzip -t '" + dir_.path("robot.z3d") + "'").status, 0);
  const Walk w = walked();
  // The start chunk, VIEW and the end tag make three, so a fourth shows that something was written
  // for the sample's objects.
  ASSERT_GE(w.chunks.size(), 4u);
  EXPECT_EQ(w.chunks.front(), "AZAP 4");
  EXPECT_EQ(w.chunks.back(), "EOF ");
  const Shell scene = shell("xmllint --noout '" + dir_.path("robot.xml") + "'");
  EXPECT_EQ(scene.status, 0) << scene.err;
  EXPECT_EQ(scene.err, "");
  // xmllint --html exits 0 on errors: only the <xml> data island may be reported.
  const Shell page = shell("xmllint --html --noout '" + dir_.path("robot.htm") + "'");
  // The two counts work together: the first wants the data island reported, the second leaves no
  // room for another message with "error" in it.
  EXPECT_EQ(count(page.err, "Tag xml invalid"), 1) << page.err;
  EXPECT_EQ(count(page.err, "error"), 1) << page.err;
  const std::string htm = readFile(dir_.path("robot.htm"));
  EXPECT_TRUE(contains(htm, "SRC=\"robot.xml\""));
  EXPECT_TRUE(contains(xml(), "url=\"robot.z3d\""));
}

// The same five-point polyline in both forms. Closing it repeats the first point, so the length
// grows from 4 + 5 x 12 = 64 to 4 + 6 x 12 = 76.
struct CurveCase {
  const char* name;
  bool closed;
  const char* chunk;
};
class WebxCurveTest : public WebxTest, public ::testing::WithParamInterface<CurveCase> {};
TEST_P(WebxCurveTest, PolylineLengths) {
  GEN3D* line = add(testkit::polyline(5), "line");
  // The shape counts as closed once this bit is cleared; its points stay the same.
  if (GetParam().closed) line->status &= ~kStatusOpen;
  ASSERT_TRUE(run()) << report_.lastError;
  const std::string body = raw();
  const Walk w = walk(body);
  EXPECT_EQ(w.error, "");
  EXPECT_EQ(w.chunks, (std::vector<std::string>{"AZAP 4", "VIEW", "GROU line", GetParam().chunk, "ENGR", "EOF "}));
  if (GetParam().closed) {  // the first point again at the end
    // The 12 bytes passed are the tag, the length and the point count. Point 0 is then compared
    // with the added sixth point, 60 bytes further on.
    const size_t curv = body.find("CURV") + 12;
    EXPECT_EQ(body.substr(curv, 12), body.substr(curv + 5 * 12, 12));
  }
}
const CurveCase kCurveCases[] = {{"open", false, "CURV 64 5"}, {"closed", true, "CURV 76 6"}};
INSTANTIATE_TEST_SUITE_P(Curves, WebxCurveTest, ::testing::ValuesIn(kCurveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The smoothed object must be written as the cube it was made from: 8 points and 6 facets as for
// the plain cube, with the level 2 in GEOM's last word and an SMTY chunk where the plain cube has
// CULL.
TEST_F(WebxTest, CatmullClarkCubeIsItsControlMeshWithLevels) {
  GEN3D* smooth = NewCatmullClarkSmoothGEN3D(testkit::unitCube(), 2);
  ASSERT_NE(smooth, nullptr);
  add(smooth, "soft");
  ASSERT_TRUE(run()) << report_.lastError;
  const Walk w = walked();
  EXPECT_EQ(w.chunks, (std::vector<std::string>{"AZAP 4", "VIEW", "GROU soft", "SHAP", "MATL", "CRAN",
                                                "GEOM 232 8 6 30 2", "SMTY 2", "ESHA", "ENGR", "EOF "}));
}

// A shape carrying a construction record by hand, its source a cube.
GEN3D* constructed(uint32_t mode, void* info, GEN3D* source) {
  // The mode bit tells which structure info points to, so the two must be chosen together, as
  // ConstructionRecords does. The object's own mesh is a cube as well, which is what comes out
  // when no record is written.
  auto* obj = static_cast<REP3D*>(testkit::unitCube());
  obj->status |= mode;
  obj->ctrl = source;
  obj->ctrlInfo = info;
  return obj;
}

struct RecordCase {
  // More than a label: the test looks for "Plain" and "OneCurve" in it to pick the sweep's cap
  // mode and the source object. Renaming a case can change what it tests.
  const char* name;
  uint32_t mode;
  std::vector<std::string> chunks;
};

class WebxRecordTest : public WebxTest, public ::testing::WithParamInterface<RecordCase> {};
TEST_P(WebxRecordTest, ConstructionRecords) {
  const RecordCase& c = GetParam();
  void* info = nullptr;
  if (c.mode == kCtrlSmoothing) {
    auto* sm = static_cast<SMOOTHING*>(Alloc(1, sizeof(SMOOTHING)));
    sm->scheme = kSchemeNurbsInterpolation;
    // The record for this scheme and these 3 levels is expected as "SMOO 64 6", so the stream does
    // not carry the level count as it stands here.
    sm->levels = 3;
    info = sm;
  } else if (c.mode == kCtrlSweep) {
    auto* sw = static_cast<SWEEP_INFO*>(Alloc(1, sizeof(SWEEP_INFO)));
    // This alone separates the two sweep cases: with 0 the record is written, with 1 the object
    // falls back to its plain mesh.
    sw->capMode = std::strstr(c.name, "Plain") ? 1 : 0;
    sw->progressiveScale = 1;
    info = sw;
  } else if (c.mode == kCtrlCoons) {
    auto* co = static_cast<COONS_INFO*>(Alloc(1, sizeof(COONS_INFO)));
    co->blendingU = co->blendingV = 3;
    info = co;
  }
  // The circle comes out as "CURV 64 5", five points in 4 + 5 x 12 bytes. It is the source that
  // stands inside the record, not the object's own mesh.
  GEN3D* obj = constructed(c.mode, info, std::strstr(c.name, "OneCurve") ? testkit::circle(4, 1) : testkit::unitCube());
  add(obj, "made");
  ASSERT_TRUE(run()) << report_.lastError;
  EXPECT_EQ(walked().chunks, c.chunks);
}
// What is expected when a construction is not written as a record. It must stay above
// kRecordCases, which copies it: globals of one file are initialised in the order of their
// definitions.
const std::vector<std::string> kPlainCube = {"AZAP 4", "VIEW", "GROU made", "SHAP", "MATL", "CRAN",
                                             "GEOM 232 8 6 30 0", "CULL 1", "ESHA", "ENGR", "EOF "};
// In the sweep case the first MATL and CRAN belong to the record, and walk skips the parameters
// behind them. The SHAP to ESHA part after that is the source cube with a material of its own.
const RecordCase kRecordCases[] = {
    {"nurbsSmoothing", kCtrlSmoothing,
     {"AZAP 4", "VIEW", "GROU made", "SMOO 64 6", "SHAP", "MATL", "CRAN", "GEOM 232 8 6 30 0", "CULL 1", "ESHA", "EGEO",
      "ENGR", "EOF "}},
    {"sweep", kCtrlSweep,
     {"AZAP 4", "VIEW", "GROU made", "SWEE", "MATL", "CRAN", "SHAP", "MATL", "CRAN", "GEOM 232 8 6 30 0", "CULL 1",
      "ESHA", "EGEO", "ENGR", "EOF "}},
    {"sweepPlain", kCtrlSweep, kPlainCube},
    {"coonsOneCurve", kCtrlCoons,
     {"AZAP 4", "VIEW", "GROU made", "COON", "MATL", "CRAN", "CURV 64 5", "EGEO", "ENGR", "EOF "}},
    // A cube source holds no curve: not a Coons record the player rebuilds.
    {"coonsWithoutCurves", kCtrlCoons, kPlainCube},
};
INSTANTIATE_TEST_SUITE_P(Records, WebxRecordTest, ::testing::ValuesIn(kRecordCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Uses objects built by the kernel's own functions instead of records set by hand, and checks the
// two NURBS lengths, which follow from the numbers of points and knots.
TEST_F(WebxTest, NurbsAndExtrusionsOfTheKernel) {
  add(testkit::bicubicPatch(4), "patch");
  const POINT3D pts[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}};
  // Five points of degree 3 need 5 + 3 + 1 = 9 knots, the 36 bytes in the sum below. The patch has
  // 4 + 3 + 1 = 8 knots each way.
  add(NURBS_2_REP3D(Creer_NURBS(3, pts, 5), 4, nullptr), "ncurve");
  GEN3D* path = testkit::polyline(3);
  auto* p = static_cast<REP3D*>(path);
  // Turns the line into a straight path along z at x = 3. The points are written directly, so the
  // box has to be updated afterwards.
  for (int i = 0; i < p->numPts; ++i) p->points[i] = {3, 0, float(i)};
  Update_Box_GEN3D(path);
  GEN3D* profile = testkit::circle(8, 1);
  GEN3D* extruded = Extrude_GEN3D(profile, path, nullptr, 0, true);
  ASSERT_NE(extruded, nullptr) << eventerror;
  add(extruded, "pipe");
  ASSERT_TRUE(run()) << report_.lastError;
  const Walk w = walked();
  // Patch: 4 x 4 control points, 8 knots each way: 28 + 32 + 32 + 256.
  EXPECT_NE(std::find(w.chunks.begin(), w.chunks.end(), "NURB 348"), w.chunks.end());
  // Curve: 5 points, 9 knots, unit weights: 16 + 36 + 60.
  EXPECT_NE(std::find(w.chunks.begin(), w.chunks.end(), "NCUR 112"), w.chunks.end());
  EXPECT_NE(std::find(w.chunks.begin(), w.chunks.end(), "EXTR"), w.chunks.end());
  // The profile and the path were never added to the window, so the test frees them itself, and
  // does so after the export has run.
  Free_GEN3D(profile);
  Free_GEN3D(path);
}

// The group's two cubes share one GROU, so two top objects give two ENGR but three SHAP. Hiding an
// object does not drop it: the ghost's geometry is still in the stream, and the scene marks it
// with visible 0.
TEST_F(WebxTest, GroupOfTwoShapesAndHiddenObjects) {
  GEN3D* group = add(testkit::groupOf({testkit::unitCube(), testkit::unitCube()}), "pair");
  GEN3D* hidden = add(testkit::unitCube(), "ghost");
  hidden->status &= ~kStatusVisible;
  ASSERT_TRUE(run()) << report_.lastError;
  const Walk w = walked();
  EXPECT_EQ(std::count(w.chunks.begin(), w.chunks.end(), "GROU pair"), 1);
  EXPECT_EQ(std::count(w.chunks.begin(), w.chunks.end(), "SHAP"), 3);
  EXPECT_EQ(std::count(w.chunks.begin(), w.chunks.end(), "ENGR"), 2);
  EXPECT_TRUE(contains(xml(), "name=\"ghost\" visible=\"0\""));
  EXPECT_TRUE(contains(xml(), "name=\"pair\" visible=\"1\""));
  (void)group;
}

TEST_F(WebxTest, EmbeddedPicturesPassDjpeg) {
  // The expected component count is that of the embedded picture, not of the source pixels: the
  // palette image has one byte per pixel here but is written with three components, like the RGB
  // one. This is why "MAPP 16x8 3" must occur twice.
  const struct {
    int type;
    const char* name;
    int components;
  } images[] = {{RT_PIXELS_RGBA, "rgba", 4}, {RT_PIXELS_RGB, "rgb", 3}, {RT_PIXELS_INDEXED, "palette", 3},
                {RT_PIXELS_GREY, "grey", 1}};
  rt_material* m = rt_new_material(gWindow->renderContext, "textured");
  for (const auto& i : images) {
    rt_image* image = rt_get_image(gWindow->renderContext, i.name);
    const int bytes = i.type == RT_PIXELS_RGBA ? 4 : i.type == RT_PIXELS_RGB ? 3 : 1;
    image->pixels = static_cast<unsigned char*>(std::malloc(size_t(16) * 8 * bytes));
    // The values wrap at 256 and so give a varied pattern rather than a flat colour.
    for (int k = 0; k < 16 * 8 * bytes; ++k) image->pixels[k] = uint8_t(k * 7);
    image->width = 16;
    image->height = 8;
    image->pixel_type = i.type;
    // Each image gets a layer of its own, inserted behind those already there, so one material
    // carries four pictures.
    rt_mapping* mapped = rt_layer_new_mapping(rt_insert_layer(m, rt_count_layers(m)));
    rt_mapping_interface(mapped, RT_MAPPING_IMAGE_NAME, i.name, -1);
  }
  kyrelhost::setRenderMaterial(add(testkit::unitCube(), "box"), "textured");
  ASSERT_TRUE(run()) << report_.lastError;
  const Walk w = walked();
  EXPECT_EQ(std::count(w.chunks.begin(), w.chunks.end(), "MAPP 16x8 4"), 1);
  EXPECT_EQ(std::count(w.chunks.begin(), w.chunks.end(), "MAPP 16x8 3"), 2);
  EXPECT_EQ(std::count(w.chunks.begin(), w.chunks.end(), "MAPP 16x8 1"), 1);
  ASSERT_EQ(w.jpegs.size(), 4u);
  // The embedded bytes are written out unchanged, so that djpeg judges them as files on their own.
  for (size_t k = 0; k < w.jpegs.size(); ++k) {
    const std::string file = dir_.path("p" + std::to_string(k) + ".jpg");
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(w.jpegs[k].data(), 1, w.jpegs[k].size(), f);
    std::fclose(f);
    const Shell d = shell("djpeg '" + file + "'");
    EXPECT_EQ(d.status, 0) << k << ": " << d.err;
  }
}

TEST_F(WebxTest, APictureThatCannotBeCompressedFailsTheExport) {
  // A JPEG header stores the width in 16 bits, so 65535 is its limit. A height of 1 keeps the
  // buffer down to 70000 x 3 = 210000 bytes.
  constexpr int kWide = 70000;  // beyond the widest JPEG
  rt_image* image = rt_get_image(gWindow->renderContext, "wide");
  image->pixels = static_cast<unsigned char*>(std::calloc(size_t(kWide) * 3, 1));
  image->width = kWide;
  image->height = 1;
  image->pixel_type = RT_PIXELS_RGB;
  rt_material* m = rt_new_material(gWindow->renderContext, "wide");
  rt_mapping_interface(rt_layer_new_mapping(rt_insert_layer(m, 0)), RT_MAPPING_IMAGE_NAME, "wide", -1);
  kyrelhost::setRenderMaterial(add(testkit::unitCube(), "box"), "wide");
  EXPECT_FALSE(run());
  ASSERT_EQ(report_.alerts.size(), 1u);
  EXPECT_EQ(report_.alerts[0].message, kMsgExportFailed);
  EXPECT_TRUE(contains(report_.lastError, "JPEG")) << report_.lastError;
  // The failure comes from a picture inside the geometry, yet the scene and the page must be
  // absent as well.
  EXPECT_EQ(dir_.names(), std::vector<std::string>{});
}

// ---- The scene -----------------------------------------------------------------------------

GEN3D* light(GEN3D* obj, int type, POINT3D at, POINT3D to) {
  auto* spot = static_cast<SPOT3D*>(obj);
  spot->lightType = type;
  spot->ctrlPts[0] = at;
  spot->ctrlPts[1] = to;
  spot->params[0] = 1;
  spot->params[1] = 0.5f;
  spot->params[2] = 0.25f;
  return obj;
}

TEST_F(WebxTest, OnlyLightsAndCamerasWriteNoSolid) {
  // Type 1 is expected as a SolidPointLight and type 4, in the next line, as a SolidSpotLight.
  add(light(Init_GEN3D(kKindSpot, nullptr), 1, {1, 2, 3}, {0, 0, 0}), "bulb");
  add(light(Init_GEN3D(kKindSpot, nullptr), 4, {0, 5, 0}, {0, 0, 0}), "spot");
  add(Init_GEN3D(kKindCamera, nullptr), "cam");
  ASSERT_TRUE(run()) << report_.lastError;
  EXPECT_EQ(walked().chunks, (std::vector<std::string>{"AZAP 4", "VIEW", "EOF "}));
  const std::string x = xml();
  EXPECT_FALSE(contains(x, "<Solid "));
  // With lights in the scene the head light is written as zero. LimitBoxAndSettings, which has
  // neither lights nor settings at first, expects no headLight at all.
  EXPECT_TRUE(contains(x, "headLight=\"0.\" "));
  EXPECT_TRUE(contains(x, " <SolidPointLight id=\"bulb\" fixed=\"1\" position=\"1.000000 2.000000 3.000000\" "
                          "color=\"1.000000 0.500000 0.250000\">\n  </SolidPointLight>\n"));
  EXPECT_TRUE(contains(x, "<SolidSpotLight id=\"spot\" fixed=\"1\" position=\"0.000000 5.000000 0.000000\" "
                          "direction=\"0.000000 -5.000000 0.000000\""));
  EXPECT_EQ(shell("xmllint --noout '" + dir_.path("robot.xml") + "'").status, 0);
}

TEST_F(WebxTest, LimitBoxAndSettings) {
  // Two triangles in the facet list's form, a count followed by its indices: 3, 0 1 2 and 3, 1 2
  // 3. The box runs from (0, 0, 0) to (1, 2, 3), and the limits widen it by its own size on both
  // sides: the minimum is 0 - 3 = -3 and the maximum 3 + 3 = 6 in z.
  add(testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {1, 2, 3}}, {3, 0, 1, 2, 3, 1, 2, 3}), "wedge");
  VIEW3D& view = gWindow->views[gWindow->viewDepth - 1];
  view.eye = {0.5f, 1, 1.5f};  // inside the box
  ASSERT_TRUE(run()) << report_.lastError;
  std::string x = xml();
  EXPECT_TRUE(contains(x, "<Limit id=\"limit\" min=\"-1.000000 -2.000000 -3.000000\" max=\"2.000000 4.000000 6.000000\"/>"))
      << x;
  // Without player settings these parts are left out altogether rather than written with zeros.
  for (const char* absent : {"ambientLight", "effect=", "GravityForce", "<Fog", "DampingForce", "headLight"})
    EXPECT_FALSE(contains(x, absent)) << absent;

  PLAYER_SETTINGS settings{};
  settings.gravity = 1;
  settings.fog = 0.5f;
  settings.ambientLight = 0.25f;
  settings.headlight = 0.75f;
  settings.limitEffect = 3;
  settings.damping = 0.1f;
  // The window holds a pointer to this local object, so it must live through the run below.
  gWindow->playerSettings = &settings;
  ASSERT_TRUE(run()) << report_.lastError;
  x = xml();
  EXPECT_TRUE(contains(x, "        ambientLight=\"0.25\"  >\n"));
  // With these settings the limits are 100 either way and no longer follow the wedge's box, and
  // limitEffect 3 is written as "cycle".
  EXPECT_TRUE(contains(x, "min=\"-100.000000 -100.000000 -100.000000\" max=\"100.000000 100.000000 100.000000\" "
                          "effect=\"cycle\"/>"));
  EXPECT_TRUE(contains(x, "<GravityForce id=\"gravity\"/>"));
  EXPECT_TRUE(contains(x, "visibility=\"100.000000\""));  // (1 - 0.5) x 200
  EXPECT_TRUE(contains(x, "angular=\"0.100000\" linear=\"0.100000\""));
  EXPECT_TRUE(contains(x, "headLight=\"0.75\" "));
}

// ---- Behaviours ------------------------------------------------------------------------------

struct Behaviours {
  std::vector<BEHAVIOUR_PARAM> params;
  std::vector<BEHAVIOUR> behaviours;
  std::vector<BEHAVIOUR*> pointers;
  // Runs parallel to behaviours: entry i is the event that starts behaviour i, so the two need the
  // same length.
  std::vector<int32_t> events;
  BEHAVIOUR_LIST list{};
};

// Attaches the physics and behaviour stamps the host keeps.
void attach(GEN3D* obj, Behaviours& b) {
  PROP_DATA prop{};
  prop.volume = 1;
  // The tests find this mass and the stiffness again in the scene, and the mass enters the spring
  // constant in LinksSpringsShootAndParameterKinds.
  prop.mass = 2;
  prop.stiffness = 0.5f;
  stampInsert(obj, kPlayerClass, kPropStamp, &prop, sizeof prop);
  // Pointers are appended, so a Behaviours should be attached just once.
  for (BEHAVIOUR& behaviour : b.behaviours) b.pointers.push_back(&behaviour);
  b.list = {int32_t(b.behaviours.size()), b.events.data(), b.pointers.data()};
  const BEHAVIOUR_LIST* p = &b.list;
  // The stamp's data is the pointer to the list, with the pointer's size, not the list itself.
  stampInsert(obj, kPlayerClass, kBehaviourStamp, &p, sizeof p);
}

TEST_F(WebxTest, BehavioursScriptsAndIds) {
  BEHAVIOUR_PARAM camera{};
  camera.type = kParamText;
  camera.name = "camera";
  Behaviours lamp, box, other;
  lamp.behaviours = {{"Glow", 1, 1, &camera}};
  lamp.events = {kEventMouseOver};
  box.behaviours = {{"Rotate", 1, 0, nullptr}, {"AxisLink", 1, 0, nullptr}};
  box.events = {kEventTimer, kEventTimer};
  // The first behaviour is switched off by its 0, so its event must not appear. The second has a
  // name unfit for a file: both dots, the slash and the space become underscores, giving "___x_y".
  other.behaviours = {{"Rotate", 0, 0, nullptr}, {"../x y", 1, 0, nullptr}};
  other.events = {kEventMouseClick, kEventMouseClick};
  attach(add(testkit::unitCube(), "Lamp"), lamp);
  attach(add(testkit::unitCube(), "Box"), box);
  attach(add(testkit::unitCube(), "Other"), other);
  // The ids hold a running number. If it went on counting, the second pass would not find
  // GlowMouseOver0_Lamp.
  for (int pass = 0; pass < 2; ++pass) {  // a second export restarts the ids and the scripts
    ASSERT_TRUE(run()) << report_.lastError;
    const std::string htm = readFile(dir_.path("robot.htm"));
    // Two objects carry Rotate, but the page must load its script once. Links get no script at
    // all, as the next check shows.
    EXPECT_EQ(count(htm, "src=\"ORVANE/RotateBehavior.js\""), 1);
    EXPECT_FALSE(contains(htm, "Link"));
    EXPECT_TRUE(contains(htm, "src=\"ORVANE/___x_yBehavior.js\""));
    const std::string x = xml();
    // A mouse-over behaviour is written as a pair: entering calls the start handler, leaving calls
    // the stop handler, with the next number in the id.
    EXPECT_TRUE(contains(x, "   <UserEvent eventType=\"mouse_over\" id=\"GlowMouseOver0_Lamp\" "
                            "handler=\"GlowBehaviorStartEvent\"> \n     <ExtraParam name=\"camera\">camera"
                            "</ExtraParam>\n   </UserEvent>\n   <UserEvent eventType=\"mouse_out\" "
                            "id=\"GlowMouseOver1_Lamp\" handler=\"GlowBehaviorStopEvent\"> \n"))
        << x;
    EXPECT_TRUE(contains(x, "<VolSphere id=\"vol_Lamp\" radius=\"0.500000\"/>"));
    EXPECT_TRUE(contains(x, "mass=\"2.000000\" stiffness=\"0.500000\""));
    EXPECT_FALSE(contains(x, "RotateMouseClick"));  // disabled
    EXPECT_EQ(shell("xmllint --noout '" + dir_.path("robot.xml") + "'").status, 0);
  }
}

// The other members stay zero, so a text or solid parameter has a null text until the test sets
// one. The cases without a target and without a label rest on this.
BEHAVIOUR_PARAM named(const char* name, int32_t type) {
  BEHAVIOUR_PARAM p{};
  p.name = name;
  p.type = type;
  return p;
}

TEST_F(WebxTest, LinksSpringsShootAndParameterKinds) {
  add(testkit::makeShape({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}, {3, 0, 1, 2}), "Anchor");  // centre (1, 1, 0)
  BEHAVIOUR_PARAM target = named("targetSolid", kParamSolid), noTarget = named("targetSolid", kParamSolid);
  target.text = "Anchor";
  BEHAVIOUR_PARAM constraint = named("translationConstraint", kParamFlag);
  constraint.flag = 1;
  BEHAVIOUR_PARAM force = named("force", kParamReal), damping = named("damping", kParamReal);
  force.real = 3;
  damping.real = 0.5f;
  BEHAVIOUR_PARAM intensity = named("intensity", kParamReal), direction = named("direction", kParamVector);
  intensity.real = 1.5f;
  direction.point = {0, 0, -1};
  const char* const choices[] = {"slow", "fast"};
  BEHAVIOUR_PARAM choice = named("pace", kParamChoice), badChoice = named("gait", kParamChoice);
  choice.choices = badChoice.choices = choices;
  choice.choiceCount = badChoice.choiceCount = 2;
  // The integer is an index into choices: 1 picks "fast", while 2 lies just past the two entries.
  choice.integer = 1;
  badChoice.integer = 2;
  BEHAVIOUR_PARAM nullText = named("label", kParamText), geom = named("geom", kParamText);
  BEHAVIOUR_PARAM where = named("where", kParamPoint), count = named("count", kParamInt);
  where.point = {1, 2, 3};
  count.integer = 7;
  // The vectors copy the parameters, so the values must be set above. The behaviours then point
  // into the vectors, which have to live until the export is done.
  std::vector<BEHAVIOUR_PARAM> axis = {constraint, target}, spring = {force, damping, target},
                               shoot = {intensity, direction, target}, lone = {noTarget},
                               spin = {choice, badChoice, nullText, geom, where, count};
  Behaviours b;
  // The third value is the parameter count and must match the length of the vector behind it.
  b.behaviours = {{"AxisLink", 1, 2, axis.data()},    {"SpringLink", 1, 3, spring.data()},
                  {"Shoot", 1, 3, shoot.data()},      {"FreeLink", 1, 1, lone.data()},
                  {"Spin", 1, 6, spin.data()}};
  b.events = {0, 0, 2, 0, 0};
  attach(add(testkit::makeShape({{4, 0, 0}, {6, 0, 0}, {6, 2, 0}}, {3, 0, 1, 2}), "Arm"), b);  // centre (5, 1, 0)
  ASSERT_TRUE(run()) << report_.lastError;
  const std::string x = xml();
  // The axis from this solid to its target; the spring's length between them, its constant 2 x force x mass.
  EXPECT_TRUE(contains(x, "   <AxisLink id=\"AxisLink_0\" axis=\"-4.000000 0.000000 0.000000\" target=\"Anchor\" />\n"))
      << x;
  EXPECT_TRUE(contains(x, "   <SpringForce id=\"SpringForce_1\" restingLength=\"4.000000\" constant=\"12.000000\" "
                          "damping=\"0.500000\" target=\"Anchor\" />\n"));
  // The target is written first although it is last in the vector. Reals and vectors have two
  // decimals here, and the number in the id continues from AxisLink_0 and SpringForce_1.
  EXPECT_TRUE(contains(x, "   <UserEvent eventType=\"left_click_down\" id=\"ShootMouseClick2_Arm\" "
                          "handler=\"ShootBehaviorStartEvent\"> \n"
                          "     <ExtraParam name=\"targetSolid\">Anchor</ExtraParam>\n"
                          "     <ExtraParam name=\"intensity\">1.50</ExtraParam>\n"
                          "     <ExtraParam name=\"direction\">0.00 0.00 -1.00</ExtraParam>\n   </UserEvent>\n"));
  EXPECT_FALSE(contains(x, "SphericalLink"));  // a link without a target
  // A choice outside its list and a null text write nothing; "geom" names this solid.
  EXPECT_TRUE(contains(x, "handler=\"SpinBehaviorStartEvent\"> \n"
                          "     <ExtraParam name=\"pace\">fast</ExtraParam>\n"
                          "     <ExtraParam name=\"geom\">geomArm</ExtraParam>\n"
                          "     <ExtraParam name=\"where\">1.00 2.00 3.00</ExtraParam>\n"
                          "     <ExtraParam name=\"count\">7</ExtraParam>\n   </TimerEvent>\n"))
      << x;
  EXPECT_EQ(shell("xmllint --noout '" + dir_.path("robot.xml") + "'").status, 0);
}

TEST_F(WebxTest, EnvironmentMapAndArrowKeys) {
  GEN3D* cube = add(testkit::unitCube(), "cube");
  RENDU_PARAMS params{};
  // This member comes out as the transparency of the environment map, whatever its name says.
  params.unused0 = 0.25f;
  kyrelhost::setRenderParams(cube->id, params);
  gPrefsPtr->envMapOn = 1;
  // The path tests two changes at once: backslashes become slashes for the URL, and the ampersand
  // is escaped for XML.
  std::strcpy(gPrefsPtr->envMapPath, "C:\\maps\\sky&sea.jpg");
  PLAYER_SETTINGS settings{};
  settings.arrowKeys = 1;
  gWindow->playerSettings = &settings;
  VIEW3D& view = gWindow->views[gWindow->viewDepth - 1];
  view.eye = {0, 0, 10};
  view.target = {0, 0, 0};
  ASSERT_TRUE(run()) << report_.lastError;
  const std::string x = xml();
  EXPECT_TRUE(contains(x, "   <GeomURL id=\"geomcube\" url=\"robot.z3d\" name=\"cube\" visible=\"1\">\n"
                          "     <EnvMap id=\"envMapcube\" transparency=\"0.250000\" url=\"C:/maps/sky&amp;sea.jpg\"/>\n"
                          "   </GeomURL>\n"))
      << x;
  // One handler for each arrow key. The block checked next ends with the closing Scene tag, so
  // these events come last in the scene.
  EXPECT_EQ(count(x, "handler=\"CameraRotateBehaviorStartEvent\""), 4);
  EXPECT_TRUE(contains(x, " <UserEvent id=\"arrowdown\" eventType=\"key_up\" key=\"down\" "
                          "handler=\"CameraRotateBehaviorStartEvent\">\n"
                          "     <ExtraParam name=\"camera\">camera</ExtraParam>\n"
                          "     <ExtraParam name=\"speed\">100</ExtraParam>\n"
                          "     <ExtraParam name=\"step\">10</ExtraParam>\n"
                          "     <ExtraParam name=\"direction\">down</ExtraParam>\n </UserEvent>\n </Scene>"));
  EXPECT_TRUE(contains(readFile(dir_.path("robot.htm")), "src=\"ORVANE/CameraRotateBehavior.js\""));
  EXPECT_EQ(shell("xmllint --noout '" + dir_.path("robot.xml") + "'").status, 0);
}

TEST_F(WebxTest, NamesAreEscapedInTheSceneAndThePage) {
  add(testkit::unitCube(), "a&b\"<c>");
  // The file names on disk keep the quote and the ampersand as given; escaping applies only inside
  // the scene and the page.
  ASSERT_TRUE(run("it's&.z3d")) << report_.lastError;
  const std::string x = xml("it's&.xml");
  EXPECT_TRUE(contains(x, "id=\"a&amp;b&quot;&lt;c&gt;\""));
  EXPECT_TRUE(contains(x, "url=\"it&apos;s&amp;.z3d\""));
  // The path stands in single quotes for the shell, so its own quote is written as '\'': close the
  // quotes, add an escaped quote, open them again.
  const Shell scene = shell("xmllint --noout '" + dir_.path("it'\\''s&.xml") + "'");
  EXPECT_EQ(scene.status, 0) << scene.err;
  EXPECT_TRUE(contains(readFile(dir_.path("it's&.htm")), "SRC=\"it&apos;s&amp;.xml\""));
}

// ---- Failures ------------------------------------------------------------------------------

TEST_F(WebxTest, FailuresAlertAndLeaveNoFile) {
  add(testkit::unitCube(), "cube");
  // A folder that does not exist, and a page path taken by a directory.
  ASSERT_FALSE(run("missing/robot.z3d"));
  ASSERT_EQ(report_.alerts.size(), 1u);
  EXPECT_EQ(report_.alerts[0].message, kMsgExportFailed);
  EXPECT_TRUE(contains(report_.lastError, "missing/robot.z3d")) << report_.lastError;
  // A directory in the page's place lets the test block one file of the three. Afterwards the
  // directory alone may remain, so the geometry and the scene must not have been left behind.
  ASSERT_EQ(mkdir(dir_.path("robot.htm").c_str(), 0700), 0);
  EXPECT_FALSE(run());
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"robot.htm"});
  // The geometry would overwrite the scene file.
  EXPECT_FALSE(run("robot.xml"));
  EXPECT_TRUE(contains(report_.lastError, "both")) << report_.lastError;
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"robot.htm"});
  // No "save": refused; nothing to export: alert.
  EXPECT_EQ(kyrelhost::runPlugin(tool_, "").openResult, kOpenMissingArgument);
}

// The three files are made in the run and appear only when it commits;
// a file that cannot be made leaves the state without files and nothing
// behind.
TEST_F(WebxTest, OpenExportFilesMakesTheThreeFilesOfTheRun) {
  {
    WebExportState state{};
    kyrelplugin::OutputRun run;
    kyrelplugin::OutputFile* geometry = nullptr;
    ASSERT_TRUE(webx::openExportFiles(&state, dir_.path("robot").c_str(), &run, &geometry)) << errGetLongError();
    EXPECT_NE(geometry, nullptr);
    EXPECT_NE(state.scene, nullptr);
    EXPECT_NE(state.page, nullptr);
    EXPECT_STREQ(state.baseName, "robot");
    EXPECT_STREQ(state.geometryName, "robot.z3d");
    // Up to this call the files belong to the run; the directory listing is checked only after the
    // commit.
    ASSERT_TRUE(run.commitAll());
    EXPECT_EQ(dir_.names(), (std::vector<std::string>{"robot.htm", "robot.xml", "robot.z3d"}));
    // The two names are the state's own strings, and no handler runs here to release them.
    Free(state.baseName);
    Free(state.geometryName);
  }
  ASSERT_EQ(mkdir(dir_.path("other.htm").c_str(), 0700), 0);
  {
    WebExportState state{};
    kyrelplugin::OutputRun run;
    kyrelplugin::OutputFile* geometry = nullptr;
    // On failure the state must come back without files or names, so this block has nothing to
    // free.
    EXPECT_FALSE(webx::openExportFiles(&state, dir_.path("other").c_str(), &run, &geometry));
    EXPECT_EQ(geometry, nullptr);
    EXPECT_EQ(state.scene, nullptr);
    EXPECT_EQ(state.page, nullptr);
    EXPECT_EQ(state.baseName, nullptr);
  }
  // The second run adds only the directory made by the test: no "other.z3d" or "other.xml"
  // remains.
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"other.htm", "robot.htm", "robot.xml", "robot.z3d"}));
}

// An empty window is a failure with one alert, whereas a scene of only lights and cameras exports
// normally.
TEST_F(WebxTest, EmptySceneAlerts) {
  EXPECT_FALSE(run());
  ASSERT_EQ(report_.alerts.size(), 1u);
  EXPECT_EQ(report_.alerts[0].message, kMsgExportFailed);
  EXPECT_EQ(dir_.names(), std::vector<std::string>{});
}

TEST(WebxKyrelTest, KyrelExportListsTheThreeFiles) {
  TempDir dir;
  // Run before the folder exists and then again after mkdir with the same arguments, so the
  // missing folder is the only difference between failure and success.
  const exporttest::KyrelRun run = exporttest::kyrelExport(dir, "--quiet {dir}site/robot.z3d");
  // The folder must exist: the export writes no directories.
  EXPECT_NE(run.status, 0);
  ASSERT_EQ(mkdir(dir.path("site").c_str(), 0700), 0);
  const exporttest::KyrelRun ok = exporttest::kyrelExport(dir, "--quiet {dir}site/robot.z3d");
  EXPECT_EQ(ok.status, 0) << ok.err;
  // The paths are printed one to a line in alphabetical order, not in the order the files are
  // written.
  EXPECT_EQ(ok.out, dir.path("site/robot.htm") + "\n" + dir.path("site/robot.xml") + "\n" +
                        dir.path("site/robot.z3d") + "\n");
}

class WebxSampleTest : public ::testing::TestWithParam<std::string> {};
// Runs once for each sample name and checks structure rather than content: the stream must unzip
// and walk without an error, and the scene must be well-formed XML.
TEST_P(WebxSampleTest, EverySampleGivesThreeFilesToolsRead) {
  TempDir dir;
  const std::vector<std::string> files = exporttest::exportSample(dir, GetParam(), "{dir}s.z3d", {});
  EXPECT_EQ(files, (std::vector<std::string>{dir.path("s.htm"), dir.path("s.xml"), dir.path("s.z3d")}));
  bool ok = false;
  const std::string all = gunzip(readFile(dir.path("s.z3d")), &ok);
  // Makes sure that there are four checksum bytes to cut off before the walk, which would
  // otherwise meet them behind the end tag.
  ASSERT_TRUE(ok && all.size() >= 4);
  EXPECT_EQ(walk(all.substr(0, all.size() - 4)).error, "");
  const Shell scene = shell("xmllint --noout '" + dir.path("s.xml") + "'");
  EXPECT_EQ(scene.status, 0) << scene.err;
}
INSTANTIATE_TEST_SUITE_P(Samples, WebxSampleTest, ::testing::ValuesIn(exporttest::sampleNames()),
                         exporttest::sampleParamName);

}  // namespace
