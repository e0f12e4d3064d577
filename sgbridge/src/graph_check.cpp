// The graph check behind SoToJ3DAction::checkGraph.  One depth-first walk
// over the distinct nodes with an explicit stack: a node met again while it
// is still open contains itself; a node's height and expanded size (every
// use of a shared node counted) are summed from its children once they are
// done, so the graph is never expanded and no recursion depends on it.
//
// A node that contains itself holds a reference to itself through its
// descendants, so reference counting could never release the graph: the
// walk cuts every such link it can (group children), and always walks the
// whole graph so that none is left behind.
//
// Engines are reached through the fields of the nodes walked (and of the
// engines found so).  Coin evaluates an engine when its graph is freed,
// and an engine that takes its values from several multiple-value inputs
// indexes the last value of each: an empty one beside others that hold
// values reads before its array.  Such an input is given one value, so
// that the graph can be freed, and the scene is refused.
#include <Inventor/VRMLnodes/SoVRMLParent.h>
#include <Inventor/engines/SoEngine.h>
#include <Inventor/engines/SoEngineOutput.h>
#include <Inventor/fields/SoMField.h>
#include <Inventor/lists/SoEngineOutputList.h>
#include <Inventor/lists/SoFieldList.h>
#include <Inventor/misc/SoChildList.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoNode.h>

#include <algorithm>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "geokern/memory.h"
#include "geokern/messages.h"
#include "sgbridge/so_to_j3d_action.h"

namespace {

struct NodeInfo {
  bool open = true;
  int height = 1;          // nodes on the longest path down from here
  long long expanded = 1;  // nodes a traversal from here visits
};

struct Frame {
  SoNode* node;
  int next;  // next child to look at
};

// Removes child i of node; false when the node's children cannot be edited.
bool cutChild(SoNode* node, int i) {
  if (node->isOfType(SoGroup::getClassTypeId())) {
    static_cast<SoGroup*>(node)->removeChild(i);
    return true;
  }
  if (node->isOfType(SoVRMLParent::getClassTypeId())) {
    static_cast<SoVRMLParent*>(node)->removeChild(i);
    return true;
  }
  return false;
}

// Refuses with the reason as the last error.
bool refuse(const char* reason) {
  errSetStrError(reason);
  return false;
}

// Why the walk refused: which limit the graph passed.
enum class Refusal { None, Cycle, Depth, Size, EmptyEngineInput };

// The engines whose outputs feed a field of the container.
void feedingEngines(SoFieldContainer* container, std::vector<SoEngine*>* engines) {
  SoFieldList fields;
  const int count = container->getFields(fields);
  for (int i = 0; i < count; ++i) {
    SoEngineOutput* output = nullptr;
    if (fields[i]->isConnectedFromEngine() && fields[i]->getConnectedEngine(output) && output)
      if (SoEngine* engine = output->getContainer()) engines->push_back(engine);
  }
}

// The name of the first engine fed by the nodes whose multiple-value
// inputs mix empty ones with ones that hold values, every empty one of
// such an engine given one value; empty when none.
std::string emptyEngineInputs(const std::vector<SoNode*>& nodes) {
  std::vector<SoEngine*> pending;
  for (SoNode* node : nodes) feedingEngines(node, &pending);
  std::unordered_set<SoEngine*> seen;
  std::string first;
  while (!pending.empty()) {
    SoEngine* engine = pending.back();
    pending.pop_back();
    if (!seen.insert(engine).second) continue;
    feedingEngines(engine, &pending);
    SoFieldList fields;
    const int count = engine->getFields(fields);
    std::vector<SoMField*> empty;
    bool holding = false;
    for (int i = 0; i < count; ++i) {
      if (!fields[i]->isOfType(SoMField::getClassTypeId())) continue;
      auto* input = static_cast<SoMField*>(fields[i]);
      if (input->getNum() == 0) empty.push_back(input);
      else holding = true;
    }
    if (empty.empty() || !holding) continue;
    for (SoMField* input : empty) input->setNum(1);
    if (first.empty()) {
      SbName name;
      engine->getFieldName(empty.front(), name);
      first = std::string(engine->getTypeId().getName().getString()) + "'s input " + name.getString();
    }
  }
  return first;
}

// *emptyInput names an engine input emptyEngineInputs found.
Refusal walk(SoNode* root, std::string* emptyInput) {
  std::unordered_map<SoNode*, NodeInfo> seen;
  std::vector<Frame> stack;
  Refusal refusal = Refusal::None;
  seen[root];
  stack.push_back({root, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    SoChildList* children = top.node->getChildren();
    const int count = children ? children->getLength() : 0;
    if (top.next < count) {
      SoNode* child = (*children)[top.next++];
      if (!child) continue;
      auto [at, added] = seen.try_emplace(child);
      if (!added) {
        if (at->second.open) {
          refusal = Refusal::Cycle;  // contains itself
          if (cutChild(top.node, top.next - 1)) --top.next;
        }
        continue;
      }
      stack.push_back({child, 0});
      continue;
    }
    // Every child is done: sum them up.
    NodeInfo& info = seen[top.node];
    for (int i = 0; i < count; ++i) {
      SoNode* child = (*children)[i];
      if (!child) continue;
      const NodeInfo& c = seen[child];
      if (c.open) continue;  // a link that could not be cut
      info.height = std::max(info.height, std::min(c.height + 1, SoToJ3DAction::kMaxGraphDepth + 1));
      info.expanded = std::min(info.expanded + c.expanded, SoToJ3DAction::kMaxTraversedNodes + 1);
    }
    info.open = false;
    if (refusal == Refusal::None && info.height > SoToJ3DAction::kMaxGraphDepth) refusal = Refusal::Depth;
    if (refusal == Refusal::None && info.expanded > SoToJ3DAction::kMaxTraversedNodes) refusal = Refusal::Size;
    stack.pop_back();
  }
  std::vector<SoNode*> nodes;
  nodes.reserve(seen.size());
  for (const auto& [node, info] : seen) nodes.push_back(node);
  *emptyInput = emptyEngineInputs(nodes);
  if (refusal == Refusal::None && !emptyInput->empty()) refusal = Refusal::EmptyEngineInput;
  return refusal;
}

}  // namespace

bool SoToJ3DAction::checkGraph(SoNode* root) {
  if (!root) return refuse("the scene holds no graph");
  try {
    std::string emptyInput;
    switch (walk(root, &emptyInput)) {
      case Refusal::None: return true;
      case Refusal::EmptyEngineInput:
        return refuse(("the scene is refused: an engine takes values from an empty input beside inputs that hold "
                       "values (" + emptyInput + ")").c_str());
      case Refusal::Cycle: return refuse("the scene is refused: a node contains itself (a USE inside its own DEF)");
      case Refusal::Depth:
        return refuse(("the scene is refused: groups nest deeper than " +
                       std::to_string(SoToJ3DAction::kMaxGraphDepth) + " levels").c_str());
      case Refusal::Size:
        return refuse(("the scene is refused: a traversal would visit more than " +
                       std::to_string(SoToJ3DAction::kMaxTraversedNodes) + " nodes").c_str());
    }
  } catch (const std::bad_alloc&) {
    errSetError(kMsgOutOfMemory);
    return false;
  }
  return false;
}
