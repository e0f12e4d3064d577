// The sample scene of the stand-in host, made of the kernel's primitives.
#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/bounds.h"
#include "geokern/group.h"
#include "geokern/lights.h"
#include "geokern/memory.h"
#include "geokern/primitives.h"
#include "geokern/smooth.h"
#include "geokern/vecmath.h"
#include "kyrelhost/host.h"

namespace kyrelhost {

namespace {

// Sizes in world units (tenths of an inch).
constexpr float kSphereRadius = 50;
constexpr int kSphereCount = 12;
constexpr float kBoxSide = 60;
constexpr int kGridCells = 10;
constexpr float kGridCell = 30;
constexpr float kCircleRadius = 80;
constexpr int kCirclePoints = 24;
// The type number of the host's first light type.
constexpr int kSpotTypeNumber = 1;
constexpr int kSubdivLevels = 2;

GEN3D* circleCurve(const POINT3D& centre) {
  const POINT3D up{0, 1, 0};
  POINT3D* points = Creer_cercle(&centre, &up, kCircleRadius, kCirclePoints);
  GEN3D* curve = Cree_forme_courbe(points, kCirclePoints, 2);
  Free(points);
  return curve;
}

}  // namespace

GEN3D* buildSampleScene() {
  const POINT3D sphereCentre{0, kSphereRadius, 0};
  const POINT3D boxBase{2.5f * kBoxSide, 0, 0};
  const float half = kGridCells * kGridCell / 2;
  const POINT3D gridOrigin{-half, 0, -half};
  ARRAY members = nullptr;
  members = arrayAddEntry(members, Creer_sphere(kSphereRadius, kSphereCount, &sphereCentre, kPlaneXY));
  members = arrayAddEntry(members, Creer_cube(kBoxSide, kBoxSide, kBoxSide, &boxBase));
  members = arrayAddEntry(members, Creer_grille(&gridOrigin, kGridCell, kGridCell, kGridCells, kGridCells,
                                                kPlaneXZ, 1));
  members = arrayAddEntry(members, circleCurve(sphereCentre));
  members = arrayAddEntry(members, New_SPOT3D(kSpotTypeNumber));
  members = arrayAddEntry(members, New_CAMERA3D());
  GEN3D* group = Group_GEN3D(members, false);
  Free(members);
  return group;
}

GEN3D* buildSubdivScene() {
  // The cube has the box's side: the scene's framed view shows it whole.
  const float side = kBoxSide;
  const POINT3D origin{0, 0, 0};
  ARRAY members = nullptr;
  members = arrayAddEntry(members, NewCatmullClarkSmoothGEN3D(Creer_cube(side, side, side, &origin), kSubdivLevels));
  // The window's framing knows nothing of the cube yet: the light and the
  // camera are placed close by.
  const POINT3D target{0, side / 2, 0};
  GEN3D* light = New_SPOT3D(kSpotTypeNumber);
  POINT3D lightPoints[] = {{1.5f * side, 3 * side, 2 * side}, target, target, target};
  _KRUN_setLightControlPoints(light, lightPoints);
  Update_Box_GEN3D(light);
  members = arrayAddEntry(members, light);
  GEN3D* camera = New_CAMERA3D();
  const POINT3D eye{2.5f * side, 2 * side, 3.5f * side}, lens{side, side / 2, 0};
  _KRUN_setCameraControlPoints(camera, &eye, &target, &lens);
  Update_Box_GEN3D(camera);
  members = arrayAddEntry(members, camera);
  GEN3D* group = Group_GEN3D(members, false);
  Free(members);
  return group;
}

}  // namespace kyrelhost
