// External prototypes: the library a URL names is read as the scene's own
// file, and what the instances hold is what Coin makes of the scene with
// the library written into it by hand; a URL that cannot be followed
// stands in empty, a library the checks refuse, or a cycle, refuses the
// scene.
#include <sys/stat.h>
#include <unistd.h>

#include <Inventor/SbBox.h>
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoOutput.h>
#include <Inventor/actions/SoWriteAction.h>
#include <Inventor/misc/SoProto.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/SbViewportRegion.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/nodes/SoNode.h>
#include <Inventor/fields/SoSFVec3f.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "coin_check.h"
#include "extern_libraries.h"
#include "geokern/array.h"
#include "geokern/memory.h"
#include "scene_file_fixture.h"
#include "sgbridge/sgbridge.h"
#include "sgbridge/so_to_j3d_action.h"

namespace {

// A face set of n triangles about the origin, moved by the field t.
std::string triangles(const char* proto, int n) {
  std::string points, faces;
  for (int i = 0; i < n; ++i) {
    points += std::to_string(i) + " 0 0, " + std::to_string(i + 1) + " 0 0, " + std::to_string(i) + " 1 0, ";
    faces += std::to_string(3 * i) + " " + std::to_string(3 * i + 1) + " " + std::to_string(3 * i + 2) + " -1 ";
  }
  return std::string("PROTO ") + proto + " [ field SFVec3f t 0 0 0 ] { Transform { translation IS t children Shape { " +
         "geometry IndexedFaceSet { coord Coordinate { point [ " + points + "] } coordIndex [ " + faces + "] } } } }\n";
}

constexpr char kHeader[] = "#VRML V2.0 utf8\n";
// The scene's own shape: one triangle at z 5, whatever the prototypes give.
constexpr char kOwnShape[] =
    "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 5, 1 0 5, 0 1 5 ] } coordIndex [ 0 1 2 -1 ] } }\n";
// The library: F (one triangle) first, then E (two).
const std::string kLibrary = kHeader + triangles("F", 1) + triangles("E", 2);

std::string scene(const std::string& urls) {
  return kHeader + std::string("EXTERNPROTO E [ field SFVec3f t ] ") + urls + "\nE { t 3 0 0 }\n" + kOwnShape;
}
// The same scene with the library's prototype written in by hand.
std::string inlined(const std::string& prototype) {
  return kHeader + prototype + "E { t 3 0 0 }\n" + kOwnShape;
}

// Coin's own count of the triangles of the scene and their box.
struct CoinCount {
  int triangles = 0;
  SbBox3f box;
};
CoinCount coinCount(const std::string& text) {
  const sgtest::CoinScene coin(text);
  CoinCount count;
  if (!coin.root()) return count;
  SoCallbackAction action;
  action.addTriangleCallback(
      SoNode::getClassTypeId(),
      [](void* data, SoCallbackAction*, const SoPrimitiveVertex*, const SoPrimitiveVertex*,
         const SoPrimitiveVertex*) { ++*static_cast<int*>(data); },
      &count.triangles);
  action.apply(coin.root());
  SoGetBoundingBoxAction box{SbViewportRegion()};
  box.apply(coin.root());
  count.box = box.getBoundingBox();
  return count;
}

enum class Gives { Library, StandIn, Refused };

struct ExternRow {
  ExternRow(const char* n, std::string u, Gives g, std::string p, std::string s, std::string t = "")
      : name(n), urls(std::move(u)), gives(g), prototype(std::move(p)), says(std::move(s)), text(std::move(t)) {}
  const char* name;
  std::string urls;        // as the EXTERNPROTO statement writes them
  Gives gives;
  std::string prototype;   // Library: the prototype Coin is given by hand
  std::string says;        // StandIn: the note; Refused: the reason
  std::string text;        // the scene, when not scene(urls)
};

class ExternProtoTest : public scenefiletest::SceneFileTest {
 protected:
  ExternProtoTest() : tool_(exporttest::pluginTool("vrmlio")) {
    using scenefiletest::writeText;
    writeText(dir_.path("lib.wrl"), kLibrary);
    EXPECT_EQ(mkdir(dir_.path("nest").c_str(), 0700), 0);
    // A library naming the library in turn, the prototype handed on.
    writeText(dir_.path("nest/outer.wrl"), std::string(kHeader) +
                                               "EXTERNPROTO E [ field SFVec3f t ] \"../lib.wrl#E\"\n"
                                               "PROTO N [ field SFVec3f t 0 0 0 ] { E { t IS t } }\n");
    writeText(dir_.path("a.wrl"), std::string(kHeader) + "EXTERNPROTO E [ field SFVec3f t ] \"b.wrl#E\"\n");
    writeText(dir_.path("b.wrl"), std::string(kHeader) + "EXTERNPROTO E [ field SFVec3f t ] \"a.wrl#E\"\n");
    // The text check refuses the first library; the graph check the
    // second, whose body nests past the traversal's depth.
    writeText(dir_.path("token.wrl"), std::string(kHeader) + "PROTO E [ ] { Group { } }\n#\n" +
                                          std::string(2000, 'x') + "\n");
    std::string deep = std::string(kHeader) + "PROTO E [ field SFVec3f t 0 0 0 ] { ";
    for (int i = 0; i < 300; ++i) deep += "Group { children [ ";
    deep += kOwnShape;
    for (int i = 0; i < 300; ++i) deep += "] } ";
    writeText(dir_.path("deep.wrl"), deep + "}\n");
    // Libraries 10 deep, each handing on the next one's prototype.
    for (int i = 0; i < 9; ++i)
      writeText(dir_.path("chain" + std::to_string(i) + ".wrl"),
                std::string(kHeader) + "EXTERNPROTO E [ field SFVec3f t ] \"chain" + std::to_string(i + 1) +
                    ".wrl#E\"\n");
    writeText(dir_.path("chain9.wrl"), kLibrary);
    // A prototype whose instances cost Coin the square of a 1,000-link
    // chain written bottom up, each.
    std::string chain = std::string(kHeader) + "PROTO C [ ] { Group { children [\n";
    for (int i = 0; i <= 1000; ++i) chain += "DEF T" + std::to_string(i) + " Transform { translation 1 0 0 }\n";
    chain += "] }\n";
    for (int i = 0; i < 1000; ++i)
      chain += "ROUTE T" + std::to_string(i + 1) + ".translation_changed TO T" + std::to_string(i) + ".set_translation\n";
    writeText(dir_.path("costly.wrl"), chain + "}\n");
    EXPECT_EQ(mkfifo(dir_.path("ff").c_str(), 0600), 0);
    EXPECT_EQ(mkdir(dir_.path("folder.wrl").c_str(), 0700), 0);
    EXPECT_EQ(std::system(("gzip -c '" + dir_.path("lib.wrl") + "' > '" + dir_.path("libz.wrl") + "'").c_str()), 0);
  }
  int tool_;
};

TEST_F(ExternProtoTest, EveryFormOfUrl) {
  // The library's prototypes as Coin is given them by hand, under the
  // scene's name.
  const std::string e = triangles("E", 2), f = triangles("E", 1);
  const std::string noFile = "stands in empty: no URL of it names a file that can be read (\"";
  const std::string nul(1, '\0');
  const std::vector<ExternRow> rows = {
      {"relative, #Name", "\"lib.wrl#E\"", Gives::Library, e, ""},
      {"absolute", "\"" + dir_.path("lib.wrl#E") + "\"", Gives::Library, e, ""},
      {"no name: the first", "\"lib.wrl\"", Gives::Library, f, ""},
      {"gzip", "\"libz.wrl#E\"", Gives::Library, e, ""},
      {"the first that resolves", "[ \"http://example.org/lib.wrl#E\" # a comment\n \"none.wrl\" \"lib.wrl#E\" ]",
       Gives::Library, e, ""},
      // Coin's URL ends at a NUL: the library's first prototype.
      {"a NUL ends the URL", "\"lib.wrl" + nul + "x#E\"", Gives::Library, f, ""},
      {"a NUL ends a URL of a list", "[ \"lib.wrl" + nul + "#E\" \"lib.wrl#E\" ]", Gives::Library, f, ""},
      // A NUL Coin's look for an IS takes in a prototype's body: Coin reads
      // on to the statement, and so do the libraries followed.
      {"past a NUL in a body", "", Gives::Library, e, "",
       scene("\"lib.wrl#E\"").insert(std::string(kHeader).size(),
                                     "PROTO Q [ ] { Transform { translation" + nul + "1 0 0 } }\n")},
      {"a library with its own EXTERNPROTO", "\"nest/outer.wrl#N\"", Gives::Library, e, "",
       kHeader + std::string("EXTERNPROTO N0 [ field SFVec3f t ] \"nest/outer.wrl#N\"\nN0 { t 3 0 0 }\n") + kOwnShape},
      {"missing", "\"none.wrl#E\"", Gives::StandIn, "", noFile + "none.wrl#E\")"},
      {"missing, a quote escaped", "\"no\\\"ne.wrl#E\"", Gives::StandIn, "", noFile + "no\"ne.wrl#E\")"},
      {"%s", "\"%s%s%s%s%s%s.wrl\"", Gives::StandIn, "", noFile + "%s%s%s%s%s%s.wrl\")"},
      {"%p", "\"%p%p%p%p%p%p%p%p%p%p%p%p%p%p%p%p%p%p%p%p%p%p%p%p%p%p.wrl\"", Gives::StandIn, "",
       noFile + "%p%p%p%p%p%p%p%p%p%p%p%p%p%p%p%p%p%p%p%p%p%p%p%p...\")"},
      {"device", "\"/dev/zero#E\"", Gives::StandIn, "", noFile + "/dev/zero#E\")"},
      {"FIFO", "\"ff#E\"", Gives::StandIn, "", noFile + "ff#E\")"},
      {"folder", "\"folder.wrl#E\"", Gives::StandIn, "", noFile + "folder.wrl#E\")"},
      {"http", "\"http://example.org/lib.wrl#E\"", Gives::StandIn, "", noFile + "http://example.org/lib.wrl#E\")"},
      {"urn", "\"urn:web3d:lib#E\"", Gives::StandIn, "", noFile + "urn:web3d:lib#E\")"},
      {"a name the library lacks", "\"lib.wrl#G\"", Gives::StandIn, "",
       "stands in empty: its file holds no prototype named G"},
      // Coin's shape would read the stand-in's Group as an Appearance.
      {"missing, as a Shape's appearance", "", Gives::StandIn, "", noFile + "none.wrl#E\")",
       kHeader + std::string("EXTERNPROTO E [ field SFVec3f t ] \"none.wrl#E\"\n") +
           "Shape { appearance E { } geometry IndexedFaceSet { coord Coordinate { point [ 0 0 5, 1 0 5, 0 1 5 ] }"
           " coordIndex [ 0 1 2 -1 ] } }\n"},
      {"the scene itself", "\"in.wrl#E\"", Gives::Refused, "", "names \"in.wrl#E\", a file that leads back to itself"},
      {"A -> B -> A", "\"a.wrl#E\"", Gives::Refused, "", "names \"a.wrl#E\", a file that leads back to itself"},
      // The scene naming chainK follows 10 - K libraries: 8 are followed,
      // 9 and more refuse the scene.
      {"eight deep", "\"chain2.wrl#E\"", Gives::Library, e, ""},
      {"nine deep", "\"chain1.wrl#E\"", Gives::Refused, "", "libraries name libraries more than 8 deep"},
      {"ten deep", "\"chain0.wrl#E\"", Gives::Refused, "", "libraries name libraries more than 8 deep"},
      {"refused by the text check", "\"token.wrl#E\"", Gives::Refused, "",
       "its EXTERNPROTO file \"token.wrl#E\" is refused: a name or number of more than 1024 bytes (line 4)"},
      {"a node the traversal refuses", "\"deep.wrl#E\"", Gives::Refused, "", "groups nest deeper than 256 levels"},
      {"instances past the budget", "\"costly.wrl\"", Gives::Refused, "",
       "80 instances of the prototype of EXTERNPROTO file \"costly.wrl\": prototype instances that would keep Coin busy",
       kHeader + std::string("EXTERNPROTO C [ ] \"costly.wrl\"\n") + [] {
         std::string made;
         for (int i = 0; i < 80; ++i) made += "C { }\n";
         return made;
       }()},
  };
  for (const ExternRow& row : rows) {
    SCOPED_TRACE(row.name);
    testkit::WindowScope window;
    // A read that posts nothing leaves the last error as it was: a row's
    // checks of it see only what its own read says.
    errSetStrError("");
    scenefiletest::writeText(dir_.path("in.wrl"), row.text.empty() ? scene(row.urls) : row.text);
    const auto report = scenefiletest::runOpen(tool_, dir_.path("in.wrl"));
    EXPECT_EQ(report.lastError.find("0x"), std::string::npos) << report.lastError;
    EXPECT_EQ(report.lastError.find(dir_.path("")), std::string::npos) << report.lastError;
    if (row.gives == Gives::Refused) {
      EXPECT_EQ(report.alerts.size(), 1u);
      EXPECT_NE(report.lastError.find(row.says), std::string::npos) << report.lastError;
      EXPECT_EQ(arraySize(window->scene), 0);
      continue;
    }
    ASSERT_TRUE(report.alerts.empty()) << report.lastError;
    const auto count = scenefiletest::countScene(window.get());
    if (row.gives == Gives::StandIn) {
      EXPECT_NE(report.lastError.find(row.says), std::string::npos) << report.lastError;
      EXPECT_EQ(count.facets, 1);
      continue;
    }
    EXPECT_EQ(report.lastError.find("EXTERNPROTO"), std::string::npos) << report.lastError;
    const CoinCount coin = coinCount(inlined(row.prototype));
    EXPECT_EQ(count.facets, coin.triangles);
    float xmin, ymin, zmin, xmax, ymax, zmax;
    coin.box.getBounds(xmin, ymin, zmin, xmax, ymax, zmax);
    EXPECT_FLOAT_EQ(count.box.xmin, xmin);
    EXPECT_FLOAT_EQ(count.box.xmax, xmax);
    EXPECT_FLOAT_EQ(count.box.zmin, zmin);
    EXPECT_FLOAT_EQ(count.box.zmax, zmax);
  }
}

// The prototype standing in for a library that cannot be followed gives
// its fields values of its own: Coin leaves a fresh vector field's numbers
// as the memory held them (here a field freed just before, holding NaN,
// which Coin writes as "nan" and then refuses to read).
TEST(ExternStandIn, FieldsHoldZeroWhateverTheMemoryHeld) {
  SoDB::init();
  scenefile::ExternStatement statement{"S", {{"field", "SFVec3f", "v"}, {"exposedField", "SFColor", "c"},
                                              {"field", "SFString", "s"}, {"eventIn", "SFVec3f", "e"}}, {}};
  {
    const std::unique_ptr<SoSFVec3f> freed(new SoSFVec3f);
    freed->setValue(NAN, NAN, NAN);
  }
  const std::string text = scenefile::standInText(statement);
  EXPECT_NE(text.find("field SFVec3f v 0 0 0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("exposedField SFColor c 0 0 0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("field SFString s \"\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("eventIn SFVec3f e\n"), std::string::npos) << text;
  EXPECT_NE(sgtest::CoinScene(text + "S { }\n").root(), nullptr) << text;
}

// The library as Coin's binary writer writes it, and by hand in binary
// with the keywords as clean names (Coin's writer adds a blank to them).
std::string coinsBinaryLibrary() {
  SoInput in;
  in.setBuffer(kLibrary.data(), kLibrary.size());
  SoSeparator* root = SoDB::readAll(&in);
  if (!root) return {};
  root->ref();
  SoOutput out;
  out.setBinary(TRUE);
  out.setBuffer(std::malloc(1), 1, std::realloc);
  SoWriteAction(&out).apply(root);
  void* buffer = nullptr;
  size_t size = 0;
  out.getBuffer(buffer, size);
  std::string bytes(static_cast<const char*>(buffer), size);
  std::free(buffer);
  root->unref();
  return bytes;
}
std::string binaryName(const std::string& name) {
  std::string word(4, '\0');
  for (int k = 0; k < 4; ++k) word[size_t(k)] = char(uint32_t(name.size()) >> (8 * (3 - k)));
  return word + name + std::string((4 - name.size() % 4) % 4, '\0');
}
std::string handBinaryLibrary() {
  std::string bytes = "#Inventor V2.1 binary\n";
  for (const char* word : {"PROTO", "E", "[", "field", "SFVec3f", "t", "]", "{", "Group"}) bytes += binaryName(word);
  return bytes + std::string(8, '\0') + binaryName("}");
}

// Coin reads a PROTO only from a VRML 2 file, and no header Coin knows is
// both VRML 2 and binary: plain Coin, left to fetch the library itself,
// reads no prototype from either form (its text twin it reads), and the
// import stands in for it, as for any URL it cannot follow.
TEST_F(ExternProtoTest, ABinaryLibraryGivesNoPrototype) {
  const struct {
    const char* name;
    std::string bytes;
  } libraries[] = {{"Coin's binary writer", coinsBinaryLibrary()}, {"keywords as clean names", handBinaryLibrary()}};
  const auto plainCoinReads = [&](const char* library) {
    return sgtest::runsCleanly([&] {
      if (chdir(dir_.path("").c_str()) != 0) std::_Exit(3);
      SoProto::setFetchExternProtoCallback(nullptr, nullptr);  // Coin's own
      const std::string text = scene("\"" + std::string(library) + "#E\"");
      SoInput in;
      in.setBuffer(text.data(), text.size());
      std::_Exit(SoDB::readAll(&in) ? 0 : 1);
    });
  };
  ASSERT_TRUE(plainCoinReads("lib.wrl"));
  for (const auto& library : libraries) {
    SCOPED_TRACE(library.name);
    testkit::WindowScope window;
    ASSERT_TRUE(library.bytes.starts_with("#Inventor V2.1 binary"));
    scenefiletest::writeText(dir_.path("lib.iv"), library.bytes);
    EXPECT_FALSE(plainCoinReads("lib.iv"));
    scenefiletest::writeText(dir_.path("in.wrl"), scene("\"lib.iv#E\""));
    const auto report = scenefiletest::runOpen(tool_, dir_.path("in.wrl"));
    ASSERT_TRUE(report.alerts.empty()) << report.lastError;
    EXPECT_NE(report.lastError.find("EXTERNPROTO file \"lib.iv#E\" is binary Inventor"), std::string::npos)
        << report.lastError;
    EXPECT_EQ(scenefiletest::countScene(window.get()).facets, 1);
  }
}

// A stand-in keeps the declared interface: an instance that sets each kind
// of field, and one used where a geometry goes, read on.
// A library's prototype weighs what the same prototype written in the
// scene weighs: as many instances as take the last one past the budget,
// with nothing after them, are refused on both roads.  Their number comes
// from a figure the library's weights play no part in: what one more
// instance written after the prototype adds to the cost of the text that
// defines it, so that a library's weight made too light fails.
TEST_F(ExternProtoTest, ALibrarysPrototypeWeighsAsOneWrittenIn) {
  const std::string library = exporttest::readFile(dir_.path("costly.wrl"));
  const auto costOf = [](const std::string& text) {
    long long costNs = 0;
    EXPECT_TRUE(SoToJ3DAction::checkText(text.data(), text.size(), nullptr, SoToJ3DAction::kReadBudgetNs, &costNs))
        << errGetLongError();
    return costNs;
  };
  const long long each = costOf(library + "C { }\n") - costOf(library);
  ASSERT_GT(each, 0);
  SoToJ3DAction::InstanceWeights weights;
  ASSERT_TRUE(SoToJ3DAction::checkText(library.data(), library.size(), nullptr, SoToJ3DAction::kReadBudgetNs, nullptr,
                                       &weights))
      << errGetLongError();
  EXPECT_EQ(weights["C"].costNs, each);
  std::string made;
  for (long long i = 0; i <= SoToJ3DAction::kReadBudgetNs / each; ++i) made += "C { }\n";
  const std::pair<const char*, std::string> roads[] = {
      {"EXTERNPROTO", kHeader + std::string("EXTERNPROTO C [ ] \"costly.wrl\"\n") + made},
      {"written in", library + made},
  };
  for (const auto& [road, text] : roads) {
    SCOPED_TRACE(road);
    testkit::WindowScope window;
    scenefiletest::writeText(dir_.path("in.wrl"), text);
    const auto report = scenefiletest::runOpen(tool_, dir_.path("in.wrl"));
    EXPECT_EQ(report.alerts.size(), 1u);
    EXPECT_NE(report.lastError.find("prototype instances that would keep Coin busy"), std::string::npos)
        << report.lastError;
    EXPECT_EQ(arraySize(window->scene), 0);
  }
}

TEST_F(ExternProtoTest, AStandInTakesEveryDeclaredField) {
  scenefiletest::writeText(dir_.path("in.wrl"),
                           std::string(kHeader) +
                               "EXTERNPROTO S [ field SFFloat f exposedField MFNode kids field SFNode n "
                               "field SFImage i field MFString s eventIn SFBool b eventOut SFTime o ] \"none.wrl\"\n"
                               "S { f 2 kids [ Shape { geometry Box { } } ] n Group { } i 1 1 1 0xff s [ \"a\" ] }\n"
                               "Shape { geometry S { } }\n" + kOwnShape);
  const auto report = scenefiletest::runOpen(tool_, dir_.path("in.wrl"));
  ASSERT_TRUE(report.alerts.empty()) << report.lastError;
  EXPECT_EQ(scenefiletest::countScene(window_.get()).facets, 1);
}

// The library is one of the files the import read: a convert does not
// replace it with its output.
TEST_F(ExternProtoTest, TheLibraryIsNoConvertOutput) {
  scenefiletest::writeText(dir_.path("in.wrl"), scene("\"lib.wrl#E\""));
  const auto run = exporttest::kyrelCommand(dir_, "convert --quiet --plugins '" KYREL_PLUGIN_DIR "' in.wrl lib.wrl");
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("lib.wrl is a file the import read"), std::string::npos) << run.err;
  EXPECT_EQ(exporttest::readFile(dir_.path("lib.wrl")), kLibrary);
}

}  // namespace
