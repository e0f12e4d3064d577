// The scan behind scanBinaryNesting.  Records as Coin reads them in binary
// Inventor: a name (a length word, its bytes padded to four), "DEF" and a
// name before the type of a named record, "USE" and a name for a
// reference, "NULL" for an empty node field; after the type a flags word
// (from 2.1 on), the input type of the engines that take one, a word whose
// low byte counts the fields written (none for the plain Group of 2.0 and
// any group of 1.0); each field its name (a name the record lacks is passed
// over, with no value), its value and a word of field flags, then, for a
// connected field, the record it is connected from and the name of its
// field or output; a group then a child count and its children.  Node and
// engine fields hold records (one, or a count and that many), every other
// value is read by the field's own reader on a spare instance of the type,
// so the scan agrees with Coin byte for byte.
#include "binary_nesting.h"
#include "sgbridge/class_fields.h"
#include "sgbridge/scene_rules.h"
#include "sgbridge/so_to_j3d_action.h"

#include <Inventor/SbName.h>
#include <Inventor/SoDB.h>
#include <Inventor/SoOutput.h>
#include <Inventor/VRMLnodes/SoVRMLLOD.h>
#include <Inventor/VRMLnodes/SoVRMLParent.h>
#include <Inventor/VRMLnodes/SoVRMLScript.h>
#include <Inventor/VRMLnodes/SoVRMLSwitch.h>
#include <Inventor/engines/SoConcatenate.h>
#include <Inventor/engines/SoEngine.h>
#include <Inventor/engines/SoGate.h>
#include <Inventor/engines/SoSelectOne.h>
#include <Inventor/fields/SoMFEngine.h>
#include <Inventor/fields/SoMFNode.h>
#include <Inventor/fields/SoMFPath.h>
#include <Inventor/fields/SoMFString.h>
#include <Inventor/fields/SoMField.h>
#include <Inventor/fields/SoSFEngine.h>
#include <Inventor/fields/SoSFImage.h>
#include <Inventor/fields/SoSFImage3.h>
#include <Inventor/fields/SoSFNode.h>
#include <Inventor/fields/SoSFPath.h>
#include <Inventor/fields/SoSFString.h>
#include <Inventor/lists/SoTypeList.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoNode.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoVertexAttribute.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace scenefile {

namespace {

// Binary layouts by version, as Coin reads them: a flags word after the
// type in versions past 2.0; the fields of the plain Group only from 2.1,
// of every group from 2.0.
constexpr float kLastVersionWithoutFlags = 2.0f;
constexpr float kPlainGroupFieldsVersion = 2.1f;
constexpr float kGroupFieldsVersion = 2.0f;
// Coin reads some nodes of 1.0 and 2.0 files by classes of their older
// layout, named with the version's suffix.
struct OlderLayout {
  float version;
  const char* suffix;
};
constexpr OlderLayout kOlderLayouts[] = {{1.0f, "V10"}, {2.0f, "V20"}};
// The text that makes Coin register those classes, which it does on the
// first older file it reads.
constexpr char kOlderFile[] = "#Inventor V2.0 ascii\nInfo {}\n";

// Field flags word: the value is connected to a field or an engine output,
// whose container follows.
constexpr unsigned kFieldConnected = 0x02;
// Field word: bits 8 to 15 are flags, of which this marks a node Coin does
// not know, whose field descriptions follow.
constexpr unsigned kFieldsNotBuiltIn = 0x40;
constexpr unsigned kFieldCountMask = 0xff;
constexpr int kFieldFlagsShift = 8;
// The name Coin writes for an empty node or engine field and for a path
// field holding no path.
constexpr std::string_view kNull = "NULL";
// The kinds a field description may name before its type.
constexpr const char* kDescribedFieldKinds[] = {"eventIn", "eventOut", "field", "exposedField"};
constexpr size_t kWordBytes = 4;
// Values written to find the bytes one takes (a multiple of the word, so
// that padding shares out evenly).
constexpr int kProbeValues = 4;
// The dimensions of an image field of the type before its component count
// (a plane's two, a volume's three); 0 for a type that holds no image.
size_t imageDimensions(SoType type) {
  constexpr size_t kPlane = 2, kVolume = 3;
  return type.isDerivedFrom(SoSFImage::getClassTypeId())    ? kPlane
         : type.isDerivedFrom(SoSFImage3::getClassTypeId()) ? kVolume
                                                            : 0;
}
// A typed engine's spare is kept under its type's key and its input's.
constexpr int kTypeKeyBits = 16;

// A field's own value reader and writer, which SoField keeps protected.
struct FieldValue : SoField {
  static bool read(SoField* field, SoInput* in) { return (field->*(&FieldValue::readValue))(in); }
  static void write(const SoField* field, SoOutput* out) { (field->*(&FieldValue::writeValue))(out); }
};

// Where a record is read, which decides what Coin does when there is none.
enum class Slot {
  Top,         // the file's records: none ends the scene
  Child,       // a group's child: none is an error
  Value,       // a node or engine field's value: NULL is a value
  Connection   // the container a field is connected from: none is an error
};

// One record being read.
struct Frame {
  SoFieldContainer* spare;  // holds the fields values are read into
  int level;                // the graph level of the record
  bool groupLayout;         // a child count and children follow the fields
  int fieldsLeft;
  long long valuesLeft = 0;     // records still due in the current node field
  bool flagsDue = false;        // the current field's flags word comes next
  bool masterDue = false;       // the connected-from field's name comes next
  long long childrenLeft = -1;  // -1 until the group's count is read
  // The node field being read, when its value's type is ruled
  // (sgbridge::nodeFieldType); empty otherwise.
  std::string nodeField = {};
  // Its records within a kit's part whose nodes Coin frees
  // (sgbridge::FreedNames).
  int freedWithin = sgbridge::FreedNames::kNone;
};

void* grow(void* buffer, size_t bytes) { return std::realloc(buffer, bytes); }

int32_t wordAt(const char* bytes) {
  uint32_t w = 0;
  for (size_t k = 0; k < kWordBytes; ++k) w = w << 8 | static_cast<unsigned char>(bytes[k]);
  return static_cast<int32_t>(w);
}

// The classes Coin reads older nodes by, once Coin has registered them.
const std::vector<SoType>& olderLayoutTypes() {
  static const std::vector<SoType> types = [] {
    SoInput in;
    in.setBuffer(kOlderFile, sizeof kOlderFile - 1);
    if (SoSeparator* root = SoDB::readAll(&in)) {
      root->ref();
      root->unref();
    }
    SoTypeList all;
    SoType::getAllDerivedFrom(SoNode::getClassTypeId(), all);
    std::vector<SoType> older;
    for (int i = 0; i < all.getLength(); ++i)
      for (const OlderLayout& layout : kOlderLayouts)
        if (std::string(all[i].getName().getString()).ends_with(layout.suffix)) older.push_back(all[i]);
    return older;
  }();
  return types;
}

// The class Coin reads a node of the type name by in a file of the version.
SoType readingType(const std::string& name, float version) {
  for (const OlderLayout& layout : kOlderLayouts) {
    if (version != layout.version) continue;
    const std::string older = (name.starts_with("So") ? name.substr(2) : name) + layout.suffix;
    for (const SoType& type : olderLayoutTypes())
      if (older == type.getName().getString()) return type;
  }
  return SoType::fromName(name.c_str());
}

// Nodes whose binary records Coin reads by rules of their own (the node of
// a type it does not know among them).
bool ownBinaryRules(SoType type) {
  static const SoType own[] = {SoVRMLLOD::getClassTypeId(), SoVRMLSwitch::getClassTypeId(),
                               SoVRMLScript::getClassTypeId(), SoVertexAttribute::getClassTypeId(),
                               SoType::fromName("UnknownNode")};
  return std::any_of(std::begin(own), std::end(own),
                     [&](SoType t) { return t != SoType::badType() && type.isDerivedFrom(t); });
}

// The engines that read the type of their input before their fields.
bool typedEngine(SoType type) {
  return type.isDerivedFrom(SoSelectOne::getClassTypeId()) || type.isDerivedFrom(SoGate::getClassTypeId()) ||
         type.isDerivedFrom(SoConcatenate::getClassTypeId());
}

SoEngine* newTypedEngine(SoType engine, SoType input) {
  if (engine.isDerivedFrom(SoSelectOne::getClassTypeId())) return new SoSelectOne(input);
  if (engine.isDerivedFrom(SoGate::getClassTypeId())) return new SoGate(input);
  return new SoConcatenate(input);
}

bool isAny(SoType type, std::initializer_list<SoType> of) {
  return std::any_of(of.begin(), of.end(), [&](SoType t) { return type.isDerivedFrom(t); });
}

class Scan {
 public:
  Scan(const char* bytes, size_t size, const BinaryLimits& limits)
      : bytes_(bytes), size_(size), in_(bytes, size), limits_(limits) {
    in_.gatherLargeValues(&result_.largeValues);
  }
  ~Scan() {
    for (auto& [key, spare] : spares_) {
      // An engine evaluates its inputs as it goes, and some of Coin's index
      // an empty input given beside a full one: a spare engine goes with
      // the values it was made with (those that take an input type of
      // their own evaluate any values).
      if (spare->isOfType(SoEngine::getClassTypeId()) && !typedEngine(spare->getTypeId())) spare->setToDefaults();
      spare->unref();
    }
  }
  Scan(const Scan&) = delete;
  Scan& operator=(const Scan&) = delete;

  BinaryScanResult run();

 private:
  void walk();
  // Reads one record where one is due, at the graph level given; false
  // once the scan is over (result_ set).
  bool record(Slot slot, int level);
  // The words after a record's type; false once the scan is over.
  bool header(SoType type, const std::string& typeName, Slot slot, int level);
  // The next step inside the innermost record.
  bool step(Frame& top);
  bool field(Frame& top);
  // Why the value just read into the field f of the name refuses the
  // scene as a file Coin would open, else empty.
  static std::string fileRefusal(const SbName& name, SoField* f);
  // The descriptions of count fields a record gives before its fields.
  bool describedFields(SoFieldContainer* spare, unsigned count, const std::string& typeName);
  // Whether a node of the type may stand in the node field being read
  // (the innermost record's): false, refused, when the field takes nodes
  // of another type (sgbridge::nodeValueRefusal).  A record read there
  // (not a USE) sets valueFreeing_.
  bool nodeValue(SoType value, bool record = false);
  // The spare's field of the name, its own or one a record described.
  SoField* fieldOf(SoFieldContainer* spare, const SbName& name);
  // Whether the count of values the next word gives fits in the rest.
  bool countFits(SoType type, const SbName& name);
  // The count the next word gives (0 for none, or a negative one).
  long long countAt() const;
  // Whether the next name is NULL.
  bool nullNext() const;
  // Whether the image of dimensions dimensions the next words give fits in
  // the rest.
  bool imageFits(const SbName& name, size_t dimensions);
  // The bytes one value of the multiple-value field type takes at least:
  // what Coin writes for an empty one.
  size_t leastValueBytes(SoType type);
  // The spare kept under key, made by make when there is none yet.
  template <class Make>
  SoFieldContainer* spareOf(uint32_t key, Make make);

  // Coin keeps a single top-level Separator as the root, and puts any
  // other top-level records under a root of its own.
  void countTopRecord() {
    if (++topRecords_ > 1) wrapped_ = true;
  }
  bool stop(BinaryScan verdict, const std::string& why = {}) {
    result_.verdict = verdict;
    result_.why = why;
    return false;
  }
  // Coin stops reading where a read fails, no deeper than the scan got.
  bool endOfReading() { return stop(BinaryScan::Within); }
  bool unchecked(const std::string& what) { return stop(BinaryScan::Unchecked, "it holds " + what); }
  bool groupsTooDeep() {
    return stop(BinaryScan::TooDeep, "groups nest deeper than " + std::to_string(limits_.groupLevels) + " levels");
  }
  // Counts strings strings and nodes node or engine records more: false
  // once they would take more memory than the file's bytes allow.
  bool costs(long long strings, long long nodes) {
    strings_ += strings;
    nodes_ += nodes;
    const std::string why = sgbridge::recordsRefusal(strings_, nodes_, size_);
    return why.empty() || stop(BinaryScan::TooCostly, why);
  }
  bool tooLarge(const std::string& what, const SbName& name, size_t rest) {
    return stop(BinaryScan::TooLarge, what + " of field \"" + name.getString() +
                                          "\" exceeds what the rest of the file holds (" + std::to_string(rest) +
                                          " bytes)");
  }

  const char* bytes_;
  size_t size_;
  BinaryInput in_;
  BinaryLimits limits_;
  float version_ = 0;
  std::vector<Frame> stack_;
  std::unordered_map<uint32_t, SoFieldContainer*> spares_;
  std::unordered_map<int16_t, size_t> leastBytes_;
  std::unordered_map<std::string, SoType> defTypes_;  // the type each DEF name names last
  sgbridge::FreedNames freed_;
  // The part whose nodes Coin's kit frees that the node field's last value
  // was read into, else FreedNames::kNone.
  int valueFreeing_ = sgbridge::FreedNames::kNone;
  std::unordered_map<SoFieldContainer*, std::unordered_map<std::string, std::unique_ptr<SoField>>> described_;
  int maxLevel_ = 0;
  int topRecords_ = 0;
  long long strings_ = 0, nodes_ = 0;
  bool wrapped_ = false;  // Coin puts a root of its own above the records
  BinaryScanResult result_;
};

BinaryScanResult Scan::run() {
  if (in_.isBinary()) {
    version_ = in_.getIVVersion();
    walk();
  }
  // A read the input refused ended the walk where Coin's would end.
  if (result_.verdict == BinaryScan::Within && !in_.refusal().empty()) stop(BinaryScan::Refused, in_.refusal());
  // Past the end Coin's input counts no bytes.
  result_.stoppedAt = in_.eof() ? size_ : in_.getNumBytesRead();
  return std::move(result_);
}

void Scan::walk() {
  // Top-level records until the end of the bytes, each with the records
  // inside it.
  while (record(Slot::Top, 1))
    while (!stack_.empty())
      if (!step(stack_.back())) return;
}

bool Scan::record(Slot slot, int level) {
  SbName word;
  // At the top, no record and NULL end the scene, the graph complete;
  // elsewhere Coin stops at no record.
  const auto none = [&] {
    return slot == Slot::Top && maxLevel_ + (wrapped_ ? 1 : 0) > limits_.groupLevels ? groupsTooDeep()
                                                                                      : endOfReading();
  };
  if (!in_.read(word, TRUE)) return none();
  if (word == "USE") {
    if (slot == Slot::Top) countTopRecord();
    if (!in_.read(word, FALSE)) return endOfReading();
    if (std::string why = freed_.refusal(word.getString()); !why.empty()) return stop(BinaryScan::Refused, why);
    const auto named = defTypes_.find(word.getString());
    return slot != Slot::Value || nodeValue(named == defTypes_.end() ? SoType::badType() : named->second);
  }
  if (word == kNull.data()) return slot == Slot::Value || none();
  std::string defName;
  if (word == "DEF") {
    if (!in_.read(word, FALSE)) return endOfReading();
    defName = word.getString();
    if (!in_.read(word, TRUE)) return endOfReading();
  }
  const std::string typeName = word.getString();
  const SoType type = readingType(typeName, version_);
  if (!defName.empty()) defTypes_[defName] = type;
  valueFreeing_ = sgbridge::FreedNames::kNone;
  if (slot == Slot::Value && !nodeValue(type, true)) return false;
  // The record's frame comes next on the stack.
  if (valueFreeing_ == sgbridge::FreedNames::kNone && !defName.empty())
    valueFreeing_ = freed_.upgraded(type, version_, stack_.size());
  const int freedWithin = freed_.opened(
      defName, valueFreeing_, stack_.empty() ? sgbridge::FreedNames::kNone : stack_.back().freedWithin);
  if (type == SoType::badType()) return unchecked("a node of the unknown type \"" + typeName + "\"");
  if (!type.canCreateInstance()) return endOfReading();  // Coin refuses an abstract type
  if (!isAny(type, {SoNode::getClassTypeId(), SoEngine::getClassTypeId()}))
    return unchecked("a " + typeName + " record");
  if (ownBinaryRules(type))
    return unchecked("a " + typeName + " node, whose binary record is read by rules of its own");
  const size_t open = stack_.size();
  if (!header(type, typeName, slot, level)) return false;
  if (stack_.size() > open) stack_.back().freedWithin = freedWithin;
  return true;
}

bool Scan::header(SoType type, const std::string& typeName, Slot slot, int level) {
  if (int(stack_.size()) + 1 > limits_.recordNesting)
    return stop(BinaryScan::TooDeep, "records nest more than " + std::to_string(limits_.recordNesting) + " deep");
  unsigned flags = 0;
  if (version_ > kLastVersionWithoutFlags && !in_.read(flags)) return endOfReading();
  SoFieldContainer* spare = nullptr;
  if (typedEngine(type)) {
    SbName keyword, inputName;
    if (!in_.read(keyword) || keyword != "type" || !in_.read(inputName)) return endOfReading();
    const SoType input = SoType::fromName(inputName);
    if (input == SoType::badType() || !input.isDerivedFrom(SoMField::getClassTypeId()) || !input.canCreateInstance())
      return unchecked("a " + typeName + " engine of the input type " + inputName.getString());
    spare = spareOf(uint32_t(uint16_t(type.getKey())) << kTypeKeyBits | uint16_t(input.getKey()),
                    [&] { return newTypedEngine(type, input); });
  } else {
    spare = spareOf(uint16_t(type.getKey()), [&] { return static_cast<SoFieldContainer*>(type.createInstance()); });
  }
  if (!spare) return unchecked("a " + typeName + " record");
  if (!costs(0, 1)) return false;
  // Coin reads the record by the class it made, which an override of the
  // type may have changed.
  const SoType made = spare->getTypeId();
  if (slot == Slot::Top) {
    countTopRecord();
    if (!made.isDerivedFrom(SoSeparator::getClassTypeId())) wrapped_ = true;
  }
  const bool groupLayout =
      made.isDerivedFrom(SoGroup::getClassTypeId()) && !made.isDerivedFrom(SoVRMLParent::getClassTypeId());
  // A group is a level of the graph; the leaves below the deepest are not.
  if (groupLayout) {
    maxLevel_ = std::max(maxLevel_, level);
    if (level > limits_.groupLevels) return groupsTooDeep();
  }
  const bool fieldless = groupLayout && (version_ < kGroupFieldsVersion ||
                                         (version_ < kPlainGroupFieldsVersion && made == SoGroup::getClassTypeId()));
  unsigned fields = 0;
  if (!fieldless) {
    if (!in_.read(fields)) return endOfReading();
    const bool described = (fields >> kFieldFlagsShift) & kFieldsNotBuiltIn;
    if (described && !describedFields(spare, fields & kFieldCountMask, typeName)) return false;
  }
  stack_.push_back({spare, level, groupLayout, int(fields & kFieldCountMask)});
  return true;
}

bool Scan::describedFields(SoFieldContainer* spare, unsigned count, const std::string& typeName) {
  for (unsigned i = 0; i < count; ++i) {
    SbName typeWord, name;
    if (!in_.read(typeWord, TRUE)) return endOfReading();
    // Coin's writer gives a type and a name; a kind before them (as VRML 2
    // prototypes give) makes Coin read a value within the description.
    for (const char* kind : kDescribedFieldKinds)
      if (typeWord == kind)
        return unchecked("a field description of the kind " + std::string(kind) + " (" + typeName + ")");
    const SoType type = SoType::fromName(typeWord);
    if (type == SoType::badType() || !type.isDerivedFrom(SoField::getClassTypeId()) || !type.canCreateInstance())
      return endOfReading();
    if (!in_.read(name, TRUE)) return endOfReading();
    // Coin adds a field it was not given to the class's own description
    // where the class's instances share one: refused, as in text.  Else
    // the spare, one a class, takes it beside its own.
    if (const std::string why = sgbridge::declaredFieldRefusal(spare->getTypeId(), name.getString());
        !why.empty())
      return stop(BinaryScan::Refused, why);
    if (!fieldOf(spare, name))
      described_[spare].emplace(name.getString(), static_cast<SoField*>(type.createInstance()));
  }
  return true;
}

bool Scan::nodeValue(SoType value, bool record) {
  if (stack_.empty() || stack_.back().nodeField.empty()) return true;
  const SoType holder = stack_.back().spare->getTypeId();
  const std::string why = sgbridge::nodeValueRefusal(holder, stack_.back().nodeField, value);
  if (record) valueFreeing_ = freed_.partValue(holder, stack_.back().nodeField, value, stack_.size() - 1);
  stack_.back().nodeField.clear();
  return why.empty() || stop(BinaryScan::Refused, why);
}

SoField* Scan::fieldOf(SoFieldContainer* spare, const SbName& name) {
  if (SoField* f = sgbridge::classField(spare, name)) return f;
  const auto fields = described_.find(spare);
  if (fields == described_.end()) return nullptr;
  const auto at = fields->second.find(name.getString());
  return at == fields->second.end() ? nullptr : at->second.get();
}

bool Scan::step(Frame& top) {
  if (top.valuesLeft > 0) {
    --top.valuesLeft;
    return record(Slot::Value, 1);
  }
  if (top.flagsDue) {
    top.flagsDue = false;
    unsigned flags = 0;
    if (!in_.read(flags)) return endOfReading();
    if (!(flags & kFieldConnected)) return true;
    top.masterDue = true;
    return record(Slot::Connection, 1);
  }
  if (top.masterDue) {
    top.masterDue = false;
    SbName master;
    return in_.read(master, TRUE) || endOfReading();
  }
  if (top.fieldsLeft > 0) {
    --top.fieldsLeft;
    return field(top);
  }
  if (top.groupLayout && top.childrenLeft < 0) {
    unsigned children = 0;
    if (!in_.read(children)) return endOfReading();
    top.childrenLeft = children;
  }
  if (top.childrenLeft > 0) {
    --top.childrenLeft;
    return record(Slot::Child, top.level + 1);
  }
  freed_.closed(stack_.size() - 1);
  stack_.pop_back();
  return true;
}

bool Scan::field(Frame& top) {
  SbName name;
  if (!in_.read(name, TRUE) || name.getLength() == 0) return endOfReading();
  top.nodeField.clear();
  SoField* f = fieldOf(top.spare, name);
  if (!f) return true;  // Coin passes over a name its record lacks
  top.flagsDue = true;
  const SoType type = f->getTypeId();
  if (isAny(type, {SoSFNode::getClassTypeId(), SoSFEngine::getClassTypeId()})) {
    top.valuesLeft = 1;
    const bool ruled = sgbridge::nodeFieldType(top.spare->getTypeId(), name.getString()) != SoType::badType();
    top.nodeField = ruled ? name.getString() : "";
    return true;
  }
  if (isAny(type, {SoMFNode::getClassTypeId(), SoMFEngine::getClassTypeId()})) {
    int count = 0;
    if (!countFits(type, name)) return false;
    if (!in_.read(count) || count < 0) return endOfReading();
    top.valuesLeft = count;
    return true;
  }
  // A path is not followed; a path field holding none leaves nothing to
  // follow.
  if (type.isDerivedFrom(SoSFPath::getClassTypeId()) && nullNext()) {
    SbName none;
    return in_.read(none, TRUE) || endOfReading();
  }
  if (isAny(type, {SoSFPath::getClassTypeId(), SoMFPath::getClassTypeId()}))
    return unchecked("a path (field " + std::string(name.getString()) + ")");
  const bool many = type.isDerivedFrom(SoMField::getClassTypeId());
  if (many && !countFits(type, name)) return false;
  if (isAny(type, {SoSFString::getClassTypeId()}) && !costs(1, 0)) return false;
  if (isAny(type, {SoMFString::getClassTypeId()}) && !costs(countAt(), 0)) return false;
  if (const size_t dimensions = imageDimensions(type); dimensions && !imageFits(name, dimensions)) return false;
  // Nothing watching the spare hears of the value: a Texture3 would open
  // the files it names, and name them in a message, as Coin's read does.
  const SbBool notifying = f->enableNotify(FALSE);
  const bool read = FieldValue::read(f, &in_);
  const std::string why = read ? fileRefusal(name, f) : std::string();
  // The spare keeps no values: a large array is read once more by Coin.
  if (many) static_cast<SoMField*>(f)->setNum(0);
  f->enableNotify(notifying);
  if (!why.empty()) return stop(BinaryScan::Refused, why);
  return read || endOfReading();
}

std::string Scan::fileRefusal(const SbName& name, SoField* f) {
  if (!sgbridge::namesFiles(name.getString())) return {};
  std::vector<std::string> names;
  if (f->isOfType(SoSFString::getClassTypeId())) {
    names.emplace_back(static_cast<SoSFString*>(f)->getValue().getString());
  } else if (f->isOfType(SoMFString::getClassTypeId())) {
    const auto* values = static_cast<SoMFString*>(f);
    for (int i = 0; i < values->getNum(); ++i) names.emplace_back((*values)[i].getString());
  }
  for (const std::string& file : names)
    if (std::string why = sgbridge::fileRefusal(file); !why.empty()) return why;
  const SoFieldContainer* holder = f->getContainer();
  if (!holder || !sgbridge::formatsName(holder->getTypeId(), name.getString())) return {};
  return sgbridge::formattedNamesRefusal(names);
}

long long Scan::countAt() const {
  const size_t at = in_.getNumBytesRead();
  return at <= size_ && size_ - at >= kWordBytes ? std::max(0, wordAt(bytes_ + at)) : 0;
}

bool Scan::nullNext() const {
  const size_t at = in_.getNumBytesRead();
  // The name's length, then its bytes, which fill a word.
  if (at > size_ || size_ - at < kWordBytes + kNull.size()) return false;
  return wordAt(bytes_ + at) == int32_t(kNull.size()) &&
         std::string_view(bytes_ + at + kWordBytes, kNull.size()) == kNull;
}

bool Scan::countFits(SoType type, const SbName& name) {
  const size_t at = in_.getNumBytesRead();
  if (at > size_ || size_ - at < kWordBytes) return true;  // Coin's read of the count fails
  const int32_t count = wordAt(bytes_ + at);
  const size_t rest = size_ - at - kWordBytes;
  if (count <= 0 || uint64_t(count) * leastValueBytes(type) <= rest) return true;
  return tooLarge("the count " + std::to_string(count), name, rest);
}

bool Scan::imageFits(const SbName& name, size_t dimensions) {
  const size_t at = in_.getNumBytesRead();
  const size_t words = dimensions + 1;
  if (at > size_ || size_ - at < words * kWordBytes) return true;
  // Coin reads each dimension as a short and refuses a negative one.
  // A volume's bytes may pass 64 bits; a double holds them closely enough.
  double bytes = 1;
  for (size_t k = 0; k < words; ++k) {
    const int32_t word = wordAt(bytes_ + at + k * kWordBytes);
    const int32_t value = k < dimensions ? int16_t(word) : word;
    if (value < 0) return true;
    bytes *= double(value);
  }
  const size_t rest = size_ - at - words * kWordBytes;
  if (bytes <= double(rest)) return true;
  char shown[32];
  std::snprintf(shown, sizeof shown, "%.0f", bytes);
  return tooLarge("the image of " + std::string(shown) + " bytes", name, rest);
}

size_t Scan::leastValueBytes(SoType type) {
  const auto at = leastBytes_.find(type.getKey());
  if (at != leastBytes_.end()) return at->second;
  const std::unique_ptr<SoMField> field(static_cast<SoMField*>(type.createInstance()));
  size_t written[2] = {0, 0};
  for (const int values : {0, kProbeValues}) {
    field->setNum(values);
    SoOutput out;
    out.setBinary(TRUE);
    out.setStage(SoOutput::WRITE);
    void* buffer = std::malloc(kWordBytes);
    out.setBuffer(buffer, kWordBytes, grow);
    FieldValue::write(field.get(), &out);
    out.getBuffer(buffer, written[values ? 1 : 0]);
    std::free(buffer);
  }
  const size_t least = std::max<size_t>(1, (written[1] - std::min(written[0], written[1])) / kProbeValues);
  leastBytes_.emplace(type.getKey(), least);
  return least;
}

template <class Make>
SoFieldContainer* Scan::spareOf(uint32_t key, Make make) {
  const auto at = spares_.find(key);
  if (at != spares_.end()) return at->second;
  SoFieldContainer* spare = make();
  if (!spare) return nullptr;
  spare->ref();
  spare->enableNotify(FALSE);
  spares_.emplace(key, spare);
  return spare;
}

}  // namespace

BinaryScanResult scanBinaryNesting(const char* bytes, size_t size, const BinaryLimits& limits) {
  Scan scan(bytes, size, limits);
  return scan.run();
}

BinaryInput::BinaryInput(const char* bytes, size_t size) : bytes_(bytes), size_(size) { setBuffer(bytes, size); }

void BinaryInput::limitStack(size_t room) {
  stackTop_ = static_cast<const char*>(__builtin_frame_address(0));
  stackRoom_ = room;
}

size_t BinaryInput::rest() const {
  const size_t at = getNumBytesRead();
  return at < size_ ? size_ - at : 0;
}

SbBool BinaryInput::refuse(const std::string& why) {
  if (refusal_.empty()) refusal_ = why;
  return FALSE;
}

bool BinaryInput::lengthWithin(size_t most, const char* what) {
  const size_t at = getNumBytesRead();
  if (!isBinary() || at > size_ || size_ - at < kWordBytes) return true;
  const int32_t length = wordAt(bytes_ + at);
  if (length < 0 || size_t(length) <= most) return true;
  refuse(std::string("a ") + what + " of more than " + std::to_string(most) + " bytes");
  return false;
}

SbBool BinaryInput::read(SbName& name, SbBool validIdent) {
  if (stackTop_ && size_t(stackTop_ - static_cast<const char*>(__builtin_frame_address(0))) > stackRoom_)
    return refuse("records nest deeper than the reading stack holds");
  if (!lengthWithin(SoToJ3DAction::kMaxTokenBytes, "name")) return FALSE;
  return SoInput::read(name, validIdent);
}

SbBool BinaryInput::read(SbString& string) {
  if (!lengthWithin(SoToJ3DAction::kMaxStringBytes, "string")) return FALSE;
  return SoInput::read(string);
}

SbBool BinaryInput::read(int& i) {
  const size_t at = getNumBytesRead();
  if (!SoInput::read(i)) return FALSE;
  if (i <= 0 || size_t(i) <= rest()) return TRUE;
  if (gathered_) {
    gathered_->push_back(at);
    return TRUE;
  }
  if (allowed_ && std::binary_search(allowed_->begin(), allowed_->end(), at)) return TRUE;
  return refuse("the count " + std::to_string(i) + " exceeds what the rest of the file holds (" +
                std::to_string(rest()) + " bytes)");
}

}  // namespace scenefile
