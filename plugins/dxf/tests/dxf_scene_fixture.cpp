#include "dxf_scene_fixture.h"

#include <Inventor/SbMatrix.h>
#include <Inventor/SoPrimitiveVertex.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/nodes/SoShape.h>

#include <cstdlib>
#include <sstream>

#include "sgbridge/writer.h"

namespace dxfio::scenetest {
namespace {

SbVec3f toWorld(SoCallbackAction* action, const SoPrimitiveVertex* v) {
  SbVec3f p;
  action->getModelMatrix().multVecMatrix(v->getPoint(), p);
  return p;
}

void onLine(void* data, SoCallbackAction* action, const SoPrimitiveVertex* a, const SoPrimitiveVertex* b) {
  auto* out = static_cast<WorldShapes*>(data);
  out->lineVertices.push_back(toWorld(action, a));
  out->lineVertices.push_back(toWorld(action, b));
}

void onTriangle(void* data, SoCallbackAction* action, const SoPrimitiveVertex* a, const SoPrimitiveVertex* b,
                const SoPrimitiveVertex* c) {
  auto* out = static_cast<WorldShapes*>(data);
  for (const SoPrimitiveVertex* v : {a, b, c}) out->triangleVertices.push_back(toWorld(action, v));
}

}  // namespace

std::string sceneOf(const std::function<void()>& body) {
  unsetenv("TRANSLATOR_MODE");
  wrBeginScene();
  wrBeginProduct("p");
  body();
  wrEndProduct();
  const char* text = wrEndScene();
  const std::string scene = text ? text : "";
  wrReleaseScene();
  return scene;
}

WorldShapes worldShapes(const sgtest::CoinScene& scene) {
  WorldShapes out;
  if (!scene.root()) return out;
  SoCallbackAction action;
  action.addLineSegmentCallback(SoShape::getClassTypeId(), onLine, &out);
  action.addTriangleCallback(SoShape::getClassTypeId(), onTriangle, &out);
  action.apply(scene.root());
  return out;
}

std::vector<std::string> defsAndUses(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string word, previous;
  while (in >> word) {
    if (previous == "DEF" || previous == "USE") out.push_back(previous + " " + word);
    previous = word;
  }
  return out;
}

}  // namespace dxfio::scenetest
