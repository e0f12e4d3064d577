// Reads Open Inventor text with Coin, the way importers' scenes are read:
// any read error, or no root, fails the scene.
#pragma once

#include <Inventor/SoFullPath.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoSeparator.h>

#include <string>
#include <vector>

namespace sgtest {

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

  // Every node of type T in the graph, node kits' parts included.
  template <class T>
  std::vector<T*> all() const {
    std::vector<T*> found;
    if (!root_) return found;
    SoSearchAction search;
    search.setType(T::getClassTypeId());
    search.setInterest(SoSearchAction::ALL);
    search.setSearchingAll(TRUE);
    search.apply(root_);
    const SoPathList& paths = search.getPaths();
    // The full path: a kit's public path ends at the kit itself.
    for (int i = 0; i < paths.getLength(); ++i)
      found.push_back(static_cast<T*>(static_cast<SoFullPath*>(paths[i])->getTail()));
    return found;
  }

 private:
  SoSeparator* root_ = nullptr;
  int errors_ = 0;
  std::string messages_;
};

}  // namespace sgtest
