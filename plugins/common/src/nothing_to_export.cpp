// The refusals every exporter gives alike, measured as the export mesh
// generator measures an object before it flattens it.
#include "kyrelplugin/nothing_to_export.h"

#include "geokern/array.h"
#include "geokern/bounds.h"
#include "geokern/measures.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/query.h"

namespace kyrelplugin {

namespace {

bool holdsPoints(GEN3D* object) {
  BOX box;
  Limit_GEN3D(&box, object);
  return box.xmin <= box.xmax && box.ymin <= box.ymax && box.zmin <= box.zmax;
}

bool spreads(GEN3D* object) {
  POINT3D extent;
  Dimensions(&extent, object);
  return extent.x != 0 || extent.y != 0 || extent.z != 0;
}

// The curves and shapes of the trees, groups through their members.  For
// a format that holds curves the walk stops at the first shape that
// spreads: the format holds it, so nothing is refused and nothing left
// out; for a format of shapes every curve that spreads is counted.
struct Content {
  bool anyPoints = false;
  bool spreadingShape = false;
  int spreadingCurves = 0;
};

Content contentOf(ARRAY trees, Holds holds) {
  Content content;
  ARRAY leaves = dataGetShapesArray(trees);
  const bool countCurves = holds != Holds::kCurvesAndShapes;
  for (int i = 0; i < arraySize(leaves) && !(content.spreadingShape && !countCurves); ++i) {
    auto* object = static_cast<GEN3D*>(leaves[i]);
    if (!(object->status & (kKindCurve | kKindShape))) continue;
    content.anyPoints = content.anyPoints || holdsPoints(object);
    if (!spreads(object)) continue;
    if (object->status & kKindCurve) ++content.spreadingCurves;
    else content.spreadingShape = true;
  }
  Free(leaves);
  return content;
}

std::string formatPhrase(const char* formatName) {
  return formatName && *formatName ? std::string("the ") + formatName + " format" : "the format";
}

constexpr char kShapesOnly[] = " holds only shapes (meshes and surfaces)";

std::string curvesCounted(int n) { return std::to_string(n) + (n == 1 ? " curve" : " curves"); }

// The curves among the trees themselves, outside any group, whose points
// spread.
int topLevelSpreadingCurves(ARRAY trees) {
  int n = 0;
  for (int i = 0; i < arraySize(trees); ++i) {
    auto* object = static_cast<GEN3D*>(trees[i]);
    if ((object->status & kKindCurve) && spreads(object)) ++n;
  }
  return n;
}

}  // namespace

std::string exportRefusal(ARRAY trees, Holds holds, const char* formatName, const char* curveFormats) {
  if (arraySize(trees) == 0) return kNoShape;
  const Content content = contentOf(trees, holds);
  if (content.spreadingShape) return {};
  if (content.anyPoints && content.spreadingCurves == 0) return kNoExtent;
  if (content.spreadingCurves == 0 || holds == Holds::kCurvesAndShapes) return {};
  std::string refusal = "Nothing to export: the scene holds only curves (" +
                        std::to_string(content.spreadingCurves) + "), and " + formatPhrase(formatName) + kShapesOnly;
  if (curveFormats && *curveFormats) refusal += std::string("; the formats that hold curves: ") + curveFormats;
  return refusal;
}

std::string curvesLeftOut(ARRAY trees, Holds holds, const char* formatName) {
  if (holds == Holds::kCurvesAndShapes || arraySize(trees) == 0) return {};
  const Content content = contentOf(trees, holds);
  if (!content.spreadingShape || content.spreadingCurves == 0) return {};
  const int all = content.spreadingCurves;
  const int topLevel = holds == Holds::kShapes ? all : topLevelSpreadingCurves(trees);
  const int grouped = all - topLevel;
  std::string said;
  if (topLevel > 0) said = curvesCounted(topLevel) + " left out";
  if (grouped > 0) {
    said += said.empty() ? curvesCounted(grouped) : " and " + std::to_string(grouped);
    said += grouped == 1 ? " in a group kept as its points alone" : " in groups kept as their points alone";
  }
  return said + ": " + formatPhrase(formatName) + kShapesOnly;
}

}  // namespace kyrelplugin
