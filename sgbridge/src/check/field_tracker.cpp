#include "check/field_tracker.h"

#include "sgbridge/class_fields.h"

#include <Inventor/SbName.h>
#include <Inventor/SoType.h>
#include <Inventor/fields/SoSFNode.h>
#include <Inventor/nodekits/SoBaseKit.h>
#include <Inventor/nodes/SoNode.h>

#include <algorithm>
#include <utility>

#include "sgbridge/scene_rules.h"
#include "sgbridge/shown_name.h"

namespace sgtext {

namespace {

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
}  // namespace

// Fields the text declares on a record, and the prototype an interface
// declares: most frames have neither, so they are made when first needed.
struct FieldTracker::Declared {
  RecordFields own;
  std::string proto;    // an interface: the prototype's name
  bool values = false;  // an interface: declarations carry values
};

FieldTracker::FieldTracker(RecordTypes& types, const SceneTokens& tokens) : types_(types), tokens_(tokens) {}
FieldTracker::~FieldTracker() = default;

const RecordFields* FieldTracker::fieldsOfType(std::string_view name) {
  if (!protos_.empty())
    if (const auto at = protos_.find(name); at != protos_.end()) return at->second.get();
  return &types_.fieldsOf(name);
}

RecordFields& FieldTracker::ownFields(Frame& frame) {
  if (!frame.declared) frame.declared = std::make_unique<Declared>();
  return frame.declared->own;
}

// A word that may be a keyword or a field's name, or any word in a list of
// declared fields or after a keyword.
FieldKind FieldTracker::nameWord(std::string_view w) {
  // A node field's value: a record's type (a brace follows), NULL, or a
  // prototype's field standing in for it.
  if (nodeField_) {
    if (w == "NULL" || w == "IS") nodeField_.reset();
    return FieldKind::kOther;
  }
  if (stack_.empty()) return FieldKind::kOther;
  Frame& top = stack_.back();
  switch (top.is) {
    case Frame::Is::kRecord: {
      // Inside a prototype's body Coin looks for an IS after a field's
      // name as it reads the name, and again as the field reads its value.
      if (!tokens_.bodies().empty() && ((top.type && top.type->find(w)) || (top.declared && top.declared->own.find(w))))
        isLooks_ = 2;
      fileField_ = lastFieldFile_ = fileFieldOf(top.type, w);
      const FieldKind kind = inRecord(top, w);
      if (!top.defName.empty() && (kind == FieldKind::kString || kind == FieldKind::kStrings)) {
        namesFor_.assign(top.defName).append(1, '.').append(w);
        namesDeclared_ = false;
        namesRecord_ = top.defName;
        namesField_ = w;
      }
      return kind;
    }
    case Frame::Is::kFieldsList:
      if (top.expectName && stack_.size() > 1) {
        Frame& record = stack_[stack_.size() - 2];
        if (record.type && refusal_.empty()) refusal_ = sgbridge::declaredFieldRefusal(record.type->coinType, w);
        ownFields(record).add(w, declKind_);
      } else {
        declKind_ = kindOfType(w);
      }
      top.expectName = !top.expectName;
      return FieldKind::kOther;
    case Frame::Is::kInterface:
      if (const Declaration* d = declarationOf(w)) {
        declValue_ = d->value && top.declared->values;
        declEvent_ = !d->value;
        valueAfter_ = 0;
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
    case Expect::kDeclType:
      declKind_ = kindOfType(w);
      expect_ = Expect::kDeclName;
      break;
    case Expect::kDeclName:
      // Inside a prototype's body Coin looks for an IS after the name: an
      // interface's event twice, anything else a Script or an interface
      // declares once (and an interface's value once more after it).
      if (!tokens_.bodies().empty() && !stack_.empty()) {
        const bool interface = stack_.back().is == Frame::Is::kInterface;
        isLooks_ = interface && declEvent_ ? 2 : 1;
        if (interface && declValue_) valueAfter_ = stack_.size(), valueRead_ = false;
      }
      if (!stack_.empty()) ownFields(stack_.back()).add(w, declKind_);
      if (!stack_.empty() && stack_.back().is == Frame::Is::kInterface) declName_ = std::string(w);
      if (declValue_ && !stack_.empty() && (declKind_ == FieldKind::kString || declKind_ == FieldKind::kStrings)) {
        namesDeclared_ = stack_.back().is == Frame::Is::kInterface;
        if (namesDeclared_) namesFor_ = std::string(w);
        else if (!stack_.back().defName.empty()) {
          namesFor_.assign(stack_.back().defName).append(1, '.').append(w);
          namesRecord_ = stack_.back().defName;
          namesField_ = w;
        }
      }
      return declValue_ ? declKind_ : FieldKind::kOther;
    case Expect::kInputType:
      if (!stack_.empty()) {
        stack_.back().input = kindOfType(w);
        stack_.back().inputNamed = true;
      }
      break;
    case Expect::kNothing: break;
  }
  return FieldKind::kOther;
}

std::optional<FieldKind> FieldTracker::named(std::string_view w, const SceneTokens& tokens) {
  using Role = SceneTokens::Role;
  switch (tokens.role()) {
    case Role::kKeyword:
      switch (tokens.keyword()) {
        case SceneTokens::Keyword::kDef:
        case SceneTokens::Keyword::kUse:
        case SceneTokens::Keyword::kProto:
        case SceneTokens::Keyword::kExternProto: return FieldKind::kOther;
        case SceneTokens::Keyword::kRoute:
        case SceneTokens::Keyword::kTo: return std::nullopt;
        case SceneTokens::Keyword::kIs: break;
      }
      isFile_ = std::exchange(lastFieldFile_, FileField::kNone);
      // Coin crashes copying an instance whose root is a node kit where a
      // field of the instance is given through IS, in another body.
      // Refused where the body's prototype has an instance, as a wrong
      // default is.
      if (!stack_.empty() && stack_.back().is == Frame::Is::kRecord && stack_.back().type &&
          stack_.back().type->kitRoot && !tokens.bodies().empty())
        if (const auto at = protos_.find(tokens.bodies().back());
            at != protos_.end() && at->second && at->second->wrongDefault.empty())
          at->second->wrongDefault =
              "an instance of a prototype whose body starts with a node kit takes a field through IS, "
              "which Coin cannot copy";
      // The prototype's field the IS names gives the ruled field its node.
      if (nodeField_) {
        isField_ = std::move(nodeField_);
        return FieldKind::kOther;
      }
      return std::nullopt;
    case Role::kIsName:
      if (isFile_ != FileField::kNone) reachedFile(w, tokens);
      if (isField_) reached(w, tokens);
      return std::nullopt;
    case Role::kRouteTarget:
      routedNames(w, tokens.routeSource());
      routed(w, tokens.routeSource());
      return std::nullopt;
    case Role::kUseName: {
      if (tokens.connects())
        carried("a field connection", std::exchange(lastFieldFile_, FileField::kNone), w);
      referred(w);
      if (tokens.connects() && nodeField_) {
        connected(w);
        return FieldKind::kOther;
      }
      // The USE'd record's type matters to an interface's default and a
      // ruled field only.
      const bool interface = !stack_.empty() && stack_.back().is == Frame::Is::kInterface;
      if (!interface && !nodeField_) return FieldKind::kOther;
      const SoType type = defType(w);
      if (interface) defaultValue(type);
      nodeValue(type);
      return FieldKind::kOther;
    }
    default: return std::nullopt;
  }
}

void FieldTracker::reached(std::string_view field, const SceneTokens& tokens) {
  const RuledField ruled = *isField_;
  isField_.reset();
  if (tokens.bodies().empty()) return;
  const auto at = protos_.find(tokens.bodies().back());
  if (at == protos_.end() || !at->second) return;
  RecordFields& proto = *at->second;
  for (const auto& [name, type] : proto.defaults)
    if (name == field)
      if (std::string why = sgbridge::nodeValueRefusal(ruled.holder, ruled.field, type);
          !why.empty() && proto.wrongDefault.empty())
        proto.wrongDefault = std::move(why);
  proto.reaches.emplace_back(std::string(field), ruled);
}

// The node a field the interface being read declares holds by default.
void FieldTracker::defaultValue(SoType type) {
  if (declName_.empty()) return;
  Frame& interface = stack_.back();
  ownFields(interface).defaults.emplace_back(std::move(declName_), type);
  declName_.clear();
}

FieldKind FieldTracker::inRecord(Frame& top, std::string_view w) {
  // A prototype's field that reaches a ruled field is ruled as it is.
  if (top.type && !top.type->reaches.empty())
    for (const auto& [name, ruled] : top.type->reaches)
      if (name == w) {
        nodeField_ = std::make_unique<RuledField>(ruled);
        nodeField_->throughPrototype = true;
        return FieldKind::kOther;
      }
  if (w == "fields") {
    opens_ = Opens::kFieldsList;
    return FieldKind::kOther;
  }
  if (const Declaration* d = declarationOf(w)) {
    declValue_ = d->value;
    declEvent_ = !d->value;
    expect_ = Expect::kDeclType;
    return FieldKind::kOther;
  }
  if (top.type && top.type->nodeFields)
    if (const SoType holder = top.type->coinType; sgbridge::nodeFieldType(holder, w) != SoType::badType()) {
      nodeField_ = std::make_unique<RuledField>(
          RuledField{holder, std::string(w), top.defName.empty() ? std::string() : std::string(top.defName) + "." + std::string(w)});
      return FieldKind::kOther;
    }
  if (top.type && top.type->typedEngine && w == kInputTypeWord) {
    expect_ = Expect::kInputType;
    return FieldKind::kOther;
  }
  if (const FieldKind* k = top.declared ? top.declared->own.find(w) : nullptr) return *k;
  // In a typed engine whose inputs are named, a word no field of its type
  // takes names an input.  Anywhere else a field that reads as tokens
  // answers kOther, as any other word does.
  if (top.inputNamed) {
    if (top.type)
      if (const FieldKind* k = top.type->find(w)) return *k;
    return top.input;
  }
  if (top.type && top.type->readsValues)
    if (const FieldKind* k = top.type->findValued(w)) return *k;
  return FieldKind::kOther;
}

void FieldTracker::value() {
  valueRead_ = valueRead_ || valueAfter_ != 0;
  afterWord_ = false;
  isField_.reset();
  namesFor_.clear();
  expect_ = Expect::kNothing;
  opens_ = Opens::kOther;
}

void FieldTracker::quoted(std::string_view text) {
  if (expect_ == Expect::kInputType) declared(text);
  value();
}

namespace {

bool isKit(SoType type) { return type != SoType::badType() && type.isDerivedFrom(SoBaseKit::getClassTypeId()); }

}  // namespace

void FieldTracker::opened(char c, const SceneTokens& tokens) {
  const bool inInterface = !stack_.empty() && stack_.back().is == Frame::Is::kInterface;
  const int within = stack_.empty() ? sgbridge::FreedNames::kNone : stack_.back().freedWithin;
  const size_t holderLevel = stack_.empty() ? 0 : stack_.size() - 1;  // the record whose field waits
  if (c == '{' && afterWord_) {
    const RecordFields* type = fieldsOfType(lastWord_);
    if (inInterface) defaultValue(type->coinType);
    if (!stack_.empty() && stack_.back().body && !stack_.back().rootMet) {
      stack_.back().rootMet = true;
      const bool kit = type->kitRoot || isKit(type->coinType);
      if (const auto at = protos_.find(tokens.bodies().back()); kit && at != protos_.end() && at->second)
        at->second->kitRoot = true;
    }
    Frame& frame = stack_.emplace_back();
    frame.is = Frame::Is::kRecord;
    frame.type = type;
    // Coin connects an instance's fields to its body's with their defaults
    // before it sets the instance's values: a wrong default reaches the
    // ruled field whatever the instance gives.
    if (!type->wrongDefault.empty() && refusal_.empty()) refusal_ = type->wrongDefault;
    if (tokens.bracket() == SceneTokens::Bracket::kDefRecord) {
      const auto index = size_t(tokens.defIndex());
      if (index == defRecords_.size()) defRecords_.emplace_back();
      else if (index > defRecords_.size()) defRecords_.resize(index + 1);
      defRecords_[index] = {type, true};
      frame.defName = tokens.defined();
    }
    int freeing = sgbridge::FreedNames::kNone;
    nodeValue(type->coinType, &freeing, holderLevel);
    if (freeing == sgbridge::FreedNames::kNone && !frame.defName.empty())
      freeing = freed_.upgraded(type->coinType, version_, stack_.size() - 1);
    frame.freedWithin = freed_.opened(frame.defName, freeing, within);
    value();
    return;
  }
  Frame& frame = stack_.emplace_back();
  frame.freedWithin = within;
  frame.body = c == '{' && tokens.bracket() == SceneTokens::Bracket::kBody;
  if (c == '[' && opens_ == Opens::kFieldsList) {
    frame.is = Frame::Is::kFieldsList;
  } else if (c == '[' && tokens.bracket() == SceneTokens::Bracket::kInterface) {
    frame.is = Frame::Is::kInterface;
    frame.declared = std::make_unique<Declared>();
    frame.declared->proto = tokens.protoName();
    frame.declared->values = !tokens.externProto();
  }
  value();
}

void FieldTracker::nodeValue(SoType value, int* freeing, size_t holderLevel) {
  if (!nodeField_) return;
  if (refusal_.empty()) refusal_ = sgbridge::nodeValueRefusal(nodeField_->holder, nodeField_->field, value);
  if (!sgbridge::appearanceTypeRefusal(nodeField_->holder, nodeField_->field, value).empty()) appearanceMet_ = value;
  if (freeing && !nodeField_->throughPrototype)
    *freeing = freed_.partValue(nodeField_->holder, nodeField_->field, value, holderLevel);
  if (!nodeField_->source.empty())
    ruledValues_[nodeField_->source] = sgbridge::nodeHeld(nodeField_->holder, nodeField_->field, value);
  nodeField_.reset();
}

bool FieldTracker::defRecord(std::string_view name, const RecordFields** type) const {
  const int index = tokens_.indexOf(name);
  if (index < 0 || size_t(index) >= defRecords_.size() || !defRecords_[size_t(index)].known) return false;
  *type = defRecords_[size_t(index)].type;
  return true;
}

SoType FieldTracker::defType(std::string_view name) const {
  const RecordFields* type = nullptr;
  return defRecord(name, &type) && type ? type->coinType : SoType::badType();
}

void FieldTracker::referred(std::string_view name) {
  if (freed_.empty() || !refusal_.empty()) return;
  refusal_ = freed_.refusal(name);
}

namespace {

// Whether the field so named of a record of the type may hand a node on:
// a single node field, or any field of a type the check cannot look into
// (an engine's output, a prototype's, an unknown record's).  Coin hands a
// kit's part nothing from a field of another type, a list of nodes
// included.
bool mayHoldNode(SoType type, std::string_view field) {
  if (type == SoType::badType() || !type.canCreateInstance() || !type.isDerivedFrom(SoNode::getClassTypeId()))
    return true;
  auto* node = static_cast<SoNode*>(type.createInstance());
  node->ref();
  const SoField* found = sgbridge::classField(node, SbName(std::string(field).c_str()));
  const bool holds = found && found->isOfType(SoSFNode::getClassTypeId());
  node->unref();
  return holds;
}

std::string unfollowedFeed(const char* how, const RuledField& part) {
  return std::string(how) + " into the part " + sgbridge::shown(part.field) + " of a " +
         part.holder.getName().getString() + " from a field whose node the check does not follow";
}

}  // namespace

// Coin sets a kit's part from its source as it reads the ROUTE or the
// connection, and its kit crashes on a node of another type as it does on
// one written in place.
void FieldTracker::routed(std::string_view target, std::string_view source) {
  const size_t dot = target.find('.');
  if (dot == std::string_view::npos || !refusal_.empty()) return;
  const SoType holder = defType(target.substr(0, dot));
  if (!isKit(holder)) return;
  const RuledField part{holder, std::string(target.substr(dot + 1)), {}};
  if (sgbridge::nodeFieldType(part.holder, part.field) == SoType::badType()) return;
  // A source with an empty name names no node Coin's lookup finds, at the
  // ROUTE or at the end of the read (SceneTokens::routedEnd).
  if (source.starts_with('.')) return;
  feed("a ROUTE", part, source);
}

void FieldTracker::feed(const char* how, const RuledField& part, std::string_view source) {
  if (const auto value = ruledValues_.find(source); value != ruledValues_.end()) {
    refusal_ = sgbridge::fedValueRefusal(part.holder, part.field, value->second);
    return;
  }
  const size_t dot = source.find('.');
  const SoType type = defType(source.substr(0, dot));
  // A ruled field the text gives no node hands on what Coin made with its
  // node: nothing, or a part a kit makes as it is made (the parts it makes
  // later, once read, are made after the ROUTEs are set).
  if (dot != std::string_view::npos && sgbridge::nodeFieldType(type, source.substr(dot + 1)) != SoType::badType()) {
    refusal_ = sgbridge::fedValueRefusal(part.holder, part.field,
                                         sgbridge::nodeHeld(type, source.substr(dot + 1), SoType::badType()));
    return;
  }
  if (dot == std::string_view::npos || mayHoldNode(type, source.substr(dot + 1))) refusal_ = unfollowedFeed(how, part);
}

void FieldTracker::connected(std::string_view source) {
  const RuledField part = *nodeField_;
  nodeField_.reset();
  if (!isKit(part.holder) || !refusal_.empty()) return;
  feed("a field connection", part, source);
}

std::string FieldTracker::instanceRefusal(std::string_view name) const {
  const auto at = protos_.find(name);
  return at == protos_.end() || !at->second ? std::string() : at->second->wrongDefault;
}

FieldKind FieldTracker::closed() {
  value();
  if (stack_.empty()) return FieldKind::kOther;
  const bool wasInterface = stack_.back().is == Frame::Is::kInterface;
  const std::unique_ptr<Declared> declaration = std::move(stack_.back().declared);
  freed_.closed(stack_.size() - 1);
  stack_.pop_back();
  if (stack_.size() < valueAfter_) valueAfter_ = 0;
  if (!wasInterface) return FieldKind::kOther;
  // A record of the prototype open now keeps pointing at its fields.
  auto& fields = protos_[declaration->proto];
  if (fields) *fields = std::move(declaration->own);
  else fields = std::make_unique<RecordFields>(std::move(declaration->own));
  // An external prototype hands on what its library's does.
  if (!declaration->values && externs_)
    if (const auto known = externs_->find(declaration->proto); known != externs_->end())
      for (const auto& [field, formats] : known->second)
        fields->fileReaches.emplace_back(field, formats ? FileField::kFormatted : FileField::kNames);
  // An external prototype's interface is followed by the URLs of its files.
  return declaration->values ? FieldKind::kOther : FieldKind::kStrings;
}

}  // namespace sgtext
