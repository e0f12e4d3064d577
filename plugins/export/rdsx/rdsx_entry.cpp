// The Ray Dream and Carrara exporters' entry, compiled once per plug-in
// with KYREL_SCENE_TEXT_MODE naming the writer's mode: the standard OPEN
// and EXIT around the scene text writer.
#include "kyrelplugin/entry.h"
#include "rdsx/rdsx_writer.h"

#ifndef KYREL_SCENE_TEXT_MODE
#error "KYREL_SCENE_TEXT_MODE must name the writer's mode"
#endif

namespace {

bool writeScene(ARRAY shapes, const char* path) { return rdsx::writeSceneText(shapes, path, KYREL_SCENE_TEXT_MODE); }

// The scene text holds groups and shapes' polygons; curves are left out.
constexpr kyrelplugin::Holds kFormatHolds = kyrelplugin::Holds::kShapes;

int sceneTextOPEN(void** state, TOOLEVENT* event) {
  return standardExportOPEN(state, event, writeScene, kFormatHolds);
}

}  // namespace

const TOOL_HANDLERS kToolHandlers = {sceneTextOPEN, standardEXIT, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, kFormatHolds};
