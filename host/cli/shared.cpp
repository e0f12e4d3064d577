// What several of kyrel's commands share: usage errors and running out of
// memory, the plug-in folder, arguments, the scene a command reads (a
// sample scene or INPUT through its import tool) and the report of a
// failed run.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "cli.h"
#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/bounds.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "geokern/object.h"
#include "geokern/window.h"
#include "kyrelhost/command.h"
#include "kyrelhost/host.h"
#include "kyrelhost/plugins.h"
#include "kyrelhost/render.h"
#include "kyrelhost/samples.h"
#include "kyrelplatform/files_read.h"
#include "kyrelplugin/entry.h"

namespace kyrelcli {

int usageError(const char* command) {
  if (command)
    std::fprintf(stderr, "see 'kyrel %s --help'\n", command);
  else
    std::fprintf(stderr, "see 'kyrel --help'\n");
  return kExitUsage;
}

int helpAfterUsageError(int status, const char* command) { return status == kExitUsage ? usageError(command) : status; }

void outOfMemory(const std::string& what) {
  errSetError(kMsgOutOfMemory);
  std::fprintf(stderr, "kyrel: %s%s%s\n", errGetLongError(), what.empty() ? "" : " ", what.c_str());
}

int loadPluginFolder(const char* option, bool quiet) {
  kyrelhost::bind();
  const std::string dir = kyrelhost::pluginDirectory(option);
  for (const auto& load : kyrelhost::loadPlugins(dir)) {
    if (load.toolId) continue;
    if (load.path == dir) {
      std::fprintf(stderr, "kyrel: the plug-in folder %s (from %s) cannot be read: %s\n", dir.c_str(),
                   kyrelhost::pluginDirectorySource(option), load.error.c_str());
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

// ---- Arguments ------------------------------------------------------------------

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

bool sceneOperands(const char* command, const std::vector<const char*>& operands, const char* sample,
                   const char** input, const char** output) {
  if (sample && operands.size() > 1) {
    std::fprintf(stderr, "kyrel: %s takes OUTPUT after --sample, no INPUT ('%s')\n", command, operands[0]);
    return false;
  }
  if (operands.size() > 2) {
    std::fprintf(stderr, "kyrel: %s takes [INPUT] OUTPUT, not %zu files ('%s' too many)\n", command,
                 operands.size(), operands[2]);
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

// ---- A failed run -----------------------------------------------------------------

std::string shownText(std::string text) {
  std::replace(text.begin(), text.end(), '|', '\n');
  return text;
}

namespace {

// Alerts are reported from the run's record; progress is drawn only when
// shown.
int noAlert(int) { return 0; }
void noInitWait(int, int, int, int) {}
int noDoWait(int) { return 0; }
void noCloseWait() {}

// Alerts whose text the last error, when there is one, replaces: the one
// the plug-ins raise for any failed import speaks of a missing argument,
// not of the file; the one for a failed export speaks of a file that could
// not be written, which a writer's own refusal never came to.
bool saysLessThanTheLastError(int alert, bool fileFailed) {
  return alert == kMsgImportFailed || (alert == kMsgExportFailed && !fileFailed);
}

}  // namespace

bool reportFailure(const kyrelhost::RunReport& report, const char* what, const std::string& output,
                   const char* given, bool fileFailed) {
  const bool failed = report.outcome != kyrelhost::ToolOutcome::Completed || report.openResult != 0 ||
                      !report.alerts.empty();
  if (!failed) return false;
  std::string text;
  for (const auto& alert : report.alerts) {
    if (!report.lastError.empty() && saysLessThanTheLastError(alert.message, fileFailed)) continue;
    if (!text.empty()) text += "; ";
    text += shownText(alert.text);
  }
  if (!report.lastError.empty()) {
    if (!text.empty()) text += text.back() == '.' ? " " : ": ";
    text += report.lastError;
  }
  if (given) text = namedAsGiven(text, output, given);
  const bool refused = !fileFailed && !report.lastError.empty();
  std::fprintf(stderr, "kyrel: %s %s%s%s\n", what, refused ? "refused" : "failed", text.empty() ? "" : ": ",
               text.c_str());
  return true;
}

void printNotes(const std::string& said) {
  for (size_t at = 0, end; at < said.size(); at = end + 1) {
    end = std::min(said.find('\n', at), said.size());
    if (end > at) std::fprintf(stderr, "kyrel: note: %.*s\n", int(end - at), said.c_str() + at);
  }
}

void quietHost(bool quiet) {
  _KRUN_alrtAlert = noAlert;
  if (quiet || !isatty(STDERR_FILENO)) {
    _KRUN_InitWait = noInitWait;
    _KRUN_DoWait = noDoWait;
    _KRUN_CloseWait = noCloseWait;
  }
}

std::string absolutePath(const char* path) {
  std::error_code ec;
  const std::string absolute = std::filesystem::absolute(path, ec).string();
  // The working folder's name could not be allocated: memory ran out, which
  // every command ends on alike.
  if (ec == std::errc::not_enough_memory) throw std::bad_alloc();
  if (ec) std::fprintf(stderr, "kyrel: %s: %s\n", path, ec.message().c_str());
  return ec ? std::string() : absolute;
}

std::string namedAsGiven(const std::string& text, const std::string& output, const char* given) {
  const std::string user = given ? given : "";
  // absolutePath puts the working directory before a relative path as it
  // was given, so that prefix is what to take off again.
  if (user.empty() || user[0] == '/' || output.size() <= user.size() ||
      output.compare(output.size() - user.size(), user.size(), user) != 0)
    return text;
  const std::string work = output.substr(0, output.size() - user.size());
  if (work == "/") return text;
  const std::string userDir = user.substr(0, user.rfind('/') + 1);
  const std::string absoluteDir = work + userDir;
  std::string shown;
  size_t from = 0;
  for (size_t at; (at = text.find(absoluteDir, from)) != std::string::npos; from = at + absoluteDir.size()) {
    // Only where a path starts: the text before is a message's own words.
    const bool pathStart = at == 0 || std::strchr(" \t\n\"'(", text[at - 1]);
    shown.append(text, from, at - from).append(pathStart ? userDir : absoluteDir);
  }
  return shown.append(text, from);
}

// ---- The scene a command reads ------------------------------------------------------

namespace {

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

// The shapes of the tree holding a point past the float range the scene
// holds (infinite or undefined, placed by a scale or transform too large):
// no format has a number for such a point.
long shapesBeyondFloats(GEN3D* obj) {
  if (obj->status & kKindGroup) {
    long n = 0;
    for (GEN3D* child = static_cast<GROUP3D*>(obj)->child; child; child = child->next) n += shapesBeyondFloats(child);
    return n;
  }
  if (!(obj->status & (kKindCurve | kKindShape))) return 0;
  const auto finite = [](const POINT3D& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); };
  const REP3D* r = static_cast<const REP3D*>(obj);
  for (int i = 0; i < r->numPts; ++i)
    if (!finite(r->points[i])) return 1;
  BOX b;
  Limit_GEN3D(&b, obj);
  return finite(POINT3D{b.xmin, b.ymin, b.zmin}) && finite(POINT3D{b.xmax, b.ymax, b.zmax}) ? 0 : 1;
}

// Reads the file with the import tool into the current window's scene;
// false, after saying why, when the import failed or made nothing.  The
// view stands as the format's files stand; an import that set no viewpoint
// gets it framed on its scene.
bool importScene(int importer, const std::string& input, const char* given, bool yes, std::vector<int>* ids) {
  WINDOW3D* window = gWindow;
  kyrelhost::turnViewToFile(window, importer);
  const VIEW3D view = window->views[window->viewDepth - 1];
  kyrelhost::CommandText open;
  open.addString("open", input);
  // No side file of the export may replace the input; the import notes the
  // files it reads by the names the input gives.
  kyrelplatform::noteFileRead(input.c_str());
  errSetStrError("");
  const kyrelhost::RunReport read = kyrelhost::runPlugin(importer, open.text(), {.answerYes = yes, .dialogItems = {kDialogOkItem}});
  for (int i = 0, n = arraySize(window->scene); i < n; ++i) ids->push_back(static_cast<GEN3D*>(window->scene[i])->id);
  // INPUT is named as given in what the import says, as OUTPUT is.
  if (reportFailure(read, "import", input, given)) return false;
  const std::string said = namedAsGiven(read.lastError, input, given);
  if (ids->empty()) {
    // An import that made nothing may have said why (points only, no
    // faces, a text encoding it cannot read).
    std::fprintf(stderr, "kyrel: import failed: %s holds nothing to convert%s%s\n", given,
                 said.empty() ? "" : ": ", said.c_str());
    return false;
  }
  long beyond = 0;
  for (int i = 0, n = arraySize(window->scene); i < n; ++i) beyond += shapesBeyondFloats(static_cast<GEN3D*>(window->scene[i]));
  if (beyond > 0) {
    std::fprintf(stderr, "kyrel: import failed: %s places %ld shape%s beyond the float range the scene holds\n", given,
                 beyond, beyond == 1 ? "" : "s");
    return false;
  }
  // What an import that made its objects still left out (a texture image
  // it could not read, say).
  printNotes(said);
  if (std::memcmp(&view, &window->views[window->viewDepth - 1], sizeof view) == 0) kyrelhost::fitViewToScene(window);
  else kyrelhost::nearBeforeScene(window);
  return true;
}

// One file: the same device and inode, whatever links or spelling lead
// there.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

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

bool outputIsNotInput(const char* input, const char* output) {
  if (!input || !sameFile(input, output)) return true;
  std::fprintf(stderr, "kyrel: OUTPUT %s is the INPUT %s; nothing written\n", output, input);
  return false;
}

bool outputWasNotRead(const std::string& output, const char* given) {
  if (!kyrelplatform::wasFileRead(output)) return true;
  std::fprintf(stderr, "kyrel: OUTPUT %s is a file the import read; nothing written\n", given);
  return false;
}

int checkInput(SceneSource* source) {
  if (!source->given) return 0;
  source->input = absolutePath(source->given);
  return source->input.empty() || !readableFile(source->input, source->given) ? kExitFailed : 0;
}

bool showSource(const SceneSource& source, bool yes, std::vector<int>* ids) {
  if (source.sample) {
    kyrelhost::showSampleScene(*source.sample);
    return true;
  }
  return importScene(source.importer, source.input, source.given, yes, ids);
}

}  // namespace kyrelcli
