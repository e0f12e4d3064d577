// Reads Open Inventor text with Coin, the way importers' scenes are read:
// any read error, or no root, fails the scene; and gathers plain Coin's
// triangles of a graph, the yardstick the import's meshes are held to.
#pragma once

#include <Inventor/SbBox3f.h>
#include <Inventor/SbColor.h>
#include <Inventor/SbVec3f.h>
#include <Inventor/SbVec4f.h>
#include <Inventor/nodes/SoSeparator.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

class SoCallbackAction;

namespace sgtest {

// Whether body, run in a child process, ends it normally with status 0.
// The child's error output is dropped (a sanitizer reports there), and its
// floating-point traps are off: inputs given a value hold what the heap held.
bool runsCleanly(const std::function<void()>& body);
// Whether plain Coin reads the text and releases its graph in a child
// process that ends cleanly (runsCleanly): false where Coin's read crashes.
bool coinReadsCleanly(const std::string& text);

class CoinScene {
 public:
  explicit CoinScene(const std::string& text);
  ~CoinScene();
  CoinScene(const CoinScene&) = delete;
  CoinScene& operator=(const CoinScene&) = delete;

  // The scene was read without a single error.
  bool ok() const { return root_ != nullptr && errors_ == 0; }
  int errors() const { return errors_; }
  const std::string& messages() const { return messages_; }
  SoSeparator* root() const { return root_; }

  // Every node of type T in the graph, node kits' parts included, a shared
  // node once for every place that uses it.
  template <class T>
  std::vector<T*> all() const {
    std::vector<T*> found;
    std::vector<SoNode*> nodes;
    collect(root_, nodes);
    for (SoNode* n : nodes)
      if (n->isOfType(T::getClassTypeId())) found.push_back(static_cast<T*>(n));
    return found;
  }

 private:
  static void collect(SoNode* node, std::vector<SoNode*>& out);

  SoSeparator* root_ = nullptr;
  int errors_ = 0;
  std::string messages_;
};

// A corner of one of Coin's triangles as its traversal gives it.
struct CoinCorner {
  SbVec3f point;    // in the scene's frame: the model matrix applied, divided by w
  SbColor diffuse;  // the diffuse colour of the corner's material index
  SbVec3f normal;   // as Coin gives it, in the shape's own frame
  SbVec4f texture;
};

// The corners in Coin's order, which is the triangle's winding.
using CoinTriangle = std::array<CoinCorner, 3>;

// Plain Coin's triangles of the graph under root, in its traversal's order.
std::vector<CoinTriangle> coinTriangles(SoNode* root);

// The diffuse colour of material index in the state the action holds.
SbColor coinDiffuse(SoCallbackAction* action, int materialIndex);

// The triangles' area, in double: the cross product of edges near
// float's range leaves it.
double totalArea(const std::vector<CoinTriangle>& triangles);

// The box of the triangles' corners, empty when there are none.
SbBox3f cornerBox(const std::vector<CoinTriangle>& triangles);

}  // namespace sgtest
