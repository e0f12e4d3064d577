// `kyrel` end to end: the export tool chosen by extension or name, usage
// errors, failed exports, the files an export reports (those it created or
// replaced, nothing else), and the plug-in folder.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "export_fixture.h"

namespace fs = std::filesystem;

namespace {

// One run of the command and what must come of it. In the text fields null and "" differ: null
// skips the check or step, while "" as an expectation demands emptiness, so a refused export with
// written "" proves that no file was left behind. The environment comes last with a default, so
// only the rows that need it state it.
struct KyrelRow {
  // Also the test's name through the generator below, so it must be unique and made of letters,
  // digits or underscores, as GoogleTest requires.
  const char* name;
  // The test expands no placeholder in this text; a command that exits non-zero fails the row
  // before kyrel runs.
  const char* setup;     // shell commands run in the directory first; null: none
  // The test replaces only {plugins}; a {dir} goes on to exporttest::kyrelCommand as it stands.
  const char* args;      // after "kyrel"; "{plugins}" for the build's plug-in folder
  int status;
  const char* out;       // stdout (files as OUTPUT names them), "{dir}" for the directory; null: not checked
  const char* err;       // a text stderr holds; "" for an empty stderr, a text ending in a line break for the
                         // whole of it; null: not checked
  const char* written;   // the directory's entries after the run, blank-separated; null: not checked
  const char* environment = nullptr;  // NAME=value words set for the run; null: none
};

// The whole of stderr where the default sample's circle is left out of a
// format of shapes.
#define CURVE_LEFT_OUT(format) \
  "kyrel: note: 1 curve left out: the " format " format holds only shapes (meshes and surfaces)\n"

// Status 0 is a written export or printed help, 1 an export that was refused or failed, 2 a wrong
// command line, which includes a plug-in folder that cannot be read. The out and written columns
// differ on purpose where a file was there before the run: in ThreeDgfListsNoStaleNumber
// s.3dgf07.DGF is still in the directory but must not be reported. The written names stand in the
// order TempDir::names() gives them.
const KyrelRow kKyrelRows[] = {
    {"ExtensionPicksTheTool", nullptr, "export --plugins {plugins} --quiet out.rib", 0, "out.rib\n",
     CURVE_LEFT_OUT("Render Man"),
     "out.rib"},
    {"ExtensionInAnyCase", nullptr, "export --plugins {plugins} {dir}Scene.POV", 0, "{dir}Scene.POV\n",
     CURVE_LEFT_OUT("PovRay 3.0"),
     "Scene.POV"},
    {"ToolByLibraryName", nullptr, "export --plugins {plugins} --tool ribx scene.txt", 0, "scene.txt\n",
     CURVE_LEFT_OUT("Render Man"),
     "scene.txt"},
    {"ToolByDeclaredName", nullptr, "export --plugins {plugins} --tool 191povfilter --sample primitives scene", 0,
     "scene\n", CURVE_LEFT_OUT("PovRay 3.0"), "scene"},
    {"ThreeDgfListsOneFilePerShape", nullptr, "export --plugins {plugins} --quiet s.3dgf", 0,
     "s.3dgf00.DGF\ns.3dgf01.DGF\ns.3dgf02.DGF\n", CURVE_LEFT_OUT("3DGF"), "s.3dgf00.DGF s.3dgf01.DGF s.3dgf02.DGF"},
    {"ThreeDgfListsNoStaleNumber", "touch s.3dgf07.DGF", "export --plugins {plugins} --quiet s.3dgf", 0,
     "s.3dgf00.DGF\ns.3dgf01.DGF\ns.3dgf02.DGF\n", CURVE_LEFT_OUT("3DGF"),
     "s.3dgf00.DGF s.3dgf01.DGF s.3dgf02.DGF s.3dgf07.DGF"},
    {"LightWaveUpperCaseScene", nullptr, "export --plugins {plugins} --quiet w.LWS", 0,
     "w/Surf.lwo\nw/w.LWS\n", CURVE_LEFT_OUT("Lightwave"), "w"},
    {"LightWaveSceneOfAnyExtension", nullptr, "export --plugins {plugins} --quiet --tool lwx scene.txt", 0,
     "scene/Surf.lwo\nscene/scene.txt\n", CURVE_LEFT_OUT("Lightwave"), "scene"},
    {"ArtlantisListsBothFiles", nullptr, "export --plugins {plugins} --quiet a.db", 0, "a.db\na.opt\n",
     CURVE_LEFT_OUT("Artlantis"),
     "a.db a.opt"},
    {"ReplacedFileListedOthersNot", "echo old >out.rib && echo x >other.rib",
     "export --plugins {plugins} --quiet out.rib", 0, "out.rib\n", CURVE_LEFT_OUT("Render Man"), "other.rib out.rib"},
    {"QuestionsAnsweredYesStillWrite", nullptr, "export --plugins {plugins} --yes --quiet out.rib", 0,
     "out.rib\n", CURVE_LEFT_OUT("Render Man"), "out.rib"},
    {"DashDashEndsTheOptions", nullptr, "export --plugins {plugins} --quiet -- -a.rib", 0, "-a.rib\n",
     CURVE_LEFT_OUT("Render Man"),
     "-a.rib"},
    {"FifoOutputRefused", "mkfifo out.rib", "export --plugins {plugins} --quiet out.rib", 1, "",
     "out.rib: cannot replace: not a regular file", "out.rib"},
    {"DirectoryOutputRefused", "mkdir out.rib", "export --plugins {plugins} --quiet out.rib", 1, "",
     "out.rib: cannot replace: Is a directory", "out.rib"},
    // A refusal of the tool's own, before any file it wrote could land.
    {"CurvesAloneRefused", nullptr, "export --plugins {plugins} --quiet --sample curves out.rib", 1, "",
     "kyrel: export refused: Nothing to export: the scene holds only curves (2), and the Render Man format holds "
     "only shapes (meshes and surfaces); the formats that hold curves: ",
     ""},
    {"NoExtentRefused", "printf 'v 1 1 1\\nv 1 1 1\\nv 1 1 1\\nf 1 2 3\\n' >in.obj",
     "convert --plugins {plugins} --quiet in.obj out.lws", 1, "",
     "kyrel: export refused: Nothing to export: the shapes have no extent (all their points coincide)\n", "in.obj"},
    {"FormatLimitRefused", nullptr, "export --plugins {plugins} --quiet --sample large out.3DGF", 1, "",
     "kyrel: export refused: 3DGF holds at most 65535 points in a shape\n", ""},
    {"UnknownExtensionListsTheKnownOnes", nullptr, "export --plugins {plugins} out.xyz", 2, "",
     "the extension '.xyz' names no export tool; known extensions: ", ""},
    {"MissingExtension", nullptr, "export --plugins {plugins} out", 2, "",
     "kyrel: OUTPUT has no extension to pick an export tool by; known extensions: ", ""},
    {"UnknownTool", nullptr, "export --plugins {plugins} --tool nosuch out.rib", 2, "",
     "no export tool named 'nosuch'", ""},
    {"UnknownSample", nullptr, "export --plugins {plugins} --sample nosuch out.rib", 2, "",
     "no sample scene named 'nosuch'", ""},
    {"MissingOutput", nullptr, "export --plugins {plugins} --quiet", 2, "", "needs an OUTPUT", ""},
    {"UnknownOption", nullptr, "export --plugins {plugins} --bogus out.rib", 2, "", "unknown option '--bogus'", ""},
    {"RepeatedOption", nullptr, "export --plugins {plugins} --quiet --quiet out.rib", 2, "",
     "--quiet given twice", ""},
    {"RepeatedValue", nullptr, "export --plugins {plugins} --tool ribx --tool povx out.rib", 2, "",
     "--tool given twice", ""},
    {"TwoOutputs", nullptr, "export --plugins {plugins} a.rib b.rib", 2, "", "more than one OUTPUT", ""},
    {"MissingPluginFolder", nullptr, "export --plugins {dir}none out.rib", 2, "",
     "the plug-in folder {dir}none (from --plugins) cannot be read: No such file or directory", ""},
    {"HelpPrintsTheUsage", nullptr, "--help", 0, nullptr, "", ""},
    {"HelpTakesNoArgument", nullptr, "--help export", 2, "", "--help takes no arguments", ""},
    {"VersionTakesNoArgument", nullptr, "--version x", 2, "", "--version takes no arguments", ""},
    {"ToolsOfAMissingFolder", nullptr, "tools --plugins {dir}none", 2, "",
     "kyrel: the plug-in folder {dir}none (from --plugins) cannot be read", ""},
    {"ToolsOfAMissingFolderBeforeTheCommand", nullptr, "--plugins {dir}none tools", 2, "",
     "kyrel: the plug-in folder {dir}none (from --plugins) cannot be read", ""},
    {"ToolsOfAMissingFolderFromTheVariable", nullptr, "tools", 2, "",
     "kyrel: the plug-in folder /nonexistent (from KYREL_PLUGIN_PATH) cannot be read: No such file or directory",
     "", "KYREL_PLUGIN_PATH=/nonexistent "},
    {"OptionOverridesTheVariable", nullptr, "tools --plugins {dir}none", 2, "",
     "kyrel: the plug-in folder {dir}none (from --plugins) cannot be read", "", "KYREL_PLUGIN_PATH=/nonexistent "},
    {"ToolsRepeatedFolder", nullptr, "tools --plugins {plugins} --plugins {plugins}", 2, "", "given twice", ""},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KyrelRow. Without it a failing row would be shown as the raw bytes of its pointers.
void PrintTo(const KyrelRow& row, std::ostream* os) { *os << row.name; }

// Puts the directory in place of each {dir} in an expected text. The rows write no slash after the
// placeholder, so dir must end in one: "{dir}none" with "/tmp/x/" becomes "/tmp/x/none".
std::string withDir(std::string text, const std::string& dir) {
  // The search starts from the front after each replacement, so dir itself must not contain
  // "{dir}"; 5 is the placeholder's length.
  for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir);
  return text;
}

class KyrelCommandTest : public ::testing::TestWithParam<KyrelRow> {};

// Runs one row in a directory of its own: setup, placeholders, the command, then status, stdout,
// stderr and the files left. Only a failed setup stops the row; the later checks are EXPECTs, so
// one run shows everything that differs.
TEST_P(KyrelCommandTest, ExitStatusOutputAndFiles) {
  const KyrelRow& row = GetParam();
  exporttest::TempDir dir;
  if (row.setup) {
    // The && keeps the setup from running in the test's own working directory if the cd fails.
    ASSERT_EQ(std::system(("cd '" + dir.path("") + "' && " + row.setup).c_str()), 0);
  }
  std::string args = row.args;
  // A loop, since ToolsRepeatedFolder names the folder twice; 9 is the length of "{plugins}". The
  // arguments are shell text, so the quotes keep a path with blanks one word.
  for (size_t at; (at = args.find("{plugins}")) != std::string::npos;)
    args.replace(at, 9, std::string("'") + KYREL_PLUGIN_DIR + "'");
  // A null environment is turned into "" because a std::string cannot be made from a null pointer.
  const exporttest::KyrelRun r = exporttest::kyrelCommand(dir, args, row.environment ? row.environment : "");
  EXPECT_EQ(r.status, row.status) << r.err;
  if (row.out) {
    EXPECT_EQ(r.out, withDir(row.out, dir.path("")));
  }
  // The empty text has to be tested first: the search in the last branch finds "" in any stderr,
  // so such a row could never fail there.
  if (row.err && !*row.err) {
    EXPECT_EQ(r.err, "") << "nothing on stderr off a terminal";
  } else if (row.err && std::string(row.err).ends_with('\n')) {
    // The closing line break is what asks for the exact comparison. A row that gains or loses it
    // in the table changes how strictly its stderr is checked.
    EXPECT_EQ(r.err, withDir(row.err, dir.path(""))) << "nothing else on stderr off a terminal";
  } else if (row.err) {
    // For messages whose remainder the row leaves open, such as the list of known extensions after
    // "known extensions: ".
    EXPECT_NE(r.err.find(withDir(row.err, dir.path(""))), std::string::npos) << r.err;
  }
  if (row.written) {
    std::string names;
    // Joins the entries with single blanks, so "a.db" and "a.opt" become "a.db a.opt" and an empty
    // directory gives "". The LightWave rows expect just the folder "w" here, while their stdout
    // names the files inside it.
    for (const std::string& n : dir.names()) names += (names.empty() ? "" : " ") + n;
    EXPECT_EQ(names, row.written);
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, KyrelCommandTest, ::testing::ValuesIn(kKyrelRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Every format into a folder that is not there: a file that could not be
// made, whichever file or folder the writer makes first, and nothing left.
struct MissingFolderRow {
  // Without the dot, which the test adds; also the test's name, so no extension may appear twice.
  const char* extension;
  // Searched for within stderr. The path is relative because OUTPUT is given that way.
  const char* reason;  // the system's, after the alert's text
};

// The reason names the path each writer tries first: for 3DGF the numbered file of the first
// shape, for lws the folder that is to hold the scene, for the others OUTPUT itself.
const MissingFolderRow kMissingFolderRows[] = {
    {"rib", "missing/out.rib: cannot create: No such file or directory"},
    {"pov", "missing/out.pov: cannot create: No such file or directory"},
    {"3DGF", "missing/out.3DGF00.DGF: cannot create: No such file or directory"},
    {"cob", "missing/out.cob: cannot create: No such file or directory"},
    {"lws", "missing/out: cannot create the directory: No such file or directory"},
    {"c4d", "missing/out.c4d: cannot create: No such file or directory"},
    {"rds", "missing/out.rds: cannot create: No such file or directory"},
    {"car", "missing/out.car: cannot create: No such file or directory"},
    {"db", "missing/out.db: cannot create: No such file or directory"},
    {"nmo", "missing/out.nmo: cannot create: No such file or directory"},
    {"stl", "missing/out.stl: cannot create: No such file or directory"},
    {"wrl", "missing/out.wrl: cannot create: No such file or directory"},
    {"iv", "missing/out.iv: cannot create: No such file or directory"},
    {"obj", "missing/out.obj: cannot create: No such file or directory"},
    {"dxf", "missing/out.dxf: cannot create: No such file or directory"},
    {"z3d", "missing/out.z3d: cannot create: No such file or directory"},
    {"igs", "missing/out.igs: cannot create: No such file or directory"},
};

class KyrelExportIntoMissingFolder : public ::testing::TestWithParam<MissingFolderRow> {};

// Nothing creates the folder "missing", so the writer's first attempt to make a file or folder
// must fail. Status 1 rather than 2, since the command line itself is right.
TEST_P(KyrelExportIntoMissingFolder, FailsAsAFileNotWritten) {
  const MissingFolderRow& row = GetParam();
  exporttest::TempDir dir;
  const exporttest::KyrelRun r = exporttest::kyrelCommand(
      dir, std::string("export --plugins '") + KYREL_PLUGIN_DIR + "' --quiet missing/out." + row.extension);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("kyrel: export failed: The file could not be written. ")) << r.err;
  EXPECT_NE(r.err.find(row.reason), std::string::npos) << r.err;
  // The first line break must be the last character, which means exactly one line. An empty stderr
  // would pass here, as npos equals 0 - 1, but the starts_with check above has already failed it.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  // The writer must not have made the missing folder either.
  EXPECT_TRUE(dir.names().empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, KyrelExportIntoMissingFolder, ::testing::ValuesIn(kMissingFolderRows),
                         [](const auto& info) { return std::string(info.param.extension); });

// Checks the text that the HelpPrintsTheUsage row leaves open with its null stdout.
TEST(KyrelOutput, HelpNamesEveryCommand) {
  exporttest::TempDir dir;
  const exporttest::KyrelRun r = exporttest::kyrelCommand(dir, "--help");
  for (const char* command : {"usage: kyrel", "selftest", "tools [--quiet] [--plugins DIR]", "export [--tool NAME]"})
    EXPECT_NE(r.out.find(command), std::string::npos) << command;
}

// What cannot reach standard output fails the command.
TEST(KyrelOutput, FullStandardOutputFails) {
  // On Linux each write to this device fails as if the disk were full.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  exporttest::TempDir dir;
  // The redirection is part of the command text and needs a real shell: shellWords returns false
  // at an unquoted '>'.
  const exporttest::KyrelRun r = exporttest::kyrelCommand(dir, "--version >/dev/full");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot write to standard output"), std::string::npos) << r.err;
}

// A truncated plug-in is skipped before it is loaded (dlopen would map past
// its end and die of SIGBUS), and the others still load.  Every plug-in's
// code reaches past its first pages.
TEST(KyrelPlugins, TruncatedPluginIsSkippedAndNamed) {
  exporttest::TempDir dir;
  fs::create_directory(dir.path("plugins"));
  // Works on a copy, so that the cut does not damage the build's plug-ins, which the other tests
  // load.
  for (const auto& e : fs::directory_iterator(KYREL_PLUGIN_DIR))
    if (e.path().extension() == ".so") fs::copy_file(e.path(), dir.path("plugins/" + e.path().filename().string()));
  const std::string cut = dir.path("plugins/ribx.so");
  // Two pages of 4096 bytes: the ELF header at the start of the file survives, and what is missing
  // lies further on.
  constexpr uintmax_t kFirstPages = 8192;
  fs::resize_file(cut, kFirstPages);
  // The folder is not the build's, so namesBuildPlugins returns false for this command line and
  // runKyrelHere would decline it.
  const exporttest::KyrelRun r = exporttest::kyrelCommand(dir, "tools --plugins {dir}plugins");
  // One damaged plug-in is reported on stderr but does not fail the listing.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("skipped " + cut + ": damaged or truncated"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("ribx"), std::string::npos) << r.out;
  for (const char* other : {"povx", "lwx", "artx"}) EXPECT_NE(r.out.find(other), std::string::npos) << other;
}

}  // namespace
