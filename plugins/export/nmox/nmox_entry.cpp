// The Virtools exporter's entry: OPEN starts the scene-object layer for the
// run and ends it whatever happens, with a state record of the exporter's
// own; EXIT frees the record.
#include <limits.h>
#include <unistd.h>

#include <array>
#include <string>

#include "geokern/fileio.h"
#include "geokern/memory.h"
#include "kyrelplugin/entry.h"
#include "nmox/nmox_writer.h"
#include "toolhost/toolhost.h"

namespace {

// The scene-object layer's meshes hold faces: a curve is left out (a top-level
// one) or kept as its points alone (in a group), never as a line.
constexpr kyrelplugin::Holds kFormatHolds = kyrelplugin::Holds::kShapesAndGroupedCurvePoints;

constexpr const char* kInitFailedText = "Problèmes initialisation CK \n\n verifier que les DLLs vx3D_D3D";
constexpr const char* kInitFailedCaption = "Kyrel2Nemo";
constexpr int kInitFlags = 0;
constexpr int kInitRenderFlags = 3;

// The running program's directory with its final '/', where the layer
// looks for render engines; empty when the link cannot be read.
void programDirectory(char out[PATH_MAX]) {
  char program[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", program, sizeof program - 1);
  program[n > 0 ? n : 0] = '\0';
  ioGetPathFromFile(program, out);
}

// Starts the layer; on failure tells the user, as the layer's installation
// is at fault.
bool startLayer() {
  char directory[PATH_MAX];
  programDirectory(directory);
  const kyrelck::CkResult parsed = kyrelck::CKParseRenderDll(directory);
  // Engines are looked for, not needed: the count and the text are not used.
  (void)kyrelck::GetRenderEngineCount();
  (void)kyrelck::CKErrorToString(parsed);
  const kyrelck::CkResult result = kyrelck::CKInit(kyrelck::GetDesktopWindow(), kInitFlags, kInitRenderFlags);
  if (result == kyrelck::kCkOk) return true;
  kyrelck::MessageBoxA(nullptr, kInitFailedText, kInitFailedCaption, kyrelck::kMessageBoxOk);
  errSetStrError((std::string("cannot start the scene-object layer: ") + kyrelck::CKErrorToString(result)).c_str());
  return false;
}

// The five lists and the layer, released when the run ends, also when a
// fatal error unwinds it, so that the next run can start the layer again.
class LayerRun {
 public:
  explicit LayerRun(nmox::NMO_STATE* state) : state_(state) {}
  ~LayerRun() {
    for (kyrelck::CKObjectArray** list : lists()) {
      DeleteCKObjectArray(*list);
      *list = nullptr;
    }
    kyrelck::CKEnd();
  }
  LayerRun(const LayerRun&) = delete;
  LayerRun& operator=(const LayerRun&) = delete;

  bool makeLists() {
    for (kyrelck::CKObjectArray** list : lists())
      if (!(*list = kyrelck::CreateCKObjectArray())) return false;
    return true;
  }

 private:
  std::array<kyrelck::CKObjectArray**, 5> lists() {
    return {&state_->meshes, &state_->objects, &state_->lights, &state_->cameras, &state_->groups};
  }
  nmox::NMO_STATE* state_;
};

int nmoOPEN(void** slot, TOOLEVENT* event) {
  auto* state = static_cast<nmox::NMO_STATE*>(Alloc(1, sizeof(nmox::NMO_STATE)));
  *slot = state;
  const char* text = _TRUN_protoGetResult(event);
  if (!matchSavePath(text, &state->path)) return kOpenMissingArgument;
  if (startLayer()) {
    LayerRun run(state);
    state->shapes = matchShapes(text, true, kFormatHolds);
    const bool listed = run.makeLists() || (errSetStrError("the scene-object layer refused a list"), false);
    if (!listed || !state->shapes || !nmox::writeNmo(state, state->shapes, state->path))
      _KRUN_alrtAlert(kMsgExportFailed);
  } else {
    _KRUN_alrtAlert(kMsgExportFailed);
  }
  return endExportRun(&state->path, &state->shapes);
}

}  // namespace

const TOOL_HANDLERS kToolHandlers = {nmoOPEN, exportStateEXIT<nmox::NMO_STATE>,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, kFormatHolds};
