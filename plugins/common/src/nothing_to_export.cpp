// The "no extent" rule of every exporter, measured as the export mesh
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

}  // namespace

bool withoutExtent(ARRAY trees) {
  ARRAY leaves = dataGetShapesArray(trees);
  bool anyPoints = false, anySpread = false;
  for (int i = 0; i < arraySize(leaves) && !anySpread; ++i) {
    auto* object = static_cast<GEN3D*>(leaves[i]);
    if (!(object->status & (kKindCurve | kKindShape))) continue;
    anyPoints = anyPoints || holdsPoints(object);
    anySpread = spreads(object);
  }
  Free(leaves);
  return anyPoints && !anySpread;
}

}  // namespace kyrelplugin
