// The scan behind scanBinaryNesting.  Records as Coin writes them in
// Inventor 2.1 binary: a name (a length word, its bytes padded to four),
// "DEF" and a name before the type of a named node, "USE" and a name for a
// reference, "NULL" for an empty node field; after the type a flags word,
// a word whose low byte counts the fields written; each field its name,
// its value and a word of field flags; a group then a child count and its
// children.  Node fields hold records (one, or a count and that many), every
// other value is read by the field's own reader on a spare instance of the
// node type, so the scan agrees with Coin byte for byte.
#include "binary_nesting.h"

#include <Inventor/SbName.h>
#include <Inventor/SoInput.h>
#include <Inventor/engines/SoEngine.h>
#include <Inventor/fields/SoMFEngine.h>
#include <Inventor/fields/SoMFNode.h>
#include <Inventor/fields/SoMFPath.h>
#include <Inventor/fields/SoMField.h>
#include <Inventor/fields/SoSFEngine.h>
#include <Inventor/fields/SoSFNode.h>
#include <Inventor/fields/SoSFPath.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoNode.h>

#include <memory>
#include <unordered_map>
#include <vector>

namespace scenefile {

namespace {

// The binary version whose layout the scan follows (earlier ones have no
// flags word and read some nodes by older classes).
constexpr float kScannedVersion = 2.1f;
// Field flags word: the value is connected to a field or an engine output,
// whose container follows.
constexpr unsigned kFieldConnected = 0x02;
// Field word: bits 8 to 15 are flags, of which this marks a node Coin does
// not know, whose field descriptions follow.
constexpr unsigned kFieldsNotBuiltIn = 0x40;
constexpr unsigned kFieldCountMask = 0xff;
constexpr int kFieldFlagsShift = 8;

// A field's own value reader, which SoField keeps protected.
struct ValueReader : SoField {
  static bool read(SoField* field, SoInput* in) { return (field->*(&ValueReader::readValue))(in); }
};

// One record being read.
struct Frame {
  SoFieldContainer* spare;  // holds the fields values are read into
  bool group;
  int fieldsLeft;
  int nodesLeft = 0;            // records still due in the current node field
  bool fieldFlagsDue = false;   // the current field's flags word comes next
  long long childrenLeft = -1;  // -1 until the group's count is read
};

class Scan {
 public:
  Scan(const char* bytes, size_t size, int maxDepth, std::string* why) : maxDepth_(maxDepth), why_(why) {
    in_.setBuffer(bytes, size);
  }
  ~Scan() {
    for (auto& [type, spare] : spares_) spare->unref();
  }
  Scan(const Scan&) = delete;
  Scan& operator=(const Scan&) = delete;

  BinaryScan run();

 private:
  // Reads one record where a node is due; false once the scan is over
  // (result_ set).
  bool record();
  // The next step inside the innermost record.
  bool step(Frame& top);
  bool field(Frame& top);
  SoFieldContainer* spareOf(SoType type);

  bool stop(BinaryScan result, const std::string& why = {}) {
    result_ = result;
    if (!why.empty()) *why_ = why;
    return false;
  }
  // Coin stops reading where a read fails, no deeper than the scan got.
  bool endOfReading() { return stop(BinaryScan::Within); }
  bool unchecked(const std::string& what) { return stop(BinaryScan::Unchecked, "it holds " + what); }

  SoInput in_;
  int maxDepth_;
  std::string* why_;
  std::vector<Frame> stack_;
  std::unordered_map<int16_t, SoFieldContainer*> spares_;
  BinaryScan result_ = BinaryScan::Within;
};

BinaryScan Scan::run() {
  if (!in_.isBinary()) return BinaryScan::Within;
  if (in_.getIVVersion() != kScannedVersion) {
    unchecked("an Inventor " + std::to_string(in_.getIVVersion()).substr(0, 3) +
              " binary layout; only 2.1 binary is checked and read");
    return result_;
  }
  // Top-level records until the end of the bytes, each with the records
  // inside it.
  while (record())
    while (!stack_.empty())
      if (!step(stack_.back())) return result_;
  return result_;
}

bool Scan::record() {
  SbName word;
  if (!in_.read(word, TRUE)) return endOfReading();
  if (word == "USE") return in_.read(word, FALSE) || endOfReading();
  if (word == "NULL") return true;
  if (word == "DEF" && !(in_.read(word, FALSE) && in_.read(word, TRUE))) return endOfReading();
  const SoType type = SoType::fromName(word);
  const std::string typeName = word.getString();
  if (type == SoType::badType() || !type.canCreateInstance())
    return unchecked("a node of the unknown type " + typeName);
  if (type.isDerivedFrom(SoEngine::getClassTypeId())) return unchecked("an engine (" + typeName + ")");
  if (!type.isDerivedFrom(SoNode::getClassTypeId())) return unchecked("a " + typeName + " record");
  SoFieldContainer* spare = spareOf(type);
  if (!spare) return unchecked("a " + typeName + " node");
  if (static_cast<SoNode*>(spare)->getNodeType() == SoNode::VRML2) return unchecked("a VRML 2 node (" + typeName + ")");
  unsigned flags = 0, fields = 0;
  if (!in_.read(flags) || !in_.read(fields)) return endOfReading();
  if ((fields >> kFieldFlagsShift) & kFieldsNotBuiltIn)
    return unchecked("a node with its own field descriptions (" + typeName + ")");
  // The root Coin puts above the file's records is one level too.
  if (int(stack_.size()) + 2 > maxDepth_)
    return stop(BinaryScan::TooDeep, "groups nest deeper than " + std::to_string(maxDepth_) + " levels");
  stack_.push_back({spare, type.isDerivedFrom(SoGroup::getClassTypeId()) != FALSE, int(fields & kFieldCountMask)});
  return true;
}

bool Scan::step(Frame& top) {
  if (top.nodesLeft > 0) {
    --top.nodesLeft;
    return record();
  }
  if (top.fieldFlagsDue) {
    top.fieldFlagsDue = false;
    unsigned flags = 0;
    if (!in_.read(flags)) return endOfReading();
    return !(flags & kFieldConnected) || unchecked("a field connection");
  }
  if (top.fieldsLeft > 0) {
    --top.fieldsLeft;
    return field(top);
  }
  if (top.group && top.childrenLeft < 0) {
    unsigned children = 0;
    if (!in_.read(children)) return endOfReading();
    top.childrenLeft = children;
  }
  if (top.childrenLeft > 0) {
    --top.childrenLeft;
    return record();
  }
  stack_.pop_back();
  return true;
}

bool Scan::field(Frame& top) {
  SbName name;
  if (!in_.read(name, TRUE)) return endOfReading();
  SoField* f = top.spare->getField(name);
  if (!f) return endOfReading();  // Coin stops at a field its node lacks
  top.fieldFlagsDue = true;
  const SoType type = f->getTypeId();
  if (type.isDerivedFrom(SoSFNode::getClassTypeId())) {
    top.nodesLeft = 1;
    return true;
  }
  if (type.isDerivedFrom(SoMFNode::getClassTypeId())) {
    int count = 0;
    if (!in_.read(count) || count < 0) return endOfReading();
    top.nodesLeft = count;
    return true;
  }
  if (type.isDerivedFrom(SoSFPath::getClassTypeId()) || type.isDerivedFrom(SoMFPath::getClassTypeId()) ||
      type.isDerivedFrom(SoSFEngine::getClassTypeId()) || type.isDerivedFrom(SoMFEngine::getClassTypeId()))
    return unchecked("a path or engine field (" + std::string(name.getString()) + ")");
  const bool read = ValueReader::read(f, &in_);
  // The spare keeps no values: a large array is read once more by Coin.
  if (f->isOfType(SoMField::getClassTypeId())) static_cast<SoMField*>(f)->setNum(0);
  return read || endOfReading();
}

SoFieldContainer* Scan::spareOf(SoType type) {
  const auto at = spares_.find(type.getKey());
  if (at != spares_.end()) return at->second;
  auto* spare = static_cast<SoFieldContainer*>(type.createInstance());
  if (!spare) return nullptr;
  spare->ref();
  spare->enableNotify(FALSE);
  spares_.emplace(type.getKey(), spare);
  return spare;
}

}  // namespace

BinaryScan scanBinaryNesting(const char* bytes, size_t size, int maxDepth, std::string* why) {
  Scan scan(bytes, size, maxDepth, why);
  return scan.run();
}

}  // namespace scenefile
