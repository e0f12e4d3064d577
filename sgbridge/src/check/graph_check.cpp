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
// Then the engines and connected fields of the graph (nodes held in fields
// and in connections too) and of what a reading keeper holds are settled
// (engine_check.h), the graph refused or not: whatever Coin cannot
// evaluate is made to evaluate to nothing, so that the graph can be freed,
// and refuses the graph.  Then a node field Coin's traversal takes for a
// node of one type unchecked (sgbridge::nodeFieldType) must hold one:
// the text check sees the fields a text gives, not those a prototype's
// instance takes from its interface; and no node may hold values Coin's
// traversal crashes on (a VertexProperty's texture units).  Last, the
// loops the settling left (of fields, through engines it has checked) are
// settled by Coin's own traversal of the graph every check has passed
// (settleLeftLoops).
#include <Inventor/VRMLnodes/SoVRMLParent.h>
#include <Inventor/VRMLnodes/SoVRMLShape.h>
#include <Inventor/fields/SoFieldData.h>
#include <Inventor/fields/SoMFNode.h>
#include <Inventor/fields/SoSFNode.h>
#include <Inventor/misc/SoChildList.h>
#include <Inventor/C/base/string.h>
#include <Inventor/nodes/SoAsciiText.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoNode.h>
#include <Inventor/nodes/SoVertexAttribute.h>
#include <Inventor/nodes/SoVertexProperty.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "check/engine_check.h"
#include "check/loop_settling.h"
#include "rules/seen_nodes.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "sgbridge/coin_read_keeper.h"
#include "sgbridge/scene_rules.h"
#include "sgbridge/so_to_j3d_action.h"

namespace {

struct NodeInfo {
  bool open = true;
  int height = 1;          // groups on the longest path down from here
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

// Whether Coin's text nodes take the bytes for characters: its own UTF-8
// decoder, which takes any lead byte with the continuation bytes it calls
// for (overlong forms and surrogates included), reads them whole.
bool coinDecodes(const char* text) {
  for (size_t left = std::strlen(text); left > 0;) {
    uint32_t character = 0;
    const size_t taken = cc_string_utf8_decode(text, left, &character);
    if (taken == 0) return false;
    text += taken;
    left -= taken;
  }
  return true;
}

// An AsciiText stretches each line given a width above 0 to it: Coin
// measures the line's characters, finds none in bytes its decoder refuses,
// and releases a glyph it never took (a crash).  A line with no width or
// none above 0, an empty one, and every other text node pass over such
// bytes.
std::string asciiTextRefusal(const SoAsciiText* text) {
  const int lines = std::min(text->string.getNum(), text->width.getNum());
  for (int i = 0; i < lines; ++i) {
    const SbString& line = text->string[i];
    if (text->width[i] > 0 && line.getLength() > 0 && !coinDecodes(line.getString()))
      return "an AsciiText gives line " + std::to_string(i + 1) + " a width and bytes that are not UTF-8, which " +
             "Coin's text layout cannot measure";
  }
  return {};
}

// Why a node's own values would crash Coin's traversal of it, else empty.
// A VertexProperty shares its texture coordinates among the units its
// textureUnit lists: Coin divides by their count, and indexes its per-unit
// state by each unit, growing it to the unit.  An AsciiText: above.
std::string valueRefusal(SoNode* node) {
  if (node->isOfType(SoAsciiText::getClassTypeId())) return asciiTextRefusal(static_cast<SoAsciiText*>(node));
  if (!node->isOfType(SoVertexProperty::getClassTypeId())) return {};
  const auto* property = static_cast<SoVertexProperty*>(node);
  if (property->texCoord.getNum() == 0 && property->texCoord3.getNum() == 0) return {};
  const SoMFInt32& units = property->textureUnit;
  if (units.getNum() == 0) return "a VertexProperty gives texture coordinates to no texture unit (textureUnit [ ])";
  for (int i = 0; i < units.getNum(); ++i)
    if (units[i] < 0 || units[i] > SoToJ3DAction::kMaxTextureUnit)
      return "a VertexProperty gives texture coordinates to texture unit " + std::to_string(units[i]) +
             ", outside 0 to " + std::to_string(SoToJ3DAction::kMaxTextureUnit);
  return {};
}

// Why a node of the graph (a child, or a node a field holds) holds values
// Coin's traversal crashes on (valueRefusal), or a node field holds a node
// of a type Coin's traversal would take it for another
// (sgbridge::nodeValueRefusal), else empty.  Each node is looked at
// once, whatever cycles its fields make.
//
// A scene's nodes come in a few field lists: the node fields of each list
// are found once, and the nodes met are kept in one open-addressed table
// (SeenNodes).

// A field list's node fields (SoSFNode, SoMFNode) by index.  None for a
// VertexAttribute's list, whose values field Coin remakes of the type it
// is given: its fields are looked at one by one.
using NodeFields = std::optional<std::vector<int>>;

// What a field list tells of its nodes: a class shares its list only with
// the subclasses that declare none of their own, so whether its nodes are
// VertexProperties goes with the list too.
struct ListLook {
  bool vertexProperty = false;
  bool asciiText = false;
  NodeFields fields;
  // Its nodes hold no node and no value to look at.
  bool plain() const { return !vertexProperty && !asciiText && fields && fields->empty(); }
};

// The look of each field list met, found once.  Neighbours are mostly of
// one type: the last list's look is kept (the map's entries stay where
// they are).
class ListLooks {
 public:
  const ListLook& of(SoNode* node, const SoFieldData* data) {
    if (data == lastData_) return *lastLook_;
    lastData_ = data;
    const auto [at, fresh] = looks_.try_emplace(data);
    lastLook_ = &at->second;
    if (!fresh) return at->second;
    at->second.vertexProperty = node->isOfType(SoVertexProperty::getClassTypeId());
    at->second.asciiText = node->isOfType(SoAsciiText::getClassTypeId());
    if (node->isOfType(SoVertexAttribute::getClassTypeId())) return at->second;
    std::vector<int>& found = at->second.fields.emplace();
    for (int i = 0; i < data->getNumFields(); ++i)
      if (const SoField* field = data->getField(node, i);
          field && (field->isOfType(SoMFNode::getClassTypeId()) || field->isOfType(SoSFNode::getClassTypeId())))
        found.push_back(i);
    return at->second;
  }

 private:
  std::unordered_map<const SoFieldData*, ListLook> looks_;
  const SoFieldData* lastData_ = nullptr;
  const ListLook* lastLook_ = nullptr;
};

// A prototype with no body (one that stands in for a library that cannot
// be read) makes an empty Group, which stands for nothing: in a VRML
// Shape's appearance, where Coin's shape would read a member of it for a
// field (sgbridge::appearanceRefusal), it is taken out.
void emptyStandInAppearance(SoNode* node) {
  if (!node->isOfType(SoVRMLShape::getClassTypeId())) return;
  SoSFNode& appearance = static_cast<SoVRMLShape*>(node)->appearance;
  const SoNode* value = appearance.getValue();
  if (value && value->getTypeId() == SoGroup::getClassTypeId() &&
      static_cast<const SoGroup*>(value)->getNumChildren() == 0)
    appearance.setValue(nullptr);
}

// expected: the nodes the walk of children met, every one of which this
// walk meets too; looks: the lists' looks found so far; traversed: Coin's
// own traversal settles loops of fields before the import's (whose check
// of each shape's appearance is then too late).  A node holding a field
// the engine walk held back (left, may be null) is not looked at: reading
// the field would have Coin evaluate what feeds it before the walk checks
// it, and it is looked at once the walk is over.
std::string nodeValuesRefusal(SoNode* root, size_t expected, ListLooks* looks, bool traversed,
                              const sgbridge::LeftLoops* left = nullptr) {
  sgbridge::SeenNodes seen(expected);
  seen.insert(root);
  std::vector<SoNode*> stack{root};
  const auto reach = [&](SoNode* node) {
    if (node && seen.insert(node)) stack.push_back(node);
  };
  std::vector<int> every;
  while (!stack.empty()) {
    SoNode* node = stack.back();
    stack.pop_back();
    const SoFieldData* data = node->getFieldData();
    const ListLook* look = data && !(left && left->holdsHeld(node)) ? &looks->of(node, data) : nullptr;
    if (look && (look->vertexProperty || look->asciiText))
      if (std::string why = valueRefusal(node); !why.empty()) return why;
    emptyStandInAppearance(node);
    if (traversed)
      if (std::string why = sgbridge::appearanceRefusal(node); !why.empty()) return why;
    if (SoChildList* children = node->getChildren())
      for (int i = 0; i < children->getLength(); ++i) reach((*children)[i]);
    if (!look) continue;
    const NodeFields& known = look->fields;
    if (!known) {
      every.clear();
      for (int i = 0; i < data->getNumFields(); ++i) every.push_back(i);
    }
    for (const int i : known ? *known : every) {
      SoField* field = sgbridge::fieldAt(node, data, i);
      if (!field) continue;
      if (field->isOfType(SoMFNode::getClassTypeId())) {
        const auto* many = static_cast<SoMFNode*>(field);
        for (int k = 0; k < many->getNum(); ++k) reach((*many)[k]);
        continue;
      }
      if (!field->isOfType(SoSFNode::getClassTypeId())) continue;
      SoNode* value = static_cast<SoSFNode*>(field)->getValue();
      if (!value) continue;
      std::string why =
          sgbridge::nodeValueRefusal(node->getTypeId(), data->getFieldName(i).getString(), value->getTypeId());
      if (!why.empty()) return why;
      reach(value);
    }
  }
  return {};
}

// Where the link from node to its child was made by a ROUTE, a field
// connection or a prototype's field (the node field that holds the child
// takes its value from elsewhere), what says so: "a ROUTE, a connection or
// a prototype's field gives the choice of VRMLSwitch N1 a node that holds
// it"; else empty: a USE inside its own DEF wrote the link.
std::string linkFedBy(SoNode* node, const SoNode* child) {
  const SoFieldData* data = node->getFieldData();
  for (int i = 0; data && i < data->getNumFields(); ++i) {
    SoField* field = data->getField(node, i);
    if (!field || !field->isConnected()) continue;
    bool holds = false;
    if (field->isOfType(SoSFNode::getClassTypeId())) holds = static_cast<SoSFNode*>(field)->getValue() == child;
    else if (field->isOfType(SoMFNode::getClassTypeId()))
      holds = static_cast<SoMFNode*>(field)->find(const_cast<SoNode*>(child)) >= 0;
    if (!holds) continue;
    const std::string named = node->getName().getLength() ? std::string(" ") + node->getName().getString() : "";
    return std::string("a ROUTE, a connection or a prototype's field gives the ") + data->getFieldName(i).getString() +
           " of " + node->getTypeId().getName().getString() + named + " a node that holds it";
  }
  return {};
}

// Refuses with the reason as the last error.
bool refuse(const char* reason) {
  errSetStrError(reason);
  return false;
}

// Settles the engines and connected fields of the graph and of what the
// reading keeper holds (engine_check.h): engineRefusal's answer.  left
// takes what was left to Coin's traversal of a graph not refused.
std::string settle(SoNode* root, bool refused, std::shared_ptr<sgbridge::LeftLoops>* left) {
  if (sgbridge::CoinReadKeeper* keeper = sgbridge::CoinReadKeeper::current())
    return keeper->settleGraph(root, refused, refused ? nullptr : left);
  sgbridge::EngineVerdict verdict =
      sgbridge::settleEngines(root, {}, refused, refused ? sgbridge::Loops::Walked : sgbridge::Loops::ToTraversal);
  *left = std::move(verdict.left);
  return sgbridge::engineRefusal(verdict);
}

// Why the walk refused: which limit the graph passed.
enum class Refusal { None, Cycle, Depth, Size, Engines, NodeType };

// *engines says why the graph's engines are refused (engineRefusal), or
// which node field holds a node of a type its owner does not take; *cycle,
// for a node that contains itself, what made the first link found
// (linkFedBy).
Refusal walk(SoNode* root, std::string* engines, std::string* cycle) {
  sgbridge::NodeTable<NodeInfo> seen;
  std::vector<Frame> stack;
  Refusal refusal = Refusal::None;
  // Whether a node met holds a node or a value nodeValuesRefusal looks at:
  // where none does, it would meet these nodes only, and refuse none.
  ListLooks looks;
  bool values = false;
  const auto met = [&](SoNode* node) {
    if (const SoFieldData* data = values ? nullptr : node->getFieldData()) values = !looks.of(node, data).plain();
  };
  seen.insert(root);
  met(root);
  stack.push_back({root, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    SoChildList* children = top.node->getChildren();
    const int count = children ? children->getLength() : 0;
    if (top.next < count) {
      SoNode* child = (*children)[top.next++];
      if (!child) continue;
      if (const auto [info, added] = seen.insert(child); !added) {
        if (info->open) {
          if (refusal != Refusal::Cycle) *cycle = linkFedBy(top.node, child);
          refusal = Refusal::Cycle;  // contains itself
          if (cutChild(top.node, top.next - 1)) --top.next;
        }
        continue;
      }
      met(child);
      stack.push_back({child, 0});
      continue;
    }
    // Every child is done: sum them up.
    NodeInfo& info = *seen.insert(top.node).first;
    if (!children) info.height = 0;  // a leaf is no group level
    for (int i = 0; i < count; ++i) {
      SoNode* child = (*children)[i];
      if (!child) continue;
      const NodeInfo* c = seen.find(child);
      if (!c || c->open) continue;  // a link that could not be cut
      info.height = std::max(info.height, std::min(c->height + 1, SoToJ3DAction::kMaxGraphDepth + 1));
      info.expanded = std::min(info.expanded + c->expanded, SoToJ3DAction::kMaxTraversedNodes + 1);
    }
    info.open = false;
    if (refusal == Refusal::None && info.height > SoToJ3DAction::kMaxGraphDepth) refusal = Refusal::Depth;
    if (refusal == Refusal::None && info.expanded > SoToJ3DAction::kMaxTraversedNodes) refusal = Refusal::Size;
    stack.pop_back();
  }
  std::shared_ptr<sgbridge::LeftLoops> left;
  *engines = settle(root, refusal != Refusal::None, &left);
  if (refusal == Refusal::None && !engines->empty()) refusal = Refusal::Engines;
  if (refusal == Refusal::None && values &&
      !(*engines = nodeValuesRefusal(root, seen.size(), &looks, left != nullptr, left.get())).empty())
    refusal = Refusal::NodeType;
  if (left) {
    // Only now is the graph safe to traverse: its loops are settled by
    // Coin's own code, in the order it reads their fields, and whatever
    // it did not read, and what was held back behind them, is walked
    // after, engines' inputs checked; the values held back are checked
    // as the first ones were.
    if (refusal == Refusal::None) sgbridge::settleLeftLoops(root, *left);
    std::string rest = sgbridge::engineRefusal(left->finish(refusal != Refusal::None));
    if (refusal == Refusal::None && !rest.empty()) *engines = std::move(rest), refusal = Refusal::Engines;
    if (refusal == Refusal::None && values && left->heldAny() &&
        !(*engines = nodeValuesRefusal(root, seen.size(), &looks, true)).empty())
      refusal = Refusal::NodeType;
  }
  return refusal;
}

}  // namespace

bool SoToJ3DAction::checkGraph(SoNode* root) {
  if (!root) return refuse("the scene holds no graph");
  try {
    std::string engines, cycle;
    switch (walk(root, &engines, &cycle)) {
      case Refusal::None: return true;
      case Refusal::Engines:
      case Refusal::NodeType: return refuse(("the scene is refused: " + engines).c_str());
      case Refusal::Cycle:
        return refuse(("the scene is refused: a node contains itself (" +
                       (cycle.empty() ? std::string("a USE inside its own DEF") : cycle) + ")").c_str());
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
