// The built-in sample scenes and their display in the current window.
#include "kyrelhost/samples.h"

#include "geokern/views.h"
#include "geokern/window.h"
#include "kyrelhost/host.h"

namespace kyrelhost {
namespace {

const SampleScene kSamples[] = {
    {"primitives", "sphere, box, grid, circle curve, light and camera in a group", buildSampleScene},
    {"subdiv", "cube Catmull-Clark-smoothed at level 2 (96 quads), light and camera in a group", buildSubdivScene},
};

}  // namespace

std::span<const SampleScene> sampleScenes() { return kSamples; }

const SampleScene* findSampleScene(std::string_view name) {
  for (const SampleScene& s : kSamples)
    if (name == s.name) return &s;
  return nullptr;
}

void showSampleScene(const SampleScene& sample) {
  addToScene(gWindow, sample.build());
  Make_recul(winGetScene(1), 0);
}

}  // namespace kyrelhost
