// Boxes and centres of curves, shapes and groups.
#include "geokern/bounds.h"
#include "geokern/box.h"
#include "model_internal.h"

using namespace geokern;

namespace {

void setCentre(GEN3D* obj) {
  const BOX& b = obj->box;
  obj->centre = POINT3D{float((double(b.xmin) + b.xmax) / 2), float((double(b.ymin) + b.ymax) / 2),
                        float((double(b.zmin) + b.zmax) / 2)};
}

// Edited through control points: the box of what is edited.
bool boundedByControl(const GEN3D* obj) {
  return (obj->status & kStatusCtrlPoints) && (obj->status & (kStatusNurbs | kCtrlModes));
}

}  // namespace

void Update_Box_GEN3D(GEN3D* obj) {
  if (!obj) return;
  if (isGroup(obj)) {
    InitBOX(&obj->box);
    InitBOX(&obj->classBox);
    for (GEN3D* c = asGroup(obj)->child; c; c = c->next) {
      Update_Box_GEN3D(c);
      UpdateBOXbyBox(&c->box, &obj->box);
      UpdateBOXbyBox(&c->classBox, &obj->classBox);
    }
  } else if (isRep(obj)) {
    REP3D* rep = asRep(obj);
    if (boundedByControl(obj)) Limit_GEN3D(&obj->classBox, obj);
    else Limites_3D_liste(&obj->classBox, rep->points, rep->points ? rep->numPts : 0);
    obj->box = obj->classBox;
  } else {
    // Lights and cameras: their display box comes with their display shapes.
    return;
  }
  setCentre(obj);
}
