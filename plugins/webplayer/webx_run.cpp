// The web-player export's OPEN, its paths and the run that writes the
// three files as one output run.
#include <zlib.h>

#include <cstring>
#include <limits>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "geokern/prefs.h"
#include "geokern/units.h"
#include "kyrelplugin/entry.h"
#include "kyrelplugin/file_space.h"
#include "toolhost/toolhost.h"
#include "webplayer/webx.h"

namespace webx {

namespace {


// Raw bytes handed to deflate at a time (its input count is 32-bit) and
// the compressed block written at a time.
constexpr size_t kDeflateInput = size_t(1) << 30;
constexpr size_t kDeflateOutput = size_t(1) << 16;
// windowBits of deflateInit2 asking for a gzip wrapper (15 + 16).
constexpr int kGzipWindowBits = 31;
constexpr int kDeflateMemLevel = 8;

// The copy includes the terminating zero, hence size + 1. It comes from Alloc, so it has to be
// released with Free, which ~RunFields does for both names.
char* kernelCopy(const std::string& text) {
  auto* copy = static_cast<char*>(Alloc(1, text.size() + 1));
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The fields of the state that live for one run only.
class RunFields {
 public:
  explicit RunFields(WebExportState* state) : state_(state) {}
  // Runs on every way out of exportWebScene, so a failed run leaves no stale file pointer, name or
  // failed flag in the state. The shapes and the path are not touched here: toolOPEN passes them
  // to endExportRun.
  ~RunFields() {
    Free(state_->baseName);
    Free(state_->geometryName);
    state_->baseName = state_->geometryName = nullptr;
    state_->scene = state_->page = nullptr;
    state_->settings = nullptr;
    state_->failed = false;
  }
  RunFields(const RunFields&) = delete;
  RunFields& operator=(const RunFields&) = delete;

 private:
  WebExportState* state_;
};

}  // namespace

// Scans backwards, so the first dot met is the last one of the name, and the scan stops at a
// separator before it can take a dot from a directory. "/a/b.c/car.v2.z3d" gives base
// "/a/b.c/car.v2", extension ".z3d" and name "car.v2".
void splitPath(const std::string& path, std::string* base, std::string* extension, std::string* name) {
  size_t dot = std::string::npos, start = 0;
  for (size_t i = path.size(); i-- > 0;) {
    if (isSeparator(path[i])) {
      start = i + 1;
      break;
    }
    if (path[i] == '.' && dot == std::string::npos) dot = i;
  }
  // A dot at the very end, as in "car.", or at index 0 of the path starts no extension. The whole
  // path is then the base.
  if (dot != std::string::npos && (dot + 1 == path.size() || dot == 0)) dot = std::string::npos;
  const size_t end = dot == std::string::npos ? path.size() : dot;
  *base = path.substr(0, end);
  *extension = path.substr(end);
  *name = path.substr(start, end - start);
}

WebPaths exportPaths(const std::string& path) {
  std::string base, extension, name;
  splitPath(path, &base, &extension, &name);
  // The base ends with the name, so cutting the name's length off leaves the directory with its
  // separator, or an empty string for a bare file name.
  const std::string directory = base.substr(0, base.size() - name.size());
  // No side file replaces a file the import read: each takes the next
  // free name, which the file naming it (the page its scene, the scene its
  // stream) then carries.
  const kyrelplatform::SideName scene = kyrelplatform::sideFileName(directory, name, ".xml");
  const kyrelplatform::SideName page = kyrelplatform::sideFileName(directory, name, ".htm");
  WebPaths paths;
  // With an extension the user has named the geometry file, so that path is used as given and
  // keeps the default kReplace claim. Without one, the name goes through sideFileName like the two
  // side files.
  if (extension.empty()) {
    const kyrelplatform::SideName geometry = kyrelplatform::sideFileName(directory, name, ".z3d");
    paths.geometryName = geometry.name;
    paths.geometryClaim = geometry.claim;
    paths.geometry = directory + geometry.name;
  } else {
    paths.geometryName = name + extension;
    paths.geometry = path;
  }
  paths.scene = directory + scene.name;
  paths.sceneClaim = scene.claim;
  paths.page = directory + page.name;
  paths.pageClaim = page.claim;
  // Taken from the scene's final name, not from the path: if sideFileName answered "car_1.xml",
  // the base name is "car_1".
  paths.baseName = scene.name.substr(0, scene.name.size() - std::strlen(".xml"));
  return paths;
}

POINT3D transformPoint(const POINT3D* p) {
  const POINT3D q = kyrelplugin::toFileSpace(*p);
  // Without preferences the coordinates are taken as kUnitPlain and still go through the
  // conversion to metres.
  const int unit = gPrefsPtr ? gPrefsPtr->lengthUnit : kUnitPlain;
  // Metres already: the round trip through world units would lose bits.
  if (unit == kUnitMetre) return q;
  return {unitConvertUnitToUnit(unit, kUnitMetre, q.x), unitConvertUnitToUnit(unit, kUnitMetre, q.y),
          unitConvertUnitToUnit(unit, kUnitMetre, q.z)};
}

bool compressStream(const std::string& raw, kyrelplugin::OutputFile* out) {
  // The zeroed structure leaves the allocator callbacks null, which makes zlib use its own;
  // deflateInit2 reads them, so they must be set before the call.
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kDeflateMemLevel, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    errSetStrError("web-player export: the compressor cannot start");
    return false;
  }
  // The sum covers the uncompressed bytes and is itself compressed as the last four bytes of the
  // gzip content. A sum of 0x0713DE15 is stored as 15 DE 13 07.
  const uint32_t sum = z3dChecksum(unsigned(raw.size()), reinterpret_cast<const unsigned char*>(raw.data()));
  const unsigned char trailer[4] = {uint8_t(sum), uint8_t(sum >> 8), uint8_t(sum >> 16), uint8_t(sum >> 24)};
  unsigned char block[kDeflateOutput];
  bool ok = true;
  // The raw bytes in pieces deflate can count, then the checksum, then the end.
  auto feed = [&](const unsigned char* data, size_t size, int flush) {
    // A do loop, so that deflate is called at least once even for zero bytes.
    do {
      const size_t piece = std::min(size, kDeflateInput);
      z.next_in = const_cast<unsigned char*>(data);
      z.avail_in = uInt(piece);
      // The caller's flush mode applies to the last piece only; finishing on an earlier one would
      // end the gzip stream before all the data is in.
      const int mode = piece == size ? flush : Z_NO_FLUSH;
      int result;
      do {
        z.next_out = block;
        z.avail_out = sizeof block;
        result = deflate(&z, mode);
        // Only Z_STREAM_ERROR is fatal here. When the output block was filled exactly, the extra
        // call may find nothing to do and answer Z_BUF_ERROR, which is harmless.
        if (result == Z_STREAM_ERROR) return false;
        if (!out->write(block, sizeof block - z.avail_out)) return false;
      } while (z.avail_out == 0);
      if (mode == Z_FINISH && result != Z_STREAM_END) return false;
      data += piece;
      size -= piece;
    } while (size > 0);
    return true;
  };
  ok = feed(reinterpret_cast<const unsigned char*>(raw.data()), raw.size(), Z_NO_FLUSH) &&
       feed(trailer, sizeof trailer, Z_FINISH);
  // The lambda returns instead of leaving the function, so this is reached after a failure too and
  // the compressor's memory is released.
  deflateEnd(&z);
  // If the output file itself has failed, the last error is left as it stands; this message is for
  // failures of the compressor.
  if (!ok && out->good()) errSetStrError("web-player export: the geometry stream cannot be compressed");
  return ok;
}

bool openExportFiles(WebExportState* state, const char* path, kyrelplugin::OutputRun* run,
                     kyrelplugin::OutputFile** geometry) {
  if (!path || !*path) {
    errSetStrError("web-player export: no output path");
    return false;
  }
  const WebPaths paths = exportPaths(path);
  // A path such as "car.xml" is its own geometry path and also yields "car.xml" as the scene. This
  // is checked before any file is created.
  if (paths.geometry == paths.scene || paths.geometry == paths.page) {
    const std::string why = "web-player export: " + paths.geometry + " would be both the geometry and the " +
                            (paths.geometry == paths.scene ? "scene file" : "page");
    errSetStrError(why.c_str());
    return false;
  }
  kyrelplugin::OutputFile* made = run->create(paths.geometry.c_str(), nullptr, paths.geometryClaim);
  // The creations are chained, so the first failure skips the rest. The names are allocated only
  // after all three files exist, and *geometry is set only then.
  if (!made || !(state->scene = run->create(paths.scene.c_str(), nullptr, paths.sceneClaim)) ||
      !(state->page = run->create(paths.page.c_str(), nullptr, paths.pageClaim))) {
    state->scene = state->page = nullptr;
    return false;
  }
  *geometry = made;
  state->baseName = kernelCopy(paths.baseName);
  state->geometryName = kernelCopy(paths.geometryName);
  return true;
}

bool exportWebScene(WebExportState* state, ARRAY shapes, const char* path) {
  kyrelplugin::CLocaleScope cLocale;
  // Declared before the output run, so it is destroyed after it: the run ends first, then the
  // state's pointers to its files are cleared.
  RunFields fields(state);
  kyrelplugin::OutputRun run;
  kyrelplugin::OutputFile* geometry = nullptr;
  if (!openExportFiles(state, path, &run, &geometry)) return false;
  state->shapes = shapes;
  state->settings = gWindow ? gWindow->playerSettings : nullptr;

  // The scene's head has to come first, because writeGeometryStream adds the camera, lights and
  // solids to the same scene file while it walks the objects. Each early return below skips
  // commitAll, so no file appears.
  writePageAndSceneHead(state);
  std::string raw;
  if (!writeGeometryStream(state, &raw) || state->failed) return false;
  if (!compressStream(raw, geometry)) return false;
  return run.commitAll();
}

int toolOPEN(void** slot, TOOLEVENT* event) {
  // The state is stored in the slot before anything can return, so it is reachable from there even
  // when the "save" argument is missing.
  auto* state = static_cast<WebExportState*>(Alloc(1, sizeof(WebExportState)));
  *slot = state;
  const char* command = _TRUN_protoGetResult(event);
  if (!matchSavePath(command, &state->path)) return kOpenMissingArgument;
  // Hidden objects too: the scene marks them invisible.
  state->shapes = matchShapes(command, false, webx::kFormatHolds);
  if (!state->shapes) {
    _KRUN_alrtAlert(kMsgExportFailed);
  } else if (!exportWebScene(state, state->shapes, state->path)) {
    _KRUN_alrtAlert(kMsgExportFailed);
  }
  // Reached after success and after both alerts alike; a failed export is reported by the alert,
  // not by a return value chosen here.
  return endExportRun(&state->path, &state->shapes);
}

}  // namespace webx
