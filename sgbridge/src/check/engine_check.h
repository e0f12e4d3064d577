// Engines as Coin evaluates them: which inputs it cannot evaluate empty, and
// the walk that evaluates every engine and connected field once what feeds
// it is evaluated.
//
// Coin evaluates an engine when a field it feeds is read and once more when
// the engine is freed, and a field connected from another field copies its
// master first: each step recurses into what feeds it, so a chain of tens of
// thousands of engines or connections runs out of stack inside Coin.  Walked
// here with a stack of its own, upstream first, every step Coin takes later
// finds what feeds it evaluated already and goes no deeper.
#pragma once

#include <Inventor/SoType.h>

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class SoBase;
class SoField;
class SoFieldData;
class SoFieldContainer;
class SoNode;

namespace sgbridge {

// The most inputs one engine pads.
constexpr int kMaxPaddedInputs = 5;

// An engine type and the inputs it pads with their last value up to the
// longest of them: one of them empty beside another that holds values makes
// Coin read before the empty one's array.  Every other input of every other
// engine type Coin evaluates empty.
struct PaddedInputs {
  const char* engine;                        // Coin's type name
  const char* inputs[kMaxPaddedInputs + 1];  // null after the last
};
const std::vector<PaddedInputs>& paddedEngineInputs();

class LeftLoops;

struct EngineVerdict {
  // The first engine met that Coin cannot evaluate and its empty input
  // ("ComposeVec3f's input x"); empty when none.
  std::string emptyInput;
  // The engine stands in a loop that fills that padded input with a count
  // of values the walk cannot tell before the loop runs.
  bool loopFilled = false;
  // What was left to Coin's traversal (Loops::ToTraversal); null when
  // nothing was.
  std::shared_ptr<LeftLoops> left;
};

// Who settles a loop of connected fields (ROUTEs and field connections,
// through engines or not).
enum class Loops {
  // The walk, from the step it meets first.
  Walked,
  // Coin's own traversal (settleLeftLoops, loop_settling.h): which field
  // of such a loop keeps its value depends on which field Coin's code
  // asks for first, down to the order a node's own action reads its
  // fields in.  The walk checks the loop's engines, then leaves the loop
  // (every master of its fields counting, not the last alone) and what it
  // feeds unevaluated; an engine it feeds that pads inputs or takes
  // nodes, and a field holding nodes, engines or paths or read before the
  // traversal (a VertexProperty's), is held back with everything it feeds
  // until the traversal is over, and evaluated then (an engine's inputs
  // checked first).  A loop through such an engine or field, fed by
  // nothing left, is walked as with Loops::Walked; the other loops stay
  // Coin's.
  ToTraversal,
};

class EngineWalk;

// What the walk left to Coin's traversal and held back until after it.
class LeftLoops {
 public:
  explicit LeftLoops(std::unique_ptr<EngineWalk> walk);
  ~LeftLoops();
  LeftLoops(const LeftLoops&) = delete;
  LeftLoops& operator=(const LeftLoops&) = delete;

  // The container holds a field left to the traversal.
  bool holdsLeft(const SoFieldContainer* container) const;
  // The field is left to the traversal.
  bool isLeft(const SoField* field) const;
  // The field is held back.
  bool isHeld(const SoField* field) const { return heldFields_.count(field) > 0; }
  // Where Coin's traversal would read the held-back field: the left fields
  // it reads from, through what was held back, evaluated as Coin's
  // evaluation of the field would enter them (an engine's inputs in their
  // order), so that each loop among them keeps what Coin leaves it; what
  // was held back is not evaluated.
  void evaluateLeftFeeding(SoField* held);
  // The container, or a node it holds in a field of one node (a shape's
  // coord, an appearance's material, and what those hold), holds a field
  // held back: a traversal of it would read that field before the walk
  // checks what feeds it.
  bool reachesHeld(const SoFieldContainer* container) const;
  // The container holds a field held back.
  bool holdsHeld(const SoFieldContainer* container) const { return heldIn_.count(container) > 0; }
  // A field was held back (the graph check reads node values again).
  bool heldAny() const { return !heldIn_.empty(); }
  // Once Coin's traversal is over: the walk of what was left and held
  // back, a loop the traversal did not read from its first step the walk
  // meets (refused as settleEngines's).  Call once.
  EngineVerdict finish(bool refused);

 private:
  std::unique_ptr<EngineWalk> walk_;
  std::unordered_set<const SoField*> leftFields_, heldFields_;
  std::unordered_set<const SoFieldContainer*> leftIn_, heldIn_;
};

// Walks the engines, and the fields connected from fields or engines, of the
// nodes under root (children and nodes held in fields) and of the objects
// held (engines among them), and evaluates each connected field once what
// feeds it is (Coin's own code reading the engine or master it picks) and
// checks each engine once its inputs are; a
// loop from the step Coin's traversal enters it by, every engine of it
// checked first, Coin going round it once from there, so that it keeps
// the values Coin's own read keeps.  An engine that Coin cannot evaluate has every padded input emptied, so that
// it evaluates to nothing, is evaluated so, and is named in the verdict: the
// graph then frees safely, and whatever it feeds is judged on what it gives.
// For a graph already refused
// (refused: it may be too large to traverse), engines let go of the nodes
// and paths they take before they are evaluated.  With Loops::ToTraversal
// the verdict's left says what waits for Coin's traversal and the rest of
// the walk.  root may be null.  Never recursive; throws std::bad_alloc.
EngineVerdict settleEngines(SoNode* root, const std::vector<SoBase*>& held, bool refused,
                            Loops loops = Loops::Walked);

// Whether objects of the type are engines Coin evaluates (SoEngine's and
// SoNodeEngine's types).
bool isEngineType(SoType type);

// The object as the field container it is (a node, an engine, a global
// field), else null; by its type, looked up once per type.
SoFieldContainer* asFieldContainer(SoBase* object);

// Why a graph with the verdict's engines is refused ("an engine takes
// values from ..."), empty when it is not.
std::string engineRefusal(const EngineVerdict& verdict);

// Field i of the container's field list as it stands, null when it has
// none: Coin remakes a VertexAttribute's values field when its typeName
// changes (a ROUTE or a connection into it) and its list keeps the field it
// freed, or null, in its place.  Every walk over a read object's fields
// takes them here.
SoField* fieldAt(SoFieldContainer* container, const SoFieldData* fields, int i);

// The nodes, engines and paths the object holds a reference to: a node's
// children, the values of node, engine and path fields, the engines that
// feed its fields, a path's nodes.  connected (may be null) gets the
// object's connected fields.
void heldBy(SoBase* object, std::vector<SoBase*>* out, std::vector<SoField*>* connected = nullptr);

}  // namespace sgbridge
