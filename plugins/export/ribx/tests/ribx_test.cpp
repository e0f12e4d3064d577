// The RenderMan exporter: a structural check of its RIB (there is no RIB
// reader to hand), the sample scene against its golden file, the geometry
// of small meshes and patches, and identifiers with quotes.
#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "export_fixture.h"
#include "geokern/array.h"
#include "geokern/memory.h"
#include "ribx/ribx_writer.h"

namespace {

using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

// ---- A structural reader of the RIB the writer makes -------------------------------

struct Token {
  // Open and Close are the square brackets. For a String, text holds the content without quotes
  // and with its escapes resolved; value is set only for a Number.
  enum Kind { Word, String, Number, Open, Close } kind;
  std::string text;
  double value = 0;
};

// False for a byte no token starts with or an unterminated string.
bool tokenize(const std::string& s, std::vector<Token>* out, std::string* why) {
  // Each branch must move i past what it consumed, or the loop would not end.
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '[' || c == ']') {
      out->push_back({c == '[' ? Token::Open : Token::Close, std::string(1, c)});
      ++i;
    } else if (c == '"') {
      std::string text;
      // A backslash makes the next byte literal, so an escaped quote does not end the string: a\"b
      // between quotes is read as a"b.
      for (++i; i < s.size() && s[i] != '"'; ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) ++i;
        text += s[i];
      }
      // The comma expression stores the reason and then returns false; the reader's other failures
      // use the same form.
      if (i >= s.size()) return *why = "unterminated string", false;
      out->push_back({Token::String, text});
      ++i;
    } else if (std::isalpha(static_cast<unsigned char>(c))) {
      size_t j = i;
      while (j < s.size() && std::isalnum(static_cast<unsigned char>(s[j]))) ++j;
      out->push_back({Token::Word, s.substr(i, j - i)});
      i = j;
    } else {
      // Whatever is left must be a number, and strtod consuming nothing means it is not one. A
      // bare nan or inf never gets here: it starts with a letter, becomes a Word and is later
      // refused inside an array.
      char* end = nullptr;
      const double v = std::strtod(s.c_str() + i, &end);
      if (end == s.c_str() + i) return *why = "unexpected byte '" + std::string(1, c) + "'", false;
      out->push_back({Token::Number, s.substr(i, size_t(end - (s.c_str() + i))), v});
      i = size_t(end - s.c_str());
    }
  }
  return true;
}

// One request and its parameters: strings, numbers and arrays of either.
struct Param {
  // Keeps a one-element array apart from a bare value, which otherwise look alike: [1] has array
  // set, 1 does not. A bare parameter holds exactly one item, an array may hold none.
  bool array = false;
  std::vector<Token> items;
};
struct Request {
  std::string name;
  std::vector<Param> params;
};

// RIB has no terminator between requests, so a Word starts one and everything up to the next Word
// is its parameters. Attribute "identifier" "name" ["a"] thus becomes one request with three
// parameters, the last an array.
bool parseRequests(const std::vector<Token>& tokens, std::vector<Request>* out, std::string* why) {
  for (size_t i = 0; i < tokens.size();) {
    if (tokens[i].kind != Token::Word) return *why = "a parameter before any request", false;
    Request r{tokens[i++].text, {}};
    while (i < tokens.size() && tokens[i].kind != Token::Word) {
      Param p;
      if (tokens[i].kind == Token::Open) {
        p.array = true;
        // Only numbers and strings may stand in an array, so a nested bracket is refused. So is a
        // request name, which is how a missing ] shows up when more requests follow; the test
        // after the loop catches one at the end of the text.
        for (++i; i < tokens.size() && tokens[i].kind != Token::Close; ++i) {
          if (tokens[i].kind != Token::Number && tokens[i].kind != Token::String)
            return *why = "a " + tokens[i].text + " inside an array of " + r.name, false;
          p.items.push_back(tokens[i]);
        }
        if (i >= tokens.size()) return *why = "an unclosed array in " + r.name, false;
        ++i;
      } else if (tokens[i].kind == Token::Close) {
        return *why = "a ] without [ in " + r.name, false;
      } else {
        p.items.push_back(tokens[i++]);
      }
      r.params.push_back(std::move(p));
    }
    out->push_back(std::move(r));
  }
  return true;
}

// True only for a bracketed list; a bare number fails through the final return. An empty array
// passes, so callers that need a certain length must check it themselves.
bool isNumbers(const Param& p) {
  for (const Token& t : p.items)
    if (t.kind != Token::Number) return false;
  return p.array;
}

// Wants a bare string, not one in brackets. Without text any content will do.
bool isString(const Param& p, const char* text = nullptr) {
  return !p.array && p.items.size() == 1 && p.items[0].kind == Token::String && (!text || p.items[0].text == text);
}

// Returns the reason for a refusal, or an empty string when the request holds up. The seven
// parameters are tested first, since the later checks index into them.
std::string checkPolygons(const Request& r) {
  const auto& p = r.params;
  if (p.size() != 7 || !isNumbers(p[0]) || !isNumbers(p[1]) || !isNumbers(p[2]) || !isString(p[3], "P") ||
      !isNumbers(p[4]) || !isString(p[5], "N") || !isNumbers(p[6]))
    return "PointsGeneralPolygons needs [nloops] [nverts] [vertices] \"P\" [...] \"N\" [...]";
  if (p[0].items.empty()) return "PointsGeneralPolygons without polygons";
  if (p[1].items.size() != p[0].items.size()) return "nverts does not match nloops";
  // The vertex list must be as long as the corner counts add up to: nverts [3 3 ] calls for six
  // indices.
  size_t corners = 0;
  for (const Token& t : p[1].items) corners += size_t(t.value);
  if (p[2].items.size() != corners) return "vertices do not match nverts";
  // The size of the point lists is derived from the highest index used: 3 means four points and
  // twelve floats each for P and N. Unused points in between are accepted, but the last point
  // written has to belong to some facet. Starting at -1 makes a list without indices ask for zero
  // floats.
  int maxIndex = -1;
  for (const Token& t : p[2].items) maxIndex = std::max(maxIndex, int(t.value));
  const size_t floats = 3 * size_t(maxIndex + 1);
  if (p[4].items.size() != floats)
    return "P holds " + std::to_string(p[4].items.size()) + " floats for " + std::to_string(maxIndex + 1) + " vertices";
  if (p[6].items.size() != floats)
    return "N holds " + std::to_string(p[6].items.size()) + " floats for " + std::to_string(maxIndex + 1) + " vertices";
  return "";
}

// Positions follow the order writePatch prints: 0 to 4 describe u, 5 to 9 describe v, then "Pw"
// and its points.
std::string checkPatch(const Request& r) {
  const auto& p = r.params;
  if (p.size() != 12 || !isString(p[10], "Pw") || !isNumbers(p[11]) || !isNumbers(p[2]) || !isNumbers(p[7]))
    return "NuPatch needs nu uorder [uknot] umin umax nv vorder [vknot] vmin vmax \"Pw\" [...]";
  const size_t nu = size_t(p[0].items[0].value), uorder = size_t(p[1].items[0].value);
  const size_t nv = size_t(p[5].items[0].value), vorder = size_t(p[6].items[0].value);
  // A NURBS direction needs points + order knots. Two points of order 2 take four knots, and two
  // such directions take 4 * 2 * 2 = 16 floats of Pw.
  if (p[2].items.size() != nu + uorder || p[7].items.size() != nv + vorder) return "knot counts do not match";
  if (p[11].items.size() != 4 * nu * nv) return "Pw does not hold four floats per control point";
  return "";
}

// Tokens, known requests, one World block around balanced Attribute
// blocks, and the geometry's lists of consistent sizes.
AssertionResult isValidRib(const std::string& text) {
  std::vector<Token> tokens;
  std::vector<Request> requests;
  std::string why;
  if (!tokenize(text, &tokens, &why) || !parseRequests(tokens, &requests, &why)) return AssertionFailure() << why;
  // The size test comes first because front and back may not be called on an empty list.
  if (requests.size() < 2 || requests.front().name != "WorldBegin" || requests.back().name != "WorldEnd")
    return AssertionFailure() << "not one World block";
  int depth = 0;
  // The outer two requests are already checked and left out, so a second WorldBegin or WorldEnd
  // inside counts as an unknown request.
  for (size_t i = 1; i + 1 < requests.size(); ++i) {
    const Request& r = requests[i];
    const auto& p = r.params;
    if (r.name == "AttributeBegin") ++depth;
    else if (r.name == "AttributeEnd") --depth;
    else if (r.name == "Attribute") {
      if (p.size() != 3 || !isString(p[0], "identifier") || !isString(p[1], "name") || p[2].items.size() != 1 ||
          p[2].items[0].kind != Token::String)
        why = "Attribute needs \"identifier\" \"name\" [\"...\"]";
    } else if (r.name == "Color") {
      if (p.size() != 1 || !isNumbers(p[0]) || p[0].items.size() != 3) why = "Color needs three numbers";
    } else if (r.name == "PointsGeneralPolygons") why = checkPolygons(r);
    else if (r.name == "NuPatch") why = checkPatch(r);
    else why = "unknown request " + r.name;
    // Tested after every request and not just at the end, because an AttributeEnd followed by an
    // AttributeBegin would still come out at zero.
    if (depth < 0) why = "AttributeEnd without AttributeBegin";
    if (!why.empty()) return AssertionFailure() << "request " << i << ": " << why;
  }
  if (depth != 0) return AssertionFailure() << depth << " Attribute blocks left open";
  return AssertionSuccess();
}

TEST(RibChecker, RefusesBrokenStructure) {
  // Each text breaks one rule: a block left open, an end before its begin, no World, an unknown
  // request, three N floats where three vertices need nine, empty polygon lists, and an unescaped
  // quote. In the last, the quote after a closes the name early, and the quote after b opens a
  // string that never ends.
  const char* const broken[] = {
      "WorldBegin\nAttributeBegin\nWorldEnd\n",
      "WorldBegin\nAttributeEnd\nAttributeBegin\nWorldEnd\n",
      "AttributeBegin\nAttributeEnd\n",
      "WorldBegin\nSphere 1 -1 1 360\nWorldEnd\n",
      "WorldBegin\nPointsGeneralPolygons [1 ]\n[3 ]\n[0 1 2 ]\n\"P\"\n[0 0 0 1 0 0 0 1 0]\n\"N\"\n[0 0 1]\nWorldEnd\n",
      "WorldBegin\nPointsGeneralPolygons []\n[]\n[]\n\"P\"\n[]\n\"N\"\n[]\nWorldEnd\n",
      "WorldBegin\nAttribute \"identifier\" \"name\" [\"a\"b\"]\nWorldEnd\n",
  };
  for (const char* text : broken) EXPECT_FALSE(isValidRib(text)) << text;
  // The counterpart to the last broken text: the same name with its quote escaped is accepted,
  // which shows that the checker does not simply refuse everything.
  EXPECT_TRUE(isValidRib("WorldBegin\nAttributeBegin\nAttribute \"identifier\" \"name\" [\"a\\\"b\"]\n"
                         "AttributeEnd\nWorldEnd\n"));
}

// ---- Geometry of hand-made export meshes ---------------------------------------------

struct MeshRow {
  const char* name;
  std::vector<POINT3D> points;
  // Flat list of corner counts, each followed by its point indices, as EXPORT_MESH holds it.
  std::vector<int32_t> facets;
  // Set by hand, so it has to agree with the number of facets in the list; the writer takes its
  // loop counts from this and its indices from the list.
  int facetCount;
  const char* expected;
};

// The expected normals follow from the corner order. In NormalsFollowTheMeshPoints the edges (0,
// 0, 2) and (0, 2, 0) have the cross product (-4, 0, 0), hence -1 0 0. In
// SharedCornerAveragesItsFacets points 0 and 1 lie on both triangles and get the blend, while 2
// and 3 keep the normal of their single facet. 0.70710677 shows more than six decimals because six
// would not keep the float.
const MeshRow kMeshRows[] = {
    {"NoFacetsWritesNoGeometry", {{0, 0, 0}, {1, 0, 0}}, {}, 0, ""},
    {"SquareOfTwoTriangles",
     {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
     {3, 0, 1, 2, 3, 0, 2, 3},
     2,
     "PointsGeneralPolygons [1 1 ]\n[3 3 ]\n[0 1 2 0 2 3 ]\n\"P\"\n[0.000000 0.000000 0.000000\n"
     "1.000000 0.000000 0.000000\n1.000000 1.000000 0.000000\n0.000000 1.000000 0.000000\n]\n\"N\"\n["
     "0.000000 0.000000 1.000000\n0.000000 0.000000 1.000000\n0.000000 0.000000 1.000000\n"
     "0.000000 0.000000 1.000000\n]\n"},
    // N follows the mesh's own points, one per point: a point no facet
    // holds gets (0, 0, 0).
    {"NormalsFollowTheMeshPoints",
     {{0, 0, 0}, {5, 5, 5}, {0, 0, 2}, {0, 2, 0}},
     {3, 0, 2, 3},
     1,
     "PointsGeneralPolygons [1 ]\n[3 ]\n[0 2 3 ]\n\"P\"\n[0.000000 0.000000 0.000000\n5.000000 5.000000 5.000000\n"
     "0.000000 0.000000 2.000000\n0.000000 2.000000 0.000000\n]\n\"N\"\n[-1.000000 0.000000 0.000000\n"
     "0.000000 0.000000 0.000000\n-1.000000 0.000000 0.000000\n-1.000000 0.000000 0.000000\n]\n"},
    // A corner shared by two perpendicular faces gets their normalised sum.
    {"SharedCornerAveragesItsFacets",
     {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
     {3, 0, 1, 2, 3, 0, 3, 1},
     2,
     "PointsGeneralPolygons [1 1 ]\n[3 3 ]\n[0 1 2 0 3 1 ]\n\"P\"\n[0.000000 0.000000 0.000000\n"
     "1.000000 0.000000 0.000000\n0.000000 1.000000 0.000000\n0.000000 0.000000 1.000000\n]\n\"N\"\n["
     "0.000000 0.70710677 0.70710677\n0.000000 0.70710677 0.70710677\n0.000000 0.000000 1.000000\n"
     "0.000000 1.000000 0.000000\n]\n"},
};

// googletest finds this overload by argument lookup and prints the row's name in messages instead
// of the raw bytes of the struct.
void PrintTo(const MeshRow& row, std::ostream* os) { *os << row.name; }

class RibMeshTest : public ::testing::TestWithParam<MeshRow> {};

TEST_P(RibMeshTest, WritesTheMeshGeometry) {
  const MeshRow& row = GetParam();
  // The mesh only points into these copies, so they must stay alive and keep their size until the
  // geometry is written.
  std::vector<POINT3D> points = row.points;
  std::vector<int32_t> facets = row.facets;
  // The empty braces leave patch null, which sends writeGeometry to the polygon branch.
  EXPORT_MESH mesh{};
  mesh.points = points.data();
  mesh.pointCount = int(points.size());
  mesh.facets = facets.data();
  // Counts integers, not facets: two triangles give 8.
  mesh.facetLen = int(facets.size());
  mesh.facetCount = row.facetCount;
  const std::string text = exporttest::writtenBy([&](kyrelplugin::OutputFile& out) { ribx::writeGeometry(out, mesh); });
  EXPECT_EQ(text, row.expected);
  // Geometry alone is no complete RIB, so it is wrapped in a World block for the checker. For the
  // row without facets that leaves an empty World, which is valid.
  EXPECT_TRUE(isValidRib("WorldBegin\n" + text + "WorldEnd\n"));
}

// googletest accepts only letters, digits and underscores in these names, so a new row's name must
// keep to them.
INSTANTIATE_TEST_SUITE_P(Meshes, RibMeshTest, ::testing::ValuesIn(kMeshRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A patch writes its homogeneous points (x·w, y·w, z·w, w) with u varying
// fastest, and no "P" or "N".
TEST(RibPatch, WritesHomogeneousPointsWithUFastest) {
  // Serves both directions: two points of order 2 need four knots each.
  double knots[] = {0, 0, 1, 1};
  POINT3D block[] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 2}};  // rows follow u
  // The one weight other than 1 belongs to the point (1, 0, 0), at u 1 and v 0. It must show up as
  // the second line of Pw, 2 0 0 2; with v running fastest it would be the third.
  double weightBlock[] = {1, 1, 2, 1};
  // Each entry is the start of one u row of two points. The third lies just past the block and is
  // not read, because the patch has two points in u.
  POINT3D* rows[] = {block, block + 2, block + 4};
  double* weightRows[] = {weightBlock, weightBlock + 2, weightBlock + 4};
  PATCH_NURBS patch{1, 1, 2, 2, 4, 4, knots, knots, weightRows, rows};
  EXPORT_MESH mesh{};
  // No points or facets are set, so any output has to come from the patch.
  mesh.patch = &patch;
  const std::string text = exporttest::writtenBy([&](kyrelplugin::OutputFile& out) { ribx::writeGeometry(out, mesh); });
  EXPECT_EQ(text,
            "NuPatch 2 2 [0.000000 0.000000 1.000000 1.000000 ] 0.000000 1.000000 "
            "2 2 [0.000000 0.000000 1.000000 1.000000 ] 0.000000 1.000000 \"Pw\" [\n"
            "0.000000 0.000000 0.000000 1.000000\n2.000000 0.000000 0.000000 2.000000\n"
            "0.000000 1.000000 0.000000 1.000000\n1.000000 1.000000 2.000000 1.000000\n]\n");
  EXPECT_TRUE(isValidRib("WorldBegin\n" + text + "WorldEnd\n"));
}

TEST(RibString, EscapesQuotesAndBackslashes) {
  EXPECT_EQ(ribx::ribString("Sphere"), "\"Sphere\"");
  EXPECT_EQ(ribx::ribString("a \"b\" c"), "\"a \\\"b\\\" c\"");
  // A single backslash at the end would escape the closing quote and run the string on into the
  // text after it, so it has to be doubled.
  EXPECT_EQ(ribx::ribString("end\\"), "\"end\\\\\"");
  EXPECT_EQ(ribx::ribString(""), "\"\"");
  // Each control byte becomes one space and is not dropped, which keeps the words apart.
  EXPECT_EQ(ribx::ribString("two\nlines\tand a tab"), "\"two lines and a tab\"");
}

// ---- The plug-in on scenes -----------------------------------------------------------

class RibExportTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so the tests can use tool_ without
  // checking it.
  void SetUp() override { ASSERT_NE(tool_, 0) << "ribx did not load from " << KYREL_PLUGIN_DIR; }
  const int tool_ = exporttest::pluginTool("ribx");
  // googletest builds a new fixture object for each test, so each starts with a directory of its
  // own and may compare its whole listing.
  exporttest::TempDir dir_;
};

// What `kyrel export sample.rib` writes (in a process of its own, so that
// the kernel's name counters start afresh, and a window of its own, whose
// colour cycle does).
TEST_F(RibExportTest, SampleSceneMatchesItsGoldenFile) {
  const exporttest::KyrelRun run = exporttest::kyrelExport(dir_, "--quiet sample.rib");
  // Stops here when the export failed, showing its error output, since there would be no file
  // worth comparing.
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string text = exporttest::readFile(dir_.path("sample.rib"));
  // Checked apart from the golden file, so a golden file that was itself recorded with broken
  // structure does not pass.
  EXPECT_TRUE(isValidRib(text));
  EXPECT_TRUE(exporttest::matchesGolden(text, KYREL_GOLDEN_DIR "/sample.rib"));
}

// The writer leaves curves out, so curves alone would give an empty world
// that passes for the scene: the entry refuses them before it writes.
TEST_F(RibExportTest, CurvesAloneAreRefusedNotWrittenAsAnEmptyWorld) {
  testkit::WindowScope window;
  GEN3D* curve = testkit::circle(8, 2);
  kyrelhost::addToScene(window.get(), curve);
  // Starting from null makes a new array, which this test has to free.
  ARRAY alone = arrayAddEntry(nullptr, curve);
  // Calls the writer directly, past the entry's check, to show what would result without it:
  // success and a World with nothing in it.
  ASSERT_TRUE(ribx::writeRib(alone, dir_.path("w.rib").c_str()));
  Free(alone);
  EXPECT_EQ(exporttest::readFile(dir_.path("w.rib")), "WorldBegin\nWorldEnd\n");
  const auto report = exporttest::runExport(tool_, dir_.path("c.rib"), exporttest::shapesCommand({curve}));
  ASSERT_EQ(report.alerts.size(), 1u);
  EXPECT_NE(report.lastError.find("the scene holds only curves (1)"), std::string::npos) << report.lastError;
  // Only the file from the direct call exists; the refused export has not even created c.rib.
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"w.rib"});
}

TEST_F(RibExportTest, IdentifierWithQuotesStaysOneString) {
  testkit::WindowScope window;
  GEN3D* cube = testkit::unitCube();
  std::strcpy(cube->name, "say \"hi\"\\");
  // A full red byte has to come out as 1.000000. The search below looks at this first component
  // only, since green and blue are left as the cube has them.
  cube->rgb[0] = 255;
  kyrelhost::addToScene(window.get(), cube);
  const auto report = exporttest::runExport(tool_, dir_.path("q.rib"), exporttest::shapesCommand({cube}));
  ASSERT_TRUE(report.alerts.empty()) << report.lastError;
  const std::string text = exporttest::readFile(dir_.path("q.rib"));
  EXPECT_TRUE(isValidRib(text));
  // Undoing the C++ escapes, the file must hold ["say \"hi\"\\"]: a backslash before each inner
  // quote and the last one doubled.
  EXPECT_NE(text.find("Attribute \"identifier\" \"name\" [\"say \\\"hi\\\"\\\\\"]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Color [1.000000 "), std::string::npos) << text;
}

}  // namespace

namespace {

// Every sample scene through `kyrel export`: a file the checker accepts.
class RibSampleTest : public ::testing::TestWithParam<std::string> {};

TEST_P(RibSampleTest, WritesAValidFile) {
  exporttest::TempDir dir;
  // Checks each file the helper returns for the sample; where the list is empty, nothing is left
  // to check here.
  for (const std::string& file : exporttest::exportSample(dir, GetParam(), "s.rib", {exporttest::kCurvesRefused}))
    EXPECT_TRUE(isValidRib(exporttest::readFile(file))) << file;
}

// Makes one test per sample name, so a failure points to the scene that caused it.
INSTANTIATE_TEST_SUITE_P(Samples, RibSampleTest, ::testing::ValuesIn(exporttest::sampleNames()),
                         exporttest::sampleParamName);

}  // namespace
