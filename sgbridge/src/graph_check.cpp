// The graph check behind SoToJ3DAction::checkGraph.  One depth-first walk
// over the distinct nodes with an explicit stack: a node met again while it
// is still open contains itself; a node's height and expanded size (every
// use of a shared node counted) are summed from its children once they are
// done, so the graph is never expanded and no recursion depends on it.
#include <Inventor/misc/SoChildList.h>
#include <Inventor/nodes/SoNode.h>

#include <algorithm>
#include <new>
#include <unordered_map>
#include <vector>

#include "sgbridge/so_to_j3d_action.h"

namespace {

struct NodeInfo {
  bool open = true;
  int height = 1;         // nodes on the longest path down from here
  long long expanded = 1;  // nodes a traversal from here visits
};

struct Frame {
  SoNode* node;
  int next;  // next child to look at
};

SoChildList* childrenOf(SoNode* node) { return node->getChildren(); }

}  // namespace

namespace {

bool walk(SoNode* root) {
  std::unordered_map<SoNode*, NodeInfo> seen;
  std::vector<Frame> stack;
  seen[root];
  stack.push_back({root, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    SoChildList* children = childrenOf(top.node);
    const int count = children ? children->getLength() : 0;
    if (top.next < count) {
      SoNode* child = (*children)[top.next++];
      if (!child) continue;
      auto [at, added] = seen.try_emplace(child);
      if (!added) {
        if (at->second.open) return false;  // contains itself
        continue;
      }
      if (int(stack.size()) >= SoToJ3DAction::kMaxGraphDepth) return false;
      stack.push_back({child, 0});
      continue;
    }
    // Every child is done: sum them up.
    NodeInfo& info = seen[top.node];
    for (int i = 0; i < count; ++i) {
      SoNode* child = (*children)[i];
      if (!child) continue;
      const NodeInfo& c = seen[child];
      info.height = std::max(info.height, c.height + 1);
      info.expanded = std::min(info.expanded + c.expanded, SoToJ3DAction::kMaxTraversedNodes + 1);
    }
    info.open = false;
    if (info.height > SoToJ3DAction::kMaxGraphDepth || info.expanded > SoToJ3DAction::kMaxTraversedNodes)
      return false;
    stack.pop_back();
  }
  return true;
}

}  // namespace

bool SoToJ3DAction::checkGraph(SoNode* root) {
  if (!root) return false;
  try {
    return walk(root);
  } catch (const std::bad_alloc&) {
    return false;
  }
}
