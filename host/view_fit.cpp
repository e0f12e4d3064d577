// A newly opened scene shown as a modeller shows it: the window's view
// fitted to the scene's box through the host's lens; and the depths a
// picture of the view shows round that box.
//
// The view keeps its direction from the eye to the target.  The target moves
// to the centre of the box of every curve and shape (lights and cameras are
// symbols, not scene extent); the eye moves back along the direction until
// every corner of that box lies inside kFitShare of the view's half-width
// and half-height.  The view's focal factor is set to the host's lens
// (twice the tangent of the lens's half angle across the viewport, the
// lens spanning its smaller side: the scale of the host's perspective), so
// the kernel's projection, the print drivers and the hidden lines see the
// picture the renderer and the exporters see.  The near plane of every
// picture (the window's view, `kyrel render` and each print page) stands
// where depthsAround puts it round the scene: one rule, free of the
// scene's scale, so that what one road draws before the eye every road
// draws.
//
// Before a file is read the view turns into the frame of the files of its
// format, so that the file's own up stands on top whether the file sets a
// viewpoint or the view is then fitted to it; the scene keeps the axes the
// tool declares (files written and read back rely on them).
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string_view>
#include <vector>

#include "geokern/array.h"
#include "geokern/bounds.h"
#include "geokern/box.h"
#include "geokern/object.h"
#include "geokern/projection.h"
#include "geokern/views.h"
#include "geokern/window.h"
#include "kyrelhost/host.h"
#include "kyrelhost/plugins.h"

namespace kyrelhost {
namespace {

// Share of the view's half-width and half-height the box's corners may
// reach: a margin round the scene.
constexpr double kFitShare = 0.9;
// The nearest corner stays this share of the box's diagonal in front of
// the eye, whatever the corners' spread across the view.
constexpr double kNearShare = 0.05;
// The depths a picture shows reach this factor past the sphere around what
// it draws, each way; the near plane stays at least this part of the far
// distance in front of the eye.
constexpr float kDepthMargin = 1.01f;
constexpr float kNearFraction = 1e-4f;
// A shape nearer than that brings the near plane this factor before its
// nearest corner, never nearer than this part of the far distance (the
// depths stay apart in the renderer's floats).
constexpr double kNearRoom = 2;
constexpr double kNearFloor = 1e-7;

struct Extent {
  BOX box{1, -1, 1, -1, 1, -1};
  bool any = false;
  std::vector<BOX> leaves;  // each curve's and shape's own box, read once
};

void widen(Extent* e, const BOX& b) {
  if (b.xmin > b.xmax || b.ymin > b.ymax || b.zmin > b.zmax) return;
  if (!e->any) {
    e->box = b;
    e->any = true;
    return;
  }
  e->box = BOX{std::min(e->box.xmin, b.xmin), std::max(e->box.xmax, b.xmax), std::min(e->box.ymin, b.ymin),
               std::max(e->box.ymax, b.ymax), std::min(e->box.zmin, b.zmin), std::max(e->box.zmax, b.zmax)};
}

// The curves and shapes of the tree, groups opened.
void addExtent(GEN3D* obj, Extent* e) {
  if (obj->status & kKindGroup) {
    for (GEN3D* child = static_cast<GROUP3D*>(obj)->child; child; child = child->next) addExtent(child, e);
  } else if (obj->status & (kKindCurve | kKindShape)) {
    BOX b;
    widen(e, *Limit_GEN3D(&b, obj));
    e->leaves.push_back(b);
  }
}

// The box of the window's scene: its curves and shapes, groups opened.
Extent sceneExtent(const WINDOW3D* window) {
  Extent extent;
  for (int i = 0, n = arraySize(window->scene); i < n; ++i) addExtent(static_cast<GEN3D*>(window->scene[i]), &extent);
  return extent;
}

double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The distance from the target at which every corner fits, in the view's
// rows (Init_view has just set them for this direction).
double fittingDistance(const VIEW3D& v, const BOX& box, const POINT3D& centre, double tanAcross, double tanDown) {
  const float xs[2] = {box.xmin, box.xmax}, ys[2] = {box.ymin, box.ymax}, zs[2] = {box.zmin, box.zmax};
  double distance = 0, before = 0;  // how far the box reaches before the target
  for (float x : xs)
    for (float y : ys)
      for (float z : zs) {
        const double d[3] = {double(x) - centre.x, double(y) - centre.y, double(z) - centre.z};
        const double along = dot(d, v.rowForward);
        const double reach = std::max(std::fabs(dot(d, v.rowRight)) / tanAcross, std::fabs(dot(d, v.rowUp)) / tanDown);
        distance = std::max(distance, reach - along);
        before = std::max(before, -along);
      }
  const double diagonal = std::hypot(double(box.xmax) - box.xmin, double(box.ymax) - box.ymin, double(box.zmax) - box.zmin);
  return std::max(distance, before + kNearShare * diagonal);
}

// The formats whose files stand on their XY plane, +Z up, by their
// extensions; the files of every other format stand as the scene does,
// +Y up.
constexpr std::string_view kStandOnXY[] = {".stl", ".dxf", ".igs"};

bool standsOnXY(const ToolDeclaration& d) {
  return std::any_of(std::begin(kStandOnXY), std::end(kStandOnXY), [&](std::string_view ext) {
    return ext.size() == d.extension.size() && strncasecmp(ext.data(), d.extension.c_str(), ext.size()) == 0;
  });
}

// A direction of the scene's frame as it stands in a file standing on its
// XY plane: the scene's +Y up becomes the file's +Z, its +Z (towards a
// front view's eye) the file's -Y.
POINT3D standOnXY(const POINT3D& p) { return POINT3D{p.x, -p.z, p.y}; }

// A point of the file in the scene by the tool's declared axes, as the
// import reads it, without the scale: the view turns, it is not moved.
POINT3D declaredInScene(const ToolDeclaration& d, const POINT3D& p) {
  const float in[3] = {p.x, p.y, p.z};
  float out[3];
  for (int k = 0; k < 3; ++k) out[d.axis[k]] = float(d.sign[k]) * in[k];
  return POINT3D{out[0], out[1], out[2]};
}

bool declaresSceneAxes(const ToolDeclaration& d) {
  for (int k = 0; k < 3; ++k)
    if (d.axis[k] != k || d.sign[k] != 1) return false;
  return true;
}

}  // namespace

double focalFactorFor(double width, double height) { return 2 * lensTangents(width, height).across; }

void turnViewToFile(WINDOW3D* window, int importTool) {
  const ToolDeclaration* d = findDeclaration(importTool);
  if (!window || window->viewDepth < 1 || !d) return;
  const bool onXY = standsOnXY(*d);
  if (!onXY && declaresSceneAxes(*d)) return;
  const auto turn = [&](const POINT3D& p) { return declaredInScene(*d, onXY ? standOnXY(p) : p); };
  VIEW3D* v = &window->views[window->viewDepth - 1];
  v->eye = turn(v->eye);
  v->target = turn(v->target);
  v->up = turn(v->up);
  Init_view(v);
}

bool fitViewToScene(WINDOW3D* window) {
  if (!window || window->viewDepth < 1) return false;
  const Extent extent = sceneExtent(window);
  VIEW3D* v = &window->views[window->viewDepth - 1];
  const double way[3] = {double(v->target.x) - v->eye.x, double(v->target.y) - v->eye.y, double(v->target.z) - v->eye.z};
  const double length = std::sqrt(dot(way, way));
  if (!extent.any || !(length > 0)) return false;
  const BOX& b = extent.box;
  const POINT3D centre{(b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2, (b.zmin + b.zmax) / 2};
  const auto placeEye = [&](double distance) {
    v->target = centre;
    v->eye = POINT3D{float(centre.x - way[0] / length * distance), float(centre.y - way[1] / length * distance),
                     float(centre.z - way[2] / length * distance)};
    Init_view(v);
  };
  const VIEW3D saved = *v;
  v->focal = focalFactorFor(v->viewportWidth, v->viewportHeight);
  placeEye(length);
  const ViewTangents lens = lensTangents(v->viewportWidth, v->viewportHeight);
  const double distance = fittingDistance(*v, b, centre, kFitShare * lens.across, kFitShare * lens.down);
  // A box of unbounded or undefined coordinates has no view that frames it.
  if (!(distance > 0 && distance < std::numeric_limits<float>::max())) {
    *v = saved;
    Init_view(v);
    return false;
  }
  placeEye(distance);
  nearRoundScene(window);
  // The objects' view classes and screen points follow the new view.
  for (int i = 0, n = arraySize(window->scene); i < n; ++i) Project_GEN3D(static_cast<GEN3D*>(window->scene[i]));
  return true;
}

namespace {

// The depth of the nearest point of the sphere round centre, the margin
// added, behind the eye when the sphere reaches there.  In double: the
// squares of a scene's size may leave the floats that hold the depths.
double sphereNear(const VIEW3D& view, const float centre[3], double radius) {
  const double d[3] = {double(centre[0]) - view.eye.x, double(centre[1]) - view.eye.y, double(centre[2]) - view.eye.z};
  double way[3];
  viewWay(view, way);
  return dot(d, way) / std::sqrt(dot(way, way)) - radius * double(kDepthMargin);
}

}  // namespace

ViewDepths depthsAround(const VIEW3D& view, const float centre[3], float radius) {
  const double d[3] = {double(centre[0]) - view.eye.x, double(centre[1]) - view.eye.y, double(centre[2]) - view.eye.z};
  // Every point of the sphere lies within its radius of the centre's depth,
  // and no farther than its radius past the centre's distance.
  const double far = (std::sqrt(dot(d, d)) + radius) * double(kDepthMargin);
  return {float(std::max(sphereNear(view, centre, radius), far * double(kNearFraction))), float(far)};
}

// The smallest depth along the view's way, above zero, of a corner of the
// box of any curve or shape of the scene: the nearest point before the eye
// that a shape may hold.
double nearestAhead(const Extent& extent, const VIEW3D& view, const double way[3]) {
  double nearest = std::numeric_limits<double>::infinity();
  for (const BOX& b : extent.leaves) {
    if (b.xmin > b.xmax || b.ymin > b.ymax || b.zmin > b.zmax) continue;
    POINT3D corners[8];
    BOXtoPOINT3D(&b, corners);
    for (const POINT3D& c : corners) {
      const double d[3] = {double(c.x) - view.eye.x, double(c.y) - view.eye.y, double(c.z) - view.eye.z};
      const double depth = dot(d, way);
      if (depth > 0 && depth < nearest) nearest = depth;
    }
  }
  return nearest;
}

bool sceneDepths(const WINDOW3D* window, ViewDepths* depths) {
  if (!window || window->viewDepth < 1) return false;
  const Extent extent = sceneExtent(window);
  if (!extent.any) return false;
  const VIEW3D& v = window->views[window->viewDepth - 1];
  const BOX& b = extent.box;
  const float centre[3] = {(b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2, (b.zmin + b.zmax) / 2};
  // In double: a scene a 1e-30 across squares below the floats.
  const double diagonal = std::hypot(double(b.xmax) - b.xmin, double(b.ymax) - b.ymin, double(b.zmax) - b.zmin);
  *depths = depthsAround(v, centre, diagonal > 0 ? float(diagonal / 2) : 1);
  // A parallel view's depths are even across the scene, whatever its near
  // plane: where the sphere reaches behind the eye the near plane stands on
  // the eye's own plane, as Coin's viewers put it, so that every shape
  // before the eye, however near, is drawn, and one across the eye's plane
  // is cut there.
  if (!v.perspective || drawnParallelByHost(v)) {
    depths->near = float(std::max(sphereNear(v, centre, diagonal > 0 ? diagonal / 2 : 1), 0.0));
    return true;
  }
  // A shape nearer the eye than the sphere's share of its far distance
  // (a small one beside the eye in a large scene) brings the near plane
  // before it, as Coin's camera shows it.
  double way[3];
  viewWay(v, way);
  const double length = std::sqrt(dot(way, way));
  for (double& c : way) c /= length;
  const double nearest = nearestAhead(extent, v, way);
  if (nearest < depths->near)
    depths->near = float(std::max(nearest / kNearRoom, double(depths->far) * kNearFloor));
  return true;
}

void nearRoundScene(WINDOW3D* window) {
  ViewDepths depths;
  if (!sceneDepths(window, &depths)) return;
  VIEW3D* v = &window->views[window->viewDepth - 1];
  // A parallel view's near plane may stand on the eye's plane.
  const bool parallel = !v->perspective || drawnParallelByHost(*v);
  if (!(std::isfinite(depths.near) && (depths.near > 0 || (parallel && depths.near == 0)))) return;
  // The kernel's near test reads the depth of a view the host draws
  // parallel, and the projection's w (depth times half the focal factor)
  // of a perspective one.
  v->nearDistance = drawnParallelByHost(*v) ? double(depths.near) : depths.near * v->focal / 2;
}

void nearBeforeScene(WINDOW3D* window) {
  if (!window || window->viewDepth < 1) return;
  nearRoundScene(window);
  for (int i = 0, n = arraySize(window->scene); i < n; ++i) Project_GEN3D(static_cast<GEN3D*>(window->scene[i]));
}

void viewOnPicture(WINDOW3D* window, int width, int height) {
  if (!window || window->viewDepth < 1) return;
  VIEW3D* v = &window->views[window->viewDepth - 1];
  drawParallelThroughHost(v);
  v->focal = focalFactorFor(width, height);
  v->viewportWidth = v->viewportRight = width;
  v->viewportHeight = v->viewportBottom = height;
  v->viewportLeft = v->viewportTop = 0;
  v->centreX = width / 2.0;
  v->centreY = height / 2.0;
  Init_view(v);
  nearRoundScene(window);
}

}  // namespace kyrelhost
