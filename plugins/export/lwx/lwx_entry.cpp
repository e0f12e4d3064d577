// The LightWave exporter's entry: OPEN places the export; a new directory
// is made and written at once, an existing one is first put to the user as
// a two-button question whose answer arrives in RTRN; EXIT frees the state.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "geokern/array.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "kyrelplatform/output_file.h"
#include "kyrelplugin/entry.h"
#include "lwx/lwx_writer.h"
#include "toolhost/toolhost.h"

namespace {

// LWOB objects hold shapes' polygons; curves are left out.
constexpr kyrelplugin::Holds kFormatHolds = kyrelplugin::Holds::kShapes;
constexpr mode_t kDirectoryMode = 0777;
// The question (the plug-in's text 000) and its two buttons (host texts).
constexpr int kMsgDirectoryExists = pluginMessageId(0);
constexpr int kMsgButtonYes = 26371;
constexpr int kMsgButtonNo = 26627;
constexpr const char* kAnswerYes = "yes";

char* copyText(const std::string& text) {
  char* copy = static_cast<char*>(Alloc(int(text.size() + 1), 1));
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// The run's end: the answer goes back and the shapes are let go.
int endRun(lwx::LWX_STATE* state) {
  _TRUN_protoReturn();
  Free(state->shapes);
  state->shapes = nullptr;
  return 0;
}

// The message texts live in a shared cache: each is copied before the next
// is fetched.
void askToReuse(lwx::LWX_STATE* state) {
  const std::string question = msgGetMessage(kMsgDirectoryExists);
  const std::string yes = msgGetMessage(kMsgButtonYes);
  const std::string no = msgGetMessage(kMsgButtonNo);
  state->asking = true;
  _TRUN_alrtMakeAlert2(question.c_str(), state->directory, yes.c_str(), no.c_str());
}

int lwxOPEN(void** slot, TOOLEVENT* event) {
  auto* state = static_cast<lwx::LWX_STATE*>(Alloc(1, sizeof(lwx::LWX_STATE)));
  *slot = state;
  const char* text = _TRUN_protoGetResult(event);
  char* path = nullptr;
  if (!matchSavePath(text, &path)) return kOpenMissingArgument;
  state->shapes = matchShapes(text, false, kFormatHolds);
  lwx::LWX_PLACE place;
  const bool placed = state->shapes && lwx::placeExport(path, &place);
  Free(path);
  if (!placed) {
    _KRUN_alrtAlert(kMsgExportFailed);
    return endRun(state);
  }
  state->directory = copyText(place.directory);
  state->sceneName = copyText(place.sceneName);
  if (place.exists) {
    askToReuse(state);
    return 0;
  }
  if (!kyrelplatform::makeOutputDirectory(state->directory, kDirectoryMode)) {
    _KRUN_alrtAlert(kMsgExportFailed);
  } else if (!lwx::writeLightwave(state)) {
    // The failed run left the new directory empty: it goes too.
    rmdir(state->directory);
    _KRUN_alrtAlert(kMsgExportFailed);
  }
  return endRun(state);
}

int lwxRTRN(void* slotState, TOOLEVENT* event) {
  auto* state = static_cast<lwx::LWX_STATE*>(slotState);
  if (!state || !state->asking) return 0;
  state->asking = false;
  const char* answer = _TRUN_protoGetResult(event);
  if (answer && std::strcmp(answer, kAnswerYes) == 0 && !lwx::writeLightwave(state))
    _KRUN_alrtAlert(kMsgExportFailed);
  return endRun(state);
}

int lwxEXIT(void** slot) {
  auto* state = static_cast<lwx::LWX_STATE*>(*slot);
  if (state) {
    arrayFreeArray(state->usedNames);
    Free(state->shapes);
    Free(state->directory);
    Free(state->sceneName);
  }
  return standardEXIT(slot);
}

}  // namespace

const TOOL_HANDLERS kToolHandlers = {lwxOPEN, lwxEXIT, lwxRTRN, nullptr, nullptr, nullptr, nullptr, nullptr, kFormatHolds};
