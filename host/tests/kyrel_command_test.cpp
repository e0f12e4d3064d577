// The `kyrel` command line as a user meets it: each command's own help and
// its usage errors, an OUTPUT that is the INPUT refused whatever names it,
// print reading a file, what --quiet keeps, the tool list, and the
// commands the README's first section shows.
#include <elf.h>
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "export_fixture.h"

namespace {

namespace fs = std::filesystem;

// An ASCII STL of 12 facets; a convert into STL would rewrite its bytes.
const std::string kCube = KYREL_SOURCE_DIR "/samples/cube.stl";

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

struct HelpRow {
  const char* command;
  const char* usageError;  // arguments after the command that are a usage error
  const char* reason;      // the first line's text
};

const HelpRow kHelpRows[] = {
    {"selftest", "now", "selftest takes no arguments"},
    {"tools", "--bogus", "unknown option '--bogus'"},
    {"export", "--bogus out.rib", "unknown option '--bogus'"},
    {"convert", "in.stl", "convert needs an OUTPUT file"},
    {"render", "--size", "--size needs a value"},
    {"print", "--sample primitives in.stl out.hpl", "print takes OUTPUT after --sample"},
};

class KyrelHelp : public ::testing::TestWithParam<HelpRow> {};

// A command's help is its own: its synopsis first, its options and exit
// status, on stdout; a usage error says its reason in one line and where
// the help is, not the whole text.
TEST_P(KyrelHelp, EachCommandHasItsOwnHelpAndShortUsageErrors) {
  const HelpRow& row = GetParam();
  exporttest::TempDir dir;
  {
    const auto help = exporttest::kyrelCommand(dir, std::string(row.command) + " --help");
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.out.rfind(std::string("usage: kyrel ") + row.command, 0), 0u) << help.out;
    EXPECT_NE(help.out.find("exit status:"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
    for (const char* other : {"selftest", "tools", "export", "convert", "render", "print"})
      if (std::string(other) != row.command) {
        EXPECT_EQ(help.out.find(std::string("kyrel ") + other), std::string::npos) << other << " in " << help.out;
      }
    // Every option the synopsis shows is explained below it.
    const std::string synopsis = help.out.substr(0, help.out.find("\n\n"));
    const std::string body = help.out.substr(synopsis.size());
    for (size_t at = 0; (at = synopsis.find("[--", at)) != std::string::npos; ++at) {
      const std::string option = synopsis.substr(at + 1, synopsis.find_first_of(" ]", at) - at - 1);
      EXPECT_NE(body.find("\n  " + option + " "), std::string::npos) << option << " unexplained in " << help.out;
    }
  }
  // The help with anything else is a usage error too, as the general
  // help's is.
  const std::pair<std::string, std::string> wrongs[] = {
      {row.usageError, row.reason}, {"--help extra", std::string(row.command) + " --help takes no arguments ('extra')"}};
  for (const auto& [args, reason] : wrongs) {
    const auto wrong = exporttest::kyrelCommand(dir, std::string(row.command) + " " + args);
    EXPECT_EQ(wrong.status, 2) << args;
    EXPECT_EQ(wrong.out, "") << args;
    const std::vector<std::string> said = lines(wrong.err);
    ASSERT_EQ(said.size(), 2u) << wrong.err;
    EXPECT_NE(said[0].find(reason), std::string::npos) << said[0];
    EXPECT_EQ(said[1], std::string("see 'kyrel ") + row.command + " --help'");
  }
  EXPECT_EQ(dir.names(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Commands, KyrelHelp, ::testing::ValuesIn(kHelpRows),
                         [](const auto& info) { return std::string(info.param.command); });

// ---- Every usage error ------------------------------------------------------------------

// Every usage error of the command line, whatever found it (the arguments,
// the plug-ins' extensions, the files named): exit status 2, nothing on
// stdout, nothing written, the reason first and where the help is last.
struct UsageRow {
  const char* name;
  const char* setup;    // shell, in the run's folder (null: none)
  const char* args;     // "{plugins}" stands for the build's plug-in folder option
  const char* command;  // whose help is named (empty: the general help)
  const char* reason;   // in the first line
};

const UsageRow kUsageRows[] = {
    {"NoCommand", nullptr, "", "", "no command given"},
    {"GeneralHelpWithArguments", nullptr, "--help now", "", "--help takes no arguments ('now')"},
    {"VersionWithArguments", nullptr, "--version now", "", "--version takes no arguments ('now')"},
    {"SelftestWithArguments", nullptr, "selftest now", "selftest", "selftest takes no arguments ('now')"},
    {"OptionGivenTwice", nullptr, "render --size 8x8 --size 8x8 o.bmp", "render", "--size given twice"},
    {"OptionWithoutValue", nullptr, "export --sample", "export", "--sample needs a value"},
    {"UnknownOption", nullptr, "convert --bogus in.stl o.stl", "convert", "unknown option '--bogus'"},
    {"ToolsOperand", nullptr, "tools extra", "tools", "unexpected argument 'extra'"},
    {"SampleAndInput", nullptr, "render --sample primitives in.stl o.bmp", "render",
     "render takes OUTPUT after --sample, no INPUT ('in.stl')"},
    {"ConvertWithoutOutput", nullptr, "convert in.stl", "convert", "convert needs an OUTPUT file"},
    {"ConvertWithoutInput", nullptr, "convert ''", "convert", "convert needs an INPUT file"},
    {"ExportWithTwoOutputs", nullptr, "export a.stl b.stl", "export", "more than one OUTPUT ('a.stl', 'b.stl')"},
    {"ExportWithoutOutput", nullptr, "export --sample primitives", "export", "export needs an OUTPUT file"},
    {"PrintWithoutOutput", nullptr, "print", "print", "print needs an OUTPUT file"},
    {"SizeZero", nullptr, "render {plugins} --size 0x0 o.bmp", "render", "--size wants WxH"},
    {"OversampleZero", nullptr, "render {plugins} --oversample 0 o.bmp", "render", "--oversample wants 1 to"},
    {"UnknownStyle", nullptr, "render {plugins} --style bogus o.bmp", "render", "no render style named 'bogus'"},
    {"RenderWithoutOutput", "cp '" KYREL_SOURCE_DIR "/samples/cube.stl' in.stl", "render {plugins} in.stl", "render",
     "render needs OUTPUT, the picture to write, after INPUT 'in.stl'"},
    {"RenderUnknownExtension", nullptr, "render {plugins} --sample primitives o.xyz", "render",
     "the extension '.xyz' names no picture format"},
    {"RenderOutputIsInput", "cp '" KYREL_SOURCE_DIR "/samples/cube.stl' in.stl && ln -s in.stl o.bmp",
     "render {plugins} in.stl o.bmp", "render", "OUTPUT o.bmp is the INPUT in.stl; nothing written"},
    {"ConvertOutputIsInput", "cp '" KYREL_SOURCE_DIR "/samples/cube.stl' in.stl", "convert {plugins} in.stl in.stl",
     "convert", "OUTPUT in.stl is the INPUT in.stl; nothing written"},
    {"UnknownInputExtension", nullptr, "convert {plugins} in.xyz o.stl", "convert",
     "the extension '.xyz' names no import tool"},
    {"InputWithoutExtension", nullptr, "convert {plugins} in o.stl", "convert",
     "INPUT has no extension to pick an import tool by"},
    {"UnknownOutputExtension", nullptr, "export {plugins} --sample primitives o.xyz", "export",
     "the extension '.xyz' names no export tool"},
    {"OutputWithoutExtension", nullptr, "export {plugins} --sample primitives o", "export",
     "OUTPUT has no extension to pick"},
    {"UnknownDriverExtension", nullptr, "print {plugins} --sample primitives o.xyz", "print",
     "the extension '.xyz' names no driver"},
    {"UnknownTool", nullptr, "export {plugins} --tool bogus --sample primitives o.stl", "export",
     "no export tool named 'bogus'"},
    {"UnknownSample", nullptr, "export {plugins} --sample bogus o.stl", "export", "no sample scene named 'bogus'"},
    {"UnreadablePluginFolder", nullptr, "tools --plugins nodir", "tools", "the plug-in folder"},
    {"UnreadableGlobalPluginFolder", nullptr, "--plugins nodir tools", "tools", "the plug-in folder"},
    {"PluginsBeforeAndAfterTheCommand", nullptr, "--plugins a tools --plugins b", "tools", "--plugins given twice"},
    {"PluginsTwiceBeforeTheCommand", nullptr, "--plugins a --plugins b tools", "tools", "--plugins given twice"},
    {"PluginsTwiceWithoutCommand", nullptr, "--plugins a --plugins b", "", "--plugins given twice"},
    {"PluginsBeforeSelftest", nullptr, "--plugins a selftest", "selftest", "selftest takes no arguments ('--plugins')"},
    {"PluginsWithoutValue", nullptr, "--plugins", "", "--plugins needs a value"},
    {"PluginsWithoutCommand", nullptr, "--plugins a", "", "no command given after --plugins DIR"},
    {"RenderThreeFiles", nullptr, "render in.stl o.bmp extra.bmp", "render",
     "render takes [INPUT] OUTPUT, not 3 files ('extra.bmp' too many)"},
    {"PrintThreeFiles", nullptr, "print in.stl o.hpl extra.hpl", "print",
     "print takes [INPUT] OUTPUT, not 3 files ('extra.hpl' too many)"},
    {"ConvertThreeFiles", nullptr, "convert in.stl o.stl extra.stl", "convert", "more than one OUTPUT ('o.stl', 'extra.stl')"},
    {"OutputTheImportRead", "printf 'mtllib o.obj\\nv 0 0 0\\nv 1 0 0\\nv 0 1 0\\nf 1 2 3\\n' >in.obj && printf '#\\n' >o.obj",
     "convert {plugins} in.obj o.obj", "convert", "OUTPUT o.obj is a file the import read; nothing written"},
};

class KyrelUsage : public ::testing::TestWithParam<UsageRow> {};

TEST_P(KyrelUsage, SaysItsReasonAndWhereTheHelpIs) {
  const UsageRow& row = GetParam();
  exporttest::TempDir dir;
  if (row.setup) {
    ASSERT_EQ(std::system(("cd '" + dir.path("") + "' && " + row.setup).c_str()), 0) << row.setup;
  }
  const std::vector<std::string> before = dir.names();
  std::string args = row.args;
  if (const size_t at = args.find("{plugins}"); at != std::string::npos)
    args.replace(at, 9, "--plugins '" KYREL_PLUGIN_DIR "'");
  const auto run = exporttest::kyrelCommand(dir, args);
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_EQ(run.out, "");
  const std::vector<std::string> said = lines(run.err);
  ASSERT_GE(said.size(), 2u) << run.err;
  EXPECT_EQ(said.front().rfind("kyrel: ", 0), 0u) << said.front();
  EXPECT_NE(said.front().find(row.reason), std::string::npos) << said.front();
  EXPECT_EQ(said.back(), *row.command ? std::string("see 'kyrel ") + row.command + " --help'" : "see 'kyrel --help'");
  EXPECT_EQ(dir.names(), before);
  // The reason speaks of no option that was not given.
  for (const char* option : {"--sample", "--plugins", "--size", "--tool"})
    if (args.find(option) == std::string::npos) {
      EXPECT_EQ(said.front().find(option), std::string::npos) << said.front();
    }
}

INSTANTIATE_TEST_SUITE_P(Errors, KyrelUsage, ::testing::ValuesIn(kUsageRows),
                         [](const auto& info) { return std::string(info.param.name); });

// An OUTPUT given relative is named so in the errors on it and on the side
// files named after it, never through the working directory.
struct GivenRow {
  const char* name;
  const char* args;    // after the command's --plugins option
  const char* folder;  // made before the run (empty: none)
  const char* says;
};

const GivenRow kGivenRows[] = {
    {"MissingFolder", "export --sample primitives nodir/o.pov", "",
     "nodir/o.pov: cannot create: No such file or directory"},
    {"SpelledMissingFolder", "export ./nodir/../nodir/o.stl", "", " ./nodir/../nodir/o.stl: cannot create"},
    {"DirectoryAsOutput", "export d.pov", "d.pov", " d.pov: cannot replace: Is a directory"},
    {"SideFileADirectory", "export sub/o.obj", "sub/o.mtl", " sub/o.mtl: cannot replace: Is a directory"},
    {"RenderMissingFolder", "render --size 8x8 nodir/o.bmp", "", "nodir/o.bmp: cannot create"},
    {"PrintMissingFolder", "print nodir/o.hpl", "", "nodir/o.hpl: cannot create"},
};

class OutputNamedAsGiven : public ::testing::TestWithParam<GivenRow> {};

TEST_P(OutputNamedAsGiven, InItsErrors) {
  const GivenRow& row = GetParam();
  exporttest::TempDir dir;
  if (*row.folder) fs::create_directories(dir.path(row.folder));
  std::string args = row.args;
  args.insert(args.find(' '), " --plugins '" KYREL_PLUGIN_DIR "'");
  const auto run = exporttest::kyrelCommand(dir, args);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find(row.says), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(dir.path("")), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputNamedAsGiven, ::testing::ValuesIn(kGivenRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The one question an export asks (LightWave's, on a scene folder that
// is there), answered "no", names the folder as OUTPUT was named.
TEST(OutputNamedAsGiven, InTheQuestionOfADeclinedExport) {
  exporttest::TempDir dir;
  fs::create_directories(dir.path("sub/o"));
  for (const char* output : {"sub/o.lws", "./sub/o.lws"}) {
    const auto run = exporttest::kyrelCommand(dir, std::string("export --quiet ") + output);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("kyrel: export declined: "), std::string::npos) << run.err;
    const std::string folder = std::string(output).substr(0, std::strlen(output) - std::strlen(".lws"));
    EXPECT_NE(run.err.find("? " + folder + "\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(dir.path("")), std::string::npos) << run.err;
  }
  EXPECT_TRUE(fs::is_empty(dir.path("sub/o")));
}

// Each export tool writes OUTPUT by the name given, whatever the case of
// its extension, and names the files it makes after OUTPUT by its stem as
// given.  The file listed first holds the scene (LightWave's scene goes in
// a folder named after it, the 3DGF shapes one file each).
struct CaseRow {
  const char* output;
  const char* written;  // among the files listed
};

const CaseRow kCaseRows[] = {
    {"sub/Out.DB", "sub/Out.DB"},        {"sub/Out.C4D", "sub/Out.C4D"},  {"sub/Out.CAR", "sub/Out.CAR"},
    {"sub/Out.COB", "sub/Out.COB"},      {"sub/Out.DXF", "sub/Out.DXF"},  {"sub/Out.3DGF", "sub/Out.3DGF00.DGF"},
    {"sub/Out.IGS", "sub/Out.IGS"},      {"sub/Out.IV", "sub/Out.IV"},    {"sub/Out.LWS", "sub/Out/Out.LWS"},
    {"sub/Out.NMO", "sub/Out.NMO"},      {"sub/Out.OBJ", "sub/Out.OBJ"},  {"sub/Out.Obj", "sub/Out.Obj"},
    {"sub/Out.POV", "sub/Out.POV"},      {"sub/Out.RDS", "sub/Out.RDS"},  {"sub/Out.RIB", "sub/Out.RIB"},
    {"sub/Out.STL", "sub/Out.STL"},      {"sub/Out.WRL", "sub/Out.WRL"},  {"sub/Out.Z3D", "sub/Out.Z3D"},
};

class OutputCase : public ::testing::TestWithParam<CaseRow> {};

TEST_P(OutputCase, IsKeptInEveryFileNamedAfterOutput) {
  const CaseRow& row = GetParam();
  exporttest::TempDir dir;
  fs::create_directory(dir.path("sub"));
  const auto run = exporttest::kyrelCommand(dir, std::string("export --quiet --yes --sample primitives ") + row.output);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> written = lines(run.out);
  EXPECT_NE(std::find(written.begin(), written.end(), row.written), written.end()) << run.out;
  for (const std::string& file : written) {
    EXPECT_TRUE(fs::is_regular_file(dir.path(file))) << file;
    const std::string name = fs::path(file).filename().string();
    if (strncasecmp(name.c_str(), "out", 3) == 0) {
      EXPECT_EQ(name.rfind("Out", 0), 0u) << file;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Exporters, OutputCase, ::testing::ValuesIn(kCaseRows), [](const auto& info) {
  std::string name = fs::path(info.param.output).extension().string().substr(1);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

// Every command that loads plug-ins takes --plugins DIR before its name as
// among its options: the folder's junk file is named as skipped.
TEST(KyrelPlugins, BeforeTheCommandNamesTheFolderOfEveryCommandThatLoadsThem) {
  const struct {
    const char* command;
    const char* printed;  // the first line on stdout
  } rows[] = {
      {"tools", "library "},
      {"export a.rib", "a.rib"},
      {"convert cube.stl b.rib", "b.rib"},
      {"render --size 8x8 cube.stl c.bmp", "c.bmp"},
      {"print cube.stl d.hpl", "d.hpl"},
  };
  exporttest::TempDir dir;
  fs::create_directory(dir.path("plugins"));
  for (const char* name : {"stlx.so", "ribx.so", "hpgldrv.so"})
    fs::create_symlink(std::string(KYREL_PLUGIN_DIR) + "/" + name, dir.path("plugins/" + std::string(name)));
  std::ofstream(dir.path("plugins/junk.so")) << "not a plug-in";
  fs::copy_file(kCube, dir.path("cube.stl"));
  for (const auto& row : rows) {
    const auto run = exporttest::kyrelCommand(dir, std::string("--plugins plugins ") + row.command);
    EXPECT_EQ(run.status, 0) << row.command << ": " << run.err;
    EXPECT_EQ(run.out.rfind(row.printed, 0), 0u) << row.command << ": " << run.out;
    EXPECT_NE(run.err.find("kyrel: skipped plugins/junk.so"), std::string::npos) << row.command << ": " << run.err;
    // Named again after the command, it is the repeated option's usage
    // error, as any option given twice.
    const std::string name = std::string(row.command).substr(0, std::string(row.command).find(' '));
    const auto twice = exporttest::kyrelCommand(dir, "--plugins plugins " + name + " --plugins plugins x.rib");
    EXPECT_EQ(twice.status, 2) << row.command;
    EXPECT_EQ(twice.err, "kyrel: --plugins given twice\nsee 'kyrel " + name + " --help'\n");
  }
}

// INPUT given relative is named so in what its import says, as OUTPUT is:
// its failure and its notes.
TEST(InputNamedAsGiven, InTheImportsErrorsAndNotes) {
  const struct {
    const char* file;
    const char* text;
    int status;
    const char* says;
  } rows[] = {
      {"sub/g.dxf", "garbage\n", 1, "kyrel: import failed: sub/g.dxf: line 1: group code \"garbage\" is not an integer"},
      {"sub/t.wrl",
       "#VRML V2.0 utf8\nShape { appearance Appearance { texture ImageTexture { url \"nope.bmp\" } } geometry Box {} }\n",
       0, "kyrel: note: the texture sub/nope.bmp is left out"},
  };
  for (const auto& row : rows) {
    exporttest::TempDir dir;
    fs::create_directories(dir.path("sub"));
    std::ofstream(dir.path(row.file)) << row.text;
    const auto run = exporttest::kyrelCommand(
        dir, std::string("convert --quiet --plugins '" KYREL_PLUGIN_DIR "' ") + row.file + " o.stl");
    EXPECT_EQ(run.status, row.status) << run.err;
    EXPECT_NE(run.err.find(row.says), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(dir.path("")), std::string::npos) << run.err;
  }
}

TEST(KyrelHelp, AnUnknownCommandPointsToTheGeneralHelp) {
  exporttest::TempDir dir;
  const auto run = exporttest::kyrelCommand(dir, "explode");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "kyrel: unknown command 'explode'\nsee 'kyrel --help'\n");
}

// ---- The scene budget's variable ------------------------------------------------------

struct BudgetRow {
  const char* value;
  bool usable;
};

// KYREL_GEOMETRY_BUDGET lowers the budget of a scene read through the
// bridge: a whole number from 1 to the built-in 20,000,000; anything else,
// an empty value too, is a usage error naming the variable, before anything
// is read or written.
TEST(KyrelGeometryBudget, TakesOnlyAWholeNumberUpToTheBuiltInBudget) {
  const BudgetRow rows[] = {
      {"abc", false}, {"-1", false},  {"0", false},        {"1e30", false}, {"18446744073709551616", false},
      {"100 ", false}, {"0x10", false}, {"+5", false},      {"20000001", false}, {"", false},
      {"1000", true},  {"20000000", true},
  };
  // The reader and writer the runs need, alone: loading every plug-in
  // would cost more than the runs.
  exporttest::TempDir plugins;
  for (const char* name : {"stlx.so", "povx.so"})
    fs::create_symlink(std::string(KYREL_PLUGIN_DIR) + "/" + name, plugins.path(name));
  exporttest::TempDir dir;
  fs::copy_file(kCube, dir.path("cube.stl"));
  for (const BudgetRow& row : rows) {
    setenv("KYREL_GEOMETRY_BUDGET", row.value, 1);
    const auto run = exporttest::kyrelCommand(dir, "convert --quiet --plugins '" + plugins.path("") + "' cube.stl out.pov");
    unsetenv("KYREL_GEOMETRY_BUDGET");
    if (row.usable) {
      EXPECT_EQ(run.status, 0) << '\'' << row.value << "': " << run.err;
      fs::remove(dir.path("out.pov"));
      continue;
    }
    EXPECT_EQ(run.status, 2) << '\'' << row.value << '\'';
    EXPECT_EQ(run.err, std::string("kyrel: KYREL_GEOMETRY_BUDGET wants a whole number from 1 to 20000000 ('") +
                           row.value + "')\nsee 'kyrel convert --help'\n");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"cube.stl"}) << '\'' << row.value << '\'';
  }
}

// ---- OUTPUT that is INPUT ------------------------------------------------------------

struct SameFileRow {
  const char* name;
  const char* setup;  // shell, in the folder holding in.stl
  const char* args;
};

// Every spelling of the one file: the name itself, another path to it, a
// symbolic link (of the output's extension, so that the command takes it),
// a hard link.
const SameFileRow kSameFileRows[] = {
    {"ConvertSameName", nullptr, "convert in.stl in.stl"},
    {"ConvertOtherSpelling", "mkdir d", "convert in.stl d/../././in.stl"},
    {"ConvertThroughALink", "ln -s in.stl out.obj", "convert in.stl out.obj"},
    {"ConvertHardLink", "ln in.stl out.stl", "convert in.stl out.stl"},
    {"RenderThroughALink", "ln -s in.stl out.bmp", "render in.stl out.bmp"},
    {"PrintThroughALink", "ln -s in.stl out.hpl", "print in.stl out.hpl"},
};

class OutputIsInput : public ::testing::TestWithParam<SameFileRow> {};

TEST_P(OutputIsInput, IsRefusedAndNothingIsTouched) {
  const SameFileRow& row = GetParam();
  exporttest::TempDir dir;
  fs::copy_file(kCube, dir.path("in.stl"));
  if (row.setup) {
    ASSERT_EQ(std::system(("cd '" + dir.path("") + "' && " + row.setup).c_str()), 0);
  }
  const std::vector<std::string> before = dir.names();
  struct stat was;
  ASSERT_EQ(stat(dir.path("in.stl").c_str(), &was), 0);

  const auto run = exporttest::kyrelCommand(dir, std::string(row.args) + " --quiet");
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("is the INPUT"), std::string::npos) << run.err;
  EXPECT_EQ(dir.names(), before) << "nothing made beside it";
  EXPECT_EQ(exporttest::readFile(dir.path("in.stl")), exporttest::readFile(kCube));
  struct stat is;
  ASSERT_EQ(stat(dir.path("in.stl").c_str(), &is), 0);
  EXPECT_EQ(is.st_ino, was.st_ino) << "not replaced by a copy";
}

INSTANTIATE_TEST_SUITE_P(Spellings, OutputIsInput, ::testing::ValuesIn(kSameFileRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- print INPUT -----------------------------------------------------------------------

// The cube's 12 triangles share 18 sides: a plotter draws each once, after
// the document's name, which is the file's.
TEST(KyrelPrint, DrawsTheSceneOfAFile) {
  exporttest::TempDir dir;
  fs::copy_file(kCube, dir.path("cube.stl"));
  const auto run = exporttest::kyrelCommand(dir, "print --quiet cube.stl cube.hpl");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "cube.hpl\n");
  EXPECT_EQ(run.err, "");
  const std::string plot = exporttest::readFile(dir.path("cube.hpl"));
  EXPECT_NE(plot.find("LBcube.stl"), std::string::npos) << plot;
  long strokes = 0;
  for (size_t at = 0; (at = plot.find("PD", at)) != std::string::npos; ++at) ++strokes;
  EXPECT_EQ(strokes, 18) << plot;
}

TEST(KyrelPrint, AnUnreadableInputFailsAndWritesNothing) {
  exporttest::TempDir dir;
  const auto run = exporttest::kyrelCommand(dir, "print --quiet missing.stl out.hpl");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot read missing.stl"), std::string::npos) << run.err;
  EXPECT_EQ(dir.names(), std::vector<std::string>{});
}

// A scene file named alone is the INPUT of a render whose OUTPUT was
// forgotten, not a picture of an unknown format.
TEST(KyrelRender, AnInputAloneSaysOutputIsMissing) {
  exporttest::TempDir dir;
  fs::copy_file(kCube, dir.path("model.stl"));
  const auto run = exporttest::kyrelCommand(dir, "render model.stl");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(lines(run.err).front(), "kyrel: render needs OUTPUT, the picture to write, after INPUT 'model.stl'");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"model.stl"});
}

// A camera with a cube ten units behind it, or turned round to face it.
std::string cubeBehindTheCamera(bool turned) {
  return std::string("#Inventor V2.1 ascii\nSeparator {\n  PerspectiveCamera { position 0 0 0 orientation 0 1 0 ") +
         (turned ? "3.14159265" : "0") + " }\n  Translation { translation 0 0 10 }\n  Cube { }\n}\n";
}

struct DriverRow {
  const char* output;
  const char* driver;  // --driver's value; null: by OUTPUT's extension
  bool fillsFaces;
};

class PageOfNothing : public ::testing::TestWithParam<DriverRow> {};

// A camera facing a face that fills its whole view: the face lies in the
// view, none of its edges does.
constexpr const char* kFaceFillingTheView =
    "#Inventor V2.1 ascii\nSeparator {\n  PerspectiveCamera { position 0 0 0 heightAngle 0.8 }\n"
    "  Coordinate3 { point [ -100 -100 -5, 100 -100 -5, 100 100 -5, -100 100 -5 ] }\n"
    "  IndexedFaceSet { coordIndex [ 0, 1, 2, 3, -1 ] }\n}\n";

// A page that shows nothing of its scene (the camera looking away) is
// written and exits 0, as one that does, and says so in one note; turned
// round, the camera's page shows the cube and says nothing.  A face that
// fills the view shows on the page of a driver filling faces (PICT,
// Illustrator, Flash); on every other page nothing of it shows, and the
// note says so truly.
TEST_P(PageOfNothing, IsWrittenWithOneNote) {
  const DriverRow& row = GetParam();
  exporttest::TempDir dir;
  std::string driver = row.driver ? std::string("--driver ") + row.driver + " " : "";
  for (const bool turned : {false, true}) {
    SCOPED_TRACE(turned ? "facing the cube" : "looking away");
    std::ofstream(dir.path("scene.iv")) << cubeBehindTheCamera(turned);
    const auto run =
        exporttest::kyrelCommand(dir, "print --plugins '" KYREL_PLUGIN_DIR "' " + driver + "scene.iv " + row.output);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, std::string(row.output) + "\n");
    EXPECT_EQ(run.err,
              turned ? "" : "kyrel: note: nothing of the scene shows on the page: no curve or shape lies in the view\n");
    EXPECT_TRUE(fs::is_regular_file(dir.path(row.output)));
  }
  std::ofstream(dir.path("scene.iv")) << kFaceFillingTheView;
  const auto run =
      exporttest::kyrelCommand(dir, "print --plugins '" KYREL_PLUGIN_DIR "' " + driver + "scene.iv " + row.output);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, row.fillsFaces ? ""
                                    : "kyrel: note: nothing of the scene shows on the page: no edge of a curve or "
                                      "shape in the view lies on it\n");
}

const DriverRow kDriverRows[] = {
    {"p.hpl", nullptr, false}, {"p.dxf", nullptr, false}, {"p.ai", nullptr, true}, {"p.PCT", nullptr, true},
    {"p.BMP", nullptr, false}, {"p.swf", nullptr, true},  {"p.ps", "prdrv", false},
};
INSTANTIATE_TEST_SUITE_P(Drivers, PageOfNothing, ::testing::ValuesIn(kDriverRows), [](const auto& info) {
  std::string name = info.param.output;
  return name.substr(name.find('.') + 1);
});

// The plot of a camera looking away holds what it held before: the
// document's name alone.
TEST(PageOfNothing, PlotHoldsTheDocumentsNameAlone) {
  exporttest::TempDir dir;
  std::ofstream(dir.path("scene.iv")) << cubeBehindTheCamera(false);
  ASSERT_EQ(exporttest::kyrelCommand(dir, "print --quiet scene.iv p.hpl").status, 0);
  EXPECT_EQ(exporttest::readFile(dir.path("p.hpl")), "DF;IN;LT;SI0.25,0.25;PA;\nSP1;\nPU18,-30;LBscene.iv\x03\n");
}

// A scene of nothing visible says that.
TEST(PageOfNothing, OfAnEmptySceneSaysItHoldsNothing) {
  exporttest::TempDir dir;
  const auto run = exporttest::kyrelCommand(dir, "print --sample empty p.hpl");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "kyrel: note: nothing of the scene shows on the page: it holds no visible curve or shape\n");
}

// The printer driver has no extension: the list of the ones that pick a
// driver holds no empty entry.
TEST(KyrelPrint, KnownExtensionsListNoEmptyEntry) {
  exporttest::TempDir dir;
  const auto run = exporttest::kyrelCommand(dir, "print out.xyz");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("known extensions: ."), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("  "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(".swf"), std::string::npos) << run.err;
}

// ---- --quiet and the tool list ----------------------------------------------------------

// --quiet silences the notes, not the answer: the files written stay on
// stdout.  A plug-in folder holding a file that is not a plug-in shows the
// difference.
TEST(KyrelQuiet, KeepsTheWrittenFilesAndDropsTheNotes) {
  exporttest::TempDir dir;
  fs::create_directory(dir.path("plugins"));
  fs::copy_file(std::string(KYREL_PLUGIN_DIR) + "/ribx.so", dir.path("plugins/ribx.so"));
  std::ofstream(dir.path("plugins/junk.so")) << "not a plug-in";
  const auto loud = exporttest::kyrelCommand(dir, "export --plugins plugins a.rib");
  EXPECT_EQ(loud.status, 0) << loud.err;
  EXPECT_EQ(loud.out, "a.rib\n");
  EXPECT_NE(loud.err.find("skipped plugins/junk.so"), std::string::npos) << loud.err;
  const auto quiet = exporttest::kyrelCommand(dir, "export --quiet --plugins plugins b.rib");
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "b.rib\n");
  // What the export left out of the file stays, as notes on a read file do.
  EXPECT_EQ(quiet.err,
            "kyrel: note: 1 curve left out: the Render Man format holds only shapes (meshes and surfaces)\n");
  // A plug-in whose program headers ask for a mapping that cannot be made
  // (its first loadable segment's address with a flipped byte) is skipped
  // as damaged, not taken for a want of memory that would stop every
  // command.
  std::string bytes = exporttest::readFile(dir.path("plugins/ribx.so"));
  Elf64_Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof header);
  size_t load = header.e_phoff;
  for (Elf64_Phdr segment{}; std::memcpy(&segment, bytes.data() + load, sizeof segment), segment.p_type != PT_LOAD;)
    load += sizeof segment;
  bytes[load + offsetof(Elf64_Phdr, p_vaddr) + 4] ^= 0xff;
  std::ofstream(dir.path("plugins/damaged.so"), std::ios::binary) << bytes;
  const auto damaged = exporttest::kyrelCommand(dir, "export --plugins plugins c.rib");
  EXPECT_EQ(damaged.status, 0) << damaged.err;
  EXPECT_EQ(damaged.out, "c.rib\n");
  EXPECT_NE(damaged.err.find("skipped plugins/damaged.so: damaged: "), std::string::npos) << damaged.err;
  const auto tools = exporttest::kyrelCommand(dir, "tools --quiet --plugins plugins");
  EXPECT_EQ(tools.status, 0) << tools.err;
  EXPECT_NE(tools.out.find("\nribx "), std::string::npos) << tools.out;
  EXPECT_EQ(tools.err, "");
}

// Each tool's row: what it does, its names and extension, the plug-in's
// display name last (it may hold blanks).
TEST(KyrelTools, ListsWhatEachToolDoesAndItsDisplayName) {
  exporttest::TempDir dir;
  const auto run = exporttest::kyrelCommand(dir, "tools --plugins '" KYREL_PLUGIN_DIR "'");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> rows = lines(run.out);
  ASSERT_FALSE(rows.empty());
  EXPECT_TRUE(std::regex_search(rows[0], std::regex("^library +does +name +extension +display name$"))) << rows[0];
  for (const char* row : {"^povx +export +191povfilter +\\.pov +PovRay 3\\.0$", "^stlx +import,export +03STLfilter +\\.stl +STL$",
                          "^hpgldrv +driver +23hpgldriver +\\.hpl +", "^prdrv +driver +printerdriver +- +",
                          "^maxlink +grab +"}) {
    bool found = false;
    for (const std::string& line : rows) found = found || std::regex_search(line, std::regex(row));
    EXPECT_TRUE(found) << row << " in\n" << run.out;
  }
}

// ---- The README's first commands -------------------------------------------------------

// The `kyrel ...` lines of the README's sh blocks before its second
// section, as written.
std::vector<std::string> readmeCommands() {
  std::ifstream in(KYREL_SOURCE_DIR "/README.md");
  std::vector<std::string> commands;
  bool inBlock = false;
  int sections = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("## ", 0) == 0 && ++sections > 1) break;
    if (line.rfind("```", 0) == 0) {
      inBlock = !inBlock && line == "```sh";
      continue;
    }
    if (inBlock && line.rfind("kyrel ", 0) == 0) commands.push_back(line);
  }
  return commands;
}

// Each runs from the top of a tree (here a folder holding the samples)
// and lists the files it wrote, which are there.
TEST(ReadmeCommands, RunAsWritten) {
  const std::vector<std::string> commands = readmeCommands();
  ASSERT_FALSE(commands.empty());
  exporttest::TempDir dir;
  fs::create_directory_symlink(KYREL_SOURCE_DIR "/samples", dir.path("samples"));
  for (const std::string& command : commands) {
    const auto run = exporttest::kyrelCommand(dir, command.substr(std::string("kyrel ").size()) + " --quiet");
    EXPECT_EQ(run.status, 0) << command << ": " << run.err;
    EXPECT_EQ(run.err, "") << command;
    const std::vector<std::string> written = lines(run.out);
    EXPECT_FALSE(written.empty()) << command;
    for (const std::string& file : written) EXPECT_TRUE(fs::is_regular_file(dir.path(file))) << command << ": " << file;
  }
}

}  // namespace
