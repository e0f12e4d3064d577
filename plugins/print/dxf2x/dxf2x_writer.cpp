// The 2D DXF driver: a comment, one ENTITIES section of LINE entities, EOF.
#include "dxf2x/dxf2x_writer.h"

#include <cstring>
#include <map>
#include <set>

#include "geokern/array.h"
#include "geokern/fileio.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "geokern/object.h"
#include "geokern/projection.h"
#include "geokern/query.h"
#include "geokern/window.h"
#include "kyrelplugin/entry.h"

namespace dxf2x {

namespace {

using printdrv::printOutput;

constexpr const char* kForbidden = "<>/\\\":;?*|=`";
constexpr int kCommentMessage = 0;

// The layer of the lines being drawn, and each visible object's layer.
std::string gLayer = kOutsideLayer;
std::map<const GEN3D*, std::string> gLayers;

// Puts the group code and its value on separate lines, the pairing DXF readers expect; with no
// output file the group is dropped.
void group(const char* code, const char* value) {
  if (kyrelplugin::OutputFile* out = printOutput()) out->print("%s\n%s\n", code, value);
}

void group(const char* code, long long value) {
  if (kyrelplugin::OutputFile* out = printOutput()) out->print("%s\n%lld\n", code, value);
}

// Every visible curve and shape gets its layer: names counted once.
void nameLayers() {
  gLayers.clear();
  ARRAY leaves = dataGetShapesArray(winGetScene(1));
  const int n = arraySize(leaves);
  std::map<std::string, int> bearers;
  std::set<std::string> used;
  // The first pass reserves every base name before any suffix is tried, so a made-up name cannot
  // take one that a later object bears. With objects A, A and A_1, the first A finds A_1 reserved
  // and becomes A_2, the second becomes A_3, and A_1 keeps its name.
  for (int i = 0; i < n; ++i) {
    const std::string base = layerBase(static_cast<GEN3D*>(leaves[i]));
    ++bearers[base];
    used.insert(base);
  }
  std::map<std::string, int> next;
  for (int i = 0; i < n; ++i) {
    const auto* obj = static_cast<const GEN3D*>(leaves[i]);
    std::string name = layerBase(obj);
    if (bearers[name] > 1) {
      std::string unique;
      do unique = name + "_" + std::to_string(++next[name]);
      while (used.count(unique));
      used.insert(unique);
      name = unique;
    }
    gLayers[obj] = name;
  }
  Free(leaves);
}

}  // namespace

std::string layerBase(const GEN3D* obj) {
  // The length is bounded by the field size, so a name that fills the field without a terminator
  // is not read past its end.
  std::string name(obj->name, strnlen(obj->name, kGen3dNameSize));
  if (name.empty()) name = msgGetMessage(obj->status & kKindCurve ? kMsgDefaultCurveName : kMsgDefaultShapeName);
  // The cast keeps bytes above 0x7F, negative where char is signed, from counting as control
  // characters.
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || std::strchr(kForbidden, c)) c = '_';
  return name;
}

int dxfPRST(void* state) {
  const printdrv::DRIVER_HOOKS hooks{dxfColour, dxfLine, dxfText, nullptr, dxfShape, nullptr};
  gLayer = kOutsideLayer;
  if (!printdrv::printBegin(static_cast<printdrv::PRINT_STATE*>(state), hooks)) return 0;
  // Names are made after printBegin succeeds and before any shape is drawn, since dxfShape looks
  // its layer up in the map filled here.
  nameLayers();
  group("999", msgGetMessage(pluginMessageId(kCommentMessage)));
  group("0", "SECTION");
  group("2", "ENTITIES");
  printdrv::printHeaderWritten();
  return 0;
}

int dxfPREN(void*) {
  group("0", "ENDSEC");
  group("0", "EOF");
  // The keys are object pointers, so the map is emptied rather than kept past the run.
  gLayers.clear();
  return printdrv::printFinish();
}

void dxfColour(PRINTINFO*, const unsigned char*) {}
void dxfText(PRINTINFO*, int, int, const char*) {}

void dxfLine(PRINTINFO*, int x1, int y1, int x2, int y2) {
  group("0", "LINE");
  group("8", gLayer.c_str());
  group("10", x1);
  // Widened before negating, because the negative of the smallest int does not fit an int.
  group("20", -static_cast<long long>(y1));
  group("30", 0LL);
  group("11", x2);
  group("21", -static_cast<long long>(y2));
  group("31", 0LL);
}

void dxfShape(PRINTINFO* info, GEN3D* shape) {
  if (!shape || printdrv::outsideView(shape) || !(shape->status & (kKindCurve | kKindShape))) return;
  // The edge callback carries no layer, so dxfLine reads it from gLayer, set here and put back
  // once the edges are done. An object absent from the map uses its base name without a suffix.
  const auto it = gLayers.find(shape);
  gLayer = it != gLayers.end() ? it->second : layerBase(shape);
  printdrv::printEdges(info, static_cast<REP3D*>(shape));
  gLayer = kOutsideLayer;
}

}  // namespace dxf2x
