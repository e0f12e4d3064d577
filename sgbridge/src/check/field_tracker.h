// The field tracker: follows the records of an Inventor or VRML text as
// the text check reads it, answering the kind of each field's value
// (record_fields.h), carrying the names of string fields to the fields
// naming files (file_fields.h), and applying the node and kit-part rules
// (sgbridge/scene_rules.h) to the nodes the text gives node fields.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <Inventor/SoType.h>

#include "check/file_fields.h"
#include "check/record_fields.h"
#include "check/scene_tokens.h"
#include "sgbridge/scene_rules.h"

namespace sgtext {

// Follows the records of one text.  The check feeds it every token it reads
// outside a field value that the tracker announced; each word answers the
// kind of the field whose value follows it.
class FieldTracker {
 public:
  // types: the text's record types; tokens: the grammar the check feeds
  // first, whose DEF names' indices key what the tracker keeps of names.
  // Both outlive the tracker.
  FieldTracker(RecordTypes& types, const SceneTokens& tokens);
  ~FieldTracker();
  FieldTracker(const FieldTracker&) = delete;
  FieldTracker& operator=(const FieldTracker&) = delete;

  // A word, once tokens has read it; answers the kind of the field whose
  // value comes next (kOther when none, or when the word is no field name).
  FieldKind word(std::string_view w, const SceneTokens& tokens) {
    isLooks_ = 0;
    valueRead_ = valueRead_ || valueAfter_ != 0;
    afterWord_ = true;
    lastWord_ = w;
    opens_ = Opens::kOther;
    fileField_ = FileField::kNone;
    namesFor_.clear();
    if (expect_ != Expect::kNothing) return declared(w);
    // A DEF's or a prototype's name is no field's; a DEF's type and a
    // ROUTE's source are read as any other word.
    if (const SceneTokens::Role role = tokens.role(); role != SceneTokens::Role::kOther) {
      if (role == SceneTokens::Role::kDefName || role == SceneTokens::Role::kProtoName) return FieldKind::kOther;
      if (role != SceneTokens::Role::kDefType && role != SceneTokens::Role::kRouteFrom)
        if (const auto kind = named(w, tokens)) return *kind;
    }
    // Most words are numbers: no keyword, and no field's name but in a list
    // of declared fields, where each word counts.
    const bool number = !startsName(w[0]);
    return number && (stack_.empty() || stack_.back().is != Frame::Is::kFieldsList) ? FieldKind::kOther : nameWord(w);
  }
  // After word, inside a prototype's body: how many times Coin looks for
  // an IS right after it (sgbridge::bytes::lookForIs), the word being the
  // name of a record's field, of a field or an event an interface or a
  // Script declares; else 0.
  int isLooks() const { return isLooks_; }
  // Inside a prototype's body, in an interface: something of the value of
  // the field declared last was read, and nothing since but blanks and
  // comments, past which Coin looks for an IS once more.  lookedPastValue:
  // that look was made.
  bool afterDeclaredValue() const { return valueAfter_ != 0 && valueRead_ && stack_.size() == valueAfter_; }
  void lookedPastValue() { valueAfter_ = 0; }
  // After word: the field naming files the value that follows goes to (a
  // prototype's field that hands its names to one counts as one).
  FileField fileField() const { return fileField_; }
  // After word: the value that follows is a string field's default an
  // interface or a record declares, or a string field of a DEF'd record
  // (a ROUTE or a connection may carry it on): namesRead takes where its
  // names stand once it is read (none: the value holds no name).
  bool collectsNames() const { return !namesFor_.empty(); }
  void namesRead(const FieldNames::Value& value, bool none);
  // A field value the check read by Coin's rules.
  void value();
  // A quoted string outside a field value (its bytes between the quotes):
  // a typed engine may name its inputs' type so.
  void quoted(std::string_view text);
  // A brace or bracket opened, once tokens has read it; one closed,
  // answering the kind of the value that follows it (an external
  // prototype's URLs), else kOther.
  void opened(char c, const SceneTokens& tokens);
  FieldKind closed();
  // Why a field the text declared on a record refuses the scene
  // (sgbridge::declaredFieldRefusal), or a node a node field holds
  // (sgbridge::nodeValueRefusal: a record or a USE of one), else
  // empty.
  const std::string& refusal() const { return refusal_; }
  // The type of a node the last word or brace gave a VRML Shape's
  // appearance that does not stand as one (sgbridge::appearanceRefusal),
  // once: Coin's bad type when none.
  SoType takeAppearanceMet() { return std::exchange(appearanceMet_, SoType::badType()); }
  // Why an instance of the prototype so named, made outside any body,
  // would be refused (its wrongDefault): empty when it would not, or when
  // the text defines no prototype of that name.
  std::string instanceRefusal(std::string_view name) const;
  // The fields of the prototype so named that hand their names to a field
  // naming files (true: one Coin formats the names of).
  std::vector<std::pair<std::string, bool>> fileFieldsOf(std::string_view name) const;
  // The instances of the EXTERNPROTOs so named hand the names of these
  // fields to fields naming files, as their libraries found.
  void knowExterns(const std::unordered_map<std::string, std::vector<std::pair<std::string, bool>>>* externs) {
    externs_ = externs;
  }
  // The Inventor version Coin reads the text as (its header's): Coin
  // replaces some records of older versions once read.
  void readsVersion(float version) { version_ = version; }
  // The type Coin registers for the innermost record open, else Coin's bad
  // type (a prototype's instance, or no record).
  SoType recordType() const {
    return stack_.empty() || !stack_.back().type ? SoType::badType() : stack_.back().type->coinType;
  }

 private:
  struct Declared;
  struct Frame {
    enum class Is : unsigned char { kRecord, kFieldsList, kInterface, kOther } is = Is::kOther;
    FieldKind input = FieldKind::kOther;  // a typed engine's inputs, once named
    bool inputNamed = false;
    bool expectName = false;             // a fields list: the next word names a field
    const RecordFields* type = nullptr;  // a record's registered or prototype fields
    std::unique_ptr<Declared> declared;  // made when the frame first needs it
    std::string_view defName;            // a record's DEF name (SceneTokens::defined)
    bool body = false;                   // a prototype's body
    bool rootMet = false;                // a body: its first record opened
    int freedWithin = sgbridge::FreedNames::kNone;  // its records within a part whose nodes Coin frees
  };
  enum class Expect : unsigned char { kNothing, kDeclType, kDeclName, kInputType };
  enum class Opens : unsigned char { kOther, kFieldsList };

  // Asked for every record and every name in one: inlined where asked.
  [[gnu::always_inline]] inline const RecordFields* fieldsOfType(std::string_view name);
  FieldKind nameWord(std::string_view w);
  // A word the grammar gives a role (a keyword, a USE's or IS's name, a
  // ROUTE's target): its field kind, or none when it is read as any other
  // word.
  std::optional<FieldKind> named(std::string_view w, const SceneTokens& tokens);
  [[gnu::always_inline]] inline FieldKind inRecord(Frame& top, std::string_view w);
  FieldKind declared(std::string_view w);
  static RecordFields& ownFields(Frame& frame);
  // A node of the type given where a node field waits for its value.
  // *freeing becomes the part (FreedNames::partValue) whose nodes Coin's
  // kit, the record at holderLevel, frees, else FreedNames::kNone.
  void nodeValue(SoType value, int* freeing = nullptr, size_t holderLevel = 0);
  // A name a USE refers to ("Name", or "Name.field" for a connection's
  // source), refused when it names a node a kit freed.  A ROUTE looks
  // its ends up among the names of nodes still alive.
  void referred(std::string_view name);
  // The type Coin registers for the record a DEF name names last, else
  // Coin's bad type.
  SoType defType(std::string_view name) const;
  // The record the DEF name names last; false when no DEF's record took
  // the name (*type null for a record of no type the check knows).
  bool defRecord(std::string_view name, const RecordFields** type) const;

  // A prototype field an IS names, in the body being read.
  void reached(std::string_view field, const SceneTokens& tokens);
  void defaultValue(SoType type);

  // The ruled node field whose value comes next; the one an IS gives the
  // value of, until the IS names the prototype's field.
  std::unique_ptr<RuledField> nodeField_, isField_;
  std::string declName_;  // the field an interface declares last
  // A ROUTE's target or a field connection: the ruled kit part it feeds
  // is refused unless the source is a ruled field whose node is known.
  void routed(std::string_view target, std::string_view source);
  void connected(std::string_view source);
  // The ROUTE or connection (how) from source into the part: held to the
  // part's type when the source is a ruled field whose node is known, let
  // through from a field that holds no node, else refused.
  void feed(const char* how, const RuledField& part, std::string_view source);
  // The field naming files so named of a record of the type (a prototype
  // instance's or Coin's; null: neither).
  static FileField fileFieldOf(const RecordFields* type, std::string_view field) {
    // Every field naming files starts so, a "set_" before it or not: most
    // fields' names are passed at their first byte.
    if (!sgbridge::mayNameFiles(field) && !field.starts_with("set_") && (!type || type->fileReaches.empty()))
      return FileField::kNone;
    return reachedFileField(type, field);
  }
  // fileFieldOf past its first look.
  static FileField reachedFileField(const RecordFields* type, std::string_view field);
  // A prototype's field an IS names gives a field naming files its names.
  void reachedFile(std::string_view field, const SceneTokens& tokens);
  // A ROUTE or connection (how) from source ("Name.field") into a field
  // naming files: refused when the names it carries would be.
  void carried(const char* how, FileField target, std::string_view source);
  void routedNames(std::string_view target, std::string_view source);
  // The verdict on the names source ("Name.field") holds: given in the text,
  // carried to it, or its prototype's default; null when none is known or
  // the names pass.
  const NameVerdict* namesOf(std::string_view source);
  // The names source may hold, in the order namesOf judges them.
  std::vector<const FieldNames*> namesAt(std::string_view source);
  const std::unordered_map<std::string, std::vector<std::pair<std::string, bool>>>* externs_ = nullptr;
  FileField fileField_ = FileField::kNone;      // the word just read
  FileField lastFieldFile_ = FileField::kNone;  // the record's field named last: an IS or "=" may follow
  FileField isFile_ = FileField::kNone;         // an IS gives a field naming files its names
  std::string namesFor_;                        // a declared field, or "Name.field"
  bool namesDeclared_ = false;                  // namesFor_ is declared in an interface
  std::string_view namesRecord_, namesField_;  // namesFor_ of a DEF'd record: its name and field
  // The names of DEF'd records' string fields, by "Name.field" (a ROUTE
  // may carry them to another); the record each DEF name names last.
  std::unordered_map<std::string, const FieldNames*, NameHash, std::equal_to<>> names_;
  // Until something first asks for names_ (a ROUTE, or a connection into
  // a field naming files), what it would be told, in order: most texts
  // never ask, and their records' keys and names are never made.  none:
  // the key is taken out.
  struct PendingNames {
    std::string_view record, field;
    FieldNames::Value value;
    bool none;
  };
  std::vector<PendingNames> pendingNames_;
  bool namesAsked_ = false;
  // names_ as it would stand had nothing waited: answers names_.
  std::unordered_map<std::string, const FieldNames*, NameHash, std::equal_to<>>& settledNames();
  std::deque<FieldNames> keptNames_;  // every FieldNames the tracker made, in place
  struct DefRecord {
    const RecordFields* type = nullptr;
    bool known = false;
  };
  std::vector<DefRecord> defRecords_;  // by the name's index (SceneTokens::indexOf)
  // The node each ruled field of a DEF'd record holds, by "Name.field".
  std::unordered_map<std::string, SoType, NameHash, std::equal_to<>> ruledValues_;
  sgbridge::FreedNames freed_;
  float version_ = 0;

  RecordTypes& types_;
  const SceneTokens& tokens_;
  Expect expect_ = Expect::kNothing;
  Opens opens_ = Opens::kOther;  // what the next '[' opens
  bool afterWord_ = false;       // the last token was a word: a '{' opens its record
  bool declValue_ = false;       // the field being declared takes a value
  bool declEvent_ = false;       // it is an event (eventIn, eventOut)
  int isLooks_ = 0;              // isLooks
  size_t valueAfter_ = 0;        // the interface's depth where a declared value is read, else 0
  bool valueRead_ = false;       // something of that value was read
  FieldKind declKind_ = FieldKind::kOther;
  std::string_view lastWord_;  // in the text, which outlives the tracker
  std::vector<Frame> stack_;
  std::string refusal_;
  SoType appearanceMet_ = SoType::badType();
  // Prototypes by name, kept whole for the frames that point at them.
  std::unordered_map<std::string, std::unique_ptr<RecordFields>, NameHash, std::equal_to<>> protos_;
};

}  // namespace sgtext
