/*
 * Follows scene text token by token and works out what part each token plays in definitions, uses,
 * routes and prototypes. Words go to keyword, strings to quoted and brackets to opened and closed,
 * in text order, because each call reads what the previous ones left in expect_, protoExpect_ and
 * afterEquals_. Definition names become dense indices through a hash table, and open_ counts by
 * index how many records of a name are still open.
 */
#include "scene_tokens.h"

namespace sgtext {

std::pair<int, bool> NameIndices::insert(std::string_view name) {
  // Growing before the table is more than half full keeps an empty slot to end each probe; 256
  // slots take 128 names, and the next call doubles them. Sizes stay powers of two because mask_
  // is used as size - 1.
  if (const size_t size = slots_ ? mask_ + 1 : 0; (count_ + 1) * 2 > size) {
    // Zeroed memory: every slot empty.
    std::unique_ptr<Slot[]> old(new Slot[size ? size * 2 : 256]());
    old.swap(slots_);
    mask_ = size ? size * 2 - 1 : 255;
    for (size_t k = 0; k < size; ++k)
      if (const Slot& slot = old[k]; slot.entry != 0)
        for (size_t at = slot.hash & mask_;; at = (at + 1) & mask_)
          if (slots_[at].entry == 0) {
            slots_[at] = slot;
            break;
          }
  }
  const size_t hash = hashOf(name);
  for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
    Slot& slot = slots_[at];
    if (slot.entry == 0) {
      // Entries count from 1 since 0 marks an empty slot: the first name is stored as 1 and
      // returned as 0. The slot takes the name's address, so that text must outlive the table.
      slot = {name.data(), name.size(), hash, int(++count_)};
      return {slot.entry - 1, true};
    }
    if (slot.holds(name, hash)) return {slot.entry - 1, false};
  }
}

void SceneTokens::keyword(std::string_view t) {
  role_ = Role::kOther;
  connects_ = false;
  const bool equals = t.size() == 1 && t[0] == '=';
  const bool afterEquals = afterEquals_;
  afterEquals_ = equals;
  if (protoExpect_ == ProtoExpect::kName) {
    protoName_ = std::string(t);
    protoExpect_ = ProtoExpect::kInterface;
    role_ = Role::kProtoName;
    return;
  }
  // An expectation lasts one token, so a case that continues sets the next: "DEF A Cube {" passes
  // through kDefName, kDefType and kDefBody.
  const Expect was = expect_;
  expect_ = Expect::kNothing;
  switch (was) {
    case Expect::kDefName:
      defName_ = t;
      role_ = Role::kDefName;
      expect_ = Expect::kDefType;
      return;
    case Expect::kDefType:
      role_ = Role::kDefType;
      expect_ = Expect::kDefBody;
      return;
    case Expect::kUseName:
      role_ = Role::kUseName;
      connects_ = useConnects_;
      lookUp(t);
      return;
    case Expect::kIsName: role_ = Role::kIsName; return;
    case Expect::kRouteFrom:
      role_ = Role::kRouteFrom;
      routeSource_ = t;
      expect_ = Expect::kRouteTo;
      lookUp(t);
      return;
    case Expect::kRouteTo:
      if (t == "TO") role_ = Role::kKeyword, expect_ = Expect::kRouteTarget;
      return;
    case Expect::kRouteTarget:
      role_ = Role::kRouteTarget;
      lookUp(t);
      return;
    case Expect::kNothing:
    // A word where the record's brace was due drops the definition, but may itself be a keyword.
    case Expect::kDefBody: break;
  }
  switch (t[0]) {
    case 'D':
      if (t == "DEF") role_ = Role::kKeyword, expect_ = Expect::kDefName;
      return;
    case 'U':
      if (t == "USE") role_ = Role::kKeyword, expect_ = Expect::kUseName, useConnects_ = afterEquals;
      return;
    case 'R':
      if (t == "ROUTE") role_ = Role::kKeyword, expect_ = Expect::kRouteFrom;
      return;
    case 'I':
      if (t == "IS") role_ = Role::kKeyword, expect_ = Expect::kIsName;
      return;
    case 'P':
    case 'E':
      if (t == "PROTO" || t == "EXTERNPROTO") {
        role_ = Role::kKeyword;
        protoExpect_ = ProtoExpect::kName;
        externProto_ = t[0] == 'E';
      }
      return;
    default: return;
  }
}

void SceneTokens::lookUp(std::string_view t) {
  // For "Cam.position" the index is looked up for "Cam" alone and the last value is false.
  const size_t point = t.find('.');
  named_ = {t, indexOf(t.substr(0, point)), point == std::string_view::npos};
}

void SceneTokens::quoted() {
  role_ = Role::kOther;
  expect_ = Expect::kNothing;
  afterEquals_ = false;
}

void SceneTokens::opened(char c) {
  const Expect was = expect_;
  expect_ = Expect::kNothing;
  afterEquals_ = false;
  bracket_ = Bracket::kOther;
  if (protoExpect_ == ProtoExpect::kInterface && c == '[') {
    bracket_ = Bracket::kInterface;
    protoExpect_ = ProtoExpect::kNothing;
  } else if (protoExpect_ == ProtoExpect::kBody) {
    protoExpect_ = ProtoExpect::kNothing;
    if (c == '{') {
      bracket_ = Bracket::kBody;
      bodyNames_.push_back(protoName_);
    }
  } else if (was == Expect::kDefBody && c == '{') {
    bracket_ = Bracket::kDefRecord;
    const auto [index, fresh] = indices_.insert(defName_);
    // Indices are dense, so a fresh one equals open_'s old size; a repeated name shares its
    // counter.
    if (fresh) open_.push_back(0);
    defIndex_ = index;
    defs_.push_back(defIndex_);
    ++open_[size_t(defIndex_)];
  }
  // Unremarkable brackets are pushed too, so that closed() pops the matching kind.
  brackets_.push_back(bracket_);
}

void SceneTokens::closed() {
  expect_ = Expect::kNothing;
  afterEquals_ = false;
  if (brackets_.empty()) {
    bracket_ = Bracket::kOther;
    return;
  }
  bracket_ = brackets_.back();
  brackets_.pop_back();
  switch (bracket_) {
    case Bracket::kDefRecord:
      --open_[size_t(defs_.back())];
      defs_.pop_back();
      return;
    // An external prototype's interface is all of it.
    case Bracket::kInterface:
      if (!externProto_) protoExpect_ = ProtoExpect::kBody;
      return;
    case Bracket::kBody:
      // Prototypes nested in the body overwrote protoName_ and perhaps externProto_; both again
      // describe the one closing.
      protoName_ = std::move(bodyNames_.back());
      bodyNames_.pop_back();
      externProto_ = false;
      return;
    case Bracket::kOther: return;
  }
}

}  // namespace sgtext
