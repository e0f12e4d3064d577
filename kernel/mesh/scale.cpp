// Scaling of boxes, screen records and object trees about a centre.
#include <algorithm>
#include <climits>
#include <cmath>

#include "geokern/bounds.h"
#include "geokern/box.h"
#include "geokern/control.h"
#include "geokern/group.h"
#include "geokern/invert.h"
#include "geokern/projection.h"
#include "geokern/scale.h"
#include "geokern/vecmath.h"
#include "mesh_internal.h"

namespace {

// A factor below -kEpsilon mirrors its axis.
int mirroredAxes(const POINT3D& f) { return (f.x < -kEpsilon) + (f.y < -kEpsilon) + (f.z < -kEpsilon); }

struct Scaling {
  POINT3D centre;
  POINT3D factors;
  int selectedOnly;
  bool selection;  // only the selected points move
  bool mirror;     // some axis is mirrored
  bool turnsOver;  // an odd number of axes is: facets must be reversed
};

void scalePoints(POINT3D* points, int n, const Scaling& s) { Dilate_liste(points, n, &s.centre, &s.factors); }

// The axes are directions: scaled about the origin and not renormalised.
void scaleFrame(REP3D* shape, const Scaling& s) {
  const POINT3D origin{0, 0, 0};
  Dilate_liste(&shape->frame[1], 3, &origin, &s.factors);
  scalePoints(&shape->frame[0], 1, s);
}

void scaleLeafWhole(GEN3D* leaf, const Scaling& s) {
  const bool plain = geokern::isRep(leaf) && !(leaf->status & kStatusNurbs);
  if (plain) {
    REP3D* rep = geokern::asRep(leaf);
    scalePoints(rep->points, rep->numPts, s);
    if (s.turnsOver) geokern::invertAllFacets(rep);
  } else {
    geokern::forEachAddressablePoint(leaf, false, [&s](POINT3D* p) { scalePoints(p, 1, s); });
  }
  if (leaf->status & kStatusNurbs) {
    UpdateGEN3DByCtrl(leaf, 0);
    Project_GEN3D(leaf);
  } else if (geokern::isRep(leaf) && (leaf->status & kCtrlModes)) {
    REP3D* rep = geokern::asRep(leaf);
    if (rep->ctrl) Expand_GEN3D(rep->ctrl, &s.centre, &s.factors, s.selectedOnly);
    geokern::forEachCtrlRecordRun(rep, [&s](POINT3D* p, int n) { scalePoints(p, n, s); });
  }
  if (geokern::isShape(leaf)) scaleFrame(geokern::asRep(leaf), s);
}

void scaleNode(GEN3D* node, const Scaling& s) {
  if (s.selection && geokern::isRep(node) && (node->status & kCtrlModes)) {
    if (GEN3D* ctrl = geokern::ctrlOf(node)) scaleNode(ctrl, s);
    return;
  }
  if (geokern::isGroup(node)) {
    for (GEN3D* c = geokern::firstChild(node); c; c = c->next) scaleNode(c, s);
    return;
  }
  if (s.selection)
    geokern::forEachSelectedPoint(node, [&s](POINT3D* p) { scalePoints(p, 1, s); });
  else
    scaleLeafWhole(node, s);
}

// A mirror turns facets over, and the quad smoothing's poles and tangents
// depend on facet orientation: rebuild them from the control object.
void rebuildQuadSmoothing(GEN3D* node) {
  if (geokern::isGroup(node)) {
    for (GEN3D* c = geokern::firstChild(node); c; c = c->next) rebuildQuadSmoothing(c);
    return;
  }
  if (!geokern::isShape(node) || !geokern::isQuadSmoothed(node)) return;
  GEN3D* ctrl = geokern::ctrlOf(node);
  if (!ctrl) return;
  FreeTopoGEN3D(ctrl);
  InitTopoParam(geokern::asRep(ctrl));
  QuarnSmoothPolesREP3D(geokern::asRep(node));
  QuarnSmoothComputePtsTopoGEN3D(node);
}

void uniformScale(GEN3D* tree, const POINT3D* centre, double ratio, double exponent, const char* function) {
  // isfinite first: an ordered comparison with a NaN raises the invalid
  // operation exception.
  if (!std::isfinite(ratio) || ratio <= 0) {
    errSetStrError(function);
    return;
  }
  const float f = float(std::pow(ratio, exponent));
  const POINT3D factors{f, f, f};
  Expand_GEN3D(tree, centre, &factors, 0);
}

int truncatedScreen(int v, int c, float factor) {
  const double r = (double(v) - c) * factor + c;
  return int(std::clamp(std::trunc(r), double(INT_MIN), double(INT_MAX)));
}

}  // namespace

void Expand_BOX(BOX* box, const POINT3D* centre, const POINT3D* factors) {
  POINT3D corners[8];
  BOXtoPOINT3D(box, corners);
  Dilate_liste(corners, 8, centre, factors);
  POINT3DtoBOX(corners, box);
  // A negative factor carries an axis's minimum above its maximum.
  if (box->xmin > box->xmax) std::swap(box->xmin, box->xmax);
  if (box->ymin > box->ymax) std::swap(box->ymin, box->ymax);
  if (box->zmin > box->zmax) std::swap(box->zmin, box->zmax);
}

void Expand_2D_REP3D(REP3D* obj, double sx, double sy, const int* centre) {
  if (!obj->proj) return;
  const float fx = float(sx), fy = float(sy);
  for (int i = 0; i < obj->numPts; ++i) {
    PROJ_POINT& p = obj->proj[i];
    p.x = truncatedScreen(p.x, centre[0], fx);
    p.y = truncatedScreen(p.y, centre[1], fy);
  }
}

void Expand_GEN3D(GEN3D* tree, const POINT3D* centre, const POINT3D* factors, int selectedOnly) {
  if (!tree) return;
  // Copies: the centre or the factors may be points of the tree.
  const int mirrored = mirroredAxes(*factors);
  Scaling s{*centre, *factors, selectedOnly, false, mirrored > 0, mirrored % 2 == 1};
  s.selection = selectedOnly && dataGroupHasSelectedOccur(tree, kOccurPoint);
  scaleNode(tree, s);
  if (s.selection) {
    UpdateGEN3DByCtrl(tree, 0);
    Project_GEN3D(tree);
  }
  if (s.mirror) rebuildQuadSmoothing(tree);
  Update_Box_GEN3D(tree);
}

void Expand_Surface_GEN3D(GEN3D* tree, const POINT3D* centre, double ratio) {
  uniformScale(tree, centre, ratio, -0.5, "Expand_Surface_GEN3D: the ratio must be a number above 0");
}

void Expand_Volume_GEN3D(GEN3D* tree, const POINT3D* centre, double ratio) {
  uniformScale(tree, centre, ratio, -1.0 / 3.0, "Expand_Volume_GEN3D: the ratio must be a number above 0");
}
