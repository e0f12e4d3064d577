// Translation of point lists, boxes, object trees, selected points and
// screen records.
#include "geokern/bounds.h"
#include "geokern/group.h"
#include "geokern/move.h"
#include "geokern/nurbs.h"
#include "geokern/vecmath.h"
#include "mesh_internal.h"

namespace {

void translate(POINT3D* points, int n, const POINT3D* d) { Deplace_liste(points, n, d->x, d->y, d->z); }

// The control object moves through a nested Move_GEN3D and the record's extra points move here, so
// the node's own points must be moved separately from both. The last step therefore asks for the
// own net: otherwise a controlled NURBS object would show its control tree, and that tree would
// move a second time.
void moveNode(GEN3D* node, POINT3D* d) {
  if (geokern::isRep(node) && (node->status & kCtrlModes)) {
    REP3D* rep = geokern::asRep(node);
    if (rep->ctrl) Move_GEN3D(rep->ctrl, d);
    geokern::forEachCtrlRecordRun(rep, [d](POINT3D* p, int n) { translate(p, n, d); });
  }
  // Other curves and shapes move their whole point array in one run; returning here keeps the same
  // points from moving again one by one below.
  if (geokern::isRep(node) && !(node->status & kStatusNurbs)) {
    translate(geokern::asRep(node)->points, geokern::asRep(node)->numPts, d);
    return;
  }
  // A group has no addressable point of its own.
  if (!geokern::isGroup(node)) geokern::forEachAddressablePoint(node, true, [d](POINT3D* p) { translate(p, 1, d); });
}

}  // namespace

BOX* Deplace_boite(BOX* box, POINT3D* delta) {
  box->xmin = float(double(box->xmin) + delta->x);
  box->xmax = float(double(box->xmax) + delta->x);
  box->ymin = float(double(box->ymin) + delta->y);
  box->ymax = float(double(box->ymax) + delta->y);
  box->zmin = float(double(box->zmin) + delta->z);
  box->zmax = float(double(box->zmax) + delta->z);
  return box;
}

void Move_GEN3D(GEN3D* tree, POINT3D* delta) {
  if (!tree) return;
  // The walk may reach the caller's own delta (a point of the tree): work
  // from a copy.
  POINT3D d = *delta;
  geokern::walkNodes(tree, kSearchCtrlInstead, [&d](GEN3D* node) {
    moveNode(node, &d);
    return false;
  });
  // Only frame[0] is shifted; the other entries of the frame keep their values.
  geokern::walkLeaves(tree, kSearchCtrlInstead, [&d](GEN3D* node) {
    translate(&geokern::asRep(node)->frame[0], 1, &d);
    return false;
  });
  Update_Forme(tree);
  Update_Box_GEN3D(tree);
}

void Move_Occur(GEN3D* tree, POINT3D* delta) {
  if (!tree) return;
  // Copied because delta may point at one of the selected points, which would change it in the
  // middle of the walk.
  const POINT3D d = *delta;
  geokern::walkNodes(tree, kSearchCtrlInstead, [&d](GEN3D* node) {
    geokern::forEachSelectedPoint(node, [&d](POINT3D* p) { translate(p, 1, &d); });
    return false;
  });
  Update_Forme(tree);
  Update_Box_GEN3D(tree);
}

// A selected point in the tree confines the move to selected points; with none, everything moves.
void Offset_GEN3D(GEN3D* tree, POINT3D* delta) {
  if (dataGroupHasSelectedOccur(tree, kOccurPoint))
    Move_Occur(tree, delta);
  else
    Move_GEN3D(tree, delta);
}

void Move_2D_REP3D(REP3D* obj, int dx, int dy) {
  if (!obj->proj) return;
  for (int i = 0; i < obj->numPts; ++i) {
    obj->proj[i].x += dx;
    obj->proj[i].y += dy;
  }
}
