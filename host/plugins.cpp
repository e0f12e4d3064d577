// The stand-in host's plug-in loader: declarations, registration, loading
// and the run of a plug-in tool.
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>

#include "geokern/binding.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "geokern/testing.h"
#include "geokern/views.h"
#include "geokern/window.h"
#include "kyrelhost/grab.h"
#include "kyrelhost/plugins.h"
#include "kyrelplatform/printer.h"
#include "kyrelplatform/resources.h"
#include "kyrelplugin/entry.h"
#include "tool_run.h"
#include "geokern/vecmath.h"

#ifndef KYREL_PLUGIN_DIR
#define KYREL_PLUGIN_DIR "plugins"
#endif

namespace kyrelhost {
namespace {

using ToolEntry = int (*)(int message, void** state, TOOLEVENT* event);
using GrabEntry = int (*)(int kind, int second, int arg);

// ---- Declarations ------------------------------------------------------------

constexpr std::string_view kSpec = "#SPEC";
constexpr std::string_view kQuotes = "''";
// Answers a run may wait for before the host ends it: a tool that keeps
// asking is stopped rather than served forever.
constexpr int kMaxAnswers = 10000;

class DeclarationReader {
 public:
  explicit DeclarationReader(std::string_view line) : s_(line) {}

  std::optional<ToolDeclaration> read(std::string* error) {
    ToolDeclaration d;
    bool axisSeen[3] = {false, false, false};
    if (s_.substr(0, kSpec.size()) != kSpec) return fail(error, "the first line does not start with #SPEC");
    pos_ = kSpec.size();
    if (pos_ < s_.size() && !isBlank(s_[pos_])) return fail(error, "the first line does not start with #SPEC");
    for (skipBlanks(); pos_ < s_.size(); skipBlanks()) {
      const std::string_view option = word();
      bool ok = true;
      if (option == "-name") ok = quoted(d.name);
      else if (option == "-realname") ok = quoted(d.realName);
      else if (option == "-import") d.importer = true;
      else if (option == "-export") d.exporter = true;
      else if (option == "-driver") d.driver = true;
      else if (option == "-default") d.isDefault = true;
      else if (option == "-grab") d.grab = true;
      else if (option == "-ext") ok = quoted(d.extension);
      else if (option == "-creator") ok = quoted(d.creator);
      else if (option == "-type") ok = quoted(d.type);
      else if (option == "-scale") ok = scale(d.scale);
      else if (option == "-X" || option == "-Y" || option == "-Z") ok = axis(d, option[1] - 'X', axisSeen);
      else return fail(error, "unknown option " + std::string(option));
      if (!ok) return fail(error, "bad value of " + std::string(option));
    }
    if (d.name.empty()) return fail(error, "no -name");
    if (d.extension.size() > kMaxExtension) return fail(error, "-ext is longer than 10 characters");
    const bool anyAxis = axisSeen[0] || axisSeen[1] || axisSeen[2];
    if (anyAxis && !(axisSeen[0] && axisSeen[1] && axisSeen[2] && isPermutation(d.axis)))
      return fail(error, "-X, -Y and -Z do not name each axis once");
    return d;
  }

 private:
  static bool isBlank(char c) { return c == ' ' || c == '\t'; }
  static bool isPermutation(const int (&axis)[3]) {
    return axis[0] != axis[1] && axis[0] != axis[2] && axis[1] != axis[2];
  }
  static std::nullopt_t fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return std::nullopt;
  }

  void skipBlanks() {
    while (pos_ < s_.size() && isBlank(s_[pos_])) ++pos_;
  }
  std::string_view word() {
    const size_t start = pos_;
    while (pos_ < s_.size() && !isBlank(s_[pos_])) ++pos_;
    return s_.substr(start, pos_ - start);
  }
  bool quoted(std::string& out) {
    skipBlanks();
    if (s_.substr(pos_, kQuotes.size()) != kQuotes) return false;
    const size_t start = pos_ + kQuotes.size();
    const size_t end = s_.find(kQuotes, start);
    if (end == std::string_view::npos) return false;
    out = std::string(s_.substr(start, end - start));
    pos_ = end + kQuotes.size();
    return true;
  }
  bool scale(double& out) {
    skipBlanks();
    const std::string text(word());
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end || !std::isfinite(v) || v <= 0) return false;
    out = v;
    return true;
  }
  bool axis(ToolDeclaration& d, int fileAxis, bool (&seen)[3]) {
    std::string w;
    if (!quoted(w)) return false;
    int sign = 1;
    if (w.rfind("not", 0) == 0) {
      sign = -1;
      w.erase(0, 3);
    }
    if (w.size() != 1 || w[0] < 'X' || w[0] > 'Z') return false;
    d.axis[fileAxis] = w[0] - 'X';
    d.sign[fileAxis] = sign;
    seen[fileAxis] = true;
    return true;
  }

  std::string_view s_;
  size_t pos_ = 0;
};

// ---- Registry -------------------------------------------------------------------

struct Declared {
  int toolId;
  ToolDeclaration declaration;
  std::string library;  // file name without ".so"
  std::string path;
  ToolEntry entry;      // null for a tool without a loaded module
  GrabEntry grab;       // the entry of a module declared -grab, else null
};
std::deque<Declared> gDeclared;

const Declared* declaredById(int toolId) {
  for (const Declared& d : gDeclared)
    if (d.toolId == toolId) return &d;
  return nullptr;
}

std::string libraryOf(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0) name.resize(name.size() - 3);
  return name;
}

// ---- Loading ------------------------------------------------------------------------

// The ELF class of the host's own build: a module of the other class cannot
// be loaded anyway.
#if UINTPTR_MAX == UINT64_MAX
using ElfHeader = Elf64_Ehdr;
using ElfSegment = Elf64_Phdr;
constexpr unsigned char kElfClass = ELFCLASS64;
#else
using ElfHeader = Elf32_Ehdr;
using ElfSegment = Elf32_Phdr;
constexpr unsigned char kElfClass = ELFCLASS32;
#endif

// Reads exactly size bytes at offset; false on a short read.
bool readAt(int fd, void* to, size_t size, uint64_t offset) {
  auto* bytes = static_cast<char*>(to);
  while (size) {
    const ssize_t n = pread(fd, bytes, size, off_t(offset));
    if (n <= 0) return false;
    bytes += n;
    size -= size_t(n);
    offset += uint64_t(n);
  }
  return true;
}

// Empty when the file can be handed to dlopen: an ELF shared object of the
// host's class whose program headers and loadable segments lie inside the
// file.  dlopen maps a segment past the end of a truncated file and the
// first touch of it kills the process (SIGBUS), so that is checked first.
// *span is the address range its loadable segments take, from the first
// one's start to the end of the last one's memory.
// A gigabyte, far beyond any plug-in's code and data.
constexpr uint64_t kMaxModuleSpan = uint64_t(1) << 30;
std::string moduleDefect(const std::string& path, uint64_t* span) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat st;
  if (fstat(fd, &st) != 0) return std::strerror(errno);
  const uint64_t size = uint64_t(st.st_size);
  ElfHeader header;
  if (!readAt(fd, &header, sizeof header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
    return "not an ELF file";
  if (header.e_ident[EI_CLASS] != kElfClass || header.e_type != ET_DYN) return "not a shared object of this host";
  if (header.e_phentsize != sizeof(ElfSegment) || header.e_phoff > size ||
      uint64_t(header.e_phnum) * sizeof(ElfSegment) > size - header.e_phoff)
    return "damaged: the program headers lie outside the file";
  uint64_t first = UINT64_MAX, end = 0;
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    ElfSegment segment;
    if (!readAt(fd, &segment, sizeof segment, header.e_phoff + uint64_t(i) * sizeof segment))
      return "damaged: cannot read its program headers";
    if (segment.p_type != PT_LOAD) continue;
    if (segment.p_offset > size || segment.p_filesz > size - segment.p_offset)
      return "damaged or truncated: a loadable segment lies outside the file";
    if (segment.p_memsz < segment.p_filesz || segment.p_memsz > UINT64_MAX - segment.p_vaddr)
      return "damaged: a loadable segment's size is impossible";
    first = std::min<uint64_t>(first, segment.p_vaddr);
    end = std::max<uint64_t>(end, segment.p_vaddr + segment.p_memsz);
  }
  *span = end > first ? end - first : 0;
  // The loader would ask for the whole span at once, or crash on the way.
  if (*span > kMaxModuleSpan) return "damaged: its loadable segments span more than a plug-in's code and data can";
  return "";
}

// Whether a loader failure in words of memory lies with the module's own
// program headers: the loader names the object it could not map (the
// module, not a library it needs), and the address space still has room
// for the module's whole span, which the headers then make the loader ask
// wrongly for.  Room is looked for without using any.
bool mapRefusedByItsHeaders(const std::string& path, const std::string& loaderError, uint64_t span) {
  if (loaderError.rfind(path + ":", 0) != 0) return false;
  void* room = mmap(nullptr, size_t(span), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) return false;
  munmap(room, size_t(span));
  return true;
}

// The loader's words for a library it could not map: the module is whole
// (moduleDefect), so the address space ran out, for it or for a library it
// needs.  The loader keeps no errno for its caller.
bool lackOfMemory(const std::string& loaderError) {
  for (const char* words : {"failed to map segment from shared object", "cannot map zero-fill pages",
                            "cannot allocate memory", "Cannot allocate memory"})
    if (loaderError.find(words) != std::string::npos) return true;
  return false;
}

// ---- Runs -----------------------------------------------------------------------

KRUN_AlrtAlert gForwardAlert = nullptr;

// The kernel's alerts of a run go to its report, then to the host's alert.
int recordAlert(int message) {
  if (detail::gRun) detail::gRun->report->alerts.push_back({message, msgGetMessage(message)});
  return gForwardAlert ? gForwardAlert(message) : 0;
}

// Serves one run: the run is current and the kernel's alerts are recorded
// while this lives.
class RunScope {
 public:
  explicit RunScope(detail::ToolRun* run) : saved_(detail::gRun), alert_(_KRUN_alrtAlert) {
    detail::gRun = run;
    if (_KRUN_alrtAlert != recordAlert) {
      gForwardAlert = _KRUN_alrtAlert;
      _KRUN_alrtAlert = recordAlert;
    }
  }
  ~RunScope() {
    detail::gRun = saved_;
    _KRUN_alrtAlert = alert_;
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

 private:
  detail::ToolRun* saved_;
  KRUN_AlrtAlert alert_;
};

// The printer's documents go to the run's print file while the run lasts.
class PrinterOutputScope {
 public:
  explicit PrinterOutputScope(const std::string& path) { platformSetPrinterOutput(path.c_str()); }
  ~PrinterOutputScope() { platformSetPrinterOutput(nullptr); }
  PrinterOutputScope(const PrinterOutputScope&) = delete;
  PrinterOutputScope& operator=(const PrinterOutputScope&) = delete;
};

// The current view's lens fields, cleared: a tool that reads a viewpoint
// sets them (the view's lensAngle and lensMirrored); they stay the tool's
// word to the host only for the length of its run.
void clearViewLens() {
  if (VIEW3D* view = GET_VIEW()) {
    view->lensAngle = 0;
    view->lensMirrored = 0;
    view->lensStretch = 0;
  }
}

// A lens a tool set on the current view becomes the host's lens (the
// window's angle and mirror), so that a viewpoint read and written again
// keeps its field of view, and the view's focal factor the lens's on its
// viewport.
void takeLensAngle() {
  VIEW3D* view = GET_VIEW();
  if (!view) return;
  const double angle = view->lensAngle;
  const bool mirrored = view->lensMirrored;
  const double stretch = view->lensStretch;
  clearViewLens();
  if (!(angle > 0 && angle < kPi)) return;
  setLens(angle, mirrored, stretch);
  view->focal = focalFactorFor(view->viewportWidth, view->viewportHeight);
  Init_view(view);
}

// The report of a run refused before it started.
RunReport refusedRun(const char* why) {
  RunReport report;
  errSetStrError(why);
  report.openResult = -1;
  report.lastError = errGetLongError();
  return report;
}

detail::ToolRun newRun(int toolId, const RunOptions& options, RunReport* report) {
  detail::ToolRun run;
  run.toolId = toolId;
  run.options = options;
  run.report = report;
  return run;
}

int deliver(ToolEntry entry, detail::ToolRun& run, void** state, const detail::PendingMessage& m) {
  run.event = TOOLEVENT{m.sender, 0, m.item};
  run.eventText = m.text;
  const int result = entry(m.message, state, &run.event);
  if (m.message == kToolPrintEnd) detail::endPrintRun();
  return result;
}

}  // namespace

std::optional<ToolDeclaration> parseDeclaration(std::string_view text, std::string* error) {
  const size_t end = text.find_first_of("\r\n");
  return DeclarationReader(text.substr(0, end)).read(error);
}

int registerTool(const ToolDeclaration& declaration, const std::string& path, void* module) {
  // Only an importer's new objects are surely nobody's after it failed:
  // other tools make objects that older objects' control records own
  // (smoothing levels), out of the host's sight.
  gReleaseAfterFailure = [](int toolId) {
    const ToolDeclaration* d = findDeclaration(toolId);
    return d && d->importer;
  };
  for (const Declared& d : gDeclared)
    if (d.declaration.name == declaration.name) return 0;
  const int id = registerTool(declaration.name, path, module);
  EXT_TOOL* record = findTool(id);
  record->realNameId = msgAddExtMessage(declaration.realName.c_str());
  std::memset(record->extension, 0, sizeof record->extension);
  std::memcpy(record->extension, declaration.extension.data(), std::min(declaration.extension.size(), kMaxExtension));
  if (declaration.driver) {
    record->dpi = kHostPrintDpi;
    std::memcpy(record->pageMetrics, kHostPageMetrics, sizeof record->pageMetrics);
    record->colour = 1;
  }
  ToolEntry entry = module ? reinterpret_cast<ToolEntry>(dlsym(module, "toolSHL")) : nullptr;
  GrabEntry grab = module && declaration.grab ? reinterpret_cast<GrabEntry>(dlsym(module, "toolGRAB")) : nullptr;
  gDeclared.push_back({id, declaration, libraryOf(path), path, entry, grab});
  return id;
}

const ToolDeclaration* findDeclaration(int toolId) {
  const Declared* d = declaredById(toolId);
  return d ? &d->declaration : nullptr;
}

int findToolByName(std::string_view name) {
  for (const Declared& d : gDeclared)
    if (d.declaration.name == name) return d.toolId;
  for (const Declared& d : gDeclared)
    if (d.library == name) return d.toolId;
  return 0;
}

std::string libraryName(int toolId) {
  const Declared* d = declaredById(toolId);
  return d ? d->library : "";
}

std::string curveFormats() {
  constexpr int kHoldsCurves = 1 + int(kyrelplugin::Holds::kCurvesAndShapes);
  std::string list;
  for (const Declared& d : gDeclared) {
    if (!d.declaration.exporter || !d.entry || d.entry(kToolHolds, nullptr, nullptr) != kHoldsCurves) continue;
    if (!list.empty()) list += ", ";
    list += d.declaration.realName + " (" + d.declaration.extension + ")";
  }
  return list;
}

std::vector<int> declaredTools() {
  std::vector<int> ids;
  for (const Declared& d : gDeclared) ids.push_back(d.toolId);
  return ids;
}

namespace {

constexpr char kPluginPathVariable[] = "KYREL_PLUGIN_PATH";

const char* pluginPathVariable() {
  const char* env = std::getenv(kPluginPathVariable);
  return env && *env ? env : nullptr;
}

}  // namespace

std::string pluginDirectory(const char* option) {
  if (option && *option) return option;
  if (const char* env = pluginPathVariable()) return env;
  return KYREL_PLUGIN_DIR;
}

const char* pluginDirectorySource(const char* option) {
  if (option && *option) return "--plugins";
  if (pluginPathVariable()) return kPluginPathVariable;
  return "the build";
}

std::vector<PluginLoad> loadPlugins(const std::string& directory) {
  bindTools();
  std::vector<PluginLoad> loads;
  std::error_code ec;
  std::vector<std::string> paths;
  for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".so" && it->is_regular_file(ec)) paths.push_back(it->path().string());
  if (ec) {
    loads.push_back({directory, 0, ec.message()});
    return loads;
  }
  std::sort(paths.begin(), paths.end());
  for (const std::string& path : paths) {
    PluginLoad& load = loads.emplace_back(PluginLoad{path, 0, ""});
    const auto loaded = std::find_if(gDeclared.begin(), gDeclared.end(), [&](const Declared& d) { return d.path == path; });
    if (loaded != gDeclared.end()) {
      load.toolId = loaded->toolId;
      continue;
    }
    uint64_t span = 0;
    load.error = moduleDefect(path, &span);
    if (!load.error.empty()) continue;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      const char* why = dlerror();
      load.error = why ? why : "cannot load";
      if (lackOfMemory(load.error) && mapRefusedByItsHeaders(path, load.error, span))
        load.error = "damaged: its program headers ask for a mapping that cannot be made (" + load.error + ")";
      else
        load.outOfMemory = lackOfMemory(load.error);
      continue;
    }
    const KYREL_RESOURCE* messages = platformFindResource(module, "VOST", "MESSAGES");
    std::optional<ToolDeclaration> declaration;
    const bool shl = dlsym(module, "toolSHL"), grab = dlsym(module, "toolGRAB");
    if (!shl && !grab) load.error = "no toolSHL entry";
    else if (!messages) load.error = "no MESSAGES resource";
    else declaration = parseDeclaration(std::string_view(reinterpret_cast<const char*>(messages->bytes), messages->size),
                                        &load.error);
    // A grab tool is entered through toolGRAB alone, any other through toolSHL.
    if (declaration && !(declaration->grab ? grab : shl)) {
      load.error = declaration->grab ? "declared -grab without a toolGRAB entry" : "no toolSHL entry";
      declaration.reset();
    }
    if (declaration) {
      load.toolId = registerTool(*declaration, path, module);
      if (!load.toolId) load.error = "a tool named " + declaration->name + " is already registered";
    }
    if (!load.toolId) dlclose(module);
  }
  return loads;
}

RunReport runPlugin(int toolId, const std::string& command, const RunOptions& options) {
  RunReport report;
  const Declared* declared = declaredById(toolId);
  if (!declared || !declared->entry) return refusedRun("the tool is not a loaded plug-in");
  bindTools();
  const ToolEntry entry = declared->entry;
  detail::ToolRun run = newRun(toolId, options, &report);
  {
    RunScope scope(&run);
    PrinterOutputScope printer(options.printFile);
    clearViewLens();
    void* state = nullptr;
    report.outcome = runTool(toolId, [&] {
      struct FailureSeam {
        explicit FailureSeam(long n) : armed(n > 0) {
          if (armed) geokernTestFailAllocFrom(n);
        }
        ~FailureSeam() {
          if (armed) geokernTestFailAllocFrom(0);
        }
        bool armed;
      } seam(options.failAllocFrom);
      report.openResult = deliver(entry, run, &state, {kToolOpen, 0, 0, 0, command});
      for (int n = 0; report.openResult == 0 && !run.returned && !run.pending.empty() && n < kMaxAnswers; ++n) {
        const detail::PendingMessage m = std::move(run.pending.front());
        run.pending.pop_front();
        deliver(entry, run, &state, m);
      }
      entry(kToolExit, &state, nullptr);
    });
    takeLensAngle();
  }
  report.returned = run.returned;
  report.result = run.result.text();
  report.lastError = errGetLongError();
  return report;
}

RunReport runGrab(int toolId, int kind, int arg, const RunOptions& options) {
  RunReport report;
  const Declared* declared = declaredById(toolId);
  if (!declared || !declared->grab) return refusedRun("the tool is not a loaded grab plug-in");
  bindTools();
  detail::ToolRun run = newRun(toolId, options, &report);
  {
    RunScope scope(&run);
    report.outcome = runTool(toolId, [&] { report.openResult = declared->grab(kind, 0, arg); });
  }
  report.returned = run.returned;
  report.lastError = errGetLongError();
  return report;
}

}  // namespace kyrelhost
