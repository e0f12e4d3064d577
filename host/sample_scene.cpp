// The sample scenes of the stand-in host, made of the kernel's primitives
// and of small meshes built point by point.
#include <cstring>
#include <vector>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/bounds.h"
#include "geokern/group.h"
#include "geokern/lights.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/primitives.h"
#include "geokern/quadsmooth.h"
#include "geokern/smooth.h"
#include "geokern/vecmath.h"
#include "geokern/window.h"
#include "kyrelhost/host.h"
#include "kyrelhost/render.h"
#include "kyrelrender/image.h"
#include "kyrelrender/mapping.h"
#include "kyrelrender/material.h"

#ifndef KYREL_SAMPLES_DIR
#define KYREL_SAMPLES_DIR "samples"
#endif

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
// One mesh past the 16-bit counts of the formats that store them: 301 x 301
// points, 300 x 300 facets.
constexpr int kLargeGridCells = 300;
constexpr float kLargeGridCell = 2;
// Samples per span of the NURBS patch's display mesh.
constexpr int kPatchSteps = 8;
constexpr float kPatchSide = 40;
// Catmull-Clark levels of the smoothed sample.
constexpr int kSubdivLevels = 2;
constexpr int kQuadSmoothRank = 2;

GEN3D* circleCurve(const POINT3D& centre) {
  const POINT3D up{0, 1, 0};
  POINT3D* points = Creer_cercle(&centre, &up, kCircleRadius, kCirclePoints);
  GEN3D* curve = Cree_forme_courbe(points, kCirclePoints, 2);
  Free(points);
  return curve;
}

GEN3D* groupOf(const std::vector<GEN3D*>& members) {
  ARRAY array = nullptr;
  for (GEN3D* m : members) array = arrayAddEntry(array, m);
  GEN3D* group = Group_GEN3D(array, false);
  Free(array);
  return group;
}

GEN3D* named(GEN3D* obj, const char* name) {
  std::memset(obj->name, 0, sizeof obj->name);
  std::memcpy(obj->name, name, std::min(std::strlen(name), sizeof obj->name));
  return obj;
}

GEN3D* boxAt(float x) {
  const POINT3D base{x, 0, 0};
  return Creer_cube(kBoxSide, kBoxSide, kBoxSide, &base);
}

// The sample box's render material: its first layer maps the picture of
// samples/ by the box's texture coordinates, loaded into the current window's render context.
constexpr const char* kBoxMaterial = "sample box";
constexpr const char* kBoxImage = "gradient";
constexpr const char* kBoxImageFile = KYREL_SAMPLES_DIR "/gradient.bmp";

// The object with the textured material; unchanged when there is no render
// context or the material cannot be made.  A picture that cannot be loaded
// leaves the material without pixels (the context's message says why).
GEN3D* textured(GEN3D* obj) {
  rt_context* context = gWindow ? gWindow->renderContext : nullptr;
  if (!context) return obj;
  rt_material* material = rt_find_material(context, kBoxMaterial);
  if (!material) {
    material = rt_new_material(context, kBoxMaterial);
    if (material && giveHostFinish(material) != 0) return obj;
    rt_layer* layer = material ? rt_insert_layer(material, 0) : nullptr;
    rt_mapping* mapping = layer ? rt_layer_new_mapping(layer) : nullptr;
    if (!mapping) return obj;
    // Mapped by the box's own texture coordinates, each face the whole picture.
    rt_mapping_interface(mapping, RT_MAPPING_IMAGE_NAME, kBoxImage, RT_MAPPING_PROJECTION, int(RT_PROJECT_SURFACE),
                         RT_END);
  }
  if (rt_image* image = rt_get_image(context, kBoxImage); image && !image->pixels) {
    int loaded = 0;
    rt_image_interface(image, RT_IMAGE_FILE_NAME, kBoxImageFile, RT_IMAGE_LOAD, &loaded, RT_END);
  }
  setRenderMaterial(obj, material->name);
  return obj;
}

}  // namespace

GEN3D* buildSampleScene() {
  const POINT3D sphereCentre{0, kSphereRadius, 0};
  const float half = kGridCells * kGridCell / 2;
  const POINT3D gridOrigin{-half, 0, -half};
  return groupOf({Creer_sphere(kSphereRadius, kSphereCount, &sphereCentre, kPlaneXY), textured(boxAt(2.5f * kBoxSide)),
                  Creer_grille(&gridOrigin, kGridCell, kGridCell, kGridCells, kGridCells, kPlaneXZ, 1),
                  circleCurve(sphereCentre), New_SPOT3D(kSpotTypeNumber), New_CAMERA3D()});
}

GEN3D* buildLargeScene() {
  const float half = kLargeGridCells * kLargeGridCell / 2;
  const POINT3D origin{-half, 0, -half};
  return named(Creer_grille(&origin, kLargeGridCell, kLargeGridCell, kLargeGridCells, kLargeGridCells, kPlaneXZ, 1),
               "large grid");
}

GEN3D* buildNamesScene() {
  // Names reach file names, comment lines and quoted strings of the
  // formats.  The name field holds 23 bytes without a terminator when
  // full: the long name fills it, cut inside a two-byte letter.
  const char* names[] = {"../x", "a/b", "a_b", "say \"hi\"", "back\\slash", "new\nline", "tab\there",
                         "\xC3\xA9t\xC3\xA9 na\xC3\xAFve \xCE\xB1\xCE\xB2\xCE\xB3 \xD1\x8F\xD1\x8F"};
  std::vector<GEN3D*> boxes;
  float x = 0;
  for (const char* name : names) {
    boxes.push_back(named(boxAt(x), name));
    x += 1.5f * kBoxSide;
  }
  std::string longName(300, 'L');
  longName.replace(22, 2, "\xC3\xA9");
  boxes.push_back(named(boxAt(x), longName.c_str()));
  return groupOf(boxes);
}

GEN3D* buildPolygonsScene() {
  // A pentagon, a hexagon, a concave arrow and a square with a square hole
  // (one ring, each loop closed by its first point), side by side.
  const float s = kBoxSide;
  const std::vector<POINT3D> points = {
      {0, 0, 0}, {s, 0, 0}, {1.3f * s, 0, s}, {0.5f * s, 0, 1.6f * s}, {-0.3f * s, 0, s},
      {2 * s, 0, 0}, {3 * s, 0, 0}, {3.5f * s, 0, s}, {3 * s, 0, 2 * s}, {2 * s, 0, 2 * s}, {1.5f * s, 0, s},
      {4 * s, 0, 0}, {5 * s, 0, s}, {4 * s, 0, 2 * s}, {4.3f * s, 0, s},
      {6 * s, 0, 0}, {8 * s, 0, 0}, {8 * s, 0, 2 * s}, {6 * s, 0, 2 * s},
      {6.5f * s, 0, 0.5f * s}, {6.5f * s, 0, 1.5f * s}, {7.5f * s, 0, 1.5f * s}, {7.5f * s, 0, 0.5f * s}};
  const std::vector<int> facets = {5, 0, 1, 2, 3, 4,       6, 5, 6, 7, 8, 9, 10,  4, 11, 12, 13, 14,
                                   10, 15, 16, 17, 18, 15, 19, 20, 21, 22, 19};
  return named(makeMeshShape(points, facets), "polygons");
}

GEN3D* buildCurvesScene() {
  const POINT3D centre{0, 0, 0};
  const std::vector<POINT3D> line = {{0, 0, 0}, {kBoxSide, 0, 0}, {kBoxSide, kBoxSide, 0}};
  return groupOf({named(circleCurve(centre), "ring"),
                  named(Cree_forme_courbe(line.data(), int(line.size()), 1), "line")});
}

GEN3D* buildEmptyScene() { return named(Init_GEN3D(kKindGroup, nullptr), "empty"); }

GEN3D* buildNurbsScene() { return named(makeBicubicPatch(kPatchSteps, kPatchSide), "patch"); }

namespace {

// A group of the smoothed cube, a light and a camera near it.
GEN3D* smoothedCubeScene(GEN3D* smoothedCube) {
  // The cube has the box's side: the scene's framed view shows it whole.
  const float side = kBoxSide;
  // The window's framing knows nothing of the cube yet: the light and the
  // camera are placed close by.
  const POINT3D target{0, side / 2, 0};
  GEN3D* light = New_SPOT3D(kSpotTypeNumber);
  POINT3D lightPoints[] = {{1.5f * side, 3 * side, 2 * side}, target, target, target};
  _KRUN_setLightControlPoints(light, lightPoints);
  Update_Box_GEN3D(light);
  GEN3D* camera = New_CAMERA3D();
  const POINT3D eye{2.5f * side, 2 * side, 3.5f * side}, lens{side, side / 2, 0};
  _KRUN_setCameraControlPoints(camera, &eye, &target, &lens);
  Update_Box_GEN3D(camera);
  return groupOf({smoothedCube, light, camera});
}

}  // namespace

GEN3D* buildSubdivScene() { return smoothedCubeScene(NewCatmullClarkSmoothGEN3D(boxAt(0), kSubdivLevels)); }

GEN3D* buildQuadSmoothScene() { return smoothedCubeScene(NewQuarnSmoothGEN3D(boxAt(0), kQuadSmoothRank, 0, 0)); }

}  // namespace kyrelhost
