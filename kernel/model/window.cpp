// The scene query of the current window, the window fields the foundation
// reads, and the windows' document names.
#include <map>
#include <string>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/document.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/window.h"
#include "layer_foundation.h"

namespace {

// The array last handed out by winGetScene; untracked, kernel-owned.
ARRAY gLastScene = nullptr;

std::map<const WINDOW3D*, std::string> gDocumentNames;

}  // namespace

ARRAY winGetScene(uint8_t visibleOnly) {
  garbyEnterSafe();
  Free(gLastScene);
  gLastScene = nullptr;
  if (gWindow && gWindow->scene) {
    ARRAY scene = gWindow->scene;
    gLastScene = arrayCopy(scene);
    if (visibleOnly)
      for (int i = 0, n = arraySize(scene); i < n; ++i) {
        GEN3D* obj = static_cast<GEN3D*>(scene[i]);
        if (!(obj->status & kStatusVisible)) gLastScene = arraySubEntry(gLastScene, obj);
      }
  }
  garbyGoOutSafe();
  return gLastScene;
}

void winSetDocumentName(const WINDOW3D* window, const char* name) {
  if (!window) return;
  if (name && *name) gDocumentNames[window] = name;
  else gDocumentNames.erase(window);
}

const char* winGetDocumentName(const WINDOW3D* window) {
  const auto it = gDocumentNames.find(window);
  return it == gDocumentNames.end() ? "" : it->second.c_str();
}

namespace geokern {

bool windowWorldScale(WINDOW3D* window, float* scale) {
  if (!window || !scale) return false;
  *scale = window->worldScale;
  return true;
}

void windowClearUnitWord(WINDOW3D* window) {
  if (window) window->unitWord = 0;
}

}  // namespace geokern
