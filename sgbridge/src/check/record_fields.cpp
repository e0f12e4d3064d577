#include "check/record_fields.h"

#include <algorithm>

#include "sgbridge/class_fields.h"

#include <Inventor/SbName.h>
#include <Inventor/SoType.h>
#include <Inventor/engines/SoEngine.h>
#include <Inventor/engines/SoNodeEngine.h>
#include <Inventor/lists/SoTypeList.h>
#include <Inventor/misc/SoBase.h>
#include <Inventor/fields/SoFieldContainer.h>
#include <Inventor/fields/SoFieldData.h>
#include <Inventor/fields/SoMFName.h>
#include <Inventor/fields/SoMFString.h>
#include <Inventor/fields/SoSFImage.h>
#include <Inventor/fields/SoSFImage3.h>
#include <Inventor/fields/SoSFName.h>
#include <Inventor/fields/SoSFString.h>
#include <Inventor/nodes/SoNode.h>

#include <array>
#include <unordered_set>
#include <utility>

#include "check/engine_check.h"
#include "sgbridge/scene_rules.h"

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

// The prefix Coin gives its VRML 2 classes, tried first in VRML 2 text.
constexpr std::string_view kVrmlPrefix = "VRML";

// The fields of the type Coin makes a record named name of, the VRML class
// first in VRML 2 text: none when Coin makes no node or engine of it.
std::unique_ptr<RecordFields> registeredFields(std::string_view name, bool vrml2) {
  const std::string key(name);
  SoType type = vrml2 ? SoType::fromName(SbName((std::string(kVrmlPrefix) + key).c_str())) : SoType::badType();
  if (type == SoType::badType()) type = SoType::fromName(SbName(key.c_str()));
  auto fields = std::make_unique<RecordFields>();
  const bool record = type != SoType::badType() && type.canCreateInstance() &&
                      (type.isDerivedFrom(SoNode::getClassTypeId()) || type.isDerivedFrom(SoEngine::getClassTypeId()));
  if (auto* instance = record ? static_cast<SoFieldContainer*>(type.createInstance()) : nullptr) {
    instance->ref();
    const SoFieldData* data = instance->getFieldData();
    const bool engine = type.isDerivedFrom(SoEngine::getClassTypeId());
    const int count = sgbridge::classFieldCount(instance);
    for (int i = 0; i < count; ++i) {
      const FieldKind kind = kindOf(data->getField(instance, i)->getTypeId());
      fields->append(data->getFieldName(i).getString(), kind);
    }
    fields->typedEngine = engine && !fields->find(kInputTypeWord);
    for (int i = 0; i < count && !fields->nodeFields; ++i)
      fields->nodeFields = sgbridge::nodeFieldType(type, data->getFieldName(i).getString()) != SoType::badType();
    fields->coinType = type;
    instance->unref();
  }
  return fields;
}

// Coin's engine types by the names a text gives them, as Coin looks a
// record's name up: in VRML 2 text the type with the "VRML" prefix first,
// where Coin registers one, then the name as it stands; in any other text
// the name as it stands only (there "ScalarInterpolator" makes an unknown
// node, through which a notification passes like any other node's).
using EngineNames = std::unordered_map<std::string, EngineKind, NameHash, std::equal_to<>>;
struct EngineNamesByText {
  EngineNames plain, vrml2;
};

const EngineNamesByText& engineNames() {
  static const EngineNamesByText names = [] {
    SoTypeList types;
    SoType::getAllDerivedFrom(SoBase::getClassTypeId(), types);
    EngineNamesByText all;
    std::unordered_set<std::string> vrmlNamed;  // names a registered VRML type takes in VRML 2 text
    for (int i = 0; i < types.getLength(); ++i) {
      const std::string typeName = types[i].getName().getString();
      const EngineKind kind = !sgbridge::isEngineType(types[i])                       ? EngineKind::kNone
                              : types[i].isDerivedFrom(SoNodeEngine::getClassTypeId()) ? EngineKind::kNodeEngine
                                                                                      : EngineKind::kEngine;
      if (kind != EngineKind::kNone) all.plain.emplace(typeName, kind);
      if (!typeName.starts_with(kVrmlPrefix)) continue;
      vrmlNamed.insert(typeName.substr(kVrmlPrefix.size()));
      if (kind != EngineKind::kNone) all.vrml2.emplace(typeName.substr(kVrmlPrefix.size()), kind);
    }
    for (const auto& [typeName, kind] : all.plain)
      if (!vrmlNamed.contains(typeName)) all.vrml2.emplace(typeName, kind);
    return all;
  }();
  return names;
}

}  // namespace

FieldKind kindOfType(std::string_view typeName) {
  return kindOf(SoType::fromName(SbName(std::string(typeName).c_str())));
}

const FieldKind* RecordFields::find(std::string_view name) const {
  // Asked for every field's name of a record: a type's fields mostly
  // differ in their first byte or their length.
  if (name.empty()) return nullptr;
  for (const auto& [n, k] : kinds)
    if (n.size() == name.size() && n[0] == name[0] && n == name) return &k;
  return nullptr;
}

const FieldKind* RecordFields::findValued(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (const size_t at : valued_)
    if (const auto& [n, k] = kinds[at]; k != FieldKind::kOther && n.size() == name.size() && n[0] == name[0] && n == name)
      return &k;
  return nullptr;
}

void RecordFields::add(std::string_view name, FieldKind kind) {
  for (size_t at = 0; at < kinds.size(); ++at)
    if (kinds[at].first == name) {
      kinds[at].second = kind;
      if (kind != FieldKind::kOther) {
        readsValues = true;
        if (std::find(valued_.begin(), valued_.end(), at) == valued_.end()) valued_.push_back(at);
      }
      return;
    }
  append(name, kind);
}

void RecordFields::append(std::string_view name, FieldKind kind) {
  kinds.emplace_back(name, kind);
  if (kind == FieldKind::kOther) return;
  readsValues = true;
  valued_.push_back(kinds.size() - 1);
}

// A name's engine flag is known from its first meeting; its fields only
// once a brace opens a record of it, since Coin may look far for a type
// it does not know (loading a library of that name).
struct RecordTypes::Entry {
  EngineKind engine = EngineKind::kNone;
  std::unique_ptr<RecordFields> fields;
};

RecordTypes::RecordTypes(bool vrml2) : vrml2_(vrml2) {}
RecordTypes::~RecordTypes() = default;

RecordTypes::Entry& RecordTypes::entry(std::string_view name) {
  if (asked_.entry && name.size() == asked_.name.size() &&
      (name.data() == asked_.name.data() || name == asked_.name)) {
    // Records of one type come in runs: the same name at another place in
    // the text is asked for next.
    asked_.name = name;
    return *asked_.entry;
  }
  asked_ = {name, recent(name)};
  if (asked_.entry) return *asked_.entry;
  auto at = entries_.find(name);
  if (at == entries_.end()) {
    auto made = std::make_unique<Entry>();
    const EngineNames& engines = vrml2_ ? engineNames().vrml2 : engineNames().plain;
    if (const auto kind = engines.find(name); kind != engines.end()) made->engine = kind->second;
    at = entries_.emplace(std::string(name), std::move(made)).first;
  }
  asked_.entry = at->second.get();
  recent_[nextRecent_] = {at->first, asked_.entry};
  nextRecent_ = (nextRecent_ + 1) % kRecentTypes;
  return *asked_.entry;
}

RecordTypes::Entry* RecordTypes::recent(std::string_view name) const {
  for (const Recent& r : recent_)
    if (r.entry && r.name == name) return r.entry;
  return nullptr;
}

EngineKind RecordTypes::engineKind(std::string_view name) { return entry(name).engine; }

const RecordFields& RecordTypes::fieldsOf(std::string_view name) {
  Entry& e = entry(name);
  if (!e.fields) e.fields = registeredFields(name, vrml2_);
  return *e.fields;
}

}  // namespace sgtext
