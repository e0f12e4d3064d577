#include "coin_gl.h"

#include "coin_camera.h"
#include "float_traps.h"
#include "outside_leaks.h"

#include <GL/gl.h>
#include <GL/osmesa.h>
#include <Inventor/SbLinear.h>
#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoPath.h>
#include <Inventor/SoPrimitiveVertex.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/elements/SoViewVolumeElement.h>
#include <Inventor/nodes/SoCallback.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoDirectionalLight.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoShape.h>

#include <algorithm>
#include <cfloat>
#include <vector>

namespace coingl {
namespace {

// The slack round the nearest and farthest vertex, and the nearest a
// perspective near plane stands as a share of the far one.
constexpr double kSlack = 0.001;
constexpr double kNearRatio = 1e-4;

// What one traversal gathers: the camera's view volume where it stands,
// and every triangle corner in the world.
struct Gathered {
  SbViewVolume volume;
  bool haveVolume = false;
  std::vector<SbVec3f> corners;
};

void grabVolume(void* data, SoAction* action) {
  if (!action->isOfType(SoCallbackAction::getClassTypeId())) return;
  auto* g = static_cast<Gathered*>(data);
  g->volume = SoViewVolumeElement::get(action->getState());
  g->haveVolume = true;
}

void addCorner(Gathered* g, SoCallbackAction* action, const SoPrimitiveVertex* v) {
  SbVec3f world;
  action->getModelMatrix().multVecMatrix(v->getPoint(), world);
  g->corners.push_back(world);
}

void triangle(void* data, SoCallbackAction* action, const SoPrimitiveVertex* a, const SoPrimitiveVertex* b,
              const SoPrimitiveVertex* c) {
  auto* g = static_cast<Gathered*>(data);
  addCorner(g, action, a);
  addCorner(g, action, b);
  addCorner(g, action, c);
}

// Near and far round the corners, in the camera's own units (the
// transformations above it may scale them).
void clipRoundScene(SoCamera* camera, const Gathered& g) {
  const SbVec3f eye = g.volume.getProjectionPoint();
  SbVec3f way = g.volume.getProjectionDirection();
  way.normalize();
  const double unit = camera->nearDistance.getValue() > 0 ? g.volume.getNearDist() / camera->nearDistance.getValue() : 1.0;
  double nearest = DBL_MAX, farthest = -DBL_MAX;
  for (const SbVec3f& p : g.corners) {
    const double d = double(p[0] - eye[0]) * way[0] + double(p[1] - eye[1]) * way[1] + double(p[2] - eye[2]) * way[2];
    nearest = std::min(nearest, d);
    farthest = std::max(farthest, d);
  }
  if (g.corners.empty() || farthest <= 0) nearest = 1, farthest = 10;
  const bool perspective = g.volume.getProjectionType() == SbViewVolume::PERSPECTIVE;
  nearest = perspective ? std::max(nearest, farthest * kNearRatio) : std::max(nearest, 0.0);
  camera->nearDistance = float(std::max(nearest / unit * (1 - kSlack), 0.0));
  camera->farDistance = float(farthest / unit * (1 + kSlack));
}

}  // namespace

Render coinRender(const std::string& text, int width, int height) {
  // Coin and Mesa divide by zero and take square roots of negatives on
  // their own roads.
  const testkit::FloatTrapsOff traps;
  Render out;
  SoSeparator* file = coincamera::readScene(text);
  if (!file) return out;
  auto* root = new SoSeparator;
  root->ref();
  auto* headlight = new SoDirectionalLight;
  root->addChild(headlight);
  root->addChild(file);
  SoPath* path = coincamera::lastOf(file, SoCamera::getClassTypeId());
  if (!path) {
    root->unref();
    return out;
  }
  auto* camera = static_cast<SoCamera*>(path->getTail());
  auto* parent = static_cast<SoGroup*>(path->getNodeFromTail(1));
  Gathered gathered;
  auto* grab = new SoCallback;
  grab->setCallback(grabVolume, &gathered);
  parent->insertChild(grab, parent->findChild(camera) + 1);
  path->unref();
  const SbViewportRegion region{short(width), short(height)};
  SoCallbackAction collect(region);
  collect.addTriangleCallback(SoShape::getClassTypeId(), triangle, &gathered);
  collect.apply(root);
  if (!gathered.haveVolume) {
    root->unref();
    return out;
  }
  clipRoundScene(camera, gathered);
  SbVec3f way = gathered.volume.getProjectionDirection();
  way.normalize();
  headlight->direction = way;

  std::vector<unsigned char> buffer(size_t(width) * size_t(height) * 4);
  const testkit::OutsideLeaksIgnored drawing;
  OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
  if (context && OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, width, height)) {
    glViewport(0, 0, width, height);
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Each render its own cache context: no display list of one context
    // is replayed in the next.
    static uint32_t contextId = 1;
    SoGLRenderAction render(region);
    render.setCacheContext(contextId++);
    render.apply(root);
    glFinish();
    out.drawn = true;
    out.width = width;
    out.height = height;
    out.rgb.resize(size_t(width) * size_t(height) * 3);
    // GL's rows run bottom up.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int k = 0; k < 3; ++k)
          out.rgb[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(k)] =
              char(buffer[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4 + size_t(k)]);
  }
  if (context) OSMesaDestroyContext(context);
  root->unref();
  return out;
}

}  // namespace coingl
