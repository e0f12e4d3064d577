// Extents of objects, of their selected points and facets, of the visible
// scene and of the visible part of the working plane, as 3D boxes or as
// screen rectangles.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "geokern/bounds.h"
#include "geokern/box.h"
#include "geokern/occur.h"
#include "geokern/occuraddr.h"
#include "geokern/projection.h"
#include "geokern/views.h"
#include "geokern/window.h"
#include "layer_foundation.h"
#include "model_internal.h"

namespace {

// Measures objects by widening an empty box or screen rectangle point by point. The box walkers
// descend through groups and decide for each leaf what stands for it: control points, the shown
// control tree, its own points or a stored box. Results are mostly gathered in a local value and
// stored at the end, so the result stays empty where nothing widens it. The screen functions work
// the same way on a Rect, which is finally packed into one integer.
constexpr int kBoxCorners = 8;

// NURBS-backed or controlled: bounded through what is edited.
bool editedThroughControl(const GEN3D* obj) { return obj->status & (kStatusNurbs | kCtrlModes); }

void widenByPoints(BOX& b, const POINT3D* points, int n) {
  for (int i = 0; i < n; ++i) UpdateBOXbyPOINT3D(&points[i], &b);
}

// All addressable points, or those selected.
void widenByAddressable(BOX& b, GEN3D* obj, bool selectedOnly) {
  // Goes through the occurrence functions, not rep->points, so that the points being edited are
  // the ones measured; an index without a point is passed over.
  for (int i = 0, n = occurGetMaxPoint(obj); i < n; ++i) {
    if (selectedOnly && !occurIsPtOccur(obj, i)) continue;
    if (const POINT3D* p = occurGetPoint(obj, i)) UpdateBOXbyPOINT3D(p, &b);
  }
}

// Takes the object's full extent, whatever is selected. It is the fallback where a selection
// cannot be tied to the object's own points.
void widenByBoxOf(BOX& b, GEN3D* obj) {
  BOX whole;
  Limit_GEN3D(&whole, obj);
  UpdateBOXbyBox(&whole, &b);
}

// facet[0] is the count and the indices follow. With 6 points, {3, 0, 4, 7} widens by points 0 and
// 4 and ignores 7.
void widenByFacet(BOX& b, const POINT3D* points, int numPts, const int* facet) {
  for (int k = 1; k <= facet[0]; ++k)
    if (facet[k] >= 0 && facet[k] < numPts) UpdateBOXbyPOINT3D(&points[facet[k]], &b);
}

// A light's or camera's extent is its classification box; an empty one adds
// nothing (its corners would span every float).
void widenObject(BOX& b, GEN3D* obj) {
  if (!obj) return;
  if (geokern::isGroup(obj)) {
    for (GEN3D* c = geokern::firstChild(obj); c; c = c->next) widenObject(b, c);
    return;
  }
  if (!geokern::isRep(obj)) {
    UpdateBOXbyBox(&obj->classBox, &b);
    return;
  }
  REP3D* rep = geokern::asRep(obj);
  // The order of these cases matters: shown control points win over a control tree, and both win
  // over the object's own points.
  if ((obj->status & kStatusNurbs) && (obj->status & kStatusCtrlPoints) && rep->nurbs) {
    widenByAddressable(b, obj, false);
  } else if (GEN3D* ctrl = geokern::shownCtrlTree(obj)) {
    // Once the control tree has selected points only those count; otherwise the whole tree does.
    BOX part;
    if (dataGroupHasSelectedOccur(ctrl, kOccurPoint)) Limites_3D_occur(&part, ctrl);
    else Limit_GEN3D(&part, ctrl);
    UpdateBOXbyBox(&part, &b);
  } else if (rep->points) {
    widenByPoints(b, rep->points, rep->numPts);
  }
}

void widenBySelectedPoints(BOX& b, GEN3D* obj) {
  if (geokern::isGroup(obj)) {
    for (GEN3D* c = geokern::firstChild(obj); c; c = c->next) widenBySelectedPoints(b, c);
    return;
  }
  if (!geokern::isRep(obj)) return;
  // With control points shown, only the selected ones count. In the other edited modes the whole
  // box is used, even with nothing selected.
  if (editedThroughControl(obj)) {
    if (obj->status & kStatusCtrlPoints) widenByAddressable(b, obj, true);
    else widenByBoxOf(b, obj);
    return;
  }
  REP3D* rep = geokern::asRep(obj);
  // Saves testing every point of an object without any selection.
  if (!HasSelectedOccur(&rep->ptOccur) || !rep->points) return;
  for (int i = 0; i < rep->numPts; ++i)
    if (HasTagOccurREP3D(rep, kOccurPoint, i, kTagSelected)) UpdateBOXbyPOINT3D(&rep->points[i], &b);
}

void widenBySelectedFacets(BOX& b, GEN3D* obj) {
  if (geokern::isGroup(obj)) {
    for (GEN3D* c = geokern::firstChild(obj); c; c = c->next) widenBySelectedFacets(b, c);
    return;
  }
  if (!geokern::isShape(obj)) return;
  if (editedThroughControl(obj)) {
    widenByBoxOf(b, obj);
    return;
  }
  REP3D* rep = geokern::asRep(obj);
  if (!HasSelectedOccur(&rep->facetOccur) || !rep->points) return;
  // Facets vary in length, so the start of one is found only by stepping over those before it. In
  // {3, 0, 1, 2, 4, 2, 3, 4, 5} pos goes 0, 4, 9.
  int pos = 0;
  for (int f = 0; f < rep->numFacets && pos < rep->facetLen; ++f) {
    if (HasTagOccurREP3D(rep, kOccurFacet, f, kTagSelected))
      widenByFacet(b, rep->points, rep->numPts, &rep->facets[pos]);
    // Must run for unselected facets too, or pos would lose step with f.
    pos += rep->facets[pos] + 1;
  }
}

BOX* store(BOX* dst, const BOX& b) {
  *dst = b;
  return dst;
}

BOX emptyBox() {
  BOX b;
  InitBOX(&b);
  return b;
}

// ---- Screen rectangles ----------------------------------------------------------------

constexpr int kRectMin = -32768;  // int16 limits: the empty rectangle's maxima and minima
constexpr int kRectMax = 0x7fff;

// Starts inverted, so the first point sets all four sides. Left untouched it packs as 32767,
// 32767, -32768, -32768.
struct Rect {
  int xmin = kRectMax, ymin = kRectMax, xmax = kRectMin, ymax = kRectMin;
  void widen(int x, int y) {
    xmin = std::min(xmin, x);
    ymin = std::min(ymin, y);
    xmax = std::max(xmax, x);
    ymax = std::max(ymax, y);
  }
};

// Four int16 in one value, first in the lowest 16 bits; screen positions
// beyond the int16 range are held at its ends.
uint64_t pack(const Rect& r) {
  uint64_t out = 0;
  const int values[4] = {r.xmin, r.ymin, r.xmax, r.ymax};
  for (int k = 0; k < 4; ++k) {
    // Clamped first so that the narrowing keeps the value, then made unsigned so that a negative
    // number does not spread its sign into the higher fields: xmin = -2 gives 0xFFFE in the lowest
    // 16 bits.
    const auto v = uint16_t(int16_t(std::clamp(values[k], kRectMin, kRectMax)));
    out |= uint64_t(v) << (16 * k);
  }
  return out;
}

// Uses the screen positions already stored with the object and projects nothing, so they must be
// up to date. obj must be a rep.
void widenByScreenRecords(Rect& r, GEN3D* obj) {
  REP3D* rep = geokern::asRep(obj);
  if (!rep->proj) return;
  for (int i = 0; i < rep->numPts; ++i) r.widen(rep->proj[i].x, rep->proj[i].y);
}

void widenRect(Rect& r, GEN3D* obj) {
  if (!obj) return;
  if (geokern::isGroup(obj)) {
    for (GEN3D* c = geokern::firstChild(obj); c; c = c->next) widenRect(r, c);
    return;
  }
  // A view is needed only where points are projected here; stored screen records serve without
  // one.
  const bool hasView = GET_VIEW() != nullptr;
  if (geokern::isRep(obj)) {
    REP3D* rep = geokern::asRep(obj);
    if (!(obj->status & kStatusViewPartly)) {
      widenByScreenRecords(r, obj);
      return;
    }
    // Partly outside a plane of the view: each point is brought back along
    // its segment to the centre.
    for (int i = 0; hasView && rep->points && i < rep->numPts; ++i)
      if (const PROJ_POINT* pair = Project_vertex(&rep->points[i], &obj->centre)) r.widen(pair[0].x, pair[0].y);
    return;
  }
  // The corners of an empty box would stretch the rectangle to its limits.
  if (!hasView || geokern::isEmptyBox(obj->classBox)) return;
  POINT3D corners[kBoxCorners];
  BOXtoPOINT3D(&obj->classBox, corners);
  for (const POINT3D& c : corners) {
    PROJ_POINT p;
    Project_POINT3D(&p, &c);
    r.widen(p.x, p.y);
  }
}

}  // namespace

// ---- Boxes of objects ----------------------------------------------------------------

BOX* Limit_GEN3D(BOX* dst, GEN3D* obj) { return Limit_Array_GEN3D(dst, &obj, 1); }

// Null entries are skipped, and a null list gives the empty box.
BOX* Limit_Array_GEN3D(BOX* dst, GEN3D** objects, int n) {
  BOX b = emptyBox();
  for (int i = 0; objects && i < n; ++i) widenObject(b, objects[i]);
  return store(dst, b);
}

// Empty when nothing is selected, except that an object edited without shown control points adds
// its whole box.
BOX* Limites_3D_occur(BOX* dst, GEN3D* tree) {
  BOX b = emptyBox();
  if (tree) widenBySelectedPoints(b, tree);
  return store(dst, b);
}

BOX* Limit_Facet_Occur_GEN3D(BOX* dst, GEN3D* tree) {
  BOX b = emptyBox();
  if (tree) widenBySelectedFacets(b, tree);
  return store(dst, b);
}

BOX* Limit_Facet_REP3D(BOX* dst, GEN3D* obj, const int* facet) {
  BOX b = emptyBox();
  if (geokern::isRep(obj) && facet && geokern::asRep(obj)->points) widenByFacet(b, geokern::asRep(obj)->points, geokern::asRep(obj)->numPts, facet);
  return store(dst, b);
}

// No point count is passed, so nothing can be range-checked: every index in facet must be valid
// for points.
BOX* Limit_Facet_Box(BOX* dst, const POINT3D* points, const int* facet) {
  BOX b = emptyBox();
  for (int k = 1; points && facet && k <= facet[0]; ++k) UpdateBOXbyPOINT3D(&points[facet[k]], &b);
  return store(dst, b);
}

// The indices name the eight corners of the object's box, 0 to 7 in the order of BOXtoPOINT3D, not
// the object's own points.
BOX* Limit_Facet_Box_GEN3D(BOX* dst, GEN3D* obj, const int* facet) {
  BOX b = emptyBox();
  if (obj && facet) {
    POINT3D corners[kBoxCorners];
    BOXtoPOINT3D(&obj->box, corners);
    widenByFacet(b, corners, kBoxCorners, facet);
  }
  return store(dst, b);
}

// ---- Scene and view ------------------------------------------------------------------------

BOX* Limit_scene(BOX* dst) {
  BOX b = emptyBox();
  ARRAY scene = winGetScene(1);
  // Runs to the null entry that ends the scene array. Stored boxes are used, so groups are not
  // descended into.
  for (int i = 0; scene && scene[i]; ++i) UpdateBOXbyBox(&static_cast<GEN3D*>(scene[i])->classBox, &b);
  return store(dst, b);
}

BOX* Limites_Obs_scene(BOX* dst, GEN3D** objects, int n) {
  BOX b = emptyBox();
  VIEW3D* view = GET_VIEW();
  for (int i = 0; view && objects && i < n; ++i) {
    GEN3D* obj = objects[i];
    if (!obj || !(obj->status & kStatusVisible) || geokern::isEmptyBox(obj->classBox)) continue;
    POINT3D corners[kBoxCorners];
    BOXtoPOINT3D(&obj->classBox, corners);
    for (const POINT3D& c : corners) {
      PROJ_POINT p;
      Project_POINT3D(&p, &c);
      // The projection leaves its unrounded result in the view, and the next call overwrites it,
      // so it is read straight after each corner. The box is therefore in view coordinates, not in
      // scene ones.
      const POINT3D seen{float(view->projX), float(view->projY), float(view->projZ)};
      UpdateBOXbyPOINT3D(&seen, &b);
    }
  }
  return store(dst, b);
}

BOX* Limites_ecran(BOX* dst, int divisor) {
  VIEW3D* view = GET_VIEW();
  if (!view || divisor <= 0) return InitBOX(dst);
  const double w = view->viewportWidth, h = view->viewportHeight;
  const double dx = w / divisor, dy = h / divisor;
  // Two points on the horizontal middle line and two on the vertical one, each set in by a share
  // of the window. For 800 x 600 and divisor 10: (80, 300), (720, 300), (400, 60), (400, 540).
  double screen[4][2] = {{dx, h / 2}, {w - dx, h / 2}, {w / 2, dy}, {w / 2, h - dy}};
  const bool vertical = view->vertical != 0;
  // A vertical view that does not face front takes the vertical pair first.
  if (vertical && !view->front) {
    std::swap(screen[0], screen[2]);
    std::swap(screen[1], screen[3]);
  }
  // Each screen point is taken back to a plane through the view's target: fixed y in a vertical
  // view, fixed z in a front view, fixed x otherwise. The z range then comes from the second pair
  // in a vertical view and from the first pair in the others.
  POINT3D p[4];
  for (int k = 0; k < 4; ++k) {
    const int sx = int(std::lround(screen[k][0])), sy = int(std::lround(screen[k][1]));
    if (vertical) Inverse_ptY(&p[k], sx, sy, view->target.y);
    else if (view->front) Inverse_ptZ(&p[k], sx, sy, view->target.z);
    else Inverse_ptX(&p[k], sx, sy, view->target.x);
  }
  // Taken as they come, not sorted.
  *dst = BOX{p[0].x, p[1].x, p[2].y, p[3].y, vertical ? p[2].z : p[0].z, vertical ? p[3].z : p[1].z};
  return dst;
}

// Middle of the box's bottom face: x 0 to 10, y 2 to 8, z -4 to 4 gives (5, 2, 0). The sums are
// made in double so that large floats cannot overflow.
POINT3D* Base_GEN3D(POINT3D* out, GEN3D* obj) {
  const BOX& b = obj->box;
  *out = POINT3D{float((double(b.xmin) + b.xmax) / 2), b.ymin, float((double(b.zmin) + b.zmax) / 2)};
  return out;
}

// ---- Screen rectangles ----------------------------------------------------------------------

uint64_t Limit_2D_GEN3D(GEN3D* obj) {
  Rect r;
  widenRect(r, obj);
  return pack(r);
}

// Reads stored screen records only. Unlike Limit_2D_GEN3D it skips groups, lights and cameras and
// does not treat partly visible objects apart.
uint64_t Limit_2D_Array(GEN3D** objects, int n) {
  Rect r;
  for (int i = 0; objects && i < n; ++i)
    if (geokern::isRep(objects[i])) widenByScreenRecords(r, objects[i]);
  return pack(r);
}
