// Window records of the stand-in host.
#include <cstring>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/layer.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/window.h"
#include "kyrelhost/host.h"

namespace kyrelhost {
namespace {

constexpr int kPaletteStep = 3;
constexpr float kDefaultWorldScale = 1.0f;

void fillPalette(WINDOW3D* w) {
  for (int i = 0; i < kPaletteSize; ++i) {
    w->palette[i][0] = uint8_t(i);
    w->palette[i][1] = uint8_t(255 - i);
    w->palette[i][2] = uint8_t((kPaletteStep * i) % 256);
  }
}

}  // namespace

WINDOW3D* openWindow(const WindowSettings& settings) {
  layerInit();
  // The host's records outlive every tool: they are made untracked.
  garbyEnterSafe();
  auto* w = static_cast<WINDOW3D*>(Alloc(1, sizeof(WINDOW3D)));
  fillPalette(w);
  w->firstColour = settings.firstColour;
  w->colourCount = settings.colourCount;
  w->shadesPerColour = settings.shadesPerColour;
  w->worldScale = kDefaultWorldScale;
  const size_t n = settings.activeLayer.size();
  w->activeLayerName = static_cast<char*>(Alloc(int(n + 1), 1));
  std::memcpy(w->activeLayerName, settings.activeLayer.c_str(), n);
  garbyGoOutSafe();
  gWindow = w;
  return w;
}

void closeWindow(WINDOW3D* window) {
  if (!window) return;
  WINDOW3D* saved = gWindow;
  gWindow = window;
  Libere_scene();
  garbyEnterSafe();
  Free(window->allObjects);
  arrayFreeArray(window->layers);
  Free(window->activeLayerName);
  Free(window->views);
  Free(window);
  garbyGoOutSafe();
  gWindow = saved == window ? nullptr : saved;
}

void addToScene(WINDOW3D* window, GEN3D* obj) {
  garbyEnterSafe();
  window->scene = arrayAddEntry(window->scene, obj);
  garbyGoOutSafe();
}

}  // namespace kyrelhost
