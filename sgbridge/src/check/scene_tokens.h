// The grammar of a scene text as its tokens go by: what each word is to
// Coin's reader (a DEF or USE name, a ROUTE's ends, a prototype's name or
// an IS), what each bracket opens (a record, a prototype's interface or
// body), the nesting, and the DEF records still open.  The text check
// reads every token once and tells this tracker first; each rule then
// reads the same state instead of following the keywords itself.  The
// words it is given (views of the text, or of strings the check keeps)
// outlive it, and it keeps views of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "rules/open_table.h"

namespace sgtext {

// Hashes a name kept as a std::string by a view of the text, so that a
// word is looked up without a copy.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

// A DEF name as an open table's key (open_table.h), a view of the text
// (the words outlive the table), with its index.  Names are a few bytes
// each, hashed inline (FNV-1a, its bits spread up to the high ones that
// choose a slot) rather than by a call per lookup, and the hash is kept to
// compare and to grow by.
struct NameSlots {
  using Key = std::string_view;
  struct Slot {
    const char* name = nullptr;  // null: empty
    size_t size = 0;
    uint64_t hash = 0;
    int index = 0;
  };
  static constexpr size_t kFirstSlots = 256;
  static uint64_t hash(std::string_view name) {
    uint64_t hash = 14695981039346656037ull;
    for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash * 0x9E3779B97F4A7C15ull;
  }
  static uint64_t hashOf(const Slot& slot) { return slot.hash; }
  static bool empty(const Slot& slot) { return !slot.name; }
  static bool holds(const Slot& slot, std::string_view name, uint64_t hash) {
    return slot.hash == hash && slot.name && std::string_view(slot.name, slot.size) == name;
  }
  // An empty name may come as a null view: it is kept as "".
  static void place(Slot& slot, std::string_view name, uint64_t hash) {
    slot = {name.data() ? name.data() : "", name.size(), hash, 0};
  }
};

// The names DEF records took, each with its index in the order first met:
// tens of thousands of names, no allocation each.
class NameIndices {
 public:
  // The name's index, else -1.
  int find(std::string_view name) const {
    const NameSlots::Slot* slot = table_.find(name);
    return slot ? slot->index : -1;
  }
  // The name's index, the next one (the count so far) where it is new;
  // and whether it is.
  std::pair<int, bool> insert(std::string_view name) {
    const auto [slot, fresh] = table_.insert(name);
    if (fresh) slot->index = int(table_.size() - 1);
    return {slot->index, fresh};
  }
  size_t size() const { return table_.size(); }

 private:
  sgbridge::OpenTable<NameSlots> table_;
};

class SceneTokens {
 public:
  // What the last word is.
  enum class Role : unsigned char {
    kOther,        // a type, a field's name or a value
    kKeyword,      // DEF, USE, ROUTE, TO, IS, PROTO or EXTERNPROTO where one may stand
    kDefName,      // the name a DEF gives
    kDefType,      // the type of a DEF's record
    kUseName,      // the name a USE names
    kIsName,       // the prototype field an IS names
    kRouteFrom,    // a ROUTE's source, "Name.field"
    kRouteTarget,  // a ROUTE's target, "Name.field"
    kProtoName,    // the name of a prototype being declared
  };
  // Which keyword a kKeyword word is.
  enum class Keyword : unsigned char { kDef, kUse, kRoute, kTo, kIs, kProto, kExternProto };
  // What the last bracket opened or closed.
  enum class Bracket : unsigned char { kOther, kDefRecord, kInterface, kBody };

  void word(std::string_view t) {
    lastWord_ = t;
    // Most words are numbers or fields' names, read while nothing waits for
    // a name: their first byte rules out a keyword.
    if (expect_ == Expect::kNothing && protoExpect_ != ProtoExpect::kName && !afterEquals_ &&
        !kMayOpenKeyword[static_cast<unsigned char>(t[0])]) {
      role_ = Role::kOther;
      connects_ = false;
      return;
    }
    keyword(t);
  }
  // A quoted string, or a value the check read by Coin's rules: no DEF,
  // USE or ROUTE takes it for a name.
  void quoted();
  void opened(char c) {
    // Most brackets open a record no DEF names, or a field's list.
    if (expect_ != Expect::kDefBody && protoExpect_ != ProtoExpect::kInterface && protoExpect_ != ProtoExpect::kBody) {
      expect_ = Expect::kNothing;
      afterEquals_ = false;
      bracket_ = Bracket::kOther;
      brackets_.push_back(bracket_);
      return;
    }
    openedNamed(c);
  }
  void closed() {
    expect_ = Expect::kNothing;
    afterEquals_ = false;
    if (!brackets_.empty() && brackets_.back() == Bracket::kOther) {
      bracket_ = Bracket::kOther;
      brackets_.pop_back();
      return;
    }
    closedNamed();
  }

  // How Coin reads what comes next: a DEF or USE name or the TO of a ROUTE
  // by its rules for names (sgbridge::bytes::isNameChar), a ROUTE's end as
  // a string (quoted, or up to the next blank), anything else as a token.
  enum class Next : unsigned char { kToken, kName, kString };
  Next next() const {
    if (expect_ == Expect::kNothing) return Next::kToken;  // asked at every token's first byte
    switch (expect_) {
      case Expect::kDefName: case Expect::kUseName: case Expect::kRouteTo: return Next::kName;
      case Expect::kRouteFrom: case Expect::kRouteTarget: return Next::kString;
      default: return Next::kToken;
    }
  }

  Role role() const { return role_; }
  // The keyword the last word is, where its role is kKeyword.
  Keyword keyword() const { return keyword_; }
  // Whether the last word is the "=" of a field connection.
  bool isConnect() const { return afterEquals_; }
  // The last word, in the text.
  std::string_view lastWord() const { return lastWord_; }
  // A USE's name (kUseName) right after "=": the USE connects a field.
  bool connects() const { return connects_; }
  // The source of the ROUTE whose target the last word is (kRouteTarget).
  std::string_view routeSource() const { return routeSource_; }
  int depth() const { return int(brackets_.size()); }
  Bracket bracket() const { return bracket_; }
  // The DEF name of the record the last brace opened (kDefRecord), as the
  // word was given (a view that lives as long as the words do).
  std::string_view defined() const { return defName_; }
  // Whether a DEF's record of that name is open.
  bool isOpen(std::string_view name) const {
    const int at = isLookedUp(name) && named_.whole ? named_.node : indexOf(name);
    return at >= 0 && open_[size_t(at)] > 0;
  }
  // The index of the name a USE or a ROUTE's end ("Name.field") names, as
  // indexOf answers it for the part before the point: for the word just
  // read, looked up once as it was read.
  int nodeIndex(std::string_view end) const {
    return isLookedUp(end) ? named_.node : indexOf(end.substr(0, end.find('.')));
  }
  // Every name a DEF's record took gets an index, the first time, so that
  // the rules keep what they know of a name by index and the text's names
  // are hashed here only: the index of the name the last brace's DEF gave
  // (kDefRecord), of a name (-1 for one no DEF's record took yet), and
  // how many there are.
  int defIndex() const { return defIndex_; }
  int indexOf(std::string_view name) const {
    return indices_.find(name);
  }
  size_t defNames() const { return open_.size(); }
  // Coin names a node by its DEF name with each byte of 127 or more made
  // '_' (and a '_' put before such a first byte), and a ROUTE looks its
  // ends up by those names, the node named last winning; a USE looks its
  // name up as written.  A ROUTE's end "Name.field" with Name made the DEF
  // name, as written, of the node Coin's lookup finds (empty where it finds
  // none): the end itself where they agree, else a string kept in kept.
  std::string_view routedEnd(std::string_view end, std::deque<std::string>& kept) const;
  // The prototype whose interface or body the last bracket opened or
  // closed, or whose name the last word gives; whether it is external.
  const std::string& protoName() const { return protoName_; }
  bool externProto() const { return externProto_; }
  // The prototype bodies open, innermost last.
  const std::vector<std::string>& bodies() const { return bodyNames_; }

 private:
  enum class Expect : unsigned char {
    kNothing, kDefName, kDefType, kDefBody, kUseName, kIsName, kRouteFrom, kRouteTo, kRouteTarget
  };
  enum class ProtoExpect : unsigned char { kNothing, kName, kInterface, kBody };

  // The keywords a word is where nothing waits for a name ("TO" is one
  // only where a ROUTE waits for it), and the "=" before a connecting USE.
  struct KeywordWord {
    std::string_view word;
    Keyword keyword;
  };
  static constexpr KeywordWord kKeywords[] = {
      {"DEF", Keyword::kDef},  {"USE", Keyword::kUse},     {"ROUTE", Keyword::kRoute},
      {"IS", Keyword::kIs},    {"PROTO", Keyword::kProto}, {"EXTERNPROTO", Keyword::kExternProto},
  };
  static constexpr char kConnect = '=';
  // The first bytes of those words: a word that starts otherwise, read
  // while nothing waits for a name, is kOther.
  static constexpr std::array<bool, 256> kMayOpenKeyword = [] {
    std::array<bool, 256> table{};
    for (const KeywordWord& k : kKeywords) table[static_cast<unsigned char>(k.word[0])] = true;
    table[static_cast<unsigned char>(kConnect)] = true;
    return table;
  }();

  // A word that may be a keyword or what one waits for.
  void keyword(std::string_view t);
  // A bracket that may open or close a DEF's record or a prototype's
  // interface or body.
  void openedNamed(char c);
  void closedNamed();
  void lookUp(std::string_view t);

  Expect expect_ = Expect::kNothing;
  ProtoExpect protoExpect_ = ProtoExpect::kNothing;
  Role role_ = Role::kOther;
  Keyword keyword_ = Keyword::kDef;
  Bracket bracket_ = Bracket::kOther;
  std::string_view lastWord_;
  bool afterEquals_ = false;
  bool connects_ = false;
  bool useConnects_ = false;
  std::string_view routeSource_;  // the USE read last follows "="
  std::string_view defName_;
  std::string protoName_;
  bool externProto_ = false;
  std::vector<Bracket> brackets_;  // what each open bracket opened
  std::vector<int> defs_;  // the open DEF records' names' indices, innermost last
  NameIndices indices_;
  // By the name Coin gives a node: the DEF name, as written, that gave it
  // last, for the names a DEF name holding a byte of 127 or more gave.
  std::unordered_map<std::string, std::string, NameHash, std::equal_to<>> coinNames_;
  std::vector<int> open_;  // by index: the DEF records of the name open
  int defIndex_ = -1;
  // The last USE name or ROUTE end read, with the index of its part
  // before the point (whole: it holds none).
  struct Named {
    std::string_view word;
    int node = -1;
    bool whole = false;
  } named_;
  bool isLookedUp(std::string_view t) const {
    return t.data() == named_.word.data() && t.size() == named_.word.size() && t.data() == lastWord_.data();
  }
  std::vector<std::string> bodyNames_;
};

}  // namespace sgtext
