// Spot lights and cameras: creation framed on the scene, display geometry
// from the window's symbol shapes, and their display boxes.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/bounds.h"
#include "geokern/box.h"
#include "geokern/lights.h"
#include "geokern/memory.h"
#include "geokern/orient.h"
#include "geokern/primitives.h"
#include "geokern/vecmath.h"
#include "geokern/views.h"
#include "geokern/window.h"
#include "lights_internal.h"
#include "objgeom_internal.h"

namespace {

// Creates lights and cameras placed around the visible scene and builds the geometry that shows
// them. Both kinds take the same path: the control points are read, a symbol shape of the window
// is copied into a Display, generated rings are added behind it, and the whole list is moved from
// local coordinates to the object's place. The outcome is either a new shape object or just its
// box. Building a shape needs a current window; the box falls back to the control points without
// one.
constexpr int kLightSlots = 4;
constexpr int kCameraSymbol = 0;
// Generated part of a light: two rings of this many points.
constexpr int kRingPoints = 12;
// Offset of the second point of a one-point light, along +x.
constexpr float kOnePointReach = 50.0f;
// Symbol points the generated parts are joined to.
constexpr int kLightJoinA = 0, kLightJoinB = 29;
constexpr int kCameraJoinA = 2, kCameraJoinB = 209;
constexpr int kLensPoints = 6;
// Framing box without a visible scene.
constexpr BOX kDefaultFrame{-100, 100, 0, 100, -100, 100};

// Counts up for the life of the process, so the number of a deleted light is not given out again.
int gLightCounter = 0;
int gCameraCounter = 0;

// Display geometry under construction: symbol then generated part.
struct Display {
  // Symbol points come first, so the symbol's own facets and edges keep their indices.
  std::vector<POINT3D> points;
  // Packed facets: a point count, then that many indices.
  std::vector<int> facets;
  int numFacets = 0;
  std::vector<EDGE> edges;
  int symbolPoints = 0;

  // Must run before any ring is added, because assign replaces the lists. Without a symbol
  // symbolPoints stays 0 and join adds nothing.
  void addSymbol(const REP3D* symbol) {
    if (!symbol) return;
    points.assign(symbol->points, symbol->points + symbol->numPts);
    if (symbol->facets) facets.assign(symbol->facets, symbol->facets + symbol->facetLen);
    numFacets = symbol->numFacets;
    if (symbol->edges) edges.assign(symbol->edges, symbol->edges + symbol->numEdges);
    symbolPoints = symbol->numPts;
  }
  // A facet over the next n generated points, edged round.
  void addRing(const POINT3D* ring, int n) {
    // Ring indices start behind what is already there: after a symbol of 30 points the first ring
    // of 12 takes 30 to 41, the second 42 to 53.
    const int s = int(points.size());
    points.insert(points.end(), ring, ring + n);
    facets.push_back(n);
    for (int i = 0; i < n; ++i) facets.push_back(s + i);
    ++numFacets;
    // The modulo closes the ring by joining the last point to the first.
    for (int i = 0; i < n; ++i) edges.push_back(EDGE{s + i, s + (i + 1) % n});
  }
  // Joins a symbol point to a generated one when the symbol has it.
  void join(int symbolPoint, int generated) {
    // The generated index counts from the first point after the symbol and runs on across rings.
    if (symbolPoint < symbolPoints) edges.push_back(EDGE{symbolPoint, symbolPoints + generated});
  }
};

// The symbol list ends with a null entry and carries no count, so each entry up to the wanted one
// is tested before it is used.
const REP3D* symbolShape(int number) {
  if (!gWindow || !gWindow->symbolShapes || number < 0) return nullptr;
  for (int i = 0; i <= number; ++i)
    if (!gWindow->symbolShapes[i]) return nullptr;
  GEN3D* symbol = gWindow->symbolShapes[number];
  return geokern::isRep(symbol) ? geokern::asRep(symbol) : nullptr;
}

// The display keeps its own copy of the points, so the block from Creer_cercle is freed here.
void addCircle(Display& d, const POINT3D& centre, const POINT3D& normal, double radius) {
  POINT3D* ring = Creer_cercle(&centre, &normal, radius, kRingPoints);
  if (!ring) return;
  d.addRing(ring, kRingPoints);
  Free(ring);
}

// The light's points in use by its type (1 one, 2 two, any other four).
int lightPointsInUse(int type) { return type == 1 ? 1 : type == 2 ? 2 : kLightSlots; }

void lightDisplay(GEN3D* light, Display& d) {
  POINT3D P[kLightSlots];
  const int type = _KRUN_getLightControlPoints(light, P);
  // Copied before P[1] may be replaced below, so that the write-back at the end stores the points
  // as they were read.
  const POINT3D kept[kLightSlots] = {P[0], P[1], P[2], P[3]};
  if (type == 1) P[1] = POINT3D{P[0].x + kOnePointReach, P[0].y, P[0].z};
  d.addSymbol(symbolShape(_KRUN_getNumTypeFromLightType(type)));
  // For a one-point light this is always 50, the offset just given to P[1].
  const double reach = Distance3D(&P[1], &P[0]);
  // Two circles round the origin, one in the horizontal plane and one upright, both with the reach
  // as radius.
  if (type == 1 || type == 2) {
    addCircle(d, zero3D, POINT3D{0, -1, 0}, reach);
    addCircle(d, zero3D, POINT3D{0, 0, -1}, reach);
  } else if (type == 3 || type == 4) {
    // The cone is built from the origin downwards. With P[0] = (0, 10, 0), P[1] = (0, 0, 0) and
    // P[2] = (3, 0, 0) the centre is (0, -10, 0) and the first circle has radius 3.
    const POINT3D centre{0, float(-reach), 0};
    addCircle(d, centre, POINT3D{0, -1, 0}, Distance3D(&P[2], &P[1]));
    addCircle(d, centre, POINT3D{0, -1, 0}, Distance3D(&P[3], &P[1]));
    // Generated points 12 to 23 are the second circle, so both joins end on it, at its points 9
    // and 3.
    d.join(kLightJoinA, 21);
    d.join(kLightJoinB, 15);
  }
  // The move comes before the turn because the turn below pivots on P[0]. Type 3 skips the turn
  // and keeps pointing down.
  Deplace_liste(d.points.data(), int(d.points.size()), P[0].x, P[0].y, P[0].z);
  if (type == 4) {
    POINT3D dir;
    Vecteur_norme3D(&dir, Sub3D(&dir, &P[1], &P[0]));
    const POINT3D down{0, -1, 0}, axis{0, 0, -1};
    Orienter_liste_vector(d.points.data(), int(d.points.size()), &P[0], &down, &dir, &axis);
  }
  _KRUN_setLightControlPoints(light, kept);
}

// Built with the eye at the origin looking along -z, then turned and moved into place.
void cameraDisplay(GEN3D* camera, Display& d) {
  POINT3D eye, target, third;
  _KRUN_getCameraControlPoints(camera, &eye, &target, &third);
  d.addSymbol(symbolShape(kCameraSymbol));
  const float depth = float(Distance3D(&target, &eye));
  const double e = Distance3D(&third, &target);
  const VIEW3D* v = GET_VIEW();
  // The lens frame takes the viewport's proportions; square without one.
  const double ratio = v && v->viewportWidth > 0 ? v->viewportHeight / v->viewportWidth : 1.0;
  // e is half the frame's width: with e = 4 and a ratio of 0.75 the frame runs from -4 to 4 across
  // and from -3 to 3 upwards.
  const float x = float(e), y = float(e * ratio);
  // Four corners and, at indices 2 and 5, the middles of the two sides, where the symbol is
  // joined.
  const POINT3D lens[kLensPoints] = {{-x, y, -depth}, {x, y, -depth},  {x, 0, -depth},
                                     {x, -y, -depth}, {-x, -y, -depth}, {-x, 0, -depth}};
  d.addRing(lens, kLensPoints);
  d.join(kCameraJoinB, 2);
  d.join(kCameraJoinA, 5);
  POINT3D Z, X, Y;
  // Z runs from the target back to the eye, since the geometry looks along -z.
  Sub3D(&Z, &eye, &target);
  Sub3D(&X, &third, &target);
  Cross_POINTS3D(&Y, &Z, &X);
  // Turned about the origin first; after the move to the eye the same turn would swing the camera
  // away from its place.
  OrientAbs2TriedrePOINT3D(d.points.data(), int(d.points.size()), &zero3D, &X, &Y);
  Deplace_liste(d.points.data(), int(d.points.size()), eye.x, eye.y, eye.z);
}

// Box of a light's or camera's control points.
void controlPointBox(GEN3D* obj, BOX* out) {
  InitBOX(out);
  if (obj->status & kKindSpot) {
    POINT3D P[kLightSlots];
    // Slots the light type does not use are left out, as they would widen the box.
    const int n = lightPointsInUse(_KRUN_getLightControlPoints(obj, P));
    for (int i = 0; i < n; ++i) UpdateBOXbyPOINT3D(&P[i], out);
  } else {
    POINT3D P[3];
    _KRUN_getCameraControlPoints(obj, &P[0], &P[1], &P[2]);
    for (const POINT3D& p : P) UpdateBOXbyPOINT3D(&p, out);
  }
}

// The framing box: the visible scene's, or the default one; with m the
// largest extent (dy before dx on a tie) and c its centre.
struct Frame {
  BOX box;
  double dx, dy, dz, m;
  POINT3D c;
};

Frame framing() {
  Frame f;
  ARRAY scene = winGetScene(1);
  // Without a scene the box is still unset here; the test below checks the scene first and so
  // never reads it in that state.
  if (scene) Limit_Array_GEN3D(&f.box, reinterpret_cast<GEN3D**>(scene), arraySize(scene));
  // A scene without any point frames like no scene.
  if (!scene || geokern::isEmptyBox(f.box)) f.box = kDefaultFrame;
  const BOX& b = f.box;
  // With the default frame dx = 200, dy = 100, dz = 200, so m = 200 and the centre is (0, 50, 0).
  f.dx = double(b.xmax) - b.xmin;
  f.dy = double(b.ymax) - b.ymin;
  f.dz = double(b.zmax) - b.zmin;
  f.m = f.dx > f.dy ? f.dx : f.dy;
  if (f.dz > f.m) f.m = f.dz;
  f.c = geokern::boxCentre(b);
  return f;
}

// build must suit the kind of obj; the callers check that before they pass it.
GEN3D* displayShape(GEN3D* obj, void (*build)(GEN3D*, Display&)) {
  if (!gWindow) {
    errSetStrError("The display shape of a light or camera needs a window");
    return nullptr;
  }
  Display d;
  build(obj, d);
  auto* rep = geokern::asRep(Init_GEN3D(kKindShape, nullptr));
  const int n = int(d.points.size());
  rep->numPts = n;
  rep->points = static_cast<POINT3D*>(Alloc(n, sizeof(POINT3D)));
  // An empty vector may have a null data pointer, so the copy is skipped for zero elements.
  if (n > 0) std::memcpy(rep->points, d.points.data(), sizeof(POINT3D) * n);
  rep->proj = static_cast<PROJ_POINT*>(Alloc(n, sizeof(PROJ_POINT)));
  rep->numFacets = d.numFacets;
  rep->facetLen = int(d.facets.size());
  rep->facets = static_cast<int*>(Alloc(rep->facetLen, sizeof(int)));
  if (rep->facetLen > 0) std::memcpy(rep->facets, d.facets.data(), sizeof(int) * rep->facetLen);
  rep->numEdges = int(d.edges.size());
  rep->edges = static_cast<EDGE*>(Alloc(rep->numEdges, sizeof(EDGE)));
  if (rep->numEdges > 0) std::memcpy(rep->edges, d.edges.data(), sizeof(EDGE) * rep->numEdges);
  rep->gridRow = n;
  // Comes last because the box depends on the points stored above.
  Update_Box_GEN3D(rep);
  return rep;
}

}  // namespace

namespace geokern {

void lightCameraDisplayBox(GEN3D* obj, BOX* out) {
  if (!gWindow) {
    controlPointBox(obj, out);
    return;
  }
  Display d;
  if (obj->status & kKindSpot)
    lightDisplay(obj, d);
  else
    cameraDisplay(obj, d);
  Limites_3D_liste(out, d.points.data(), int(d.points.size()));
}

}  // namespace geokern

GEN3D* New_SPOT3D(int typeNumber) {
  const int type = _KRUN_getLightTypeFromTypeNum(typeNumber);
  // Measured before the light is made, so the new object cannot count in its own frame.
  const Frame f = framing();
  auto* light = static_cast<SPOT3D*>(Init_GEN3D(kKindSpot, nullptr));
  const float ymin = f.box.ymin;
  POINT3D P[kLightSlots];
  // Placed above the scene by its largest extent and aimed straight down at its base. The default
  // frame gives P[0] = (0, 300, 0) and the other points (0, 0, 0); type 4 then shifts P[2] and
  // P[3] to x = 200.
  P[0] = POINT3D{f.c.x, float(double(f.box.ymax) + f.m), f.c.z};
  P[1] = P[2] = P[3] = POINT3D{f.c.x, ymin, f.c.z};
  if (type == 4) {
    P[2].x = float(P[2].x + f.dx);
    P[3].x = float(P[3].x + f.dx);
  } else if (type == 2) {
    // The second point lies level with the first, as far off as the larger of m and the height
    // over the base: 300 in the default frame, giving (300, 300, 0).
    const double m2 = f.m > double(P[0].y) - ymin ? f.m : double(P[0].y) - ymin;
    P[2] = POINT3D{float(f.c.x + m2), P[0].y, f.c.z};
    P[1] = P[2];
  }
  std::snprintf(light->name, sizeof light->name, "Spot%d", gLightCounter++);
  light->lightType = type;
  _KRUN_setLightControlPoints(light, P);
  Update_Box_GEN3D(light);
  return light;
}

GEN3D* New_CAMERA3D(void) {
  const Frame f = framing();
  GEN3D* camera = Init_GEN3D(kKindCamera, nullptr);
  // The eye stands in front of the scene and looks along -z at its far side. In the default frame
  // the eye is (0, 50, 300), the target (0, 50, -100) and the third point (200, 50, -100).
  const POINT3D eye{f.c.x, f.c.y, float(double(f.box.zmax) + f.m)};
  const POINT3D target{f.c.x, f.c.y, f.box.zmin};
  const POINT3D third{float(target.x + f.m), target.y, target.z};
  _KRUN_setCameraControlPoints(camera, &eye, &target, &third);
  // Without a current view the camera keeps the angle it was made with.
  if (const VIEW3D* v = GET_VIEW()) _KRUN_setCameraAngle(camera, float(v->focal));
  std::snprintf(camera->name, sizeof camera->name, "Camera%d", gCameraCounter++);
  Update_Box_GEN3D(camera);
  return camera;
}

// Null for anything but a spot light, and also when there is no current window.
GEN3D* Get_spot_REP3D(GEN3D* light) {
  if (!light || !(light->status & kKindSpot)) return nullptr;
  return displayShape(light, lightDisplay);
}

GEN3D* Get_camera_REP3D(GEN3D* camera) {
  if (!camera || !(camera->status & kKindCamera)) return nullptr;
  return displayShape(camera, cameraDisplay);
}
