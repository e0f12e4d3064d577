// Reads Open Inventor text with Coin, the way importers' scenes are read:
// any read error, or no root, fails the scene.
#pragma once

#include <Inventor/nodes/SoSeparator.h>

#include <functional>
#include <string>
#include <vector>

namespace sgtest {

// Whether body, run in a child process, ends it normally with status 0.
// The child's error output is dropped (a sanitizer reports there), and its
// floating-point traps are off: inputs given a value hold what the heap held.
bool runsCleanly(const std::function<void()>& body);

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

}  // namespace sgtest
