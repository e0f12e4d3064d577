#include "text_fields.h"

#include "sgbridge/class_fields.h"

#include <Inventor/SbName.h>
#include <Inventor/SoType.h>
#include <Inventor/engines/SoEngine.h>
#include <Inventor/fields/SoFieldContainer.h>
#include <Inventor/fields/SoFieldData.h>
#include <Inventor/fields/SoMFName.h>
#include <Inventor/fields/SoMFString.h>
#include <Inventor/fields/SoSFImage.h>
#include <Inventor/fields/SoSFImage3.h>
#include <Inventor/fields/SoSFName.h>
#include <Inventor/fields/SoSFString.h>
#include <Inventor/nodes/SoNode.h>

#include <algorithm>
#include <array>

namespace sgtext {

namespace {

// The field types whose values the check reads itself, by the class Coin
// derives every field of the kind from.
struct TypedKind {
  SoType (*type)();
  FieldKind kind;
};
const std::array<TypedKind, 6> kTypedKinds = {{{&SoSFImage::getClassTypeId, FieldKind::kImage},
                                               {&SoSFImage3::getClassTypeId, FieldKind::kImage3},
                                               {&SoSFString::getClassTypeId, FieldKind::kString},
                                               {&SoMFString::getClassTypeId, FieldKind::kStrings},
                                               {&SoSFName::getClassTypeId, FieldKind::kName},
                                               {&SoMFName::getClassTypeId, FieldKind::kNames}}};

FieldKind kindOf(SoType type) {
  if (type == SoType::badType()) return FieldKind::kOther;
  for (const TypedKind& k : kTypedKinds)
    if (type.isDerivedFrom(k.type())) return k.kind;
  return FieldKind::kOther;
}

// The words that declare a field in a prototype's interface or a Script,
// and whether a value follows the declaration there.
struct Declaration {
  std::string_view word;
  bool value;
};
constexpr Declaration kDeclarations[] = {
    {"field", true}, {"exposedField", true}, {"eventIn", false}, {"eventOut", false}};

const Declaration* declarationOf(std::string_view w) {
  for (const Declaration& d : kDeclarations)
    if (d.word == w) return &d;
  return nullptr;
}

// The prefix Coin gives its VRML 2 classes, tried first in VRML 2 text.
constexpr std::string_view kVrmlPrefix = "VRML";
// The word of a typed engine that names its inputs' type.
constexpr std::string_view kInputTypeWord = "type";

// Whether a second instance of type lists its fields in data, the list of
// the first.
bool sharesFieldList(SoType type, const SoFieldData* data) {
  auto* other = static_cast<SoFieldContainer*>(type.createInstance());
  other->ref();
  const bool shared = other->getFieldData() == data;
  other->unref();
  return shared;
}

bool startsName(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

}  // namespace

FieldKind kindOfType(std::string_view typeName) {
  return kindOf(SoType::fromName(SbName(std::string(typeName).c_str())));
}

int imageNumbers(FieldKind kind) {
  constexpr int kPlane = 3, kVolume = 4;  // the dimensions and the components
  return kind == FieldKind::kImage ? kPlane : kind == FieldKind::kImage3 ? kVolume : 0;
}

bool readsWords(FieldKind kind) {
  return kind == FieldKind::kString || kind == FieldKind::kStrings || kind == FieldKind::kName ||
         kind == FieldKind::kNames;
}

bool isMultiple(FieldKind kind) { return kind == FieldKind::kStrings || kind == FieldKind::kNames; }

// The fields of a record type with their kinds: every field of a type Coin
// registers, those a prototype or the text declares.
struct FieldTracker::Fields {
  std::vector<std::pair<std::string, FieldKind>> kinds;
  bool typedEngine = false;
  // A type Coin registers whose instances share one list of fields, to
  // which Coin adds any field a text declares on one of them.
  bool sharedList = false;

  const FieldKind* find(std::string_view name) const {
    for (const auto& [n, k] : kinds)
      if (n == name) return &k;
    return nullptr;
  }
  void add(std::string_view name, FieldKind kind) {
    for (auto& [n, k] : kinds)
      if (n == name) {
        k = kind;
        return;
      }
    kinds.emplace_back(name, kind);
  }
};

struct FieldTracker::Frame {
  enum class Is : unsigned char { kRecord, kFieldsList, kInterface, kOther } is = Is::kOther;
  const Fields* type = nullptr;  // a record's registered or prototype fields
  Fields own;                    // fields the text declares here
  FieldKind input = FieldKind::kOther;  // a typed engine's inputs, once named
  bool inputNamed = false;
  bool expectName = false;  // a fields list: the next word names a field
  std::string proto;        // an interface: the prototype's name
  bool values = false;      // an interface: declarations carry values
};

FieldTracker::FieldTracker(bool vrml2) : vrml2_(vrml2) {}
FieldTracker::~FieldTracker() = default;

const FieldTracker::Fields* FieldTracker::fieldsOfType(std::string_view name) {
  const std::string key(name);
  if (const auto at = protos_.find(key); at != protos_.end()) return at->second.get();
  if (const auto at = types_.find(key); at != types_.end()) return at->second.get();
  SoType type = vrml2_ ? SoType::fromName(SbName((std::string(kVrmlPrefix) + key).c_str())) : SoType::badType();
  if (type == SoType::badType()) type = SoType::fromName(SbName(key.c_str()));
  auto fields = std::make_unique<Fields>();
  const bool record = type != SoType::badType() && type.canCreateInstance() &&
                      (type.isDerivedFrom(SoNode::getClassTypeId()) || type.isDerivedFrom(SoEngine::getClassTypeId()));
  if (auto* instance = record ? static_cast<SoFieldContainer*>(type.createInstance()) : nullptr) {
    instance->ref();
    const SoFieldData* data = instance->getFieldData();
    const bool engine = type.isDerivedFrom(SoEngine::getClassTypeId());
    const int count = sgbridge::classFieldCount(instance);
    for (int i = 0; i < count; ++i)
      fields->kinds.emplace_back(data->getFieldName(i).getString(), kindOf(data->getField(instance, i)->getTypeId()));
    fields->typedEngine = engine && !fields->find(kInputTypeWord);
    fields->sharedList = data && sharesFieldList(type, data);
    instance->unref();
  }
  return types_.emplace(key, std::move(fields)).first->second.get();
}

FieldKind FieldTracker::word(std::string_view w) {
  afterWord_ = true;
  lastWord_ = w;
  opens_ = Opens::kOther;
  if (expect_ != Expect::kNothing) return declared(w);
  if (w == "DEF" || w == "USE") {
    expect_ = Expect::kName;
    return FieldKind::kOther;
  }
  if (w == "PROTO" || w == "EXTERNPROTO") {
    expect_ = Expect::kProtoName;
    protoValues_ = w == "PROTO";
    return FieldKind::kOther;
  }
  if (stack_.empty()) return FieldKind::kOther;
  Frame& top = stack_.back();
  switch (top.is) {
    case Frame::Is::kRecord: return inRecord(top, w);
    case Frame::Is::kFieldsList:
      if (top.expectName && stack_.size() > 1) {
        const Frame& record = stack_[stack_.size() - 2];
        if (record.type && record.type->sharedList && !record.type->find(w)) addedToClass_ = w;
        stack_[stack_.size() - 2].own.add(w, declKind_);
      } else {
        declKind_ = kindOfType(w);
      }
      top.expectName = !top.expectName;
      return FieldKind::kOther;
    case Frame::Is::kInterface:
      if (const Declaration* d = declarationOf(w)) {
        declValue_ = d->value && top.values;
        expect_ = Expect::kDeclType;
      }
      return FieldKind::kOther;
    case Frame::Is::kOther: return FieldKind::kOther;
  }
  return FieldKind::kOther;
}

// A word that a keyword before it gave a meaning.
FieldKind FieldTracker::declared(std::string_view w) {
  const Expect expected = expect_;
  expect_ = Expect::kNothing;
  switch (expected) {
    case Expect::kProtoName:
      proto_ = std::string(w);
      opens_ = Opens::kInterface;
      break;
    case Expect::kDeclType:
      declKind_ = kindOfType(w);
      expect_ = Expect::kDeclName;
      break;
    case Expect::kDeclName:
      if (!stack_.empty()) stack_.back().own.add(w, declKind_);
      return declValue_ ? declKind_ : FieldKind::kOther;
    case Expect::kInputType:
      if (!stack_.empty()) {
        stack_.back().input = kindOfType(w);
        stack_.back().inputNamed = true;
      }
      break;
    case Expect::kName:
    case Expect::kNothing: break;
  }
  return FieldKind::kOther;
}

FieldKind FieldTracker::inRecord(Frame& top, std::string_view w) {
  if (!startsName(w[0])) return FieldKind::kOther;  // a number or a sign: never a field's name
  if (w == "fields") {
    opens_ = Opens::kFieldsList;
    return FieldKind::kOther;
  }
  if (const Declaration* d = declarationOf(w)) {
    declValue_ = d->value;
    expect_ = Expect::kDeclType;
    return FieldKind::kOther;
  }
  if (top.type && top.type->typedEngine && w == kInputTypeWord) {
    expect_ = Expect::kInputType;
    return FieldKind::kOther;
  }
  if (const FieldKind* k = top.own.find(w)) return *k;
  if (const FieldKind* k = top.type ? top.type->find(w) : nullptr) return *k;
  return top.inputNamed ? top.input : FieldKind::kOther;
}

void FieldTracker::value() {
  afterWord_ = false;
  expect_ = Expect::kNothing;
  opens_ = Opens::kOther;
}

void FieldTracker::quoted(std::string_view text) {
  if (expect_ == Expect::kInputType) declared(text);
  value();
}

void FieldTracker::opened(char c) {
  Frame frame;
  if (c == '{' && afterWord_) {
    frame.is = Frame::Is::kRecord;
    frame.type = fieldsOfType(lastWord_);
  } else if (c == '[' && opens_ == Opens::kFieldsList) {
    frame.is = Frame::Is::kFieldsList;
  } else if (c == '[' && opens_ == Opens::kInterface) {
    frame.is = Frame::Is::kInterface;
    frame.proto = proto_;
    frame.values = protoValues_;
  }
  stack_.push_back(std::move(frame));
  value();
}

FieldKind FieldTracker::closed() {
  value();
  if (stack_.empty()) return FieldKind::kOther;
  Frame frame = std::move(stack_.back());
  stack_.pop_back();
  if (frame.is != Frame::Is::kInterface) return FieldKind::kOther;
  // A record of the prototype open now keeps pointing at its fields.
  auto& fields = protos_[frame.proto];
  if (fields) *fields = std::move(frame.own);
  else fields = std::make_unique<Fields>(std::move(frame.own));
  // An external prototype's interface is followed by the URLs of its files.
  return frame.values ? FieldKind::kOther : FieldKind::kStrings;
}

}  // namespace sgtext
