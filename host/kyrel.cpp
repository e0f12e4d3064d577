// kyrel: the command line of the stand-in host.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "geokern/object.h"
#include "geokern/picture.h"
#include "geokern/query.h"
#include "geokern/testing.h"
#include "geokern/window.h"
#include "kyrelhost/command.h"
#include "kyrelhost/host.h"
#include "kyrelhost/plugins.h"
#include "kyrelhost/render.h"
#include "kyrelhost/samples.h"
#include "sgbridge/geometry_budget.h"

namespace {

constexpr const char* kVersion = "0.1.0";
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The names of the built-in sample scenes, blank-separated.
std::string sampleNames() {
  std::string s;
  for (const auto& sample : kyrelhost::sampleScenes()) {
    if (!s.empty()) s += ' ';
    s += sample.name;
  }
  return s;
}

// The names of the render styles, blank-separated.
std::string styleNames() {
  std::string s;
  for (const std::string& name : kyrelhost::renderStyleNames()) s += (s.empty() ? "" : " ") + name;
  return s;
}

// The synopsis of each command, as the general help and its own help show it.
struct CommandSynopsis {
  const char* name;
  const char* synopsis;
  const char* summary;
};
constexpr CommandSynopsis kCommands[] = {
    {"selftest", "kyrel selftest", "bind the kernel, raise a fatal error inside a tool and show it caught"},
    {"tools", "kyrel tools [--plugins DIR]", "list the plug-in tools: what each does, its names, its extension"},
    {"export", "kyrel export [--tool NAME] [--sample NAME] [--yes] [--quiet] [--plugins DIR] [--] OUTPUT",
     "write a built-in sample scene to OUTPUT with an export plug-in"},
    {"convert", "kyrel convert [--tool NAME] [--yes] [--quiet] [--plugins DIR] [--] INPUT OUTPUT",
     "read INPUT and write what it read to OUTPUT with an export plug-in"},
    {"render",
     "kyrel render [--sample NAME] [--size WxH] [--oversample N] [--style NAME]\n"
     "             [--quiet] [--plugins DIR] [--] [INPUT] OUTPUT",
     "render a sample scene or the scene of INPUT into a picture"},
    {"print", "kyrel print [--driver NAME] [--sample NAME] [--quiet] [--plugins DIR] [--] [INPUT] OUTPUT",
     "draw a sample scene's or INPUT's view into OUTPUT with a driver plug-in"},
};

const CommandSynopsis* findCommand(const std::string& name) {
  for (const CommandSynopsis& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

void generalHelp(FILE* out) {
  std::fprintf(out, "usage: kyrel <command> [options]\n\ncommands:\n");
  for (const CommandSynopsis& c : kCommands) std::fprintf(out, "  %-10s %s\n", c.name, c.summary);
  std::fprintf(out, "\n");
  for (const CommandSynopsis& c : kCommands) std::fprintf(out, "  %s\n", c.synopsis);
  std::fprintf(out,
               "\n"
               "options:\n"
               "  --help         show this text; 'kyrel COMMAND --help' shows a command's\n"
               "                 options and exit status\n"
               "  --version      show the version\n"
               "  --plugins DIR  the plug-in directory; without it $KYREL_PLUGIN_PATH,\n"
               "                 else %s\n"
               "\n"
               "Plug-ins keep their preference files in $KYREL_HOME, else in\n"
               "~/.config/kyrel (made when missing).\n",
               kyrelhost::pluginDirectory().c_str());
}

// The options several commands share, one help line each.
void pluginsOptionHelp(FILE* out) {
  std::fprintf(out,
               "  --plugins DIR  the plug-in directory; without it $KYREL_PLUGIN_PATH,\n"
               "                 else %s\n",
               kyrelhost::pluginDirectory().c_str());
}
void sampleOptionHelp(FILE* out) {
  std::fprintf(out, "  --sample NAME  the built-in scene, the first by default:\n");
  for (const auto& sample : kyrelhost::sampleScenes())
    std::fprintf(out, "                   %-11s %s\n", sample.name, sample.description);
}
// The options every command that reads or writes scenes ends with, then
// its exit status.
void closingHelp(FILE* out, const char* exitStatus) {
  std::fprintf(out,
               "  --quiet        no progress and no notes on skipped plug-in files; the\n"
               "                 files written are still listed on standard output\n");
  pluginsOptionHelp(out);
  std::fprintf(out, "  --             end of the options\n\nexit status: %s", exitStatus);
}
void toolOptionHelp(FILE* out, const char* option, const char* kind) {
  std::fprintf(out,
               "  %-14s the %s, by library or declared name ('kyrel\n"
               "                 tools'); without it OUTPUT's extension picks it (any case)\n",
               option, kind);
}
constexpr char kOutputRules[] =
    "OUTPUT is replaced only by a complete new file; a directory, device, FIFO,\n"
    "socket, a file that may not be written or the INPUT itself is refused.\n";

// The help of a command: its synopsis, what it does, its options and exit
// status.
void commandHelp(const CommandSynopsis& c, FILE* out) {
  std::fprintf(out, "usage: %s\n\n", c.synopsis);
  const std::string name = c.name;
  if (name == "selftest") {
    std::fprintf(out,
                 "Binds the kernel, allocates inside a tool, raises the out-of-memory path\n"
                 "and shows it caught.\n\n"
                 "exit status: 0 every check passed, 1 a check failed, 2 usage error\n");
  } else if (name == "tools") {
    std::fprintf(out,
                 "Lists the plug-in tools: what each does (import, export, driver, grab),\n"
                 "its library name, declared name and extension, and the plug-in's own\n"
                 "display name; names each file of the folder it skipped, and why.\n\n"
                 "options:\n");
    pluginsOptionHelp(out);
    std::fprintf(out, "\nexit status: 0 listed, 2 usage error or a folder that cannot be read\n");
  } else if (name == "export") {
    std::fprintf(out,
                 "Writes a built-in sample scene to OUTPUT with an export plug-in and lists\n"
                 "the files the run created or replaced (in OUTPUT's directory and the\n"
                 "directories directly in it) on standard output.\n%s\noptions:\n",
                 kOutputRules);
    toolOptionHelp(out, "--tool NAME", "export plug-in");
    sampleOptionHelp(out);
    std::fprintf(out,
                 "  --yes          answer the tool's questions \"yes\" (else \"no\": an export\n"
                 "                 declined writes nothing)\n");
    closingHelp(out, "0 written, 1 export failed or declined, 2 usage error\n");
  } else if (name == "convert") {
    std::fprintf(out,
                 "Reads INPUT with the import plug-in of its extension (any case; .vrml as\n"
                 ".wrl, .iges as .igs, NAME.wrl.gz and NAME.iv.gz compressed) and writes what\n"
                 "it read to OUTPUT with an export plug-in, listing the files as export does.\n"
                 "An IGES file is scaled from its unit to the scene's (inches), which\n"
                 "unitless outputs such as STL and OBJ keep.\n"
                 "%s\noptions:\n",
                 kOutputRules);
    toolOptionHelp(out, "--tool NAME", "export plug-in");
    std::fprintf(out, "  --yes          answer the tools' questions \"yes\" (else \"no\")\n");
    closingHelp(out, "0 written, 1 read or write failed (or nothing read), 2 usage\n"
                     "error (no plug-in for an extension, OUTPUT is INPUT)\n");
  } else if (name == "render") {
    std::fprintf(out,
                 "Renders a built-in sample scene, or the scene read from INPUT as convert\n"
                 "reads it, as its view shows it, into the picture OUTPUT (.bmp, .tif,\n"
                 ".tiff, .pct, .pict, .tga; any case); prints the file written.\n%s\noptions:\n",
                 kOutputRules);
    sampleOptionHelp(out);
    std::fprintf(out,
                 "  --size WxH     pixels, %d to %d each (640x480)\n"
                 "  --oversample N samples per pixel side, 1 to %d (1: none, every edge\n"
                 "                 stair-stepped; 3 smooths them)\n"
                 "  --style NAME   draw every shape with a render style: %s\n",
                 kyrelhost::kMinPictureSide, kyrelhost::kMaxPictureSide, kyrelhost::kMaxOversample,
                 styleNames().c_str());
    closingHelp(out, "0 written, 1 read or render failed, 2 usage error\n");
  } else if (name == "print") {
    std::fprintf(out,
                 "Draws a built-in sample scene's view, or that of the scene read from\n"
                 "INPUT as convert reads it, into OUTPUT with a driver plug-in, as the\n"
                 "host's print road does; prints the file written.\n%s\noptions:\n",
                 kOutputRules);
    toolOptionHelp(out, "--driver NAME", "driver plug-in");
    sampleOptionHelp(out);
    closingHelp(out, "0 written, 1 read or print failed, 2 usage error\n");
  }
}

// After a usage error's one-line reason: where the whole usage is.
int usageError(const char* command) {
  if (command)
    std::fprintf(stderr, "see 'kyrel %s --help'\n", command);
  else
    std::fprintf(stderr, "see 'kyrel --help'\n");
  return kExitUsage;
}

// A tool's modal dialog is answered with its OK item.
constexpr int kDialogOkItem = 1;

// The application directory of the plug-ins' preference files: $KYREL_HOME,
// else ~/.config/kyrel, made when missing.  Left unset (the preference
// files then go nowhere but the working directory) when neither is there.
void setApplicationDirectory() {
  std::string dir;
  if (const char* home = std::getenv("KYREL_HOME"); home && *home) {
    dir = home;
  } else if (const char* user = std::getenv("HOME"); user && *user) {
    dir = std::string(user) + "/.config/kyrel";
  }
  if (dir.empty() || dir.size() >= sizeof VOSTPATH) return;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::memcpy(VOSTPATH, dir.c_str(), dir.size() + 1);
}

// The value of "--plugins DIR" among the arguments after the command; null
// when absent.  False, after saying why, for an option it does not know, a
// missing value or a repeated option.
bool pluginOption(int argc, char** argv, const char** dir) {
  *dir = nullptr;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--plugins") == 0 && i + 1 < argc && !*dir) {
      *dir = argv[++i];
      continue;
    }
    if (std::strcmp(argv[i], "--plugins") == 0)
      std::fprintf(stderr, "kyrel: --plugins %s\n", *dir ? "given twice" : "needs a value");
    else
      std::fprintf(stderr, "kyrel: unexpected argument '%s'\n", argv[i]);
    return false;
  }
  return true;
}

// The out-of-memory text, on its own or before what could not be done.
void outOfMemory(const std::string& what = "") {
  errSetError(kMsgOutOfMemory);
  std::fprintf(stderr, "kyrel: %s%s%s\n", errGetLongError(), what.empty() ? "" : " ", what.c_str());
}

// Loads the plug-ins of the folder named by the option (else the default
// one) and reports the files it skipped, unless quiet.  0 when loaded;
// else, after saying why whatever quiet says, the usage error's status when
// the folder cannot be read, the failure's when a plug-in could not be
// loaded for want of memory (the command would miss its tools).
int loadPluginFolder(const char* option, bool quiet) {
  kyrelhost::bind();
  const std::string dir = kyrelhost::pluginDirectory(option);
  for (const auto& load : kyrelhost::loadPlugins(dir)) {
    if (load.toolId) continue;
    if (load.path == dir) {
      std::fprintf(stderr, "kyrel: the plug-in folder %s cannot be read: %s\n", dir.c_str(), load.error.c_str());
      return kExitUsage;
    }
    if (load.outOfMemory) {
      outOfMemory("The plug-in " + load.path + " could not be loaded: " + load.error);
      return kExitFailed;
    }
    if (!quiet) std::fprintf(stderr, "kyrel: skipped %s: %s\n", load.path.c_str(), load.error.c_str());
  }
  return 0;
}

// What a declared tool does, as `kyrel tools` shows it: its kinds joined
// by commas.
std::string toolKinds(const kyrelhost::ToolDeclaration& d) {
  std::string kinds;
  const std::pair<bool, const char*> all[] = {
      {d.importer, "import"}, {d.exporter, "export"}, {d.driver, "driver"}, {d.grab, "grab"}};
  for (const auto& [is, word] : all) {
    if (!is) continue;
    if (!kinds.empty()) kinds += ',';
    kinds += word;
  }
  return kinds.empty() ? "-" : kinds;
}

// One line per tool; the display name, which may hold blanks, comes last.
int tools(const char* option) {
  if (const int status = loadPluginFolder(option, false)) return status;
  const char* row = "%-12s %-14s %-24s %-10s %s\n";
  std::printf(row, "library", "does", "name", "extension", "display name");
  for (int id : kyrelhost::declaredTools()) {
    const kyrelhost::ToolDeclaration* d = kyrelhost::findDeclaration(id);
    std::printf(row, kyrelhost::libraryName(id).c_str(), toolKinds(*d).c_str(), d->name.c_str(),
                d->extension.empty() ? "-" : d->extension.c_str(), d->realName.c_str());
  }
  return 0;
}

bool check(bool ok, const char* what) {
  std::printf("  %-52s %s\n", what, ok ? "ok" : "FAILED");
  return ok;
}

int selftest() {
  std::printf("kyrel self-test\n");
  kyrelhost::bind();
  bool ok = true;
  const int tool = kyrelhost::registerTool("selftest", "", nullptr);

  int* kept = nullptr;
  auto outcome = kyrelhost::runTool(tool, [&] {
    garbyEnterSafe();
    kept = static_cast<int*>(Alloc(16, sizeof(int)));
    garbyGoOutSafe();
    for (int i = 0; i < 100; ++i) Alloc(1, 64);  // left for the host to sweep
  });
  ok &= check(outcome == kyrelhost::ToolOutcome::Completed, "tool allocating 100 tracked blocks completes");
  ok &= check(kept && kept[15] == 0, "untracked block survives the tool, zero-filled");

  const long live = geokernLiveBlocks();
  outcome = kyrelhost::runTool(tool, [&] {
    for (int i = 0; i < 10; ++i) Alloc(1, 64);
    geokernTestFailAllocFrom(1);
    Alloc(1, 64);
    std::printf("  unreachable: allocation after exhaustion returned\n");
  });
  geokernTestFailAllocFrom(0);
  ok &= check(outcome == kyrelhost::ToolOutcome::FatalError, "out-of-memory raised inside a tool is caught");
  ok &= check(!kyrelhost::lastError().empty(), "last error is set");
  std::printf("  last error: \"%s\"\n", kyrelhost::lastError().c_str());
  ok &= check(geokernLiveBlocks() == live, "blocks of the failed tool are released");

  const bool reached = kyrelhost::runWithJumpTarget([] {
    geokernTestFailAllocFrom(1);
    AllocSafe(1, 8);
  });
  geokernTestFailAllocFrom(0);
  ok &= check(reached, "host jump target catches the fatal error");

  FreeSafe(kept);
  std::printf("self-test %s\n", ok ? "passed" : "FAILED");
  return ok ? 0 : 1;
}

// ---- export ---------------------------------------------------------------------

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

enum class ArgKind { kOption, kOperand, kFailed };

// Reads argument *i: value, when given, is the slot of the option it names
// (its value the next argument, *i moved past it), flag the flag it names;
// else "--" ends the options and anything else is an operand.  kFailed,
// after saying why, for a repeated option, a missing value or an unknown
// option.
ArgKind readArg(int argc, char** argv, int* i, bool* options, const char** value, bool* flag) {
  const std::string arg = argv[*i];
  if ((value && *value) || (flag && *flag)) {
    std::fprintf(stderr, "kyrel: %s given twice\n", arg.c_str());
    return ArgKind::kFailed;
  }
  if (value) {
    if (*i + 1 >= argc) {
      std::fprintf(stderr, "kyrel: %s needs a value\n", arg.c_str());
      return ArgKind::kFailed;
    }
    *value = argv[++*i];
    return ArgKind::kOption;
  }
  if (flag) {
    *flag = true;
    return ArgKind::kOption;
  }
  if (*options && arg == "--") {
    *options = false;
    return ArgKind::kOption;
  }
  if (*options && arg.size() > 1 && arg[0] == '-') {
    std::fprintf(stderr, "kyrel: unknown option '%s'\n", arg.c_str());
    return ArgKind::kFailed;
  }
  return ArgKind::kOperand;
}

// The operands of a command that reads a sample scene or INPUT (render,
// print): OUTPUT after --sample, else [INPUT] OUTPUT.  False, after saying
// why, for any other count.
bool sceneOperands(const char* command, const std::vector<const char*>& operands, const char* sample,
                   const char** input, const char** output) {
  if (operands.size() > 2 || (operands.size() == 2 && sample)) {
    std::fprintf(stderr, "kyrel: %s takes OUTPUT after --sample, else [INPUT] OUTPUT\n", command);
    return false;
  }
  if (operands.empty() || !*operands.back()) {
    std::fprintf(stderr, "kyrel: %s needs an OUTPUT file\n", command);
    return false;
  }
  if (operands.size() == 2) *input = operands[0];
  *output = operands.back();
  return true;
}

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

// An alert's text as shown: its "|" separators are line breaks.
std::string shownText(std::string text) {
  std::replace(text.begin(), text.end(), '|', '\n');
  return text;
}

// Alerts are reported from the run's record; progress is drawn only when
// shown.
int noAlert(int) { return 0; }
void noInitWait(int, int, int, int) {}
int noDoWait(int) { return 0; }
void noCloseWait() {}

// The alert the plug-ins raise for any failed import: its text speaks of a
// missing argument, not of the file, so the last error, when there is one,
// says why instead.
constexpr int kImportFailedAlert = 13827;

// Says why the run failed ("kyrel: <what> failed: ..."); false when it did
// not.
bool reportFailure(const kyrelhost::RunReport& report, const char* what = "export") {
  const bool failed = report.outcome != kyrelhost::ToolOutcome::Completed || report.openResult != 0 ||
                      !report.alerts.empty();
  if (!failed) return false;
  std::string text;
  for (const auto& alert : report.alerts) {
    if (alert.message == kImportFailedAlert && !report.lastError.empty()) continue;
    if (!text.empty()) text += "; ";
    text += shownText(alert.text);
  }
  if (!report.lastError.empty()) {
    if (!text.empty()) text += text.back() == '.' ? " " : ": ";
    text += report.lastError;
  }
  std::fprintf(stderr, "kyrel: %s failed%s%s\n", what, text.empty() ? "" : ": ", text.c_str());
  return true;
}

// Progress is drawn only on a terminal and without --quiet; alerts are
// reported from the run's record.
void quietHost(bool quiet) {
  _KRUN_alrtAlert = noAlert;
  if (quiet || !isatty(STDERR_FILENO)) {
    _KRUN_InitWait = noInitWait;
    _KRUN_DoWait = noDoWait;
    _KRUN_CloseWait = noCloseWait;
  }
}

// The path made absolute; empty, after saying why, when it cannot be.
std::string absolutePath(const char* path) {
  std::error_code ec;
  const std::string absolute = std::filesystem::absolute(path, ec).string();
  if (ec) std::fprintf(stderr, "kyrel: %s: %s\n", path, ec.message().c_str());
  return ec ? std::string() : absolute;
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
  const kyrelhost::RunReport report = kyrelhost::runPlugin(tool, command.text(), options);
  std::vector<std::string> written = changedFiles(before, fileMarks(output));
  for (std::string& file : written) file = shownPath(file, output, given);
  const bool failed = reportFailure(report, print ? "print" : "export");
  // A question answered "no" that left every file as it was.
  const bool declined = !failed && !yes && !report.questions.empty() && written.empty();
  if (declined)
    std::fprintf(stderr, "kyrel: export declined: %s\n", shownText(report.questions.front().text).c_str());
  else if (!failed)
    for (const std::string& file : written) std::printf("%s\n", file.c_str());
  return failed || declined ? kExitFailed : 0;
}

// ---- convert --------------------------------------------------------------------

// Names files of a format often have besides the one its plug-in
// declares: the name on the left is read as the one on the right.
constexpr std::pair<const char*, const char*> kExtensionAliases[] = {{".vrml", ".wrl"}, {".iges", ".igs"}};
// A compressed file is named by the extension before this one; the
// readers of the formats that allow it read the compressed content.
constexpr char kCompressedExtension[] = ".gz";

// The extension INPUT is read by.
std::string importExtension(const char* input) {
  const std::filesystem::path path(input);
  std::string ext = path.extension().string();
  if (strcasecmp(ext.c_str(), kCompressedExtension) == 0) ext = path.stem().extension().string();
  for (const auto& [alias, declared] : kExtensionAliases)
    if (strcasecmp(ext.c_str(), alias) == 0) ext = declared;
  return ext;
}

// The import tool whose extension INPUT has (any case); 0, after listing
// the known extensions, when none.
int chooseImportTool(const char* input) {
  std::vector<int> tools;
  for (int id : kyrelhost::declaredTools())
    if (kyrelhost::findDeclaration(id)->importer) tools.push_back(id);
  const std::string ext = importExtension(input);
  for (int t : tools)
    if (!ext.empty() && strcasecmp(kyrelhost::findDeclaration(t)->extension.c_str(), ext.c_str()) == 0) return t;
  if (ext.empty())
    std::fprintf(stderr, "kyrel: INPUT has no extension to pick an import tool by; known extensions:");
  else
    std::fprintf(stderr, "kyrel: the extension '%s' names no import tool; known extensions:", ext.c_str());
  for (int t : tools) std::fprintf(stderr, " %s", kyrelhost::findDeclaration(t)->extension.c_str());
  std::fprintf(stderr, "%s\n", tools.empty() ? " none (no import plug-in loaded)" : "");
  return 0;
}

// False, after saying why, unless path names a regular file this process
// may read.
bool readableFile(const std::string& path, const char* given) {
  struct stat st;
  const char* reason = nullptr;
  if (stat(path.c_str(), &st) != 0) reason = std::strerror(errno);
  else if (!S_ISREG(st.st_mode)) reason = "not a regular file";
  else if (access(path.c_str(), R_OK) != 0) reason = std::strerror(errno);
  if (reason) std::fprintf(stderr, "kyrel: cannot read %s: %s\n", given, reason);
  return !reason;
}

// Reads the file with the import tool into the current window's scene;
// false, after saying why, when the import failed or made nothing.  An
// import that set no viewpoint gets the view framed on its scene.
bool importScene(int importer, const std::string& input, const char* given, bool yes, std::vector<int>* ids) {
  WINDOW3D* window = gWindow;
  const VIEW3D view = window->views[window->viewDepth - 1];
  kyrelhost::CommandText open;
  open.addString("open", input);
  errSetStrError("");
  const kyrelhost::RunReport read = kyrelhost::runPlugin(importer, open.text(), {.answerYes = yes, .dialogItems = {kDialogOkItem}});
  for (int i = 0, n = arraySize(window->scene); i < n; ++i) ids->push_back(static_cast<GEN3D*>(window->scene[i])->id);
  if (reportFailure(read, "import")) return false;
  if (ids->empty()) {
    // An import that made nothing may have said why (points only, no
    // faces, a text encoding it cannot read).
    std::fprintf(stderr, "kyrel: import failed: %s holds nothing to convert%s%s\n", given,
                 read.lastError.empty() ? "" : ": ", read.lastError.c_str());
    return false;
  }
  // What an import that made its objects still left out (a texture image
  // it could not read, say), one note a line.
  for (size_t at = 0, end; at < read.lastError.size(); at = end + 1) {
    end = std::min(read.lastError.find('\n', at), read.lastError.size());
    if (end > at) std::fprintf(stderr, "kyrel: note: %.*s\n", int(end - at), read.lastError.c_str() + at);
  }
  if (std::memcmp(&view, &window->views[window->viewDepth - 1], sizeof view) == 0) kyrelhost::fitViewToScene(window);
  return true;
}

// The scene a command draws or writes: a built-in sample scene, or INPUT
// read by the import tool of its extension.
struct SceneSource {
  const kyrelhost::SampleScene* sample = nullptr;
  int importer = 0;
  const char* given = nullptr;  // INPUT as given
  std::string input;            // INPUT made absolute
};

// The sample scene named (the first when none), or INPUT's import tool; 0,
// else the usage error's status after saying why.
int chooseSource(const char* sampleName, const char* input, SceneSource* source) {
  if (input) {
    source->given = input;
    source->importer = chooseImportTool(input);
    return source->importer ? 0 : kExitUsage;
  }
  source->sample = sampleName ? kyrelhost::findSampleScene(sampleName) : &kyrelhost::sampleScenes().front();
  if (!source->sample) {
    std::fprintf(stderr, "kyrel: no sample scene named '%s'; known: %s\n", sampleName, sampleNames().c_str());
    return kExitUsage;
  }
  return 0;
}

// One file: the same device and inode, whatever links or spelling lead
// there.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// False, after saying so, when OUTPUT names the file INPUT names (through
// links or another spelling): writing it would replace what is being read.
// Checked before anything else is done.
bool outputIsNotInput(const char* input, const char* output) {
  if (!input || !sameFile(input, output)) return true;
  std::fprintf(stderr, "kyrel: OUTPUT %s is the INPUT %s; nothing written\n", output, input);
  return false;
}

// 0 when INPUT, if any, can be read; else the failure's status after
// saying why.
int checkInput(SceneSource* source) {
  if (!source->given) return 0;
  source->input = absolutePath(source->given);
  return source->input.empty() || !readableFile(source->input, source->given) ? kExitFailed : 0;
}

// Fills the current window with the source's scene, the ids of what an
// import made in *ids; false, after saying why, when the import failed.
bool showSource(const SceneSource& source, bool yes, std::vector<int>* ids) {
  if (source.sample) {
    kyrelhost::showSampleScene(*source.sample);
    return true;
  }
  return importScene(source.importer, source.input, source.given, yes, ids);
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
  if (showSource(source, a.yes, &ids)) {
    kyrelhost::CommandText save;
    if (!print) save.addString("save", output);
    if (!print && source.importer) save.addShapes("shapes", ids);
    // The spooler prints the document's name first: a file's is its own.
    if (print && source.given) kyrelhost::setDocumentName(window, std::filesystem::path(source.given).filename().string());
    status = runExport(tool, save, output, a.output, a.yes, print);
  }
  kyrelhost::closeWindow(window);
  return status;
}

// ---- render ---------------------------------------------------------------------

struct RenderArgs {
  const char* sample = nullptr;
  const char* plugins = nullptr;
  const char* size = nullptr;
  const char* oversample = nullptr;
  const char* style = nullptr;
  const char* input = nullptr;
  const char* output = nullptr;
  bool quiet = false;
};

bool renderArgs(int argc, char** argv, RenderArgs* a) {
  bool options = true;
  std::vector<const char*> operands;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const char** value = !options                 ? nullptr
                         : arg == "--sample"      ? &a->sample
                         : arg == "--plugins"     ? &a->plugins
                         : arg == "--size"        ? &a->size
                         : arg == "--oversample"  ? &a->oversample
                         : arg == "--style"       ? &a->style
                                                  : nullptr;
    bool* flag = options && arg == "--quiet" ? &a->quiet : nullptr;
    const ArgKind kind = readArg(argc, argv, &i, &options, value, flag);
    if (kind == ArgKind::kFailed) return false;
    if (kind == ArgKind::kOperand) operands.push_back(argv[i]);
  }
  return sceneOperands("render", operands, a->sample, &a->input, &a->output);
}

// A whole number from lo to hi, the whole text; false otherwise.
bool boundedNumber(const char* text, int lo, int hi, int* value) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end || errno || v < lo || v > hi || !std::isdigit(static_cast<unsigned char>(*text))) return false;
  *value = int(v);
  return true;
}

// The picture settings of the options; false, after saying why, for a size
// or oversampling out of range or badly written, or a picture the camera or
// a picture file cannot hold.
bool pictureSettings(const RenderArgs& a, kyrelhost::PictureSettings* s) {
  if (a.size) {
    const char* x = std::strchr(a.size, 'x');
    const std::string w(a.size, x ? size_t(x - a.size) : 0);
    if (!x || !boundedNumber(w.c_str(), kyrelhost::kMinPictureSide, kyrelhost::kMaxPictureSide, &s->width) ||
        !boundedNumber(x + 1, kyrelhost::kMinPictureSide, kyrelhost::kMaxPictureSide, &s->height)) {
      std::fprintf(stderr, "kyrel: --size wants WxH, each from %d to %d ('%s')\n", kyrelhost::kMinPictureSide,
                   kyrelhost::kMaxPictureSide, a.size);
      return false;
    }
  }
  if (a.oversample && !boundedNumber(a.oversample, 1, kyrelhost::kMaxOversample, &s->oversample)) {
    std::fprintf(stderr, "kyrel: --oversample wants 1 to %d ('%s')\n", kyrelhost::kMaxOversample, a.oversample);
    return false;
  }
  if (const char* fault = kyrelhost::pictureSettingsFault(*s)) {
    std::fprintf(stderr, "kyrel: a %dx%d picture at --oversample %d cannot be rendered: %s\n", s->width, s->height,
                 s->oversample, fault);
    return false;
  }
  if (a.style) {
    const auto& names = kyrelhost::renderStyleNames();
    if (std::find(names.begin(), names.end(), a.style) == names.end()) {
      std::fprintf(stderr, "kyrel: no render style named '%s'; known:", a.style);
      for (const std::string& name : names) std::fprintf(stderr, " %s", name.c_str());
      std::fputc('\n', stderr);
      return false;
    }
    s->style = a.style;
  }
  return true;
}

// The picture formats by extension.
constexpr std::pair<const char*, int> kPictureExtensions[] = {
    {".bmp", kPicBMP}, {".tif", kPicTIFF}, {".tiff", kPicTIFF}, {".pct", kPicPICT}, {".pict", kPicPICT}, {".tga", kPicTGA}};

// The format of OUTPUT's extension (any case); -1, after listing the known
// ones, when none.
int pictureFormat(const char* output) {
  const std::string ext = std::filesystem::path(output).extension().string();
  for (const auto& [known, format] : kPictureExtensions)
    if (strcasecmp(ext.c_str(), known) == 0) return format;
  std::fprintf(stderr, "kyrel: the extension '%s' names no picture format; known extensions:", ext.c_str());
  for (const auto& [known, format] : kPictureExtensions) std::fprintf(stderr, " %s", known);
  std::fputc('\n', stderr);
  return -1;
}

int renderCommand(const RenderArgs& a) {
  kyrelhost::PictureSettings settings;
  if (!pictureSettings(a, &settings)) return kExitUsage;
  const int format = pictureFormat(a.output);
  if (format < 0 || !outputIsNotInput(a.input, a.output)) return kExitUsage;
  if (const int status = loadPluginFolder(a.plugins, a.quiet)) return status;
  SceneSource source;
  if (const int status = chooseSource(a.sample, a.input, &source)) return status;
  const std::string output = absolutePath(a.output);
  if (output.empty()) return kExitFailed;
  if (const int status = checkInput(&source)) return status;

  quietHost(a.quiet);
  WINDOW3D* window = kyrelhost::openWindow();
  std::vector<int> ids;
  bool ok = showSource(source, false, &ids);
  std::string why;
  if (ok && !kyrelhost::renderPicture(window, settings, output, format, &why)) {
    std::fprintf(stderr, "kyrel: render failed: %s\n", why.c_str());
    ok = false;
  }
  kyrelhost::closeWindow(window);
  if (ok) std::printf("%s\n", a.output);
  return ok ? 0 : kExitFailed;
}

// "--help" or "-h" among a command's options (before "--").
bool asksForHelp(int argc, char** argv) {
  for (int i = 2; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
  return false;
}

// The command's help alone; false, after saying why, when other arguments
// come with it.
bool helpAlone(int argc, char** argv) {
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) continue;
    std::fprintf(stderr, "kyrel: %s --help takes no arguments ('%s')\n", argv[1], argv[i]);
    return false;
  }
  return true;
}

// The commands that read scenes through the bridge take its budget from
// the environment; false, after saying why, for a value that is not a
// whole number from 1 to the built-in budget.  Unset or empty leaves the
// built-in one.
bool geometryBudgetUsable() {
  const char* text = std::getenv(sgbridge::kGeometryBudgetVariable);
  long long budget = 0;
  if (!text || !*text || sgbridge::parseGeometryBudget(text, &budget)) return true;
  std::fprintf(stderr, "kyrel: %s wants a whole number from 1 to %lld ('%s')\n", sgbridge::kGeometryBudgetVariable,
               sgbridge::kMaxInstancedGeometry, text);
  return false;
}

// The command's exit status.
int run(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "kyrel: no command given\n");
    return usageError(nullptr);
  }
  const std::string cmd = argv[1];
  const bool help = cmd == "--help" || cmd == "-h" || cmd == "help";
  if ((help || cmd == "--version") && argc > 2) {
    std::fprintf(stderr, "kyrel: %s takes no arguments ('%s')\n", cmd.c_str(), argv[2]);
    return usageError(nullptr);
  }
  if (help) {
    generalHelp(stdout);
    return 0;
  }
  if (cmd == "--version") {
    std::printf("kyrel %s\n", kVersion);
    return 0;
  }
  const CommandSynopsis* command = findCommand(cmd);
  if (!command) {
    std::fprintf(stderr, "kyrel: unknown command '%s'\n", cmd.c_str());
    return usageError(nullptr);
  }
  if (asksForHelp(argc, argv)) {
    if (!helpAlone(argc, argv)) return usageError(command->name);
    commandHelp(*command, stdout);
    return 0;
  }
  if (cmd == "selftest") {
    if (argc > 2) {
      std::fprintf(stderr, "kyrel: selftest takes no arguments ('%s')\n", argv[2]);
      return usageError(command->name);
    }
    return selftest();
  }
  setApplicationDirectory();
  if (cmd == "tools") {
    const char* dir = nullptr;
    if (!pluginOption(argc, argv, &dir)) return usageError(command->name);
    return tools(dir);
  }
  if (!geometryBudgetUsable()) return usageError(command->name);
  if (cmd == "render") {
    RenderArgs args;
    if (!renderArgs(argc, argv, &args)) return usageError(command->name);
    return renderCommand(args);
  }
  const Command kind = cmd == "export" ? Command::kExport : cmd == "convert" ? Command::kConvert : Command::kPrint;
  ExportArgs args;
  if (!exportArgs(argc, argv, &args, kind)) return usageError(command->name);
  return writeScene(args, kind);
}

}  // namespace

// Memory running out anywhere fails the command: outside a tool the kernel's
// emergency exit throws too, and what was being written unwinds with the
// exception, leaving nothing at OUTPUT.  What was printed must have reached
// standard output: a full device fails the command.
int main(int argc, char** argv) {
  kyrelhost::gEmergencyExitThrows = true;
  int status = kExitFailed;
  try {
    status = run(argc, argv);
  } catch (const std::bad_alloc&) {
    outOfMemory();
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "kyrel: cannot write to standard output: %s\n", std::strerror(errno));
    return kExitFailed;
  }
  return status;
}
