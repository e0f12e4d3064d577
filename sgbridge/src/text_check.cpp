// The text check behind SoToJ3DAction::checkText: one pass over Inventor or
// VRML text before Coin parses it.  Coin's parser recurses once per brace or
// bracket level (its stack gives out at a few thousand levels), keeps every
// identifier in a name table whose chunks overflow at 64 KiB, frees a node
// still being read when a USE among its children names it (and a node
// whose field a USE gives itself is a cycle it never frees), and crashes
// reading a node kit's part of a type the kit's catalogue does not allow.
// The pass refuses those texts first; everything else is left to Coin.
//
// Tokens: a comment runs from '#' to the end of its line, a string from '"'
// to the next '"' not escaped by '\', braces and brackets stand alone, and
// blanks and commas separate the rest.  The value of a string or name field
// is read by Coin's own rules instead (text_fields.h): an unquoted string
// runs to the next white space, whatever it holds.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <Inventor/SbString.h>
#include <Inventor/SoInput.h>

#include "geokern/byte_units.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "sgbridge/scene_stack.h"
#include "sgbridge/sgbridge.h"
#include "sgbridge/so_to_j3d_action.h"
#include "read_cost.h"
#include "shown_name.h"
#include "text_fields.h"
#include "writer_state.h"

// Every identifier the scene writer makes ("ID_" and a cut name) passes.
static_assert(kMaxIdentifierName + 3 <= SoToJ3DAction::kMaxTokenBytes);

namespace {

constexpr std::string_view kExternProto = "EXTERNPROTO";

// A pixel of an image field in text: a digit and a blank at the least.
constexpr double kLeastPixelBytes = 2;

// The memory Coin's records take (see SoToJ3DAction::recordsRefusal), and
// what a scene of bytes bytes may give them.
double recordBytes(long long strings, long long nodes) {
  return double(strings) * double(sizeof(SbString)) + double(nodes) * double(SoToJ3DAction::kNodeRecordBytes);
}
double recordCap(size_t bytes) {
  return std::max(double(SoToJ3DAction::kFreeRecordBytes), double(SoToJ3DAction::kMaxRecordRatio) * double(bytes));
}

// White space as Coin skips it between values (commas are no blanks there).
constexpr bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ','; }
constexpr bool isBracket(char c) { return c == '{' || c == '}' || c == '[' || c == ']'; }

// What each byte starts or ends, looked up once per byte: texts run to
// hundreds of megabytes, most of them numbers and blanks.
enum CharClass : unsigned char { kWordChar, kBlankChar, kLineEnd, kCommentChar, kQuoteChar, kBracketChar };

constexpr std::array<unsigned char, 256> kClasses = [] {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    table[size_t(c)] = ch == '\n'        ? kLineEnd
                       : isBlank(ch)     ? kBlankChar
                       : ch == '#'       ? kCommentChar
                       : ch == '"'       ? kQuoteChar
                       : isBracket(ch)   ? kBracketChar
                                         : kWordChar;
  }
  return table;
}();

unsigned char classOf(char c) { return kClasses[static_cast<unsigned char>(c)]; }

class TextCheck {
 public:
  TextCheck(const char* text, size_t length, long long budgetNs, const SoToJ3DAction::ExternFileFields* externs)
      : begin_(text),
        at_(text),
        end_(text + length),
        vrml2_(coinReadsVrml2(text, length)),
        types_(vrml2_),
        cost_(types_, std::string_view(text, length), vrml2_, budgetNs),
        fields_(types_, tokens_) {
    fields_.knowExterns(externs);
  }

  bool run() {
    if (coinReadsBinary()) {
      binary_ = true;
      return true;
    }
    while (at_ < end_) {
      const char c = *at_;
      const unsigned char kind = classOf(c);
      if (kind == kBlankChar) {
        ++at_;
      } else if (kind == kLineEnd) {
        ++line_;
        ++at_;
      } else if (kind == kCommentChar) {
        while (at_ < end_ && *at_ != '\n') ++at_;
      } else if (kind == kQuoteChar) {
        const int firstLine = line_;
        if (!string() || !stringRead(sgtext::FieldKind::kString, firstLine)) return false;
        imageWords_ = 0;
        tokens_.quoted();
        fields_.quoted(quoted_);
      } else if (kind == kBracketChar) {
        if (!bracket(c)) return false;
        // A multiple value's list stays the field's.
        fileField_ = fileField_ && c == '[';
        formatsName_ = formatsName_ && c == '[';
      } else {
        const std::string_view t = word();
        const bool name = sgtext::startsName(t[0]);
        externProto_ = externProto_ || t == kExternProto;
        fileField_ = name && SoToJ3DAction::namesFiles(t);
        formatsName_ = fileField_ && SoToJ3DAction::formatsName(fields_.recordType(), t);
        if (t.size() > SoToJ3DAction::kMaxTokenBytes)
          return refuse("a name or number of more than %zu bytes", SoToJ3DAction::kMaxTokenBytes);
        tokens_.word(t);
        if (tokens_.role() == sgtext::SceneTokens::Role::kUseName && tokens_.isOpen(t))
          return refuse("USE %s inside its own DEF, a node that would hold itself", sgbridge::shown(t).c_str());
        if (!image(t)) return false;
        if (!cost_.token(t, tokens_)) return refuse("%s", cost_.reason().c_str());
        const sgtext::FieldKind kind = fields_.word(t, tokens_);
        // A prototype's field that hands its names to a field naming files
        // names files as that field does.
        if (const sgtext::FileField file = fields_.fileField(); file != sgtext::FileField::kNone) {
          fileField_ = true;
          formatsName_ = formatsName_ || file == sgtext::FileField::kFormatted;
        }
        collecting_ = fields_.collectsNames();
        collected_.clear();
        if (!fieldValue(kind)) return false;
        if (!fields_.refusal().empty()) return refuse("%s", fields_.refusal().c_str());
      }
    }
    return true;
  }

  // A bound on the links of the scene's chains, once run: those the text
  // writes, and no more than its bytes can write unless prototype
  // instances multiply them.
  size_t links() const {
    const size_t written = sgbridge::linksInBytes(size_t(end_ - begin_));
    if (binary_) return written;
    const size_t counted = size_t(cost_.links());
    return cost_.instances() ? counted : std::min(counted, written);
  }
  long long costNs() const { return cost_.costNs(); }
  // Once run: Coin may read EXTERNPROTO statements in the text, which is
  // VRML 2 (Coin reads prototypes under no other header) and holds the
  // word as a token (in no comment, string or field value).
  bool readsExternProtos() const { return vrml2_ && externProto_; }
  // Once run: what an instance of each prototype the text defined adds.
  void weighInstances(SoToJ3DAction::InstanceWeights* weights) const {
    cost_.eachInstanceWeight([&](const std::string& name, long long costNs, long long links) {
      (*weights)[name] = {costNs, links, fields_.instanceRefusal(name), fields_.fileFieldsOf(name)};
    });
  }

 private:
  // Binary Inventor is not text.  Coin's own reading of the header line
  // decides, so that a text whose header merely holds the word "binary"
  // ("#Inventor V2.1 ascii binary") is checked as the text Coin reads it as.
  bool coinReadsBinary() const {
    SoInput probe;
    probe.setBuffer(at_, size_t(end_ - at_));
    return probe.isBinary();
  }

  static bool coinReadsVrml2(const char* text, size_t length) {
    SoInput probe;
    probe.setBuffer(text, length);
    return probe.isFileVRML2();
  }

  std::string_view word() {
    const char* begin = at_;
    while (at_ < end_ && classOf(*at_) == kWordChar) ++at_;
    return {begin, size_t(at_ - begin)};
  }

  // Reads a quoted string; string_ holds its value when it names a file.
  // Coin takes a backslash for an escape only before a quote.
  bool string() {
    const char* begin = ++at_;
    const int firstLine = line_;
    string_.clear();
    while (at_ < end_ && *at_ != '"') {
      if (*at_ == '\\' && at_ + 1 < end_ && at_[1] == '"') ++at_;
      if (*at_ == '\n') ++line_;
      if ((fileField_ || collecting_) && string_.size() <= SoToJ3DAction::kMaxStringBytes) string_ += *at_;
      ++at_;
    }
    if (size_t(at_ - begin) > SoToJ3DAction::kMaxStringBytes) {
      line_ = firstLine;
      return refuse("a quoted string of more than %zu bytes", SoToJ3DAction::kMaxStringBytes);
    }
    quoted_ = std::string_view(begin, size_t(at_ - begin));
    if (at_ < end_) ++at_;
    return true;
  }

  // A brace opens the body of a node, an engine or a prototype: each a
  // record of Coin's.
  bool bracket(char c) {
    ++at_;
    imageWords_ = 0;
    if (c == '{' && (++nodes_, !recordsFit())) return false;
    if (c == '{' || c == '[') {
      if (tokens_.depth() + 1 > SoToJ3DAction::kMaxTextNesting)
        return refuse("braces and brackets nested more than %d deep", SoToJ3DAction::kMaxTextNesting);
      tokens_.opened(c);
      cost_.opened(c, tokens_);
      fields_.opened(c, tokens_);
      return fields_.refusal().empty() || refuse("%s", fields_.refusal().c_str());
    }
    tokens_.closed();
    cost_.closed(tokens_);
    return fieldValue(fields_.closed());
  }

  // What follows the name of a field of the kind: an image's numbers, or a
  // value of strings or names read here.
  bool fieldValue(sgtext::FieldKind kind) {
    if (kind == sgtext::FieldKind::kOther) return true;  // most words: no field's name, or one read as tokens
    if (const int numbers = sgtext::imageNumbers(kind)) {
      imageWords_ = numbers;
      imageSize_.clear();
      return true;
    }
    return !sgtext::readsWords(kind) || wordsValue(kind);
  }

  // White space and comments, as Coin skips them before a value.
  void skipSpace() {
    while (at_ < end_ && (isSpace(*at_) || *at_ == '#')) {
      if (*at_ == '#')
        while (at_ < end_ && *at_ != '\n') ++at_;
      else if (*at_++ == '\n')
        ++line_;
    }
  }

  bool startsWord(std::string_view w) const {
    return size_t(end_ - at_) >= w.size() && std::string_view(at_, w.size()) == w &&
           (at_ + w.size() == end_ || isSpace(at_[w.size()]));
  }

  // The value of a string or name field as Coin reads it: quoted or
  // unquoted strings, a multiple value's in brackets, each but the last
  // followed by at most one comma of its own.  A connection ('='), an
  // ignored default ('~') or a prototype's field (IS) stands in for it.
  bool wordsValue(sgtext::FieldKind kind) {
    skipSpace();
    if (at_ >= end_ || *at_ == '=' || *at_ == '~' || startsWord("IS")) return true;
    const int firstLine = line_;
    formattedNames_.clear();
    if (sgtext::isMultiple(kind) && *at_ == '[') {
      ++at_;
      for (;;) {
        skipSpace();
        if (at_ >= end_) break;
        if (*at_ == ']') {
          ++at_;
          break;
        }
        if (!oneWordValue(kind)) return false;
        skipSpace();
        if (at_ < end_ && *at_ == ',') ++at_;
      }
    } else if (!oneWordValue(kind)) {
      return false;
    }
    if (formatsName_) {
      const std::string why = SoToJ3DAction::formattedNamesRefusal(formattedNames_);
      formattedNames_.clear();
      if (!why.empty()) {
        line_ = firstLine;
        return refuse("%s", why.c_str());
      }
    }
    if (collecting_) fields_.namesRead(std::move(collected_));
    tokens_.quoted();
    fields_.value();
    return true;
  }

  // One string or name: unquoted, it runs to the next white space.
  bool oneWordValue(sgtext::FieldKind kind) {
    const int firstLine = line_;
    if (*at_ == '"') return string() && stringRead(sgtext::FieldKind::kString, firstLine);
    const char* begin = at_;
    while (at_ < end_ && !isSpace(*at_)) ++at_;
    const size_t length = size_t(at_ - begin);
    const bool name = kind == sgtext::FieldKind::kName || kind == sgtext::FieldKind::kNames;
    if (name && length > SoToJ3DAction::kMaxTokenBytes)
      return refuse("a name or number of more than %zu bytes", SoToJ3DAction::kMaxTokenBytes);
    if (!name && length > SoToJ3DAction::kMaxStringBytes)
      return refuse("an unquoted string of more than %zu bytes", SoToJ3DAction::kMaxStringBytes);
    string_.assign(begin, fileField_ || collecting_ ? length : 0);
    return stringRead(kind, firstLine);
  }

  // A string of the kind read, starting at firstLine: a string makes an
  // SbString (every quoted one does, whatever Coin makes of it next), and
  // one a texture's file field names must name a regular file.
  bool stringRead(sgtext::FieldKind kind, int firstLine) {
    if (kind == sgtext::FieldKind::kString || kind == sgtext::FieldKind::kStrings) {
      ++strings_;
      if (!recordsFit()) return false;
    }
    if (collecting_) collected_.push_back(string_);
    if (!fileField_) return true;
    if (formatsName_) formattedNames_.push_back(string_);
    if (const std::string why = SoToJ3DAction::fileRefusal(string_); !why.empty()) {
      line_ = firstLine;
      return refuse("%s", why.c_str());
    }
    return true;
  }

  // An image field is allocated whole before its pixels are read, a number
  // each of at least a digit and a blank: the pixels the dimensions ask for
  // (all numbers but the components) must fit in the rest of the text.
  bool image(std::string_view t) {
    if (imageWords_ == 0) return true;
    char* end = nullptr;
    const std::string word(t);
    const long long value = std::strtoll(word.c_str(), &end, 0);
    if (end != word.c_str() + word.size() || value < 0) {
      imageWords_ = 0;
      return true;
    }
    imageSize_.push_back(value);
    if (int(imageSize_.size()) < imageWords_) return true;
    imageWords_ = 0;
    double pixels = 1;
    for (size_t k = 0; k + 1 < imageSize_.size(); ++k) pixels *= double(imageSize_[k]);
    if (pixels * kLeastPixelBytes <= double(end_ - at_) + 1) return true;
    return refuse("an image of %.0f pixels, more than the rest of the text holds", pixels);
  }

  // Asked at every string and record: the reason is written only to refuse.
  bool recordsFit() {
    const size_t bytes = size_t(end_ - begin_);
    if (recordBytes(strings_, nodes_) <= recordCap(bytes)) return true;
    return refuse("%s", SoToJ3DAction::recordsRefusal(strings_, nodes_, bytes).c_str());
  }

  // The reason in full, however long a path it quotes.
  template <class... Args>
  bool refuse(const char* format, Args... args) {
    std::string what(size_t(std::snprintf(nullptr, 0, format, args...)), '\0');
    std::snprintf(what.data(), what.size() + 1, format, args...);
    errSetStrError(("the scene is refused: " + what + " (line " + std::to_string(line_) + ")").c_str());
    return false;
  }

  const char* begin_;
  const char* at_;
  const char* end_;
  int line_ = 1;
  long long strings_ = 0, nodes_ = 0;  // records Coin will make
  int imageWords_ = 0;  // numbers still due after an image field's name
  std::vector<long long> imageSize_;
  bool binary_ = false;
  const bool vrml2_;
  bool externProto_ = false;  // the word EXTERNPROTO was read
  sgtext::RecordTypes types_;  // shared by the cost and the fields
  sgtext::SceneTokens tokens_;  // the grammar every rule below reads
  sgtext::ReadCost cost_;
  sgtext::FieldTracker fields_;
  bool fileField_ = false;  // the last name read is a field naming files
  bool formatsName_ = false;  // one whose names Coin formats (SoToJ3DAction::formatsName)
  std::vector<std::string> formattedNames_;  // the names of such a field's value so far
  bool collecting_ = false;  // the value's names go to the tracker's verdict (collectsNames)
  std::vector<std::string> collected_;
  std::string string_;
  std::string_view quoted_;  // the last quoted string's bytes
};

// The compressed format whose magic bytes start the text, else null: gzip
// and bzip2, the formats Coin would inflate.
const char* compressedFormat(const char* text, size_t length) {
  constexpr std::string_view kGzip = "\x1f\x8b", kBzip2 = "BZh";
  const std::string_view start(text, length);
  return start.starts_with(kGzip) ? "gzip" : start.starts_with(kBzip2) ? "bzip2" : nullptr;
}

}  // namespace

std::string SoToJ3DAction::recordsRefusal(long long strings, long long nodes, size_t bytes) {
  const double taken = recordBytes(strings, nodes);
  if (taken <= recordCap(bytes)) return {};
  return "its " + std::to_string(strings) + " strings and " + std::to_string(nodes) +
         " nodes would take more than " + std::to_string(long(taken / double(kMiB))) + " MiB of memory, past " +
         std::to_string(kMaxRecordRatio) + " times its " + std::to_string(bytes) + " bytes and past " +
         std::to_string(kFreeRecordBytes / kMiB) + " MiB";
}

bool SoToJ3DAction::checkText(const char* text, size_t length, size_t* links, long long budgetNs,
                              long long* costNs, InstanceWeights* instances, const ExternFileFields* externs,
                              bool* externProtos) {
  if (!text) return false;
  sgbridgeInitCoin();  // the header is Coin's to read
  // Coin reads a buffer that starts as compressed data does through an
  // inflater of its own, header first, and some damaged data never lets it
  // end: a scene comes inflated (readSceneText) or as it stands, and bytes
  // still compressed are refused before Coin reads a byte of them.
  if (const char* format = compressedFormat(text, length)) {
    errSetStrError((std::string("the scene is refused: its text starts with ") + format +
                    " data, which is no scene text (line 1)")
                       .c_str());
    return false;
  }
  try {
    TextCheck check(text, length, budgetNs, externs);
    if (!check.run()) return false;
    if (links) *links = check.links();
    if (costNs) *costNs = check.costNs();
    if (instances) check.weighInstances(instances);
    if (externProtos) *externProtos = check.readsExternProtos();
    return true;
  } catch (const std::bad_alloc&) {
    errSetError(kMsgOutOfMemory);
    return false;
  }
}
