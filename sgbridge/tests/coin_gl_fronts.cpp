#include "coin_gl_fronts.h"

#define GL_GLEXT_PROTOTYPES
#include "float_traps.h"
#include "outside_leaks.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/osmesa.h>
#include <Inventor/SbRotation.h>
#include <Inventor/SbViewportRegion.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/elements/SoGLCacheContextElement.h>
#include <Inventor/nodes/SoCallback.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoSeparator.h>

#include <vector>

namespace sgtest {

namespace {

constexpr int kSide = 64;  // pixels each way

// Before the scene: every fragment that passes the depth test writes 1
// into the stencil from a front face, 2 from a back face, so a pixel ends
// with the facing of its nearest face.  Coin leaves the stencil alone and
// sets the front face for each shape as it draws it.
void markFacing(void*, SoAction* action) {
  if (!action->isOfType(SoGLRenderAction::getClassTypeId())) return;
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glEnable(GL_STENCIL_TEST);
  glStencilFuncSeparate(GL_FRONT, GL_ALWAYS, 1, 0xff);
  glStencilFuncSeparate(GL_BACK, GL_ALWAYS, 2, 0xff);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
}

}  // namespace

GlFronts glFronts(SoNode* scene, const SbVec3f& from) {
  GlFronts fronts;
  // Mesa's rasteriser divides by zero and overflows on its way, harmlessly:
  // the test run's floating-point traps are off while it draws.
  const testkit::FloatTrapsOff traps;
  const testkit::OutsideLeaksIgnored drawing;
  OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 8, 0, nullptr);
  if (!context) return fronts;
  std::vector<unsigned char> colour(size_t(kSide) * kSide * 4);
  if (OSMesaMakeCurrent(context, colour.data(), GL_UNSIGNED_BYTE, kSide, kSide)) {
    auto* root = new SoSeparator;
    root->ref();
    auto* camera = new SoOrthographicCamera;
    camera->orientation = SbRotation(SbVec3f(0, 0, -1), -from);
    root->addChild(camera);
    auto* mark = new SoCallback;
    mark->setCallback(markFacing);
    root->addChild(mark);
    root->addChild(scene);
    const SbViewportRegion region(kSide, kSide);
    camera->viewAll(scene, region);
    glViewport(0, 0, kSide, kSide);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    SoGLRenderAction render(region);
    render.setCacheContext(SoGLCacheContextElement::getUniqueCacheContext());
    render.apply(root);
    glFinish();
    std::vector<unsigned char> stencil(size_t(kSide) * kSide);
    glReadPixels(0, 0, kSide, kSide, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
    for (const unsigned char s : stencil) {
      if (s == 1) ++fronts.front;
      if (s == 2) ++fronts.back;
    }
    root->unref();
  }
  OSMesaDestroyContext(context);
  return fronts;
}

}  // namespace sgtest
