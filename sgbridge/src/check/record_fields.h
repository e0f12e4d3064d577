// The fields of the records an Inventor or VRML text opens, typed as Coin
// types them, so that the text check reads a field's value as Coin will:
// an image's dimensions before Coin allocates its pixels, and the strings
// and names of string-typed fields by Coin's own word rules.
//
// A record's fields are those of the type Coin registers under its name
// (in VRML 2 text the "VRML" class first), of a prototype the text
// declared (PROTO and EXTERNPROTO interfaces), the fields a record
// declares itself (an unknown node's "fields [ Type name ]", a Script's
// "field Type name value"), and a typed engine's inputs (the type its
// "type" word names).
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <Inventor/SoType.h>

#include "check/file_fields.h"
#include "check/scene_tokens.h"
#include "sgbridge/scene_bytes.h"

namespace sgtext {

enum class FieldKind : unsigned char {
  kOther,    // read by the check as tokens
  kImage,    // SFImage: width, height, components, then a number per pixel
  kImage3,   // SFImage3: width, height, depth, components, then a number per pixel
  kString,   // SFString: one string
  kStrings,  // MFString: one string, or a bracketed list of them
  kName,     // SFName: one name, into Coin's name table
  kNames,    // MFName
};

// The kind of the field type Coin registers under typeName ("SFImage",
// "MFString", any type derived from them); kOther for every other name.
FieldKind kindOfType(std::string_view typeName);

// The numbers that come before an image's pixels, components included: 0
// for a kind that is no image.
constexpr int imageNumbers(FieldKind kind) {
  constexpr int kPlane = 3, kVolume = 4;  // the dimensions and the components
  return kind == FieldKind::kImage ? kPlane : kind == FieldKind::kImage3 ? kVolume : 0;
}

// Whether Coin reads the kind's values as strings or names (not tokens).
constexpr bool readsWords(FieldKind kind) {
  return kind == FieldKind::kString || kind == FieldKind::kStrings || kind == FieldKind::kName ||
         kind == FieldKind::kNames;
}
// Whether the kind's value may be a bracketed list.
constexpr bool isMultiple(FieldKind kind) { return kind == FieldKind::kStrings || kind == FieldKind::kNames; }

// Whether a word that starts with c may be a keyword or a field's name
// (an identifier): a number or a sign never is.
constexpr bool startsName(char c) { return sgbridge::bytes::isIdentStart(c); }

// The word of a typed engine that names its inputs' type.
constexpr std::string_view kInputTypeWord = "type";

// A node field whose node Coin takes to be of one type
// (sgbridge::nodeFieldType): its record's type and its name.
struct RuledField {
  SoType holder;
  std::string field;
  std::string source;  // "Name.field" when the record is DEF'd, else empty
  // Reached through a prototype's field, which keeps holding the node.
  bool throughPrototype = false;
};

// The fields of a record type with their kinds: every field of a type Coin
// registers, those a prototype or the text declares.
struct RecordFields {
  std::vector<std::pair<std::string, FieldKind>> kinds;
  // Some field was added with a kind other than kOther: while false, every
  // field of the type reads as tokens, whatever its name.
  bool readsValues = false;
  bool typedEngine = false;
  // Some node field of the type takes nodes of one type only
  // (sgbridge::nodeFieldType).
  bool nodeFields = false;
  // The type Coin registers under the name (none for a prototype), whose
  // records may not declare a field Coin would add to the type itself.
  SoType coinType;
  // A prototype's node fields: the type of the node each one holds by
  // default (a record or a USE of one), and the ruled fields of its body
  // each one reaches through IS, there or through the prototypes its body
  // holds instances of; why an instance is refused when a default is of a
  // type such a field does not take, else empty.
  std::vector<std::pair<std::string, SoType>> defaults;
  std::vector<std::pair<std::string, RuledField>> reaches;
  std::string wrongDefault;
  // A prototype whose body starts with a node kit, or with an instance of
  // a prototype that does.
  bool kitRoot = false;
  // A prototype's fields that give a field naming files its names through
  // IS, there or through the prototypes its body holds instances of (Coin
  // hands an instance's value on as it builds it, its default first), and
  // the names its string fields hold by default (those with any).
  std::vector<std::pair<std::string, FileField>> fileReaches;
  std::vector<std::pair<std::string, const FieldNames*>> nameDefaults;  // kept by the tracker

  // The kind of the field so named, else null.
  const FieldKind* find(std::string_view name) const;
  // find among the fields whose kind is not kOther: a record's field names
  // are asked for by the dozen in types of fifty fields, few of them read
  // as values.
  const FieldKind* findValued(std::string_view name) const;
  // Adds the field, or gives the one so named the kind.
  void add(std::string_view name, FieldKind kind);
  // Adds a field not yet among them.
  void append(std::string_view name, FieldKind kind);

 private:
  std::vector<size_t> valued_;  // indices in kinds given a kind other than kOther (perhaps since changed)
 public:

};

// What Coin makes of a record as an engine: none, an engine (SoEngine), or
// a node that is an engine too (SoNodeEngine: VRML's interpolators).
enum class EngineKind : unsigned char { kNone, kEngine, kNodeEngine };

// The record types one text names, each looked up in Coin once.  Both the
// field tracker and the notification counter ask for the word before each
// brace, one after the other, and records come in a few types repeated in
// short cycles (a part's group, its transform, its shape): the same word of
// the text is answered again at once, and the types last asked for are
// tried before the table.
class RecordTypes {
 public:
  // vrml2: the text is VRML 2, whose node names Coin looks up with the
  // "VRML" prefix first.
  explicit RecordTypes(bool vrml2);
  ~RecordTypes();
  RecordTypes(const RecordTypes&) = delete;
  RecordTypes& operator=(const RecordTypes&) = delete;

  // The engine Coin makes of a record so named in this kind of text (a
  // VRML 2 text names Coin's VRML types without their prefix).
  EngineKind engineKind(std::string_view name);
  // The fields of the type Coin makes a record so named of, registered
  // under the name (empty when Coin makes no node or engine of it).  The
  // result lives as long as this table.
  const RecordFields& fieldsOf(std::string_view name);

 private:
  struct Entry;
  Entry& entry(std::string_view name);
  Entry* recent(std::string_view name) const;

  bool vrml2_;
  std::unordered_map<std::string, std::unique_ptr<Entry>, NameHash, std::equal_to<>> entries_;
  static constexpr size_t kRecentTypes = 4;
  struct Recent {
    std::string_view name;  // the entry's key in entries_
    Entry* entry = nullptr;
  };
  Recent asked_;  // name: the last word asked for, in the text
  std::array<Recent, kRecentTypes> recent_{};
  size_t nextRecent_ = 0;  // the next to give way, round the ring
};

}  // namespace sgtext
