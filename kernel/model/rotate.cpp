// Rotation of object trees and runs of moved and rotated copies.
#include <cmath>
#include <utility>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/bounds.h"
#include "geokern/control.h"
#include "geokern/geom3d.h"
#include "geokern/group.h"
#include "geokern/meshedit.h"
#include "geokern/move.h"
#include "geokern/nurbs.h"
#include "geokern/occur.h"
#include "geokern/occuraddr.h"
#include "geokern/projection.h"
#include "geokern/rotate.h"
#include "geokern/smooth.h"
#include "geokern/vecmath.h"
#include "model_internal.h"

namespace {

// The quad smoothing's control record keeps four cubic poles per control
// edge.
constexpr int kPolesPerEdge = 4;
// Progress message of the copy run (message 236 of the host's third file).
constexpr int kMoveRotateMessage = 0xEC03;

// The parameters of one rotation, shared by the whole recursion. The centre is borrowed and must
// outlive the walk.
struct Rotation {
  const POINT3D* centre;
  double sine;
  double cosine;
  int axis;
  // Some curve or shape of the tree has selected points: only they turn.
  bool selectionOnly;

  void turn(POINT3D* points, int n) const { Rotation_liste(points, n, centre, sine, cosine, axis); }
  void turnAboutOrigin(POINT3D* points, int n) const { Rotation_liste(points, n, &zero3D, sine, cosine, axis); }
};

bool hasSelectedOwnPoints(GEN3D* node) { return geokern::isRep(node) && HasSelectedOccur(&geokern::asRep(node)->ptOccur); }

// Reaches points through the occurrence interface, which also serves objects that are not curves
// or shapes. Points without an address are skipped, and each of the others is turned singly, as
// they need not lie in one block.
void turnAddressablePoints(GEN3D* node, const Rotation& r, bool selectedOnly) {
  const int n = occurGetMaxPoint(node);
  for (int i = 0; i < n; ++i) {
    if (selectedOnly && !occurIsPtOccur(node, i)) continue;
    if (POINT3D* p = occurGetPoint(node, i)) r.turn(p, 1);
  }
}

// Entry 0 is a position and turns about the centre; entries 1 to 3 are directions and turn about
// the origin. With centre (10,0,0), a half turn about Z takes direction (1,0,0) to (-1,0,0),
// whereas turning about the centre would give (19,0,0).
void turnFrame(REP3D* rep, const Rotation& r) {
  r.turn(&rep->frame[0], 1);
  r.turnAboutOrigin(&rep->frame[1], 3);
}

// The geometry a control record keeps besides its control object.
void turnControlRecord(REP3D* rep, const Rotation& r) {
  // The mode bits tell which structure ctrlInfo points to, so each cast below holds only inside
  // its own branch.
  const uint32_t mode = rep->status & kCtrlModes;
  if (!rep->ctrlInfo) return;
  if (mode & kCtrlExtrusion) {
    auto* info = static_cast<EXTRUDE_INFO*>(rep->ctrlInfo);
    if (info->hasAnchor) r.turn(&info->anchor, 1);
  } else if (mode & kCtrlSkinning) {
    auto* info = static_cast<GEODE_INFO*>(rep->ctrlInfo);
    if (info->sectionPoints) r.turn(info->sectionPoints, info->sectionCount);
  } else if (mode & kCtrlSmoothing) {
    auto* info = static_cast<SMOOTHING*>(rep->ctrlInfo);
    // The poles are counted by the edges of the control object, so it has to be a curve or shape
    // before its numEdges can be read.
    if (!(info->scheme & kSchemeQuad) || !geokern::isRep(rep->ctrl)) return;
    if (geokern::isShape(rep)) RotateTopoParam(geokern::asRep(rep->ctrl), r.centre, r.sine, r.cosine, r.axis);
    if (!info->poles) return;
    const int edges = geokern::asRep(rep->ctrl)->numEdges;
    for (int e = 0; e < edges; ++e) {
      POLES_N_INDEX& entry = info->poles[e];
      if (entry.index != kNoPoleIndex && entry.poles) r.turn(entry.poles, kPolesPerEdge);
    }
  }
}

// A NURBS-backed object turns through its control points: control-point
// mode is forced and any control mode hidden while they are addressed, and
// both are put back exactly as they were.
void turnNurbsControlPoints(GEN3D* node, const Rotation& r) {
  const uint32_t saved = node->status & (kStatusCtrlPoints | kCtrlModes);
  node->status = (node->status & ~kCtrlModes) | kStatusCtrlPoints;
  turnAddressablePoints(node, r, false);
  // Both groups of bits are cleared before the saved ones are set, so a bit that was off at entry
  // is off again. This precedes Update_Forme, which therefore sees the object in its real mode.
  node->status = (node->status & ~(kStatusCtrlPoints | kCtrlModes)) | saved;
  Update_Forme(node);
}

// Turns one node and, for a group, its children; siblings of the starting node are not touched.
// The order of the tests matters: an object under control turns through its control object and
// must be caught before the code that turns its own points.
void rotateNode(GEN3D* node, const Rotation& r) {
  if (!node) return;
  if (geokern::isGroup(node)) {
    for (GEN3D* c = geokern::asGroup(node)->child; c; c = c->next) rotateNode(c, r);
    return;
  }
  if (geokern::isRep(node) && (node->status & kCtrlModes)) {
    REP3D* rep = geokern::asRep(node);
    // The object's own points are not turned in this branch. Rotate_GEN3D calls UpdateGEN3DByCtrl
    // once the whole walk is done.
    rotateNode(rep->ctrl, r);
    // With a selection elsewhere in the tree the control record's geometry
    // stays with its unmoved control object.
    if (!r.selectionOnly || (rep->ctrl && dataGroupHasSelectedOccur(rep->ctrl, kOccurPoint)))
      turnControlRecord(rep, r);
    if (node->status & kStatusNurbs) Update_Forme(node);
    return;
  }
  if (!geokern::isRep(node)) {
    turnAddressablePoints(node, r, r.selectionOnly);
    return;
  }
  REP3D* rep = geokern::asRep(node);
  if (!hasSelectedOwnPoints(node)) {
    // Something is selected elsewhere in the tree and nothing here, so this object stays where it
    // is.
    if (r.selectionOnly) return;
    if (node->status & kStatusNurbs)
      turnNurbsControlPoints(node, r);
    else
      r.turn(rep->points, rep->numPts);
    turnFrame(rep, r);
    return;
  }
  // Only part of the object moves, so its frame is left alone, unlike in the full turn above.
  turnAddressablePoints(node, r, true);
  if (node->status & kStatusNurbs) Update_Forme(node);
}

// Carries the arguments of AxisRotationGEN3D through the untyped user pointer of the tree search.
struct AxisTurn {
  double angle;
  const POINT3D* centre;
  const POINT3D* axis;
};

// Turns all points whatever the selection, in contrast to rotateNode. A curve or shape turns its
// point array in one call, other objects point by point, and a group has nothing of its own to
// turn.
uint8_t axisRotateNode(GEN3D* node, void* user) {
  const auto* t = static_cast<const AxisTurn*>(user);
  if (geokern::isRep(node)) {
    REP3D* rep = geokern::asRep(node);
    AxisRotationPts(rep->points, rep->numPts, t->angle, t->centre, t->axis);
  } else if (!geokern::isGroup(node)) {
    const int n = occurGetMaxPoint(node);
    for (int i = 0; i < n; ++i)
      if (POINT3D* p = occurGetPoint(node, i)) AxisRotationPts(p, 1, t->angle, t->centre, t->axis);
  }
  return 0;
}

void progressStep(int step) {
  if (_KRUN_DoWait) _KRUN_DoWait(step);
}

// Cuts the sibling link so that the copy stands alone, whatever Copy_GEN3D left there.
GEN3D* freeStandingCopy(GEN3D* source) {
  GEN3D* copy = Copy_GEN3D(source);
  copy->next = nullptr;
  return copy;
}

}  // namespace

void Rotate_GEN3D(GEN3D* tree, const POINT3D* centre, double sine, double cosine, int axis) {
  if (!tree || !centre) return;
  // The selection is looked up once for the whole tree, so one selected point in any member keeps
  // the unselected members still.
  const Rotation r{centre, sine, cosine, axis, dataGroupHasSelectedOccur(tree, kOccurPoint)};
  rotateNode(tree, r);
  UpdateGEN3DByCtrl(tree, 0);
  Project_GEN3D(tree);
  Update_Box_GEN3D(tree);
}

void AxisRotationGEN3D(GEN3D* tree, double angle, const POINT3D* centre, const POINT3D* axis) {
  if (!tree || !centre || !axis) return;
  AxisTurn turn{angle, centre, axis};
  Search_Group_GEN3D(tree, axisRotateNode, &turn, kSearchNoCtrl);
}

// Exchanges two coordinates instead of computing angles: (1,2,3) becomes (1,3,2) for the XZ plane
// and (3,2,1) for YZ. A second call with the same plane restores the shape.
void Faire_tourner_forme(REP3D* shape, int plane) {
  if (!shape || (plane != kPlaneXZ && plane != kPlaneYZ)) return;
  for (int i = 0; i < shape->numPts; ++i) {
    POINT3D& p = shape->points[i];
    if (plane == kPlaneXZ)
      std::swap(p.y, p.z);
    else
      std::swap(p.x, p.z);
  }
}

// Turns the vector about the axis normal to the plane, with the angle in radians. An unknown plane
// leaves axis at 0 and the vector is copied unturned. Working on a local copy lets out and v be
// the same.
POINT3D* Vect_angle_2D(POINT3D* out, const POINT3D* v, double angle, int plane) {
  POINT3D w = *v;
  int axis = 0;
  if (plane == kPlaneXY) axis = kAxisZ;
  if (plane == kPlaneXZ) axis = kAxisY;
  if (plane == kPlaneYZ) axis = kAxisX;
  if (axis) Rotation_liste(&w, 1, &zero3D, std::sin(angle), std::cos(angle), axis);
  *out = w;
  return out;
}

// Returns count + 1 objects: an unmoved copy of obj, then the run, so a count of 3 gives 4
// entries. A negative count is taken as 0. The source object is not changed.
ARRAY Move_Rotate(GEN3D* obj, int count, POINT3D* delta, POINT3D* angles, POINT3D* centre) {
  if (!obj || !delta || !angles || !centre) return nullptr;
  if (count < 0) count = 0;
  if (_KRUN_InitWait) _KRUN_InitWait(kMoveRotateMessage, 1, count + 1, 0);
  progressStep(0);
  GEN3D* previous = freeStandingCopy(obj);
  ARRAY result = arrayAddEntry(nullptr, previous);
  const double turns[3] = {angles->x, angles->y, angles->z};
  const int axes[3] = {kAxisX, kAxisY, kAxisZ};
  for (int k = 1; k <= count; ++k) {
    progressStep(k);
    GEN3D* copy = freeStandingCopy(previous);
    Move_GEN3D(copy, delta);
    // The turns go about X, then Y, then Z; another order would give another result. Each copy
    // starts from the previous one, so moves and turns add up. With delta (1,0,0), a half turn
    // about Z and the centre at the origin, a point at the origin goes to (-1,0,0) and then back
    // to (0,0,0).
    for (int a = 0; a < 3; ++a) Rotate_GEN3D(copy, centre, std::sin(turns[a]), std::cos(turns[a]), axes[a]);
    result = arrayAddEntry(result, copy);
    previous = copy;
  }
  if (_KRUN_CloseWait) _KRUN_CloseWait();
  return result;
}
