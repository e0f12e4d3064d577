/*
 * Steps a small state machine over a scene text's tokens. A word, a quoted value or a bracket uses
 * up what expect_ waited for and may set what comes next, while protoExpect_ separately follows a
 * prototype from its name through its interface to its body. The header's inline methods settle
 * the plain tokens and pass on the rest. Brackets are kept on a stack, so a closing one undoes
 * what its opening one began.
 */
#include "check/scene_tokens.h"

#include <algorithm>

namespace sgtext {

namespace {

constexpr bool coinMakesUnderscore(char c) { return static_cast<unsigned char>(c) >= 0x7f; }

// The name Coin gives a node whose DEF name is name.
std::string coinName(std::string_view name) {
  // A first byte of 127 or more yields two underscores: the bytes 0x80 'b' become "__b".
  std::string coin;
  if (!name.empty() && coinMakesUnderscore(name[0])) coin += '_';
  for (const char c : name) coin += coinMakesUnderscore(c) ? '_' : c;
  return coin;
}

}  // namespace

std::string_view SceneTokens::routedEnd(std::string_view end, std::deque<std::string>& kept) const {
  const size_t point = end.find('.');
  if (point == std::string_view::npos) return end;  // no field: Coin routes nothing
  const std::string_view node = end.substr(0, point);
  if (const auto at = coinNames_.find(node); at != coinNames_.end()) {
    if (at->second == node) return end;
    // With the bytes 0x80 'b' as the DEF name, "__b.size" comes back as those two bytes and
    // ".size". The view stays valid as kept grows, since a deque's emplace_back moves no element.
    return kept.emplace_back(at->second).append(end.substr(point));
  }
  // No DEF gave the name: one Coin could give finds what the text's names
  // find; one holding such a byte finds nothing.
  if (std::none_of(node.begin(), node.end(), coinMakesUnderscore)) return end;
  return kept.emplace_back(end.substr(point));
}

void SceneTokens::keyword(std::string_view t) {
  role_ = Role::kOther;
  connects_ = false;
  const bool equals = t.size() == 1 && t[0] == kConnect;
  const bool afterEquals = afterEquals_;
  // Only the word right after "=" sees the old value. In "size = USE B", USE saves it in
  // useConnects_ for the name that follows.
  afterEquals_ = equals;
  if (protoExpect_ == ProtoExpect::kName) {
    protoName_ = std::string(t);
    protoExpect_ = ProtoExpect::kInterface;
    role_ = Role::kProtoName;
    return;
  }
  // An expectation lasts for one token: "DEF A Font {" passes through kDefName, kDefType and
  // kDefBody, and a word in place of the brace leaves the record unnamed.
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
      // Any other word ends the ROUTE as kOther and is not tried as a keyword.
      if (t == "TO") role_ = Role::kKeyword, keyword_ = Keyword::kTo, expect_ = Expect::kRouteTarget;
      return;
    case Expect::kRouteTarget:
      role_ = Role::kRouteTarget;
      lookUp(t);
      return;
    case Expect::kNothing:
    case Expect::kDefBody: break;
  }
  for (const auto& [word, keyword] : kKeywords) {
    if (t != word) continue;
    role_ = Role::kKeyword;
    keyword_ = keyword;
    switch (keyword) {
      case Keyword::kDef: expect_ = Expect::kDefName; return;
      case Keyword::kUse: expect_ = Expect::kUseName, useConnects_ = afterEquals; return;
      case Keyword::kRoute: expect_ = Expect::kRouteFrom; return;
      case Keyword::kIs: expect_ = Expect::kIsName; return;
      case Keyword::kProto:
      case Keyword::kExternProto:
        protoExpect_ = ProtoExpect::kName;
        externProto_ = keyword == Keyword::kExternProto;
        return;
      case Keyword::kTo: return;  // not among kKeywords: only where a ROUTE waits for it
    }
  }
}

void SceneTokens::lookUp(std::string_view t) {
  const size_t point = t.find('.');
  named_ = {t, indexOf(t.substr(0, point)), point == std::string_view::npos};
}

void SceneTokens::quoted() {
  role_ = Role::kOther;
  expect_ = Expect::kNothing;
  afterEquals_ = false;
}

void SceneTokens::openedNamed(char c) {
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
    // A plain name is recorded only where an earlier DEF already gave that key, so that the later
    // DEF wins.
    if (const std::string coin = coinName(defName_); coin != defName_ || coinNames_.contains(coin))
      coinNames_.insert_or_assign(coin, std::string(defName_));
    // A fresh index equals open_'s old size, which keeps open_ in step with the indices. It holds
    // counts because a name may be defined again inside its own record.
    if (fresh) open_.push_back(0);
    defIndex_ = index;
    defs_.push_back(defIndex_);
    ++open_[size_t(defIndex_)];
  }
  brackets_.push_back(bracket_);
}

void SceneTokens::closedNamed() {
  // An unmatched closing bracket changes no count, and the depth stays at 0.
  if (brackets_.empty()) {
    bracket_ = Bracket::kOther;
    return;
  }
  bracket_ = brackets_.back();
  brackets_.pop_back();
  switch (bracket_) {
    case Bracket::kDefRecord:
      // defs_ cannot be empty here: each kDefRecord on the stack was pushed together with one
      // index.
      --open_[size_t(defs_.back())];
      defs_.pop_back();
      return;
    // An external prototype's interface is all of it.
    case Bracket::kInterface:
      if (!externProto_) protoExpect_ = ProtoExpect::kBody;
      return;
    case Bracket::kBody:
      // A prototype declared inside this body has overwritten protoName_, so the outer name is put
      // back.
      protoName_ = std::move(bodyNames_.back());
      bodyNames_.pop_back();
      externProto_ = false;
      return;
    case Bracket::kOther: return;
  }
}

}  // namespace sgtext
