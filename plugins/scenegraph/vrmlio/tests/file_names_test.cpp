// Names that reach a field naming files by another way than the field's own
// value: a prototype's field through IS (its default, an instance's value,
// a prototype handing it on to another), a ROUTE, a field connection.  Coin
// opens those names while it reads, as it opens a name written in the
// field, and the import refuses them as it refuses that name.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/misc/SoProto.h>
#include <Inventor/nodes/SoSeparator.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "geokern/array.h"
#include "scene_file_fixture.h"

namespace filenamestest {
namespace {

constexpr char kHeader[] = "#VRML V2.0 utf8\n";
constexpr char kShape[] = "Shape { geometry Box { } }\n";

// What plain Coin does with a scene read in the folder, in a child
// process: opens the FIFO (a writer finds a reader on it), crashes, or
// reads it.  Each time Coin opens the FIFO a writer lets it go on.
enum class Coin { Reads, OpensTheFifo, Crashes };

Coin plainCoin(const std::string& folder, const std::string& text, const std::string& fifo = "") {
  const pid_t child = scenefiletest::forkPlainCoin(
      [&] {
        if (chdir(folder.c_str()) != 0) _exit(3);
        SoProto::setFetchExternProtoCallback(nullptr, nullptr);  // Coin's own
        SoInput in;
        in.setBuffer(text.data(), text.size());
        if (SoSeparator* root = SoDB::readAll(&in)) {
          root->ref();
          root->unref();
        }
      },
      20);
  bool opened = false;
  int status = 0;
  for (;;) {
    if (!fifo.empty()) {
      const int writer = open((folder + fifo).c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) {
        opened = true;
        close(writer);
      }
    }
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child || ended < 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (opened) return Coin::OpensTheFifo;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Coin::Reads : Coin::Crashes;
}

// Every field Coin opens the files of while it reads a scene, found by
// reading each string field of every node type Coin creates with a name
// of its own (as the importers set Coin up: includes not followed), and
// the field of a node that holds the same kind of value for a ROUTE.
struct FileField {
  const char* holder;  // as VRML 2 text names it
  const char* field;
  bool many;           // MFString, else SFString
};
constexpr FileField kFileFields[] = {
    {"Texture2", "filename", false},        {"Image", "filename", false},
    {"BumpMap", "filename", false},         {"Texture3", "filenames", true},
    {"TextureCubeMap", "filenames", true},  {"ImageTexture", "url", true},
    {"AudioClip", "url", true},
};

// The ways a name reaches the field, each a scene naming value there.
struct Road {
  const char* name;
  std::string (*scene)(const FileField& f, const std::string& value);
};

std::string type(const FileField& f) { return f.many ? "MFString" : "SFString"; }
std::string none(const FileField& f) { return f.many ? "[ ]" : "\"\""; }
std::string holder(const FileField& f, const std::string& value) {
  return std::string(f.holder) + " { " + f.field + " " + value + " }";
}
std::string prototype(const FileField& f, const std::string& value) {
  return "PROTO P [ field " + type(f) + " n " + value + " ] { " + holder(f, "IS n") + " }\n";
}

const Road kRoads[] = {
    {"its own value", [](const FileField& f, const std::string& v) { return holder(f, v) + "\n"; }},
    {"a prototype's default through IS",
     [](const FileField& f, const std::string& v) { return prototype(f, v) + "P { }\n"; }},
    {"an instance's value through IS",
     [](const FileField& f, const std::string& v) { return prototype(f, none(f)) + "P { n " + v + " }\n"; }},
    {"a prototype handing its default on",
     [](const FileField& f, const std::string& v) {
       return prototype(f, none(f)) + "PROTO Q [ field " + type(f) + " m " + v + " ] { P { n IS m } }\nQ { }\n";
     }},
    {"a ROUTE",
     [](const FileField& f, const std::string& v) {
       const std::string source = f.many ? "WorldInfo { info " + v + " }" : "Info { string " + v + " }";
       return "DEF S " + source + "\nDEF X " + holder(f, none(f)) + "\nROUTE S." + (f.many ? "info" : "string") +
              " TO X." + f.field + "\n";
     }},
    {"a ROUTE into a prototype's field",
     [](const FileField& f, const std::string& v) {
       const std::string source = f.many ? "WorldInfo { info " + v + " }" : "Info { string " + v + " }";
       return "PROTO P [ exposedField " + type(f) + " n " + none(f) + " ] { " + holder(f, "IS n") + " }\nDEF S " +
              source + "\nDEF X P { }\nROUTE S." + (f.many ? "info" : "string") + " TO X.n\n";
     }},
};

class FileNamesTest : public scenefiletest::SceneFileTest {
 protected:
  FileNamesTest() : tool_(exporttest::pluginTool("vrmlio")) { EXPECT_EQ(mkfifo(dir_.path("ff").c_str(), 0600), 0); }

  // The import of the scene: refused naming why, or read with its shape.
  void importRefuses(const std::string& text, const std::string& why) {
    testkit::WindowScope window;
    scenefiletest::writeText(dir_.path("in.wrl"), text);
    const auto report = scenefiletest::runOpen(tool_, dir_.path("in.wrl"));
    EXPECT_EQ(report.alerts.size(), 1u);
    EXPECT_NE(report.lastError.find(why), std::string::npos) << report.lastError;
    EXPECT_EQ(arraySize(window->scene), 0);
  }
  void importReads(const std::string& text) {
    testkit::WindowScope window;
    scenefiletest::writeText(dir_.path("in.wrl"), text);
    const auto report = scenefiletest::runOpen(tool_, dir_.path("in.wrl"));
    EXPECT_TRUE(report.alerts.empty()) << report.lastError;
    EXPECT_GE(scenefiletest::countScene(window.get()).facets, 1);
  }

  int tool_;
};

// A FIFO would keep Coin waiting: on every road to every such field Coin
// opens it, and the import refuses the scene without opening it.
TEST_F(FileNamesTest, AFifoIsRefusedOnEveryRoadToEveryFieldCoinOpens) {
  for (const FileField& f : kFileFields)
    for (const Road& road : kRoads) {
      SCOPED_TRACE(std::string(f.holder) + "." + f.field + " by " + road.name);
      // Coin and the check look a relative name up from the working
      // directory, not the scene's.
      const std::string fifo = '"' + dir_.path("ff") + '"';
      const std::string text = kHeader + road.scene(f, f.many ? "[ " + fifo + " ]" : fifo) + kShape;
      EXPECT_EQ(plainCoin(dir_.path(""), text, "ff"), Coin::OpensTheFifo);
      importRefuses(text, "the file " + fifo + " is not a regular file");
    }
}

// Coin formats the names of a Texture3's filenames into its message: a
// '%' that starts a conversion crashes it on every road, the import refuses
// those, and takes what Coin reads.
TEST_F(FileNamesTest, ATexture3NameCoinWouldFormatIsRefusedOnEveryRoad) {
  const FileField texture3{"Texture3", "filenames", true};
  const std::string names = "[ \"a%s%s%s%s%s%s%s%s\" \"b\" ]";
  const std::string percent = "holds a '%', which Coin's message about the file would take for a format";
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.name);
    const std::string text = kHeader + road.scene(texture3, names) + kShape;
    EXPECT_EQ(plainCoin(dir_.path(""), text), Coin::Crashes);
    importRefuses(text, percent);
  }
  const std::string library = kHeader + prototype(texture3, names);
  struct Row {
    const char* name;
    std::string text;
    bool refused;
  };
  const std::string instanced = kHeader + prototype(texture3, names) + "P { }\n" + kShape;
  scenefiletest::writeText(dir_.path("plain.wrl"), instanced);
  ASSERT_EQ(std::system(("gzip -c '" + dir_.path("plain.wrl") + "' > '" + dir_.path("in.wrl.gz") + "'").c_str()), 0);
  const Row rows[] = {
      {"a prototype's default, gzip", exporttest::readFile(dir_.path("in.wrl.gz")), true},
      {"an EXTERNPROTO library's default",
       kHeader + std::string("EXTERNPROTO E [ field MFString n ] \"lib.wrl#P\"\nE { }\n") + kShape, true},
      {"an EXTERNPROTO instance's value",
       kHeader + std::string("EXTERNPROTO E [ field MFString n ] \"quiet.wrl#P\"\nE { n ") + names + " }\n" + kShape,
       true},
      {"an EXTERNPROTO instance's value in a library",
       kHeader + std::string("EXTERNPROTO Q [ ] \"outer.wrl\"\nQ { }\n") + kShape, true},
      {"a ROUTE from a list with comments and commas",
       kHeader + std::string("DEF S WorldInfo { info [ \"b\" , # a note\n \"a%s%s%s%s%s%s%s%s\" ] }\n") +
           "DEF X Texture3 { }\nROUTE S.info TO X.filenames\n" + kShape,
       true},
      {"a ROUTE from a field given again, emptied",
       kHeader + std::string("DEF S WorldInfo { info ") + names +
           " info [ ] }\nDEF X Texture3 { }\nROUTE S.info TO X.filenames\n" + kShape,
       false},
      {"a ROUTE from a field a ROUTE fed",
       kHeader + std::string("DEF S WorldInfo { info ") + names +
           " }\nDEF T WorldInfo { }\nDEF X Texture3 { }\nROUTE S.info TO T.info\nROUTE T.info_changed TO X.set_filenames\n" +
           kShape,
       true},
      // Coin builds no instance, formats "%%" as a percent sign, opens
      // nothing when a name is empty, and formats no Texture2 name.
      {"a prototype without instances", library + kShape, false},
      {"a percent sign", kHeader + prototype(texture3, "[ \"a%%b\" \"b\" ]") + "P { }\n" + kShape, false},
      {"a name empty", kHeader + prototype(texture3, "[ \"a%s%s%s%s%s%s%s%s\" \"\" ]") + "P { }\n" + kShape, false},
      {"a Texture2", kHeader + prototype({"Texture2", "filename", false}, "\"a%s%s%s%s\"") + "P { }\n" + kShape,
       false},
      {"a ROUTE from a field holding other names",
       kHeader + std::string("DEF S WorldInfo { info [ \"b\" ] }\nDEF T WorldInfo { info ") + names +
           " }\nDEF X Texture3 { }\nROUTE S.info TO X.filenames\n" + kShape,
       false},
  };
  scenefiletest::writeText(dir_.path("lib.wrl"), library);
  scenefiletest::writeText(dir_.path("quiet.wrl"), kHeader + prototype(texture3, "[ ]"));
  scenefiletest::writeText(dir_.path("outer.wrl"), kHeader + std::string("EXTERNPROTO E [ field MFString n ] "
                                                                         "\"quiet.wrl#P\"\nPROTO Q [ ] { E { n ") +
                                                       names + " } }\n");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string& text = row.text;
    EXPECT_EQ(plainCoin(dir_.path(""), text), row.refused ? Coin::Crashes : Coin::Reads);
    if (row.refused) importRefuses(text, percent);
    else importReads(text);
  }
}

// Inventor connects a field to another's value where it reads "=".
TEST_F(FileNamesTest, AConnectionCarriesTheNamesItsSourceHolds) {
  const std::string fifo = "#Inventor V2.1 ascii\nSeparator { DEF S Info { string \"" + dir_.path("ff") +
                           "\" } Texture2 { filename = USE S.string } Cube { } }\n";
  EXPECT_EQ(plainCoin(dir_.path(""), fifo, "ff"), Coin::OpensTheFifo);
  importRefuses(fifo, "a field connection from S.string hands a field naming files what it may not name: the file \"" +
                          dir_.path("ff") + "\" is not a regular file");
  importReads("#Inventor V2.1 ascii\nSeparator { DEF S Info { string \"tex.png\" } "
              "Texture2 { filename = USE S.string } Cube { } }\n");
}

}  // namespace
}  // namespace filenamestest
