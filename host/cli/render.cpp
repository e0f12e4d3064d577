// kyrel render: a picture of the scene as its view shows it.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cli.h"
#include "geokern/picture.h"
#include "geokern/window.h"
#include "kyrelhost/host.h"
#include "kyrelhost/render.h"

namespace kyrelcli {

namespace {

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

// The format of OUTPUT's extension (any case); -1, after saying why, when
// none: OUTPUT is missing when the one file named is an existing file
// that is no picture (the scene to read), else the known extensions are
// listed.
int pictureFormat(const RenderArgs& a) {
  const std::string ext = std::filesystem::path(a.output).extension().string();
  for (const auto& [known, format] : kPictureExtensions)
    if (strcasecmp(ext.c_str(), known) == 0) return format;
  std::error_code ec;
  if (!a.input && !a.sample && std::filesystem::is_regular_file(a.output, ec)) {
    std::fprintf(stderr, "kyrel: render needs OUTPUT, the picture to write, after INPUT '%s'\n", a.output);
    return -1;
  }
  std::fprintf(stderr, "kyrel: the extension '%s' names no picture format; known extensions:", ext.c_str());
  for (const auto& [known, format] : kPictureExtensions) std::fprintf(stderr, " %s", known);
  std::fputc('\n', stderr);
  return -1;
}

int render(const RenderArgs& a) {
  kyrelhost::PictureSettings settings;
  if (!pictureSettings(a, &settings)) return kExitUsage;
  const int format = pictureFormat(a);
  if (format < 0 || !outputIsNotInput(a.input, a.output)) return kExitUsage;
  if (const int status = loadPluginFolder(a.plugins, a.quiet)) return status;
  SceneSource source;
  if (const int status = chooseSource(a.sample, a.input, &source)) return status;
  const std::string output = absolutePath(a.output);
  if (output.empty()) return kExitFailed;
  if (const int status = checkInput(&source)) return status;

  quietHost(a.quiet);
  // The window's view is the picture: a scene without a camera of its own
  // is framed for the picture's sides.
  kyrelhost::WindowSettings frame;
  frame.viewportWidth = settings.width;
  frame.viewportHeight = settings.height;
  WINDOW3D* window = kyrelhost::openWindow(frame);
  std::vector<int> ids;
  bool ok = showSource(source, false, &ids);
  const bool outputRead = ok && !outputWasNotRead(output, a.output);
  ok = ok && !outputRead;
  std::string why;
  if (ok && !kyrelhost::renderPicture(window, settings, output, format, &why)) {
    std::fprintf(stderr, "kyrel: render failed: %s\n", namedAsGiven(why, output, a.output).c_str());
    ok = false;
  }
  kyrelhost::closeWindow(window);
  if (ok) std::printf("%s\n", a.output);
  return ok ? 0 : outputRead ? kExitUsage : kExitFailed;
}

}  // namespace

int renderCommand(int argc, char** argv) {
  RenderArgs args;
  if (!renderArgs(argc, argv, &args)) return usageError(argv[1]);
  return render(args);
}

}  // namespace kyrelcli
