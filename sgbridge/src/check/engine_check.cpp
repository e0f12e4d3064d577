// The engine walk behind settleEngines: a depth-first walk with a stack of
// its own over two kinds of step, a connected field (fed by its master
// field, or by an engine) and an engine (fed by its connected inputs), each
// done once every step feeding it is done.
#include "check/engine_check.h"

#include <Inventor/engines/SoEngine.h>
#include <Inventor/engines/SoEngineOutput.h>
#include <Inventor/engines/SoNodeEngine.h>
#include <Inventor/fields/SoMFEngine.h>
#include <Inventor/fields/SoMFNode.h>
#include <Inventor/fields/SoMFPath.h>
#include <Inventor/fields/SoMField.h>
#include <Inventor/fields/SoSField.h>
#include <Inventor/fields/SoSFEngine.h>
#include <Inventor/fields/SoSFNode.h>
#include <Inventor/fields/SoSFPath.h>
#include <Inventor/fields/SoFieldData.h>
#include <Inventor/lists/SoFieldList.h>
#include <Inventor/misc/SoChildList.h>
#include <Inventor/nodes/SoNode.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/VRMLnodes/SoVRMLSwitch.h>
#include <Inventor/nodes/SoVertexAttribute.h>
#include <Inventor/nodes/SoVertexProperty.h>
#include <Inventor/SoPath.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "check/type_keys.h"


namespace sgbridge {

// Found by evaluating every engine type Coin registers with each input
// empty and the others holding values (the engine test keeps this table to
// what Coin does): these index input[num - 1] for an input shorter than
// the longest.  Calculator, BoolOperation, Concatenate and the rest take an
// empty input as no values.
const std::vector<PaddedInputs>& paddedEngineInputs() {
  static const std::vector<PaddedInputs> table{
      {"ComposeVec2f", {"x", "y"}},
      {"ComposeVec3f", {"x", "y", "z"}},
      {"ComposeVec4f", {"x", "y", "z", "w"}},
      {"ComposeRotation", {"axis", "angle"}},
      {"ComposeRotationFromTo", {"from", "to"}},
      {"ComposeMatrix", {"translation", "rotation", "scaleFactor", "scaleOrientation", "center"}},
      {"InterpolateFloat", {"input0", "input1"}},
      {"InterpolateRotation", {"input0", "input1"}},
      {"InterpolateVec2f", {"input0", "input1"}},
      {"InterpolateVec3f", {"input0", "input1"}},
      {"InterpolateVec4f", {"input0", "input1"}},
      {"TransformVec3f", {"vector", "matrix"}},
  };
  return table;
}

namespace {

// The values a field of these types holds are objects of Coin's.
enum class Holds { Nothing, Node, Nodes, Engine, Engines, Path, Paths };

Holds lookedUp(SoType type) {
  static const std::pair<SoType, Holds> kTypes[] = {
      {SoSFNode::getClassTypeId(), Holds::Node},     {SoMFNode::getClassTypeId(), Holds::Nodes},
      {SoSFEngine::getClassTypeId(), Holds::Engine}, {SoMFEngine::getClassTypeId(), Holds::Engines},
      {SoSFPath::getClassTypeId(), Holds::Path},     {SoMFPath::getClassTypeId(), Holds::Paths}};
  for (const auto& [held, kind] : kTypes)
    if (type.isDerivedFrom(held)) return kind;
  return Holds::Nothing;
}

Holds holds(SoType type) { return byTypeKey<Holds, lookedUp>(type); }

// Which field of an object of a type chooses the children a traversal
// enters.
enum class Chooses { Nothing, WhichChild, WhichChoice };

Chooses choosesLookedUp(SoType type) {
  if (type.isDerivedFrom(SoSwitch::getClassTypeId())) return Chooses::WhichChild;
  if (type.isDerivedFrom(SoVRMLSwitch::getClassTypeId())) return Chooses::WhichChoice;
  return Chooses::Nothing;
}

// What an object of a type holds others through.
enum class Object { Other, Path, Container, Node };

Object objectLookedUp(SoType type) {
  if (type.isDerivedFrom(SoPath::getClassTypeId())) return Object::Path;
  if (type.isDerivedFrom(SoNode::getClassTypeId())) return Object::Node;
  if (type.isDerivedFrom(SoFieldContainer::getClassTypeId())) return Object::Container;
  return Object::Other;
}

Object objectOf(const SoBase* object) { return byTypeKey<Object, objectLookedUp>(object->getTypeId()); }

template <class Many>
void pushAll(SoField* field, std::vector<SoBase*>* out) {
  auto* many = static_cast<Many*>(field);
  for (int k = 0; k < many->getNum(); ++k) out->push_back((*many)[k]);
}

void pushHeld(SoField* field, std::vector<SoBase*>* out) {
  switch (holds(field->getTypeId())) {
    case Holds::Nothing: return;
    case Holds::Node: out->push_back(static_cast<SoSFNode*>(field)->getValue()); return;
    case Holds::Nodes: pushAll<SoMFNode>(field, out); return;
    case Holds::Engine: out->push_back(static_cast<SoSFEngine*>(field)->getValue()); return;
    case Holds::Engines: pushAll<SoMFEngine>(field, out); return;
    case Holds::Path: out->push_back(static_cast<SoSFPath*>(field)->getValue()); return;
    case Holds::Paths: pushAll<SoMFPath>(field, out); return;
  }
}

bool remakesValues(SoType type) { return type.isDerivedFrom(SoVertexAttribute::getClassTypeId()); }

}  // namespace

SoField* fieldAt(SoFieldContainer* container, const SoFieldData* fields, int i) {
  static const SbName kValues("values");
  if (byTypeKey<bool, remakesValues>(container->getTypeId()) && fields->getFieldName(i) == kValues)
    return static_cast<SoVertexAttribute*>(container)->getValuesField();
  return fields->getField(container, i);
}

void heldBy(SoBase* object, std::vector<SoBase*>* out, std::vector<SoField*>* connected) {
  const Object kind = objectOf(object);
  if (kind == Object::Path) {
    auto* path = static_cast<SoPath*>(object);
    for (int i = 0; i < path->getLength(); ++i) out->push_back(path->getNode(i));
    return;
  }
  if (kind == Object::Other) return;
  auto* container = static_cast<SoFieldContainer*>(object);
  if (kind == Object::Node)
    if (SoChildList* children = static_cast<SoNode*>(object)->getChildren())
      for (int i = 0; i < children->getLength(); ++i) out->push_back((*children)[i]);
  const SoFieldData* fields = container->getFieldData();
  const int count = fields ? fields->getNumFields() : 0;
  // Engines hold tens of fields each: the type is asked once a container.
  const bool remakes = count > 0 && byTypeKey<bool, remakesValues>(container->getTypeId());
  for (int i = 0; i < count; ++i) {
    SoField* field = remakes ? fieldAt(container, fields, i) : fields->getField(container, i);
    if (!field) continue;
    if (field->isConnected()) {
      if (connected) connected->push_back(field);
      SoEngineOutput* output = nullptr;
      if (field->getConnectedEngine(output) && output) out->push_back(output->getFieldContainer());
    }
    pushHeld(field, out);
  }
  out->erase(std::remove(out->begin(), out->end(), nullptr), out->end());
}

SoFieldContainer* asFieldContainer(SoBase* object) {
  const Object kind = objectOf(object);
  return kind == Object::Container || kind == Object::Node ? static_cast<SoFieldContainer*>(object) : nullptr;
}

bool isEngineType(SoType type) {
  return type.isDerivedFrom(SoEngine::getClassTypeId()) || type.isDerivedFrom(SoNodeEngine::getClassTypeId());
}

namespace {

bool isEngine(const SoBase* object) { return byTypeKey<bool, isEngineType>(object->getTypeId()); }

}  // namespace

// The walk's own records, named outside the anonymous namespace: the walk
// (EngineWalk, which LeftLoops holds) keeps them as members.
namespace engine_walk {

// A set of Coin's objects in one open-addressed table: the walk meets every
// object of the scene, and a set allocating a node per object costs as much
// as the rest of the walk.
class ObjectSet {
 public:
  // Adds the object; false when it was there already.
  bool insert(const SoBase* object) {
    if (2 * (size_ + 1) > slots_.size()) grow();
    const size_t mask = slots_.size() - 1;
    size_t at = home(object);
    while (slots_[at] && slots_[at] != object) at = (at + 1) & mask;
    if (slots_[at]) return false;
    slots_[at] = object;
    ++size_;
    return true;
  }

 private:
  size_t home(const SoBase* object) const {
    constexpr uint64_t kFibonacci = 0x9E3779B97F4A7C15ULL;  // 2^64 over the golden ratio
    return size_t((uint64_t(reinterpret_cast<uintptr_t>(object)) * kFibonacci) >> shift_);
  }

  void grow() {
    constexpr size_t kFirstSlots = 64;
    std::vector<const SoBase*> old(std::max(kFirstSlots, 2 * slots_.size()), nullptr);
    old.swap(slots_);
    shift_ = 64 - std::countr_zero(slots_.size());
    size_ = 0;
    for (const SoBase* object : old)
      if (object) insert(object);
  }

  std::vector<const SoBase*> slots_;
  size_t size_ = 0;
  int shift_ = 64;
};

// A step of the walk: a connected field, or an engine (whose fields are
// its inputs).
struct Step {
  SoField* field = nullptr;
  SoFieldContainer* engine = nullptr;
  const void* key() const { return field ? static_cast<const void*>(field) : engine; }
};

struct Frame {
  Step step;
  size_t begin, next, end;  // its feeders, in the walk's shared list
  // The lowest place on the walk's stack of an open step the frame's
  // steps feed back into: its own place unless it is inside a loop whose
  // head lies lower.
  size_t head;
  size_t waitingFrom;  // the loop steps waiting on this one start there
  bool fedByLeft;      // a step feeding it (or its loop) was left to the traversal
  bool fedByHeld;      // a step feeding it (or its loop) is held back until after it
};

}  // namespace engine_walk

namespace {

using engine_walk::Frame;
using engine_walk::ObjectSet;
using engine_walk::Step;

// An input of the engine holds nodes or paths: evaluated, it traverses
// them.
bool takesNodes(SoFieldContainer* engine) {
  SoFieldList fields;
  const int count = engine->getFields(fields);
  for (int i = 0; i < count; ++i)
    if (holds(fields[i]->getTypeId()) != Holds::Nothing) return true;
  return false;
}

// The padded table as Coin's types and names, made once: looking a name up
// in Coin's name table costs more the more names a scene made.
struct PaddedType {
  SoType type;
  std::vector<SbName> inputs;
};

const std::vector<PaddedType>& paddedTypes() {
  static const std::vector<PaddedType> types = [] {
    std::vector<PaddedType> made;
    for (const PaddedInputs& row : paddedEngineInputs()) {
      const SoType type = SoType::fromName(row.engine);
      if (type == SoType::badType()) continue;
      made.push_back({type, {}});
      for (const char* const* name = row.inputs; *name; ++name) made.back().inputs.emplace_back(*name);
    }
    return made;
  }();
  return types;
}

// The engine's padded inputs; none when its type pads none.
std::vector<SoMField*> paddedInputs(SoFieldContainer* engine) {
  const SoType type = engine->getTypeId();
  std::vector<SoMField*> inputs;
  for (const PaddedType& padded : paddedTypes()) {
    if (!type.isDerivedFrom(padded.type)) continue;
    for (const SbName& name : padded.inputs) {
      SoField* field = engine->getField(name);
      if (field && field->isOfType(SoMField::getClassTypeId())) inputs.push_back(static_cast<SoMField*>(field));
    }
    break;
  }
  return inputs;
}

// Whether every output of an engine of the type holds as many values as
// the longest of its list inputs: a decomposer's, or a padding engine's.
bool outputsAsLongAsInputs(SoType type) {
  static const std::vector<SoType> decomposers = [] {
    std::vector<SoType> made;
    for (const char* name :
         {"DecomposeVec2f", "DecomposeVec3f", "DecomposeVec4f", "DecomposeRotation", "DecomposeMatrix"})
      if (const SoType decomposer = SoType::fromName(name); decomposer != SoType::badType())
        made.push_back(decomposer);
    return made;
  }();
  for (const SoType& decomposer : decomposers)
    if (type.isDerivedFrom(decomposer)) return true;
  for (const PaddedType& padded : paddedTypes())
    if (type.isDerivedFrom(padded.type)) return true;
  return false;
}

// The padded inputs that are empty, beside one that holds values; none
// when Coin evaluates the engine as it stands.
std::vector<SoMField*> emptyPaddedInputs(SoFieldContainer* engine) {
  std::vector<SoMField*> empty;
  bool holding = false;
  for (SoMField* input : paddedInputs(engine)) {
    if (input->getNum() == 0) empty.push_back(input);
    else holding = true;
  }
  return holding ? empty : std::vector<SoMField*>{};
}

// Node and path inputs (ComputeBoundingBox's) let go: evaluating the
// engine then traverses nothing.
void dropNodeInputs(SoFieldContainer* engine) {
  SoFieldList fields;
  const int count = engine->getFields(fields);
  for (int i = 0; i < count; ++i) {
    SoField* field = fields[i];
    const SoType type = field->getTypeId();
    const SbBool notifying = field->enableNotify(FALSE);
    if (type.isDerivedFrom(SoSFNode::getClassTypeId())) static_cast<SoSFNode*>(field)->setValue(nullptr);
    else if (type.isDerivedFrom(SoSFPath::getClassTypeId())) static_cast<SoSFPath*>(field)->setValue(nullptr);
    else if (type.isDerivedFrom(SoMFNode::getClassTypeId()) || type.isDerivedFrom(SoMFPath::getClassTypeId()))
      static_cast<SoMField*>(field)->setNum(0);
    field->enableNotify(notifying);
  }
}

}  // namespace

class EngineWalk {
 public:
  EngineWalk(bool refused, Loops loops) : refused_(refused), leave_(loops == Loops::ToTraversal) {}

  EngineVerdict run(SoNode* root, const std::vector<SoBase*>& held) {
    reachFrom(root, held, &starts_);
    for (const Step& start : starts_) walkFrom(start);
    return std::move(verdict_);
  }

  bool leftAny() const { return !leftSteps_.empty() || !heldSteps_.empty(); }
  const std::vector<Step>& leftSteps() const { return leftSteps_; }
  const std::vector<Step>& heldSteps() const { return heldSteps_; }

  // Evaluates the left fields the held-back field reads from, upstream
  // through the steps held back, each engine's inputs in their order, as
  // Coin's evaluation of the field would enter them: each loop among them
  // is entered where Coin enters it.  Nothing held back is evaluated.
  void evaluateLeftFeeding(SoField* held) {
    std::vector<Step> stack{{held, nullptr}}, feeding;
    std::unordered_set<const void*> seen;
    while (!stack.empty()) {
      const Step step = stack.back();
      stack.pop_back();
      if (!seen.insert(step.key()).second) continue;
      const bool left = left_.count(step.key()) > 0;
      if (left && step.field) {
        step.field->evaluate();
        continue;
      }
      // A left engine is Coin's to evaluate: its inputs are read in their
      // order, as its evaluation reads them.
      if (!left && !held_.count(step.key())) continue;
      feeding.clear();
      feeders(step, &feeding);
      stack.insert(stack.end(), feeding.rbegin(), feeding.rend());
    }
  }

  // Walked again, leaving nothing: the steps done stay done, and what was
  // left or held back is met in the order the first walk met it (no step
  // done feeds on one of them).  Steps Coin's traversal evaluated since
  // are evaluated already.
  EngineVerdict finish(bool refused) {
    refused_ = refused;
    leave_ = false;
    for (const Step& step : leftSteps_) done_.erase(step.key());
    for (const Step& step : heldSteps_) done_.erase(step.key());
    left_.clear();
    held_.clear();
    verdict_ = {};
    for (const Step& start : starts_) walkFrom(start);
    return std::move(verdict_);
  }

 private:
  // The steps of every object held and of what they hold, nodes through
  // their children and node fields: each engine, each connected field.
  // In the order Coin's traversal reads them: each node's fields before
  // its children's, children in their order, a switch's unchosen children
  // after everything the traversal enters; then what the traversal does
  // not reach (nodes held in fields, engines, what the keeper holds).
  void reachFrom(SoNode* root, const std::vector<SoBase*>& held, std::vector<Step>* steps) {
    std::vector<SoBase*> stack(held.begin(), held.end());
    if (root) stack.push_back(root);
    std::vector<SoBase*> later;
    ObjectSet seen;
    std::vector<SoBase*> inside;
    std::vector<SoField*> connected;
    while (!stack.empty() || !later.empty()) {
      if (stack.empty()) {
        stack.assign(later.rbegin(), later.rend());
        later.clear();
      }
      SoBase* object = stack.back();
      stack.pop_back();
      if (!seen.insert(object)) continue;
      if (isEngine(object)) steps->push_back({nullptr, static_cast<SoFieldContainer*>(object)});
      inside.clear();
      connected.clear();
      heldBy(object, &inside, &connected);
      for (SoField* field : connected) steps->push_back({field, nullptr});
      setAsideUnchosen(object, &inside, &later);
      // Reversed onto the stack, they come off it in their order.
      stack.insert(stack.end(), inside.rbegin(), inside.rend());
    }
  }

  // Moves a switch's children that Coin's traversal does not enter from
  // inside to later.  A choice fed by a connection is not read here (it
  // would be evaluated before its turn): every child counts as entered.
  static void setAsideUnchosen(SoBase* object, std::vector<SoBase*>* inside, std::vector<SoBase*>* later) {
    const SoSFInt32* choice = nullptr;
    switch (byTypeKey<Chooses, choosesLookedUp>(object->getTypeId())) {
      case Chooses::Nothing: return;
      case Chooses::WhichChild: choice = &static_cast<SoSwitch*>(object)->whichChild; break;
      case Chooses::WhichChoice: choice = &static_cast<SoVRMLSwitch*>(object)->whichChoice; break;
    }
    if (choice->isConnected()) return;
    const int chosen = choice->getValue();
    if (chosen == SO_SWITCH_ALL || chosen == SO_SWITCH_INHERIT) return;
    SoChildList* children = static_cast<SoNode*>(object)->getChildren();
    const int count = children ? children->getLength() : 0;
    const SoNode* entered = chosen >= 0 && chosen < count ? (*children)[chosen] : nullptr;
    std::unordered_set<const SoBase*> unchosen;
    for (int i = 0; i < count; ++i)
      if ((*children)[i] != entered) unchosen.insert((*children)[i]);
    std::vector<SoBase*> kept;
    for (SoBase* held : *inside) (unchosen.count(held) ? later : &kept)->push_back(held);
    inside->swap(kept);
  }

  // Every input of the engine, a node engine's events in (a VRML
  // interpolator's set_fraction, which its field list leaves out) too.
  static void connectedFields(SoFieldContainer* container, std::vector<Step>* steps) {
    const SoFieldData* fields = container->getFieldData();
    const int count = fields ? fields->getNumFields() : 0;
    for (int i = 0; i < count; ++i)
      if (SoField* field = fields->getField(container, i); field && field->isConnected())
        steps->push_back({field, nullptr});
  }

  // What Coin evaluates before the step: a field's last master field (when
  // it is connected in turn), or when it has none its last engine; an
  // engine's connected inputs.  A field fed by several (VRML ROUTEs into
  // one eventIn) copies the last only.  While loops are left to Coin,
  // every master counts: which one a field in a loop copies is Coin's
  // code's to say, and a loop through any of them is left whole.
  void feeders(const Step& step, std::vector<Step>* out) {
    if (step.engine) {
      connectedFields(step.engine, out);
      return;
    }
    if (leave_) {
      masters_.truncate(0);
      step.field->getConnections(masters_);
      for (int i = 0; i < masters_.getLength(); ++i)
        if (masters_[i] && masters_[i]->isConnected()) out->push_back({masters_[i], nullptr});
      SoEngineOutput* output = nullptr;
      if (step.field->getConnectedEngine(output) && output)
        if (SoFieldContainer* engine = output->getFieldContainer()) out->push_back({nullptr, engine});
      return;
    }
    SoField* master = nullptr;
    if (step.field->getConnectedField(master)) {
      if (master && master->isConnected()) out->push_back({master, nullptr});
      return;
    }
    SoEngineOutput* output = nullptr;
    if (step.field->getConnectedEngine(output) && output)
      if (SoFieldContainer* engine = output->getFieldContainer()) out->push_back({nullptr, engine});
  }

  // Whether Coin's traversal may be left to evaluate the step: a field
  // holding plain values that nothing reads before the traversal (the
  // graph check reads a VertexProperty's); an engine whose inputs hold no
  // nodes or paths (evaluated, such an engine traverses them) and that
  // pads none, or none that can be empty, or stands in a loop whose
  // engines the walk has checked.  Any other engine outside a loop
  // padding inputs never is: the walk checks those inputs, evaluated,
  // before it runs.
  static bool leavable(const Step& step, bool loop) {
    if (step.engine) return !takesNodes(step.engine) && (loop || paddedNeverEmpty(step.engine));
    if (holds(step.field->getTypeId()) != Holds::Nothing) return false;
    const SoFieldContainer* container = step.field->getContainer();
    return !container || !container->isOfType(SoVertexProperty::getClassTypeId());
  }

  // Every padded input of the engine holds a value whatever feeds it:
  // values of its own and no connection, or one value from each
  // connection.  Coin evaluates such an engine safely however its inputs
  // are settled.
  static bool paddedNeverEmpty(SoFieldContainer* engine) {
    for (SoMField* input : paddedInputs(engine)) {
      if (fed(input) ? !givesOneValue(input) : input->getNum() == 0) return false;
    }
    return true;
  }

  // What becomes of a step (and of the rest of its loop) once everything
  // feeding it from outside is met.
  enum class Fate {
    Evaluate,  // the walk evaluates it now
    Leave,     // Coin's traversal evaluates it, in Coin's order
    HoldBack,  // evaluated after the traversal: it needs a step left first
  };

  Fate fateOf(const Frame& frame, bool loop) const {
    if (!leave_) return Fate::Evaluate;
    if (frame.fedByHeld) return Fate::HoldBack;
    if (!frame.fedByLeft && !loop) return Fate::Evaluate;
    bool leavableAll = leavable(frame.step, loop);
    for (size_t i = frame.waitingFrom; leavableAll && i < waiting_.size(); ++i)
      leavableAll = leavable(waiting_[i], loop);
    if (leavableAll) return Fate::Leave;
    // A loop through fields of nodes or an engine taking nodes, fed by
    // nothing left, is walked from the step Coin's traversal enters it by.
    return frame.fedByLeft ? Fate::HoldBack : Fate::Evaluate;
  }

  // Marks the step and its loop's steps from first on left or held back.
  void setAside(const Step& step, size_t first, Fate fate) {
    std::unordered_set<const void*>& keys = fate == Fate::Leave ? left_ : held_;
    std::vector<Step>& steps = fate == Fate::Leave ? leftSteps_ : heldSteps_;
    keys.insert(step.key());
    steps.push_back(step);
    for (size_t i = first; i < waiting_.size(); ++i) {
      keys.insert(waiting_[i].key());
      steps.push_back(waiting_[i]);
    }
  }

  // A loop is evaluated as Coin evaluates it: from the step where Coin's
  // traversal enters it (the loop's head, the first of its steps the walk
  // meets, starts in the order Coin's traversal reads them), whose
  // evaluation recurses round the loop until it meets the head again,
  // still evaluating: the step the head feeds keeps its value, and the
  // rest of the loop takes it.  The steps of a loop wait, unevaluated,
  // until everything feeding the loop from outside is done; then the
  // head's evaluation takes Coin once round the loop (as deep as the loop
  // is long, on the scene's stack) and finds everything else evaluated.
  // Entered at another step, the loop would keep another step's value.
  void walkFrom(const Step& start) {
    if (done_.count(start.key())) return;
    // Every frame's feeders lie after those of the frames below it.
    const auto open = [&](const Step& step) {
      open_.emplace(step.key(), stack_.size());
      const size_t begin = feeders_.size();
      feeders(step, &feeders_);
      stack_.push_back({step, begin, begin, feeders_.size(), stack_.size(), waiting_.size(), false, false});
    };
    open(start);
    while (!stack_.empty()) {
      Frame& top = stack_.back();
      if (top.next < top.end) {
        const Step feeder = feeders_[top.next++];
        if (done_.count(feeder.key())) {
          if (!left_.empty() && left_.count(feeder.key())) top.fedByLeft = true;
          if (!held_.empty() && held_.count(feeder.key())) top.fedByHeld = true;
          continue;
        }
        if (const auto at = open_.find(feeder.key()); at != open_.end()) {
          top.head = std::min(top.head, at->second);
          continue;
        }
        open(feeder);
        continue;
      }
      const Frame frame = top;
      const size_t at = stack_.size() - 1;
      open_.erase(frame.step.key());
      stack_.pop_back();
      feeders_.resize(frame.begin);
      if (frame.head < at) {
        waiting_.push_back(frame.step);
        stack_.back().head = std::min(stack_.back().head, frame.head);
        stack_.back().fedByLeft |= frame.fedByLeft;
        stack_.back().fedByHeld |= frame.fedByHeld;
        continue;
      }
      const bool loop = waiting_.size() > frame.waitingFrom;
      Fate fate = fateOf(frame, loop);
      if (loop && fate != Fate::HoldBack) fate = checkedLoop(frame, fate);
      if (fate == Fate::Evaluate) {
        finish(frame.step);
      } else {
        setAside(frame.step, frame.waitingFrom, fate);
        if (!stack_.empty()) (fate == Fate::Leave ? stack_.back().fedByLeft : stack_.back().fedByHeld) = true;
      }
      done_.insert(frame.step.key());
      for (size_t i = frame.waitingFrom; i < waiting_.size(); ++i) done_.insert(waiting_[i].key());
      waiting_.resize(frame.waitingFrom);
    }
  }

  void finish(const Step& step) {
    if (step.field) {
      step.field->evaluate();
      return;
    }
    SoFieldContainer* engine = step.engine;
    if (refused_) dropNodeInputs(engine);
    const std::vector<SoMField*> empty = emptyPaddedInputs(engine);
    if (!empty.empty()) {
      if (verdict_.emptyInput.empty()) {
        SbName name;
        engine->getFieldName(empty.front(), name);
        verdict_.emptyInput = std::string(engine->getTypeId().getName().getString()) + "'s input " + name.getString();
      }
      emptyEveryPaddedInput(engine);
    }
    // The engine itself is not evaluated: Coin evaluates an engine only
    // where a field it feeds is read while dirty and that field's own code
    // picks the engine among its masters, and a field connected as the
    // file is read keeps its value until what feeds it changes.  Each
    // field the engine feeds is a step after this one, evaluated by Coin's
    // own code, which finds the engine's inputs evaluated already and goes
    // no deeper: an engine that writes into its fields straight (a
    // SelectOne of their own type) leaves a value the file writes after
    // the connection, or a field a ROUTE feeds too, as Coin leaves it.
  }

  // How many values a padded input of an engine in a loop holds when Coin
  // evaluates the engine, as far as the walk knows before the loop runs.
  enum class Count { None, Some, Unknown };

  // A field that takes its values from a connection now.
  static bool fed(const SoField* field) { return field->isConnected() && field->isConnectionEnabled(); }

  // Every connection into the field gives it one value: a master of one
  // value, an engine output of one (a field of another type takes it
  // through a converter, one for one), or an output of many of an engine
  // that makes as many values as its longest list input holds (a
  // decomposer, an engine padding its inputs) whose list inputs each hold
  // or are given one.  An Inventor engine's input takes one engine output
  // at most.  *seen keeps a loop of such engines from being followed round.
  static bool givesOneValue(SoField* input, std::unordered_set<const SoField*>* seen) {
    if (!seen->insert(input).second) return false;
    SoFieldList masters;
    const int fields = input->getConnections(masters);
    for (int i = 0; i < fields; ++i)
      if (!masters[i] || !masters[i]->isOfType(SoSField::getClassTypeId())) return false;
    SoEngineOutput* output = nullptr;
    if (!input->getConnectedEngine(output) || !output ||
        output->getConnectionType().isDerivedFrom(SoSField::getClassTypeId()))
      return true;
    SoFieldContainer* engine = output->getFieldContainer();
    if (!engine || !outputsAsLongAsInputs(engine->getTypeId())) return false;
    SoFieldList inputs;
    const int count = engine->getFields(inputs);
    bool lists = false;
    for (int i = 0; i < count; ++i) {
      SoField* field = inputs[i];
      if (!field->isOfType(SoMField::getClassTypeId())) continue;
      lists = true;
      if (fed(field) ? !givesOneValue(field, seen) : static_cast<SoMField*>(field)->getNum() != 1) return false;
    }
    return lists;
  }

  static bool givesOneValue(SoField* input) {
    std::unordered_set<const SoField*> seen;
    return givesOneValue(input, &seen);
  }

  Count countOf(SoMField* input, const std::unordered_set<const void*>& loop, bool* fromLoop) const {
    *fromLoop = false;
    const bool waits = fed(input) && (loop.count(input) || left_.count(input) || held_.count(input));
    if (!waits) return input->getNum() > 0 ? Count::Some : Count::None;
    if (givesOneValue(input)) return Count::Some;
    *fromLoop = loop.count(input) > 0;
    return Count::Unknown;
  }

  // The loop's engines checked before anything of the loop is evaluated,
  // each as one outside a loop is checked, with what its inputs hold now
  // (what feeds the loop from outside is evaluated).  An engine Coin
  // cannot evaluate, or whose padded inputs the loop itself fills with a
  // count of values the walk cannot tell, is named in the verdict and
  // evaluates to nothing (its padded inputs emptied and their connections
  // off): the loop is then walked.  An input waiting on a step left to
  // Coin's traversal holds the loop back until the traversal is over.
  Fate checkedLoop(const Frame& frame, Fate fate) {
    std::vector<SoFieldContainer*> engines;
    std::unordered_set<const void*> loop{frame.step.key()};
    if (frame.step.engine) engines.push_back(frame.step.engine);
    for (size_t i = frame.waitingFrom; i < waiting_.size(); ++i) {
      loop.insert(waiting_[i].key());
      if (waiting_[i].engine) engines.push_back(waiting_[i].engine);
    }
    bool waits = false, refused = false;
    for (SoFieldContainer* engine : engines) {
      const std::vector<SoMField*> inputs = paddedInputs(engine);
      SoMField *empty = nullptr, *looped = nullptr;
      bool some = false, unknown = false;
      for (SoMField* input : inputs) {
        bool fromLoop = false;
        switch (countOf(input, loop, &fromLoop)) {
          case Count::None:
            if (!empty) empty = input;
            break;
          case Count::Some: some = true; break;
          case Count::Unknown:
            unknown = true;
            if (fromLoop && !looped) looped = input;
            break;
        }
      }
      const bool emptyBeside = empty && (some || looped);
      if (!emptyBeside && !looped) {
        waits = waits || unknown;
        continue;
      }
      if (verdict_.emptyInput.empty()) {
        SbName name;
        engine->getFieldName(emptyBeside ? empty : looped, name);
        verdict_.emptyInput = std::string(engine->getTypeId().getName().getString()) + "'s input " + name.getString();
        verdict_.loopFilled = !emptyBeside;
      }
      disarm(engine);
      refused = true;
    }
    if (refused) return Fate::Evaluate;
    return waits ? Fate::HoldBack : fate;
  }

  // Every padded input emptied and cut from what feeds it: the engine
  // evaluates to no values however its loop runs.
  static void disarm(SoFieldContainer* engine) {
    for (SoMField* input : paddedInputs(engine))
      if (input->isConnected()) input->enableConnection(FALSE);
    emptyEveryPaddedInput(engine);
  }

  // With every padded input empty the engine evaluates to no values.  The
  // inputs change unannounced: what they feed is evaluated after them.
  static void emptyEveryPaddedInput(SoFieldContainer* engine) {
    for (SoMField* input : paddedInputs(engine)) {
      const SbBool notifying = input->enableNotify(FALSE);
      input->setNum(0);
      input->enableNotify(notifying);
    }
  }

  std::unordered_set<const void*> done_;
  std::unordered_map<const void*, size_t> open_;  // the steps on the stack, by place
  // The walk's stack, its frames' feeders and the steps of loops whose
  // head is still open: kept from one start to the next.
  std::vector<Frame> stack_;
  std::vector<Step> feeders_;
  std::vector<Step> waiting_;
  // The steps left to Coin's traversal and those held back until after
  // it, while leave_ holds, in the order the walk set them aside.
  std::unordered_set<const void*> left_, held_;
  std::vector<Step> leftSteps_, heldSteps_;
  std::vector<Step> starts_;
  SoFieldList masters_;
  bool refused_;
  bool leave_;
  EngineVerdict verdict_;
};

namespace {

// The node fields a traversal of a node follows into the nodes they hold
// (a VRML shape's coord, an appearance's material, a vertex property):
// those of one value.
void heldNodes(const SoFieldContainer* container, std::vector<const SoFieldContainer*>* out) {
  const SoFieldData* fields = container->getFieldData();
  for (int i = 0; fields && i < fields->getNumFields(); ++i) {
    const SoField* field = fields->getField(container, i);
    if (field && holds(field->getTypeId()) == Holds::Node)
      if (const SoNode* node = static_cast<const SoSFNode*>(field)->getValue()) out->push_back(node);
  }
}

}  // namespace

LeftLoops::LeftLoops(std::unique_ptr<EngineWalk> walk) : walk_(std::move(walk)) {
  for (const Step& step : walk_->leftSteps())
    if (step.field) {
      leftFields_.insert(step.field);
      if (const SoFieldContainer* container = step.field->getContainer()) leftIn_.insert(container);
    }
  for (const Step& step : walk_->heldSteps())
    if (step.field) {
      heldFields_.insert(step.field);
      if (const SoFieldContainer* container = step.field->getContainer()) heldIn_.insert(container);
    }
}

void LeftLoops::evaluateLeftFeeding(SoField* held) { walk_->evaluateLeftFeeding(held); }

LeftLoops::~LeftLoops() = default;

bool LeftLoops::holdsLeft(const SoFieldContainer* container) const { return leftIn_.count(container) > 0; }

bool LeftLoops::isLeft(const SoField* field) const { return leftFields_.count(field) > 0; }

bool LeftLoops::reachesHeld(const SoFieldContainer* container) const {
  if (heldIn_.empty()) return false;
  std::vector<const SoFieldContainer*> stack{container};
  while (!stack.empty()) {
    const SoFieldContainer* at = stack.back();
    stack.pop_back();
    if (heldIn_.count(at)) return true;
    heldNodes(at, &stack);
  }
  return false;
}

EngineVerdict LeftLoops::finish(bool refused) {
  if (refused) return walk_->finish(refused);
  // Coin draws the left fields with the values its traversal left them;
  // the walk after it evaluates what the traversal did not read, and an
  // engine so evaluated writes every field it feeds, those read already
  // too (an interpolator routed into its own fraction and into a drawn
  // field).  Those keep the values Coin drew, set again unannounced so
  // that nothing they feed turns dirty.
  std::vector<std::pair<SoField*, std::unique_ptr<SoField>>> drawn;
  for (const SoField* left : leftFields_) {
    if (left->getDirty()) continue;
    SoField* field = const_cast<SoField*>(left);  // Coin's, kept const in the set
    std::unique_ptr<SoField> kept(static_cast<SoField*>(field->getTypeId().createInstance()));
    if (!kept) continue;
    kept->copyFrom(*field);
    drawn.emplace_back(field, std::move(kept));
  }
  EngineVerdict verdict = walk_->finish(refused);
  for (auto& [field, kept] : drawn) {
    if (field->isSame(*kept)) continue;
    const SbBool notifying = field->enableNotify(FALSE);
    field->copyFrom(*kept);
    field->enableNotify(notifying);
  }
  return verdict;
}

std::string engineRefusal(const EngineVerdict& verdict) {
  if (verdict.loopFilled)
    return "an engine inside a loop pads inputs of which one takes from the loop a count of values the check "
           "cannot tell before Coin evaluates it (" + verdict.emptyInput + ")";
  if (!verdict.emptyInput.empty())
    return "an engine takes values from an empty input beside inputs that hold values (" + verdict.emptyInput + ")";
  return {};
}

EngineVerdict settleEngines(SoNode* root, const std::vector<SoBase*>& held, bool refused, Loops loops) {
  auto walk = std::make_unique<EngineWalk>(refused, loops);
  EngineVerdict verdict = walk->run(root, held);
  if (walk->leftAny()) verdict.left = std::make_shared<LeftLoops>(std::move(walk));
  return verdict;
}

}  // namespace sgbridge
