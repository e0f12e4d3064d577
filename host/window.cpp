// Window records of the stand-in host.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/bounds.h"
#include "geokern/document.h"
#include "geokern/layer.h"
#include "geokern/memory.h"
#include "geokern/notify.h"
#include "geokern/object.h"
#include "geokern/views.h"
#include "geokern/window.h"
#include "kyrelhost/host.h"
#include "kyrelhost/render.h"
#include "geokern/vecmath.h"

namespace kyrelhost {
namespace {

constexpr int kPaletteStep = 3;
constexpr float kDefaultWorldScale = 1.0f;

// Symbol shapes: entry 0 the camera, entry n the light type numbered n.
// The kernel joins its generated parts to fixed points of them (0 and 29 of
// a light, 2 and 209 of the camera), so each has at least that many points.
constexpr int kSymbolCount = 6;
constexpr int kLightRings = 5, kLightRingPoints = 6;
constexpr int kCameraRings = 15, kCameraRingPoints = 14;
constexpr double kLightRadius = 6.0, kLightLength = 12.0;
constexpr double kCameraRadius = 10.0, kCameraLength = 30.0;
constexpr int kBernsteinPerSample = 4;

// A tube of rings along -z, its radius shrinking towards the far end, with
// a quad between each pair of neighbouring points of neighbouring rings.
GEN3D* makeTube(int rings, int perRing, double radius, double length) {
  const int n = rings * perRing;
  std::vector<POINT3D> points;
  for (int k = 0; k < rings; ++k) {
    const double r = radius * (1.0 - 0.5 * k / (rings - 1));
    for (int i = 0; i < perRing; ++i) {
      const double a = kTwoPi * i / perRing;
      points.push_back(POINT3D{float(r * std::cos(a)), float(r * std::sin(a)), float(-length * k / (rings - 1))});
    }
  }
  std::vector<int> facets;
  for (int k = 0; k + 1 < rings; ++k)
    for (int i = 0; i < perRing; ++i) {
      const int j = (i + 1) % perRing;
      facets.insert(facets.end(), {4, k * perRing + i, k * perRing + j, (k + 1) * perRing + j, (k + 1) * perRing + i});
    }
  auto* rep = static_cast<REP3D*>(Init_GEN3D(kKindShape, nullptr));
  rep->numPts = n;
  rep->points = static_cast<POINT3D*>(Alloc(n, sizeof(POINT3D)));
  std::copy(points.begin(), points.end(), rep->points);
  rep->numFacets = (rings - 1) * perRing;
  rep->facetLen = int(facets.size());
  rep->facets = static_cast<int*>(Alloc(rep->facetLen, sizeof(int)));
  std::copy(facets.begin(), facets.end(), rep->facets);
  dataUpdateEdges(rep);
  Update_Box_GEN3D(rep);
  return rep;
}

// Made with no window current: the symbols are not the window's objects.
GEN3D** makeSymbols() {
  WINDOW3D* saved = gWindow;
  gWindow = nullptr;
  auto** symbols = static_cast<GEN3D**>(Alloc(kSymbolCount + 1, sizeof(GEN3D*)));
  symbols[0] = makeTube(kCameraRings, kCameraRingPoints, kCameraRadius, kCameraLength);
  for (int i = 1; i < kSymbolCount; ++i) symbols[i] = makeTube(kLightRings, kLightRingPoints, kLightRadius, kLightLength);
  gWindow = saved;
  return symbols;
}

// The four cubic Bernstein values at k / n for k = 1 .. n - 1; null for
// n < 2.
double* bernsteinTable(int n) {
  if (n < 2) return nullptr;
  auto* table = static_cast<double*>(Alloc((n - 1) * kBernsteinPerSample, sizeof(double)));
  for (int k = 1; k < n; ++k) {
    const double t = double(k) / n, s = 1 - t;
    double* row = table + (k - 1) * kBernsteinPerSample;
    row[0] = s * s * s;
    row[1] = 3 * t * s * s;
    row[2] = 3 * t * t * s;
    row[3] = t * t * t;
  }
  return table;
}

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
  w->symbolShapes = makeSymbols();
  w->bezierSamples = settings.bezierSamples;
  w->bezierWeights = bernsteinTable(settings.bezierSamples);
  w->smoothingSamples = settings.smoothingSamples;
  w->smoothingWeights = bernsteinTable(settings.smoothingSamples);
  w->renderContext = openRenderContext();
  gWindow = w;
  PUSH_VIEW();
  New_view(settings.viewportWidth, settings.viewportHeight, nullptr);
  notifyInit();
  garbyGoOutSafe();
  return w;
}

void closeWindow(WINDOW3D* window) {
  winSetDocumentName(window, nullptr);
  if (!window) return;
  WINDOW3D* saved = gWindow;
  gWindow = window;
  Libere_scene();
  garbyEnterSafe();
  notifyExit();
  // Before the list of all objects goes: releasing an object looks it up there.
  for (int i = 0; window->symbolShapes && i < kSymbolCount; ++i) Free_GEN3D(window->symbolShapes[i]);
  Free(window->symbolShapes);
  Free(window->allObjectsBlock);
  arrayFreeArray(window->layers);
  Free(window->activeLayerName);
  Free(window->views);
  Free(window->bezierWeights);
  Free(window->smoothingWeights);
  closeRenderContext(window->renderContext);
  Free(window);
  garbyGoOutSafe();
  gWindow = saved == window ? nullptr : saved;
}

void addToScene(WINDOW3D* window, GEN3D* obj) {
  garbyEnterSafe();
  window->scene = arrayAddEntry(window->scene, obj);
  garbyGoOutSafe();
}

void setDocumentName(const WINDOW3D* window, const std::string& name) { winSetDocumentName(window, name.c_str()); }

std::string documentName(const WINDOW3D* window) {
  return winGetDocumentName(window);
}

}  // namespace kyrelhost
