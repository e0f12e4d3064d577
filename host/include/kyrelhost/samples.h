// The built-in sample scenes that `kyrel export` writes, shown in a window
// the way the exporters expect to find a scene: in the window's scene,
// with the current view framed on it.
#pragma once

#include <span>
#include <string_view>

#include "geokern/types.h"

namespace kyrelhost {

struct SampleScene {
  const char* name;
  const char* description;
  // A new tree made in the current window, not yet in its scene.
  GEN3D* (*build)();
};

// Every built-in scene; the first is the default.
std::span<const SampleScene> sampleScenes();
// The scene of that name; null when none.
const SampleScene* findSampleScene(std::string_view name);

// Builds the scene in the current window, adds it to the window's scene and
// frames the current view on the visible scene.  Needs a window with a
// view (openWindow).
void showSampleScene(const SampleScene& sample);

}  // namespace kyrelhost
