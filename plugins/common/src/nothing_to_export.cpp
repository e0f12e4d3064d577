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

// The curves and shapes of the trees, groups through their members.  The
// walk stops at the first shape that spreads: every format holds it, so
// nothing is refused.
struct Content {
  bool anyPoints = false;
  bool spreadingShape = false;
  int spreadingCurves = 0;
};

Content contentOf(ARRAY trees) {
  Content content;
  ARRAY leaves = dataGetShapesArray(trees);
  for (int i = 0; i < arraySize(leaves) && !content.spreadingShape; ++i) {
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

}  // namespace

std::string exportRefusal(ARRAY trees, Holds holds, const char* formatName) {
  if (arraySize(trees) == 0) return kNoShape;
  const Content content = contentOf(trees);
  if (content.spreadingShape) return {};
  if (content.anyPoints && content.spreadingCurves == 0) return kNoExtent;
  if (content.spreadingCurves == 0 || holds == Holds::kCurvesAndShapes) return {};
  const std::string format = formatName && *formatName ? std::string("the ") + formatName + " format" : "the format";
  return "Nothing to export: the scene holds only curves (" + std::to_string(content.spreadingCurves) + "), and " +
         format + " holds only shapes (meshes and surfaces)";
}

}  // namespace kyrelplugin
