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

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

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
int imageNumbers(FieldKind kind);

// Whether Coin reads the kind's values as strings or names (not tokens).
bool readsWords(FieldKind kind);
// Whether the kind's value may be a bracketed list.
bool isMultiple(FieldKind kind);

// Follows the records of one text.  The check feeds it every token it reads
// outside a field value that the tracker announced; each word answers the
// kind of the field whose value follows it.
class FieldTracker {
 public:
  // vrml2: the text is VRML 2, whose node names Coin looks up with the
  // "VRML" prefix first.
  explicit FieldTracker(bool vrml2);
  ~FieldTracker();
  FieldTracker(const FieldTracker&) = delete;
  FieldTracker& operator=(const FieldTracker&) = delete;

  // A word; answers the kind of the field whose value comes next (kOther
  // when none, or when the word is no field name).
  FieldKind word(std::string_view w);
  // A field value the check read by Coin's rules.
  void value();
  // A quoted string outside a field value (its bytes between the quotes):
  // a typed engine may name its inputs' type so.
  void quoted(std::string_view text);
  // A brace or bracket opened; one closed, answering the kind of the value
  // that follows it (an external prototype's URLs), else kOther.
  void opened(char c);
  FieldKind closed();
  // The last field the text declared on a record of a type Coin registers
  // that the type lacks (Coin would add it to the type itself, breaking its
  // later records), else empty.
  std::string_view fieldAddedToType() const { return addedToClass_; }

 private:
  struct Fields;
  struct Frame;
  enum class Expect : unsigned char { kNothing, kName, kProtoName, kDeclType, kDeclName, kInputType };
  enum class Opens : unsigned char { kOther, kFieldsList, kInterface };

  const Fields* fieldsOfType(std::string_view name);
  FieldKind inRecord(Frame& top, std::string_view w);
  FieldKind declared(std::string_view w);

  bool vrml2_;
  Expect expect_ = Expect::kNothing;
  Opens opens_ = Opens::kOther;  // what the next '[' opens
  bool afterWord_ = false;       // the last token was a word: a '{' opens its record
  bool declValue_ = false;       // the field being declared takes a value
  FieldKind declKind_ = FieldKind::kOther;
  std::string_view lastWord_;  // in the text, which outlives the tracker
  std::string proto_;
  bool protoValues_ = false;  // the interface being declared is a PROTO's
  std::vector<Frame> stack_;
  std::string_view addedToClass_;  // in the text
  // Registered types by name, and prototypes by name; kept whole for the
  // frames that point at them.
  std::unordered_map<std::string, std::unique_ptr<Fields>> types_, protos_;
};

}  // namespace sgtext
