// kyrel export, convert and print: the scene in a window, then the export
// tool or the driver, and the files the run wrote.
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli.h"
#include "geokern/memory.h"
#include "geokern/window.h"
#include "kyrelhost/command.h"
#include "kyrelhost/host.h"
#include "kyrelhost/plugins.h"
#include "kyrelhost/samples.h"
#include "kyrelplatform/output_file.h"
#include "kyrelplugin/entry.h"

namespace kyrelcli {

namespace {

enum class Command { kExport, kConvert, kPrint };

struct ExportArgs {
  const char* tool = nullptr;  // --tool, or --driver of print
  const char* sample = nullptr;
  const char* plugins = nullptr;
  const char* input = nullptr;  // convert; print and render when given
  const char* output = nullptr;
  bool yes = false;
  bool quiet = false;
};

// False, after saying why, for an unknown or repeated option, a missing
// value or a wrong count of operands.  "--" ends the options: what follows
// are operands.  export takes OUTPUT; convert INPUT and OUTPUT and knows no
// --sample; print [INPUT] OUTPUT, --driver for --tool and no --yes.
bool exportArgs(int argc, char** argv, ExportArgs* a, Command command = Command::kExport) {
  const bool convert = command == Command::kConvert;
  const bool print = command == Command::kPrint;
  bool options = true;
  std::vector<const char*> operands;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const char** value = !options                          ? nullptr
                         : arg == (print ? "--driver" : "--tool") ? &a->tool
                         : arg == "--sample" && !convert   ? &a->sample
                         : arg == "--plugins"              ? &a->plugins
                                                           : nullptr;
    bool* flag = !options                  ? nullptr
                 : arg == "--yes" && !print ? &a->yes
                 : arg == "--quiet"        ? &a->quiet
                                           : nullptr;
    const ArgKind kind = readArg(argc, argv, &i, &options, value, flag);
    if (kind == ArgKind::kFailed) return false;
    if (kind == ArgKind::kOperand) operands.push_back(argv[i]);
  }
  if (print) return sceneOperands("print", operands, a->sample, &a->input, &a->output);
  if (operands.size() > (convert ? 2u : 1u)) {
    std::fprintf(stderr, "kyrel: more than one OUTPUT ('%s', '%s')\n", operands[operands.size() - 2], operands.back());
    return false;
  }
  if (convert && (operands.empty() || !*operands[0])) {
    std::fprintf(stderr, "kyrel: convert needs an INPUT file\n");
    return false;
  }
  if (convert) a->input = operands[0];
  if (operands.size() == (convert ? 1u : 0u) || !*operands.back()) {
    std::fprintf(stderr, "kyrel: %s needs an OUTPUT file\n", convert ? "convert" : "export");
    return false;
  }
  a->output = operands.back();
  return true;
}

// The declared tools of a kind (exporters or drivers).
std::vector<int> declaredOfKind(bool kyrelhost::ToolDeclaration::*kind) {
  std::vector<int> ids;
  for (int id : kyrelhost::declaredTools())
    if (kyrelhost::findDeclaration(id)->*kind) ids.push_back(id);
  return ids;
}

// The tool of the kind named by NAME (--tool, --driver), else the one
// whose extension OUTPUT has (any case); 0, after listing the known tools
// or extensions, when none.  what names the kind in messages.
int chooseTool(const ExportArgs& a, bool kyrelhost::ToolDeclaration::*kind, const char* what) {
  const std::vector<int> tools = declaredOfKind(kind);
  if (a.tool) {
    const int id = kyrelhost::findToolByName(a.tool);
    for (int t : tools)
      if (t == id) return id;
    std::fprintf(stderr, "kyrel: no %s named '%s'; known:", what, a.tool);
    for (int t : tools)
      std::fprintf(stderr, " %s (%s)", kyrelhost::libraryName(t).c_str(), kyrelhost::findDeclaration(t)->name.c_str());
    std::fputc('\n', stderr);
    return 0;
  }
  const std::string ext = std::filesystem::path(a.output).extension().string();
  for (int t : tools) {
    const std::string& declared = kyrelhost::findDeclaration(t)->extension;
    if (!ext.empty() && strcasecmp(declared.c_str(), ext.c_str()) == 0) return t;
  }
  if (ext.empty())
    std::fprintf(stderr, "kyrel: OUTPUT has no extension to pick %s %s by; known extensions:",
                 std::strchr("aeiou", what[0]) ? "an" : "a", what);
  else
    std::fprintf(stderr, "kyrel: the extension '%s' names no %s; known extensions:", ext.c_str(), what);
  // A tool without an extension (the printer) is reached by name only.
  for (int t : tools)
    if (const std::string& known = kyrelhost::findDeclaration(t)->extension; !known.empty())
      std::fprintf(stderr, " %s", known.c_str());
  std::fprintf(stderr, "%s\n", tools.empty() ? " none (no such plug-in loaded)" : "");
  return 0;
}

int chooseExportTool(const ExportArgs& a) {
  return chooseTool(a, &kyrelhost::ToolDeclaration::exporter, "export tool");
}

// Where exporters write: the directory and the directories directly in it
// (a scene's own folder beside its file).
constexpr int kMarkedDepth = 1;

// Each regular file under dir, to kMarkedDepth, with its inode, size and
// modification time: a file a run writes (a new file renamed into place)
// appears or changes its mark.  Links are followed, so a link whose target
// was replaced changes its mark too.
using FileMarks = std::map<std::string, std::string>;

void markFiles(const std::filesystem::path& dir, int depth, FileMarks* marks) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st;
    if (stat(it->path().c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode) && depth < kMarkedDepth && !it->is_symlink(ec)) markFiles(it->path(), depth + 1, marks);
    if (!S_ISREG(st.st_mode)) continue;
    (*marks)[it->path().string()] = std::to_string(st.st_dev) + ' ' + std::to_string(st.st_ino) + ' ' +
                                    std::to_string(st.st_size) + ' ' + std::to_string(st.st_mtim.tv_sec) + '.' +
                                    std::to_string(st.st_mtim.tv_nsec);
  }
}

FileMarks fileMarks(const std::string& output) {
  FileMarks marks;
  markFiles(std::filesystem::path(output).parent_path(), 0, &marks);
  return marks;
}

// The files of after that before does not hold or held with another mark,
// in name order.
std::vector<std::string> changedFiles(const FileMarks& before, const FileMarks& after) {
  std::vector<std::string> files;
  for (const auto& [file, mark] : after) {
    const auto old = before.find(file);
    if (old == before.end() || old->second != mark) files.push_back(file);
  }
  return files;
}

// A written file as the user would name it: relative to the directory
// OUTPUT was given in (as given, lexically normalised), absolute when
// OUTPUT was.
std::string shownPath(const std::string& file, const std::string& output, const char* given) {
  const std::filesystem::path user(given);
  if (user.is_absolute()) return std::filesystem::path(file).lexically_normal().string();
  const std::filesystem::path base = std::filesystem::path(output).parent_path();
  const std::filesystem::path givenDir = user.parent_path();
  return (givenDir / std::filesystem::path(file).lexically_relative(base)).lexically_normal().string();
}

// Runs the export tool with the command (its "save" being output, given
// so by the user) and lists the files it wrote; the exit status.  A print
// run takes output from the host's file browser instead.
int runExport(int tool, const kyrelhost::CommandText& command, const std::string& output, const char* given,
              bool yes, bool print = false) {
  errSetStrError("");
  const FileMarks before = fileMarks(output);
  kyrelhost::RunOptions options{.answerYes = yes, .dialogItems = {kDialogOkItem}};
  if (print) options.printFile = output;
  const unsigned long fileFailures = kyrelplatform::outputFileFailures();
  const kyrelhost::RunReport report = kyrelhost::runPlugin(tool, command.text(), options);
  std::vector<std::string> written = changedFiles(before, fileMarks(output));
  for (std::string& file : written) file = shownPath(file, output, given);
  const bool fileFailed = kyrelplatform::outputFileFailures() != fileFailures;
  const bool failed = reportFailure(report, print ? "print" : "export", output, given, fileFailed);
  // A question answered "no" that left every file as it was.
  const bool declined = !failed && !yes && !report.questions.empty() && written.empty();
  if (declined)
    std::fprintf(stderr, "kyrel: export declined: %s\n",
                 namedAsGiven(shownText(report.questions.front().text), output, given).c_str());
  if (!failed && !declined) {
    // What the export left out (curves, in a format of shapes); a page
    // showing nothing of its scene.
    printNotes(namedAsGiven(report.lastError, output, given));
    if (print) printNotes(kyrelhost::printShowedNothing());
    for (const std::string& file : written) std::printf("%s\n", file.c_str());
  }
  return failed || declined ? kExitFailed : 0;
}

// export, convert and print: the scene in a window, then the export tool
// (with OUTPUT as its "save"; after an import, the shapes it made) or the
// driver (with OUTPUT from the file browser).
int writeScene(const ExportArgs& a, Command command) {
  if (!outputIsNotInput(a.input, a.output)) return kExitUsage;
  if (const int status = loadPluginFolder(a.plugins, a.quiet)) return status;
  SceneSource source;
  if (const int status = chooseSource(a.sample, a.input, &source)) return status;
  const bool print = command == Command::kPrint;
  const int tool = print ? chooseTool(a, &kyrelhost::ToolDeclaration::driver, "driver") : chooseExportTool(a);
  if (!tool) return kExitUsage;
  const std::string output = absolutePath(a.output);
  if (output.empty()) return kExitFailed;
  if (const int status = checkInput(&source)) return status;

  quietHost(a.quiet);
  WINDOW3D* window = kyrelhost::openWindow();
  int status = kExitFailed;
  std::vector<int> ids;
  const bool shown = showSource(source, a.yes, &ids);
  if (shown && !outputWasNotRead(output, a.output)) {
    status = kExitUsage;
  } else if (shown) {
    kyrelhost::CommandText save;
    if (!print) save.addString("save", output);
    // A refusal of curves alone names the formats that would take them.
    if (const std::string formats = kyrelhost::curveFormats(); !print && !formats.empty())
      save.addString(kCurveFormatsKey, formats);
    if (!print && source.importer) save.addShapes("shapes", ids);
    // The spooler prints the document's name first: a file's is its own.
    if (print && source.given) kyrelhost::setDocumentName(window, std::filesystem::path(source.given).filename().string());
    status = runExport(tool, save, output, a.output, a.yes, print);
  }
  kyrelhost::closeWindow(window);
  return status;
}

}  // namespace

int writeCommand(int argc, char** argv) {
  const std::string cmd = argv[1];
  const Command kind = cmd == "export" ? Command::kExport : cmd == "convert" ? Command::kConvert : Command::kPrint;
  ExportArgs args;
  if (!exportArgs(argc, argv, &args, kind)) return usageError(argv[1]);
  return helpAfterUsageError(writeScene(args, kind), argv[1]);
}

}  // namespace kyrelcli
