// Reads Open Inventor text with Coin, counting read errors, and gathers
// Coin's triangles of a graph.
#include "coin_check.h"

#include <Inventor/SbVec3d.h>
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoPrimitiveVertex.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/errors/SoReadError.h>
#include <Inventor/misc/SoChildList.h>
#include <Inventor/nodes/SoShape.h>

#include <fcntl.h>
#include <fenv.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <Inventor/nodekits/SoNodeKit.h>

namespace sgtest {
namespace {

// Gathers the errors of one read: their number decides whether the scene is accepted, the text
// explains a failure.
struct ErrorSink {
  int count = 0;
  std::string text;
};

// Coin calls this for each read error, with the pointer registered in initOnce() as data.
void onReadError(const SoError* error, void* data) {
  auto* sink = static_cast<ErrorSink*>(data);
  ++sink->count;
  sink->text += error->getDebugString().getString();
  sink->text += '\n';
}

// Shared by the whole process because Coin keeps its address. A new read resets its contents and
// never replaces the object.
ErrorSink gSink;

// Called once per triangle during coinTriangles(); data is that function's result vector.
void onTriangle(void* data, SoCallbackAction* action, const SoPrimitiveVertex* a, const SoPrimitiveVertex* b,
                const SoPrimitiveVertex* c) {
  CoinTriangle t;
  const SoPrimitiveVertex* corners[] = {a, b, c};
  for (size_t k = 0; k < t.size(); ++k) {
    CoinCorner& corner = t[k];
    // Points arrive in the shape's own frame; the matrix current at this moment of the traversal
    // moves them into the scene's.
    action->getModelMatrix().multVecMatrix(corners[k]->getPoint(), corner.point);
    corner.diffuse = coinDiffuse(action, corners[k]->getMaterialIndex());
    corner.normal = corners[k]->getNormal();
    corner.texture = corners[k]->getTextureCoords();
  }
  static_cast<std::vector<CoinTriangle>*>(data)->push_back(t);
}

void initOnce() {
  // A static initialiser, so the body runs on the first call only.
  static const bool done = [] {
    // The import frame may have started Coin (and arranged its finish).
    if (!SoDB::isInitialized()) {
      SoDB::init();
      SoNodeKit::init();
      // Coin keeps what its start-up made until it is finished.
      std::atexit([] { SoDB::finish(); });
    }
    // Outside the condition above, so errors are counted even when something else has started
    // Coin.
    SoReadError::setHandlerCallback(onReadError, &gSink);
    return true;
  }();
  (void)done;
}

}  // namespace

// The sink is cleared before the read and copied right after it, so the counts belong to this text
// alone.
CoinScene::CoinScene(const std::string& text) {
  initOnce();
  gSink = ErrorSink{};
  SoInput in;
  in.setBuffer(text.data(), text.size());
  root_ = SoDB::readAll(&in);
  // Coin returns the root with no reference held; this one keeps the graph alive until the
  // destructor releases it.
  if (root_) root_->ref();
  errors_ = gSink.count;
  messages_ = gSink.text;
}

void CoinScene::collect(SoNode* node, std::vector<SoNode*>& out) {
  if (!node) return;
  out.push_back(node);
  // Nodes without children return null here, which ends the recursion.
  if (SoChildList* children = node->getChildren())
    for (int i = 0; i < children->getLength(); ++i) collect((*children)[i], out);
}

CoinScene::~CoinScene() {
  if (root_) root_->unref();
}

std::vector<CoinTriangle> coinTriangles(SoNode* root) {
  std::vector<CoinTriangle> triangles;
  SoCallbackAction action;
  // Registered for SoShape, so shapes of every derived type report their triangles.
  action.addTriangleCallback(SoShape::getClassTypeId(), onTriangle, &triangles);
  action.apply(root);
  return triangles;
}

SbColor coinDiffuse(SoCallbackAction* action, int materialIndex) {
  SbColor ambient, diffuse, specular, emission;
  float shininess = 0, transparency = 0;
  action->getMaterial(ambient, diffuse, specular, emission, shininess, transparency, materialIndex);
  return diffuse;
}

double totalArea(const std::vector<CoinTriangle>& triangles) {
  double area = 0;
  for (const CoinTriangle& t : triangles) {
    // Edges of 1e20 have a cross product near 1e40, past float's limit of about 3.4e38.
    const SbVec3d u(SbVec3d(t[1].point) - SbVec3d(t[0].point)), v(SbVec3d(t[2].point) - SbVec3d(t[0].point));
    area += u.cross(v).length() / 2;
  }
  return area;
}

SbBox3f cornerBox(const std::vector<CoinTriangle>& triangles) {
  SbBox3f box;
  for (const CoinTriangle& t : triangles)
    for (const CoinCorner& corner : t) box.extendBy(corner.point);
  return box;
}

bool runsCleanly(const std::function<void()>& body) {
  // Empties the buffers before the fork, so the child holds no copy of pending output that could
  // be written twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDERR_FILENO);
    fedisableexcept(FE_ALL_EXCEPT);
    body();
    // Leaves without the exit handlers, such as the SoDB::finish() registered above, which belong
    // to the parent.
    _exit(0);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return false;
  // A child killed by a signal has not exited normally and counts as a failure, whatever its
  // status bits hold.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Judges only how the child ends: a text that yields no root still passes if nothing crashes.
bool coinReadsCleanly(const std::string& text) {
  return runsCleanly([&] {
    SoInput input;
    input.setBuffer(text.data(), text.size());
    if (SoSeparator* root = SoDB::readAll(&input)) {
      // Taking and dropping the only reference frees the graph, so a crash during release is
      // caught as well.
      root->ref();
      root->unref();
    }
  });
}

}  // namespace sgtest
