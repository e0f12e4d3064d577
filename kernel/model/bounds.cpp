// Boxes and centres of curves, shapes and groups.
#include "geokern/bounds.h"
#include "geokern/box.h"
#include "lights_internal.h"
#include "model_internal.h"

namespace {

void setCentre(GEN3D* obj) {
  const BOX& b = obj->box;
  obj->centre = POINT3D{float((double(b.xmin) + b.xmax) / 2), float((double(b.ymin) + b.ymax) / 2),
                        float((double(b.zmin) + b.zmax) / 2)};
}

}  // namespace

void Update_Box_GEN3D(GEN3D* obj) {
  if (!obj) return;
  if (geokern::isGroup(obj)) {
    InitBOX(&obj->box);
    InitBOX(&obj->classBox);
    for (GEN3D* c = geokern::asGroup(obj)->child; c; c = c->next) {
      Update_Box_GEN3D(c);
      UpdateBOXbyBox(&c->box, &obj->box);
      UpdateBOXbyBox(&c->classBox, &obj->classBox);
    }
  } else if (geokern::isRep(obj)) {
    // In control-point mode the box is that of what is edited: the control
    // net or the control tree.
    Limit_GEN3D(&obj->classBox, obj);
    obj->box = obj->classBox;
  } else if (obj->status & (kKindSpot | kKindCamera)) {
    geokern::lightCameraDisplayBox(obj, &obj->box);
    obj->classBox = obj->box;
  } else {
    return;
  }
  setCentre(obj);
}
