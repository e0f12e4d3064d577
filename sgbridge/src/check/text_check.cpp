// The text check behind SoToJ3DAction::checkText: one pass over Inventor or
// VRML text before Coin parses it.  Coin's parser recurses once per brace or
// bracket level (its stack gives out at a few thousand levels), keeps every
// identifier in a name table whose chunks overflow at 64 KiB, frees a node
// still being read when a USE among its children names it (and a node
// whose field a USE gives itself is a cycle it never frees), and crashes
// reading a node kit's part of a type the kit's catalogue does not allow.
// The pass refuses those texts first; everything else is left to Coin.
//
// Tokens, by Coin's byte classes (sgbridge/scene_bytes.h): a comment runs
// from '#' to the end of its line, a string from '"' to the next '"' not
// escaped, braces and brackets stand alone, and blanks and commas separate
// the rest.  Where Coin reads by other rules, so does the check: the value
// of a string or name field (record_fields.h) and a ROUTE's ends are strings
// (an unquoted one runs to the next blank, whatever it holds), a DEF or USE
// name takes the bytes Coin's names take.  A NUL ends a word, and where a
// token is due Coin reads nothing past it (bytes::nulMeaning): the check
// reads no further either, and refuses one inside braces or brackets,
// where Coin's read fails, unless Coin's look for an IS in a prototype's
// body took it (bytes::lookForIs), where the check reads on as Coin does:
// a NUL the check passed over where Coin does not, Coin's read fails at.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <Inventor/SoInput.h>

#include "geokern/memory.h"
#include "geokern/messages.h"
#include "sgbridge/scene_bytes.h"
#include "sgbridge/scene_stack.h"
#include "sgbridge/sgbridge.h"
#include "sgbridge/scene_rules.h"
#include "sgbridge/so_to_j3d_action.h"
#include "check/read_cost.h"
#include "sgbridge/shown_name.h"
#include "check/field_tracker.h"
#include "write/writer_state.h"

// Every identifier the scene writer makes ("ID_" and a cut name) passes.
static_assert(kMaxIdentifierName + 3 <= SoToJ3DAction::kMaxTokenBytes);

namespace {

constexpr std::string_view kExternProto = "EXTERNPROTO";

// A pixel of an image field in text: a digit and a blank at the least.
constexpr double kLeastPixelBytes = 2;

namespace bytes = sgbridge::bytes;

// What each byte starts or ends, looked up once per byte: texts run to
// hundreds of megabytes, most of them numbers and blanks.
enum CharClass : unsigned char { kWordChar, kBlankChar, kLineEnd, kCommentChar, kQuoteChar, kBracketChar, kNulChar };

constexpr std::array<unsigned char, 256> kClasses = [] {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    // A comma ends a token in every dialect (only names read by Coin's
    // own rules hold one).
    table[size_t(c)] = ch == '\n'                                ? kLineEnd
                       : bytes::isBlank(ch) || ch == bytes::kComma ? kBlankChar
                       : ch == bytes::kComment                     ? kCommentChar
                       : ch == bytes::kQuote                       ? kQuoteChar
                       : bytes::isBracket(ch)                      ? kBracketChar
                       : bytes::endsWord(ch)                       ? kNulChar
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
        dialect_(coinDialect(text, length)),
        vrml2_(dialect_ == bytes::Dialect::kVrml2),
        types_(vrml2_),
        cost_(types_, std::string_view(text, length), vrml2_, budgetNs),
        fields_(types_, tokens_) {
    fields_.knowExterns(externs);
    SoInput probe;
    probe.setBuffer(text, length);
    fields_.readsVersion(probe.getIVVersion());
  }

  bool run() {
    if (coinReadsBinary()) {
      binary_ = true;
      return true;
    }
    using Next = sgtext::SceneTokens::Next;
    while (at_ < end_) {
      const char c = *at_;
      const unsigned char kind = classOf(c);
      // Most bytes start a word where Coin reads a token: looked at first.
      if (kind == kWordChar && tokens_.next() == Next::kToken) {
        if (!wordRead(word())) return false;
        continue;
      }
      // A comma outside VRML 2 text may start a name or a string; any
      // other blank, and the run of them it starts, is passed over.
      if (kind == kBlankChar && c != bytes::kComma) {
        do ++at_;
        while (at_ < end_ && classOf(*at_) == kBlankChar && *at_ != bytes::kComma);
      } else if (kind == kBlankChar && (vrml2_ || !coinsWord(c, kind))) {
        ++at_;
      } else if (kind == kLineEnd) {
        ++line_;
        ++at_;
      } else if (kind == kCommentChar) {
        skipComment();
      } else if (bytes::endsRead(c)) {
        if (!readEnds()) return false;
      } else if (coinsWord(c, kind)) {
        if (!wordRead(nextWord())) return false;
      } else if (kind == kQuoteChar && tokens_.next() == Next::kString) {
        // A ROUTE's end, quoted.
        if (!string()) return false;
        std::string& end = routeEnds_.emplace_back();
        bytes::readQuoted(std::string_view(begin_, size_t(end_ - begin_)), size_t(quoted_.data() - begin_) - 1, dialect_,
                          &end);
        if (!end.empty() && !wordRead(tokens_.routedEnd(end, routeEnds_))) return false;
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
      } else if (!wordRead(word())) {
        return false;
      }
    }
    return true;
  }

  // A VRML Shape's appearance given a node that does not stand as one is
  // refused once Coin's traversal reaches the shape, naming this line.
  void noteAppearance() {
    if (const SoType met = fields_.takeAppearanceMet(); met != SoType::badType())
      sgbridge::noteAppearanceLine(met, line_);
  }

  // A word, once read: every rule takes it.
  [[gnu::always_inline]] bool wordRead(std::string_view t) {
    const bool name = sgtext::startsName(t[0]);
    externProto_ = externProto_ || (name && t == kExternProto);
    fileField_ = name && sgbridge::mayNameFiles(t) && sgbridge::namesFiles(t);
    formatsName_ = fileField_ && sgbridge::formatsName(fields_.recordType(), t);
    if (t.size() > SoToJ3DAction::kMaxTokenBytes)
      return refuse("a name or number of more than %zu bytes", SoToJ3DAction::kMaxTokenBytes);
    tokens_.word(t);
    if (tokens_.role() == sgtext::SceneTokens::Role::kUseName && tokens_.isOpen(t))
      return refuse("USE %s inside its own DEF, a node that would hold itself", sgbridge::shown(t).c_str());
    if (!image(t)) return false;
    if (!cost_.token(t, tokens_)) return refuse("%s", cost_.reason().c_str());
    const sgtext::FieldKind kind = fields_.word(t, tokens_);
    noteAppearance();
    // A prototype's field that hands its names to a field naming files
    // names files as that field does.
    if (const sgtext::FileField file = fields_.fileField(); file != sgtext::FileField::kNone) {
      fileField_ = true;
      formatsName_ = formatsName_ || file == sgtext::FileField::kFormatted;
    }
    collecting_ = fields_.collectsNames();
    looks_ = vrml2_ ? fields_.isLooks() : 0;  // Coin reads prototypes in VRML 2 text only
    looksFrom_ = at_;
    if (!fieldValue(kind)) return false;
    if (!fields_.refusal().empty()) return refuse("%s", fields_.refusal().c_str());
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

  // The dialect Coin reads the text in, by its own reading of the header.
  static bytes::Dialect coinDialect(const char* text, size_t length) {
    SoInput probe;
    probe.setBuffer(text, length);
    return probe.isFileVRML2()   ? bytes::Dialect::kVrml2
           : probe.isFileVRML1() ? bytes::Dialect::kVrml1
                                 : bytes::Dialect::kInventor;
  }

  std::string_view word() {
    const char* begin = at_;
    const char* at = begin + 1;  // called at a word's first byte
    while (at < end_ && classOf(*at) == kWordChar) ++at;
    at_ = at;
    return {begin, size_t(at - begin)};
  }

  // Where a token, a name or a ROUTE's end is due, at a byte past which
  // Coin reads nothing: at the top level the scene ends there (or Coin's
  // read of the statement fails), inside braces or brackets Coin's read
  // fails, unless a look for an IS took the byte (and Coin reads on past
  // it).
  bool readEnds() {
    if (tokens_.depth() == 0) {
      at_ = end_;
      return true;
    }
    // The looks after the word read last, over the blanks since.
    if (looks_ > 0 && looksFrom_ <= at_) {
      const char* nul = at_;
      const int line = line_;  // the blanks before the NUL are counted
      at_ = looksFrom_;
      if (!lookForIs(std::exchange(looks_, 0))) return false;
      line_ = line;
      if (at_ > nul) return true;
      at_ = nul;
    }
    // Past a value an interface declares, and the blanks and comments after
    // it, Coin looks once more.
    if (vrml2_ && fields_.afterDeclaredValue() && bytes::takenByLook(*at_)) {
      fields_.lookedPastValue();
      ++at_;
      return true;
    }
    return refuse("%s", "a NUL byte inside braces or brackets, outside any string or comment");
  }

  // Coin's looks for an IS, as many as given, from at_: at_ moves past
  // the bytes they take.
  bool lookForIs(int looks) {
    const std::string_view text(begin_, size_t(end_ - begin_));
    for (; looks > 0; --looks) {
      const bytes::IsLook look = bytes::lookForIs(text, size_t(at_ - begin_));
      if (look.acrossBuffers)
        return refuse("a NUL byte Coin's look for an IS reads across the end of its %zu-byte read buffer",
                      bytes::kReadBufferBytes);
      if (begin_ + look.next != at_ && *at_ == '\n') ++line_;
      at_ = begin_ + look.next;
    }
    return true;
  }

  // Whether Coin reads a name or a string from the byte c (of the class):
  // past blanks and comments it reads one where it waits for one, by the
  // rules of what it waits for, whatever the bytes.
  bool coinsWord(char c, unsigned char kind) const {
    const sgtext::SceneTokens::Next next = tokens_.next();
    if (next == sgtext::SceneTokens::Next::kToken || c == bytes::kComment || bytes::isBlankIn(c, dialect_)) return false;
    return next == sgtext::SceneTokens::Next::kString ? kind != kQuoteChar : bytes::isNameChar(c, dialect_, true);
  }

  // The next word where Coin waits for a name or a string
  // (SceneTokens::next), at a byte that starts one: as Coin reads it (a
  // string's value, which a NUL may end before its bytes do).
  std::string_view nextWord() {
    const char* begin = at_;
    if (tokens_.next() == sgtext::SceneTokens::Next::kName) {
      for (bool first = true; at_ < end_ && bytes::isNameChar(*at_, dialect_, first); first = false) ++at_;
      return {begin, size_t(at_ - begin)};
    }
    at_ = begin_ + bytes::unquotedEnd(std::string_view(begin_, size_t(end_ - begin_)), size_t(at_ - begin_), dialect_);
    const std::string_view raw(begin, size_t(at_ - begin));
    std::string value = bytes::valueOf(raw);
    if (raw.starts_with(value)) return tokens_.routedEnd(raw.substr(0, value.size()), routeEnds_);
    return tokens_.routedEnd(routeEnds_.emplace_back(std::move(value)), routeEnds_);
  }

  void skipComment() {
    while (at_ < end_ && !bytes::endsComment(*at_)) ++at_;
  }

  // Reads a quoted string as Coin does; string_ holds its value when it
  // names a file.
  bool string() {
    looks_ = 0;
    const std::string_view text(begin_, size_t(end_ - begin_));
    const size_t open = size_t(at_ - begin_);
    const char* begin = at_ + 1;
    const char* close = begin_ + bytes::readQuoted(text, open, dialect_);
    const int firstLine = line_;
    line_ += int(std::count(begin, close, '\n'));
    if (size_t(close - begin) > SoToJ3DAction::kMaxStringBytes) {
      line_ = firstLine;
      return refuse("a quoted string of more than %zu bytes", SoToJ3DAction::kMaxStringBytes);
    }
    string_.clear();
    if (fileField_) bytes::readQuoted(text, open, dialect_, &string_);
    quoted_ = std::string_view(begin, size_t(close - begin));
    at_ = close < end_ ? close + 1 : end_;
    return true;
  }

  // A brace opens the body of a node, an engine or a prototype: each a
  // record of Coin's.
  bool bracket(char c) {
    ++at_;
    looks_ = 0;
    imageWords_ = 0;
    if (c == '{' && (++nodes_, !recordsFit())) return false;
    if (c == '{' || c == '[') {
      if (tokens_.depth() + 1 > SoToJ3DAction::kMaxTextNesting)
        return refuse("braces and brackets nested more than %d deep", SoToJ3DAction::kMaxTextNesting);
      tokens_.opened(c);
      cost_.opened(c, tokens_);
      if (!cost_.withinBudget()) return refuse("%s", cost_.reason().c_str());
      fields_.opened(c, tokens_);
      noteAppearance();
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
    while (at_ < end_ && (bytes::isBlankIn(*at_, dialect_) || *at_ == bytes::kComment)) {
      if (*at_ == bytes::kComment)
        skipComment();
      else if (*at_++ == '\n')
        ++line_;
    }
  }

  bool startsWord(std::string_view w) const {
    return size_t(end_ - at_) >= w.size() && std::string_view(at_, w.size()) == w &&
           (at_ + w.size() == end_ || bytes::isBlankIn(at_[w.size()], dialect_));
  }

  // The value of a string or name field as Coin reads it: quoted or
  // unquoted strings, a multiple value's in brackets, each but the last
  // followed by at most one comma of its own.  A connection ('='), an
  // ignored default ('~') or a prototype's field (IS) stands in for it.
  bool wordsValue(sgtext::FieldKind kind) {
    // Inside a prototype's body Coin looks for an IS first, reading the
    // bytes after the field's name as they come.
    if (!lookForIs(std::exchange(looks_, 0))) return false;
    skipSpace();
    if (at_ >= end_ || *at_ == '=' || *at_ == '~' || startsWord("IS")) return true;
    const int firstLine = line_;
    const sgtext::FieldNames::Value value{std::string_view(begin_, size_t(end_ - begin_)), size_t(at_ - begin_),
                                          dialect_, sgtext::isMultiple(kind)};
    const long long stringsBefore = strings_;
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
      const std::string why = sgbridge::formattedNamesRefusal(formattedNames_);
      formattedNames_.clear();
      if (!why.empty()) {
        line_ = firstLine;
        return refuse("%s", why.c_str());
      }
    }
    // Every string read made a record: none made, the value names nothing.
    if (collecting_) fields_.namesRead(value, strings_ == stringsBefore);
    tokens_.quoted();
    fields_.value();
    return true;
  }

  // One string or name: unquoted, it runs to the next white space.
  bool oneWordValue(sgtext::FieldKind kind) {
    const int firstLine = line_;
    if (*at_ == bytes::kQuote) return string() && stringRead(sgtext::FieldKind::kString, firstLine);
    const char* begin = at_;
    at_ = begin_ + bytes::unquotedEnd(std::string_view(begin_, size_t(end_ - begin_)), size_t(at_ - begin_), dialect_);
    const size_t length = size_t(at_ - begin);
    const bool name = kind == sgtext::FieldKind::kName || kind == sgtext::FieldKind::kNames;
    if (name && length > SoToJ3DAction::kMaxTokenBytes)
      return refuse("a name or number of more than %zu bytes", SoToJ3DAction::kMaxTokenBytes);
    if (!name && length > SoToJ3DAction::kMaxStringBytes)
      return refuse("an unquoted string of more than %zu bytes", SoToJ3DAction::kMaxStringBytes);
    string_ = fileField_ ? bytes::valueOf({begin, length}) : std::string();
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
    if (!fileField_) return true;
    if (formatsName_) formattedNames_.push_back(string_);
    if (const std::string why = sgbridge::fileRefusal(string_); !why.empty()) {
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
    if (sgbridge::recordBytes(strings_, nodes_) <= sgbridge::recordCap(bytes)) return true;
    return refuse("%s", sgbridge::recordsRefusal(strings_, nodes_, bytes).c_str());
  }

  // The reason in full, however long a path it quotes.  Out of line: the
  // words' road, which may refuse at every step, stays short.
  template <class... Args>
  [[gnu::noinline, gnu::cold]] bool refuse(const char* format, Args... args) {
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
  const bytes::Dialect dialect_;
  const bool vrml2_;
  bool externProto_ = false;  // the word EXTERNPROTO was read
  sgtext::RecordTypes types_;  // shared by the cost and the fields
  sgtext::SceneTokens tokens_;  // the grammar every rule below reads
  sgtext::ReadCost cost_;
  sgtext::FieldTracker fields_;
  bool fileField_ = false;  // the last name read is a field naming files
  bool formatsName_ = false;  // one whose names Coin formats (sgbridge::formatsName)
  std::vector<std::string> formattedNames_;  // the names of such a field's value so far
  bool collecting_ = false;  // where the value stands goes to the tracker (collectsNames)
  std::string string_;
  std::string_view quoted_;  // the last quoted string's bytes
  int looks_ = 0;  // Coin's looks for an IS after the word read last (FieldTracker::isLooks)
  const char* looksFrom_ = nullptr;  // where they start: the word's end
  std::deque<std::string> routeEnds_;  // ROUTE ends' values not in the text, which the rules keep views of
};

// The compressed format whose magic bytes start the text, else null: gzip
// and bzip2, the formats Coin would inflate.
const char* compressedFormat(const char* text, size_t length) {
  constexpr std::string_view kGzip = "\x1f\x8b", kBzip2 = "BZh";
  const std::string_view start(text, length);
  return start.starts_with(kGzip) ? "gzip" : start.starts_with(kBzip2) ? "bzip2" : nullptr;
}

}  // namespace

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
