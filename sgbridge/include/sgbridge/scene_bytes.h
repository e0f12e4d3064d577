// The bytes Coin's text reader gives a meaning, as its SoInput and SbName
// read them: defined once for the scene text check and the EXTERNPROTO
// statements' tokens, so that each splits a text where Coin does.  A test
// reads each class with plain Coin (sgbridge/tests/scene_bytes_test.cpp).
//
// Coin reads three dialects, told by the header line (the first line when
// it starts with '#', up to a CR or an LF): VRML 2, VRML 1, and Inventor
// (any other header).  Bytes past 0x7f are neither blanks nor letters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sgbridge::bytes {

enum class Dialect : unsigned char { kInventor, kVrml1, kVrml2 };

// White space as Coin skips it between tokens: the C locale's, which Coin
// spells out itself (a vertical tab and a form feed included).  A NUL is
// no blank (see below).
constexpr bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A text of blanks alone: Coin reads no scene from it, whatever the header
// says (there is none), and the file is empty.  A NUL is no blank: a file
// holding one is not.
constexpr bool holdsOnlyBlanks(std::string_view text) {
  for (const char c : text)
    if (!isBlank(c)) return false;
  return true;
}

// A NUL byte.  Coin reads the text a byte at a time but keeps what it
// read in C strings, and takes a NUL for no blank, no letter and no
// bracket: what a NUL means depends on the place it stands in (and, in a
// prototype's body, on Coin's looks for an IS: lookForIs).
constexpr char kNul = '\0';

enum class Place : unsigned char {
  kTokenStart,  // where a token is due: a type, a keyword, a field's name, a number, a bracket,
                // a DEF or USE name, a ROUTE's end
  kInWord,      // inside a token or a name, past its first byte
  kInString,    // inside a quoted string, or an unquoted one: a string field's value (from its
                // first byte), a ROUTE's end past its first byte
  kInComment,   // inside a comment or the header line
  kIsLook,      // where Coin, in a prototype's body, looks for an IS (lookForIs) and reaches it
};

enum class NulMeaning : unsigned char {
  // Coin reads nothing past it: at the top level, where a statement may
  // start, the scene ends there (a scene padded with NULs reads, whatever
  // follows them); anywhere else Coin's read fails, unless a look for an
  // IS took it first (kIsLook).
  kEndsRead,
  kEndsWord,   // the word ends before it, and the NUL stands where a token is due
  kEndsValue,  // the value ends before it; the string runs on to its closing quote, or to the next blank
  kPassed,     // passed over with the comment
  kTaken,      // taken by the look for an IS: Coin reads on past it
};

// The one table of what a NUL means, by place; every check asks it.
constexpr NulMeaning nulMeaning(Place place) {
  switch (place) {
    case Place::kTokenStart: return NulMeaning::kEndsRead;
    case Place::kInWord: return NulMeaning::kEndsWord;
    case Place::kInString: return NulMeaning::kEndsValue;
    case Place::kInComment: return NulMeaning::kPassed;
    case Place::kIsLook: return NulMeaning::kTaken;
  }
  return NulMeaning::kEndsRead;
}

// Inside a prototype's body (and the interfaces of the prototypes it
// defines) Coin looks for the keyword IS where a field's value may start,
// reading bytes as they come: blanks (isBlank, no comma), then an I, an S
// and a blank.  Finding none, it puts the bytes it read back as a C string
// and steps its read buffer back by that string's length: a look that ends
// at a NUL takes the first byte it read (the NUL itself, when the NUL came
// first) and leaves the rest, the NUL included.  Where the bytes it read
// run across the end of its read buffer (kReadBufferBytes from the start
// of the text, and each such length on) it takes another byte instead.
// Coin looks:
//   - after the name of a record's field: twice (as it reads the name, and
//     as the field reads its value);
//   - after the name a Script's declaration gives a field: once;
//   - in such an interface, after a declared field's name: once (an
//     EXTERNPROTO's too); after an event's name: twice;
//   - in such an interface, after a declared field's value: once more,
//     past the blanks and comments after it (so that it takes a NUL that
//     stands there first, whatever came before).
constexpr size_t kReadBufferBytes = 131072;
constexpr char kLookI = 'I', kLookS = 'S';

// Whether a look for an IS that reaches the byte takes it (Coin reads on
// past it).
constexpr bool takenByLook(char c) { return c == kNul && nulMeaning(Place::kIsLook) == NulMeaning::kTaken; }

struct IsLook {
  size_t next;       // where Coin reads on: past the byte the look took, else where it began
  bool acrossBuffers;  // the look took a byte by where Coin's read buffer ends
};

// One look for an IS from text[at] (an offset from the start of what Coin
// reads): where Coin reads on.
constexpr IsLook lookForIs(std::string_view text, size_t at) {
  enum { kWaitI, kExpectS, kExpectBlank } state = kWaitI;
  for (size_t p = at; p < text.size(); ++p) {
    const char c = text[p];
    if (takenByLook(c)) return {at + 1, at / kReadBufferBytes != p / kReadBufferBytes};
    switch (state) {
      case kWaitI:
        if (c == kLookI) state = kExpectS;
        else if (!isBlank(c)) return {at, false};
        break;
      case kExpectS:
        if (c != kLookS) return {at, false};
        state = kExpectBlank;
        break;
      case kExpectBlank: return {at, false};  // an IS (a blank) or none: every byte put back
    }
  }
  return {at, false};
}

// Whether Coin reads nothing past the byte where a token is due.
constexpr bool endsRead(char c) { return c == kNul && nulMeaning(Place::kTokenStart) == NulMeaning::kEndsRead; }
// Whether the byte ends the word (a token or a name) it stands in.
constexpr bool endsWord(char c) { return c == kNul && nulMeaning(Place::kInWord) == NulMeaning::kEndsWord; }
// Whether the byte ends the value of the string it stands in.
constexpr bool endsValue(char c) { return c == kNul && nulMeaning(Place::kInString) == NulMeaning::kEndsValue; }

// Coin gathers a string's bytes (a quoted one's as its escapes give
// them) 255 at a time into a C string it appends to the value: a NUL ends
// what its own run of 255 bytes gives, and the next run gives its bytes
// again.
constexpr size_t kStringRunBytes = 255;

// Appends the bytes of a string to a value as Coin does; given every byte
// in turn, from the string's first.
struct ValueBuilder {
  std::string* value;
  size_t bytes = 0;
  bool cut = false;  // a NUL ended the run read now
  void add(char c) {
    if (bytes++ % kStringRunBytes == 0) cut = false;
    cut = cut || endsValue(c);
    if (!cut) value->push_back(c);
  }
};

// The value Coin keeps of a string whose bytes are given.
inline std::string valueOf(std::string_view string) {
  std::string value;
  ValueBuilder builder{&value};
  for (const char c : string) builder.add(c);
  return value;
}

// Coin skips a comma as white space in VRML 2 text; in Inventor and VRML 1
// text it separates the values of a multiple field and ends a number or
// an identifier, but is part of a DEF or USE name (isNameChar).
constexpr char kComma = ',';
constexpr bool isBlankIn(char c, Dialect dialect) { return isBlank(c) || (dialect == Dialect::kVrml2 && c == kComma); }

// A comment runs from '#' outside a string to the end of its line: Coin
// ends a line at a CR or an LF.
constexpr char kComment = '#';
constexpr bool endsLine(char c) { return c == '\n' || c == '\r'; }
// Whether the byte ends the comment (or the header line) it stands in: a
// line's end, or a NUL the comment does not pass over.
constexpr bool endsComment(char c) {
  return endsLine(c) || (c == kNul && nulMeaning(Place::kInComment) != NulMeaning::kPassed);
}

constexpr bool isBracket(char c) { return c == '{' || c == '}' || c == '[' || c == ']'; }

// An identifier (a type's, a field's, a keyword): SbName::isIdentStartChar
// and isIdentChar, ASCII letters and digits and '_', no digit first.
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
constexpr bool isIdentChar(char c) { return isIdentStart(c) || isDigit(c); }

// A number starts with a digit, a sign or a point (Coin's integers also
// take "0x" and hexadecimal digits, its reals an exponent): never a name.
constexpr bool startsNumber(char c) { return isDigit(c) || c == '+' || c == '-' || c == '.'; }

// A byte of a DEF or USE name, which Coin reads with no identifier's
// rules (SoInput::read of a name that need not be an identifier): in
// Inventor text every byte past the space (a NUL ends the name: endsWord);
// in VRML any byte past the space but the quote, '#', the apostrophe, the
// comma, the point, the backslash and the braces (VRML 2 also the square
// brackets and DEL; VRML 1 also '+'); first, no digit, and in VRML 2 no
// sign.
constexpr bool isNameChar(char c, Dialect dialect, bool first) {
  const auto byte = static_cast<unsigned char>(c);
  static_assert(endsWord(kNul));
  if (byte <= 0x20) return false;
  if (dialect == Dialect::kInventor) return true;
  if (first && isDigit(c)) return false;
  switch (c) {
    case '"': case '#': case '\'': case ',': case '.': case '\\': case '{': case '}': return false;
    case '+': return dialect == Dialect::kVrml2 && !first;
    case '-': return dialect == Dialect::kVrml1 || !first;
    case '[': case ']': case '\x7f': return dialect == Dialect::kVrml1;
    default: return true;
  }
}

// A quoted string: from '"' to the next '"' not escaped.  Coin takes a
// backslash before a quote for the quote (but in Inventor and VRML 1 text
// a backslash and a quote ending a line are the backslash and the string's
// end); in VRML 2 text two backslashes for one; any other backslash stands.
constexpr char kQuote = '"';
constexpr char kEscape = '\\';

// Reads the quoted string whose opening quote is text[open] as Coin does:
// answers the index of its closing quote, text.size() when it has none
// (Coin's read fails there), and appends its value (valueOf) to *value
// unless null.
inline size_t readQuoted(std::string_view text, size_t open, Dialect dialect, std::string* value = nullptr) {
  ValueBuilder builder{value};
  size_t at = open + 1;
  while (at < text.size()) {
    char c = text[at];
    if (c == kQuote) return at;
    ++at;
    if (c == kEscape && at < text.size()) {
      const char next = text[at];
      if (next == kQuote && (dialect == Dialect::kVrml2 || at + 1 >= text.size() || text[at + 1] != '\n')) {
        c = kQuote;
        ++at;
      } else if (next == kEscape && dialect == Dialect::kVrml2) {
        ++at;
      }
    }
    if (value) builder.add(c);
  }
  return text.size();
}

// Reads an unquoted string (a ROUTE's ends, a string field's value) from
// text[begin] as Coin does: up to the next blank, whatever it holds (its
// value is valueOf those bytes).
inline size_t unquotedEnd(std::string_view text, size_t begin, Dialect dialect) {
  while (begin < text.size() && !isBlankIn(text[begin], dialect)) ++begin;
  return begin;
}

}  // namespace sgbridge::bytes
