// The built-in sample scenes and their display in the current window.
#include "kyrelhost/samples.h"

#include "geokern/window.h"
#include "kyrelhost/host.h"

namespace kyrelhost {
namespace {

// Each row pairs a lookup name and a description with the builder to run; the counts in the text
// follow from the builders' constants, so change them together: 300 cells a side give 301 x 301 =
// 90,601 points.
const SampleScene kSamples[] = {
    {"primitives", "sphere, textured box, grid, circle curve, light and camera in a group", buildSampleScene},
    {"large", "one grid mesh of 90,601 points and 90,000 facets", buildLargeScene},
    {"names", "boxes named ../x, a/b, a_b, with quotes, backslash, line break, tab, non-ASCII letters, a full name field",
     buildNamesScene},
    {"polygons", "one mesh: pentagon, hexagon, concave facet, facet with a hole", buildPolygonsScene},
    {"curves", "a circle and a polyline, no surface", buildCurvesScene},
    {"empty", "an empty group", buildEmptyScene},
    {"nurbs", "a bicubic NURBS patch", buildNurbsScene},
    {"subdiv", "cube Catmull-Clark-smoothed at level 2 (96 quads), light and camera in a group", buildSubdivScene},
    {"quadsmooth", "cube quad-smoothed at rank 2 (96 quads), light and camera in a group", buildQuadSmoothScene},
};

}  // namespace

std::span<const SampleScene> sampleScenes() { return kSamples; }

// The match is exact and case-sensitive; the result points into the static table, so callers never
// free it, and an unknown name gives null.
const SampleScene* findSampleScene(std::string_view name) {
  for (const SampleScene& s : kSamples)
    if (name == s.name) return &s;
  return nullptr;
}

void showSampleScene(const SampleScene& sample) {
  // The builder runs anew on each call, and the textured box takes its material from gWindow's
  // render context, so the window must be current first.
  addToScene(gWindow, sample.build());
  setDocumentName(gWindow, sample.name);
  // Fitting comes after the add, so that the new objects count in the framing.
  fitViewToScene(gWindow);
}

}  // namespace kyrelhost
