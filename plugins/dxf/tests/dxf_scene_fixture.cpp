/*
 * Turns DXF input into layer lists and written scenes into checkable data. Parsing fills a
 * DXFLayerList; sceneOf runs a caller's body between the writer's begin and end calls and returns
 * the text. Once that text is loaded as a Coin scene, worldShapes traverses it and the two
 * callbacks gather vertices in world coordinates.
 */
#include "dxf_scene_fixture.h"

#include <Inventor/SbMatrix.h>
#include <Inventor/SoPrimitiveVertex.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/nodes/SoShape.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "dxf/dxf_parser.h"
#include "named_scene_text.h"
#include "sgbridge/writer.h"

namespace dxfio::scenetest {
namespace {

SbVec3f toWorld(SoCallbackAction* action, const SoPrimitiveVertex* v) {
  SbVec3f p;
  action->getModelMatrix().multVecMatrix(v->getPoint(), p);
  return p;
}

// Segments arrive one at a time, so a shared vertex is stored twice: a line through three points
// gives four entries.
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

// The header groups are set and finished before the first vertex is added.
DXFPolyline polylineOf(int flags, const std::vector<POINT3D>& vertices, int m, int n) {
  DXFPolyline r;
  r.setInt(70, flags);
  r.setInt(71, m);
  r.setInt(72, n);
  r.finishHeader();
  for (const POINT3D& p : vertices) {
    DXFVertex v;
    v.setPoint(10, p);
    r.addVertex(v);
  }
  return r;
}

bool parseDxfFile(DXFLayerList& list, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  dxfParseFile(&list, f);
  std::fclose(f);
  return true;
}

// A slash stands for a line break, so "0/LINE/8/0" becomes four lines and no value can hold a
// slash itself. Returns -1 if no temporary file opens, otherwise the parser's result.
int parseDxfText(DXFLayerList& list, std::string text) {
  for (char& c : text)
    if (c == '/') c = '\n';
  std::FILE* f = std::tmpfile();
  if (!f) return -1;
  std::fwrite(text.data(), 1, text.size(), f);
  // Writing leaves the position at the end, where the parser would find nothing to read.
  std::rewind(f);
  const int result = dxfParseFile(&list, f);
  std::fclose(f);
  return result;
}

std::string sceneOf(const std::function<void()>& body) {
  unsetenv("TRANSLATOR_MODE");
  wrBeginScene();
  wrBeginProduct("p");
  body();
  wrEndProduct();
  const char* text = wrEndScene();
  // The string is built before wrReleaseScene; a null text gives an empty scene.
  const std::string scene = text ? NamedSceneText(text, wrNamesBeside()) : "";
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
