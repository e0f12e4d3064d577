// Which way Coin's own GL render fronts a scene's faces, headless through
// Mesa's off-screen context: the scene is drawn under a parallel camera
// looking against a direction, and each pixel keeps whether the nearest
// face drawn there was a GL front or back face, as Coin set the front face
// for the shape that drew it.
#pragma once

#include <Inventor/SbVec3f.h>

class SoNode;

namespace sgtest {

struct GlFronts {
  int front = 0;  // pixels whose nearest face is a front face
  int back = 0;   // pixels whose nearest face is a back face
};

// The scene seen from the side `from` points to (the camera looks along
// -from), framed whole.
GlFronts glFronts(SoNode* scene, const SbVec3f& from);

}  // namespace sgtest
