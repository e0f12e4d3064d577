/*
 * Supplies helpers that turn OBJ input and imported scenes into values a test can compare. Text
 * goes through the importer and then NamedSceneText, and the string helpers pick counts and lists
 * out of the result. Scene objects come from a walk over the window's root array, where a kind
 * mask decides which nodes are kept. Bounds start inverted and are widened one object at a time,
 * so several objects can share one box.
 */
#include "obj_fixture.h"

#include <algorithm>
#include <fstream>
#include <limits>

#include "geokern/array.h"
#include "geokern/group.h"
#include "geokern/window.h"
#include "obj/objx.h"
#include "named_scene_text.h"

namespace objtest {
namespace {

class TextImport : public ObjImport {
 public:
  using ObjImport::translateFile;
};

struct Collect {
  std::vector<REP3D*>* out;
  int kind;
};

uint8_t collectLeaf(GEN3D* node, void* user) {
  auto* c = static_cast<Collect*>(user);
  // The mask test comes first because the cast to REP3D is unchecked.
  if (node->status & c->kind) c->out->push_back(static_cast<REP3D*>(node));
  return 0;
}

std::vector<REP3D*> collect(WINDOW3D* window, int kind) {
  std::vector<REP3D*> out;
  Collect c{&out, kind};
  for (int i = 0; i < arraySize(window->scene); ++i)
    Search_Group_GEN3D(static_cast<GEN3D*>(window->scene[i]), collectLeaf, &c, kSearchNoCtrl);
  return out;
}

}  // namespace

void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string sceneText(const std::string& path, bool* ok) {
  TextImport importer;
  const char* text = importer.translateFile(path.c_str());
  if (ok) *ok = text != nullptr;
  return text ? NamedSceneText(text, wrNamesBeside()) : "";
}

int count(const std::string& text, const std::string& needle) {
  int n = 0;
  // Resuming behind the whole match counts without overlap: "aa" occurs once in "aaa". The needle
  // must hold at least one character for the search to advance.
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

std::string listAfter(const std::string& text, const std::string& name, size_t from) {
  const size_t at = text.find(name + " [", from);
  if (at == std::string::npos) return "<none>";
  const size_t open = text.find('[', at), close = text.find(']', open);
  std::string out;
  for (char c : text.substr(open + 1, close - open - 1))
    if (c != ' ' && c != '\n' && c != '\t') out += c;
  if (!out.empty() && out.back() == ',') out.pop_back();
  return out;
}

Bounds emptyBounds() {
  constexpr float kHuge = std::numeric_limits<float>::max();
  return {kHuge, -kHuge, kHuge, -kHuge, kHuge, -kHuge};
}

void growBounds(Bounds* bounds, const REP3D* object) {
  for (int i = 0; i < object->numPts; ++i) {
    const float xyz[3] = {object->points[i].x, object->points[i].y, object->points[i].z};
    for (int a = 0; a < 3; ++a) {
      (*bounds)[2 * a] = std::min((*bounds)[2 * a], xyz[a]);
      (*bounds)[2 * a + 1] = std::max((*bounds)[2 * a + 1], xyz[a]);
    }
  }
}

std::vector<REP3D*> sceneShapes(WINDOW3D* window) { return collect(window, kKindShape); }
std::vector<REP3D*> sceneCurves(WINDOW3D* window) { return collect(window, kKindCurve); }

}  // namespace objtest
