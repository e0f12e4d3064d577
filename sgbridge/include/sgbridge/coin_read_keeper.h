// Holds what Coin makes while it reads a scene, so that engines are made
// safe where they are made rather than in a graph that may never be whole.
//
// Coin evaluates an engine when the engine is freed, and frees what a
// failed read made before the reader sees any of it: an engine with an
// input it cannot evaluate (sgbridge's engine check) would be evaluated
// there.  And Coin frees a node or engine inside the release of what holds
// it, so a chain of tens of thousands, read or released, runs out of stack.
//
// While a keeper reads, every node, engine and path Coin creates through
// its type system (whatever then holds it: a group, a field, a connection,
// nothing once a read failed) gets one more reference, kept until the
// keeper is destroyed.  SoToJ3DAction::checkGraph then walks the engines
// held beside the graph's own; the destructor makes every engine held safe
// to evaluate (settleEngines) and releases what it holds holders first, so
// that no release frees another inside it.
//
// A read that comes close to the end of the address space stops with
// std::bad_alloc while Coin still has room to unwind it (checkRoom).
//
// The keeper also lets go of the prototype instances Coin makes for a
// prototype's body that is a single instance of another, which Coin itself
// never frees (their root given to the next instance).  It finds them by
// the name Coin copies into them from the instance they copy, given to
// every unnamed instance before Coin can copy it: so a read that may meet
// prototypes goes through a CoinReadKeeper::Input, which shows the keeper
// the text Coin reads.  That name is one no text read under the keeper
// holds, so no DEF, USE or ROUTE of a file reaches an instance so named.
//
// Coin's input keeps a reference to each prototype definition it read until
// it reaches the end of its text, and a read that fails before the end
// never lets go of them: their fields, bodies and instances would be kept
// for good, and Coin would still find them by name in later reads.  The
// keeper's input notes each definition Coin makes, and the keeper gives
// back the input's references that remain once the read's objects are
// released.
//
// One keeper reads at a time in the process (a keeper made while another
// reads holds nothing); the reading may run on another thread than the
// keeper's.  Destroy the keeper after the graph's root is released.
#pragma once

#include <Inventor/SbName.h>
#include <Inventor/SoInput.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "sgbridge/export.h"

class SoBase;
class SoNode;
class SoProto;
class SoProtoInstance;

namespace sgbridge {

class LeftLoops;

class SGBRIDGE_API CoinReadKeeper {
 public:
  // Starts holding what Coin creates.
  CoinReadKeeper();
  // Ends the reading if it has not ended, settles the engines held, and
  // releases every object held, holders before what they hold.
  ~CoinReadKeeper();
  CoinReadKeeper(const CoinReadKeeper&) = delete;
  CoinReadKeeper& operator=(const CoinReadKeeper&) = delete;

  // Coin's reading is over: what Coin creates from here (the traversal's
  // own nodes) is not held.
  void endReading();

  // Makes every engine held safe to evaluate and to free, as checkGraph
  // does for a graph's engines; the reason checkGraph would give for them
  // ("an engine takes values from an empty input ... (ComposeVec3f's input
  // x)"), empty when Coin evaluates every one.  Never throws.
  std::string settleEngines();

  // settleEngines over the graph under root (may be null) and every object
  // held, for checkGraph: refused says the graph is refused (engines then
  // let go of their node inputs first).  Once it or settleEngines has
  // answered, the destructor does not walk the engines again.  left, when
  // given, has the walk leave loops of fields to Coin's traversal
  // (sgbridge::Loops::ToTraversal) and takes what it left, null when
  // nothing.  Throws std::bad_alloc.
  std::string settleGraph(SoNode* root, bool refused, std::shared_ptr<LeftLoops>* left = nullptr);

  // The objects held, in the order Coin made them.
  const std::vector<SoBase*>& held() const { return held_; }
  // The keeper that holds what Coin reads now or read last, until it is
  // destroyed; null when none.
  static CoinReadKeeper* current();

  // Coin's input for a read the keeper holds: before each name Coin reads
  // (a node's, a prototype's, a field's), every prototype instance Coin
  // made before it is looked over, while Coin copies none of them; no
  // instance exists before an input has read a prototype, and the process
  // reads every prototype through one.  text:
  // all Coin will read through it (set as a buffer or a stream), which the
  // keeper reading now takes its name for unnamed instances outside of.
  class SGBRIDGE_API Input : public SoInput {
   public:
    explicit Input(std::string_view text);
    // Hands the definitions noted to the keeper reading, with the
    // references Coin's input still holds.
    ~Input() override;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    using SoInput::read;
    SbBool read(SbName& name, SbBool validIdent = FALSE) override;

   protected:
    // Coin lets go of the definitions read when the text ends.
    SbBool popFile() override;

   private:
    struct Noted {
      SoProto* proto;  // with a reference of ours
      SbName name;     // as read after the keyword
    };
    // read past its first look: instances to look over, or a text that
    // may define prototypes.
    SbBool readNoting(SbName& name, SbBool validIdent);
    // A prototype's name read after PROTO or EXTERNPROTO: its definition
    // is the one Coin made last, still unnamed.
    void noteDefinition(const SbName& name);

    CoinReadKeeper* keeper_ = nullptr;
    std::vector<Noted> noted_;
    size_t released_ = 0;  // noted_ whose reference Coin's input gave back
    bool definitionNext_ = false;
    // Coin reads every keyword from the text: one without the bytes of
    // PROTO (EXTERNPROTO holds them too) defines no prototype.
    bool mayDefine_ = true;
    // Coin keeps one copy of each name: names are equal where their
    // strings' addresses are.  The keywords' copies, taken once an input.
    const char* proto_ = nullptr;
    const char* externProto_ = nullptr;
  };

 private:
  friend struct KeeperHooks;
  // Prototype definitions Coin made while the keeper read, each with a
  // reference of the caller's that the keeper takes over; inputHolds says
  // Coin's input still holds one too where Coin finished reading it.
  void holdDefinition(SoProto* proto, bool inputHolds);
  void hold(SoBase* object, bool engine);
  // Throws std::bad_alloc where the read has run too close to the end of
  // the address space to go on safely.
  void checkRoom();
  // False when the engine walk would find no engine and no connection.
  bool needsSettling(SoNode* root) const;
  // Gives every prototype instance rooted at an object made since the last
  // look the keeper's name for an unnamed instance where it has none, and
  // notes the names of the others: Coin copies an instance's name into
  // each instance it makes for a copy of its root.
  void lookOverInstances();
  // Once the read is over: holds in forgotten_ each instance under a name
  // noted whose root is a node held that Coin gives to another instance,
  // and takes the keeper's name off every instance again.  Throws
  // std::bad_alloc.
  void findForgottenInstances();
  // Makes the name for unnamed instances one the text does not hold,
  // renaming the instances named so far.
  void avoidNamesOf(std::string_view text);

  std::vector<SoBase*> held_;
  size_t lookedOver_ = 0;  // objects of held_ lookOverInstances has seen
  bool rooted_ = false;  // one of them roots a prototype instance
  std::unordered_set<const char*> instanceNames_;  // Coin's one copy of each name noted
  std::string unnamed_;  // the name given to unnamed instances
  std::vector<SoProtoInstance*> forgotten_;  // each with a reference of ours
  struct Definition {
    SoProto* proto;
    bool inputHolds;
  };
  std::vector<Definition> definitions_;  // in the order Coin made them

  bool reading_ = false;
  bool settled_ = false;
  bool madeEngine_ = false;  // Coin made an engine while the keeper read
  unsigned long created_ = 0;  // objects Coin created while the keeper read
};

}  // namespace sgbridge
