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
// bracket: what a NUL means depends on the place it stands in.
constexpr char kNul = '\0';

enum class Place : unsigned char {
  kTokenStart,  // where a token is due: a type, a keyword, a field's name, a number, a bracket,
                // a DEF or USE name, a ROUTE's end
  kInWord,      // inside a token or a name, past its first byte
  kInString,    // inside a quoted string, or an unquoted one: a string field's value (from its
                // first byte), a ROUTE's end past its first byte
  kInComment,   // inside a comment or the header line
};

enum class NulMeaning : unsigned char {
  // Coin reads nothing past it: at the top level, where a statement may
  // start, the scene ends there (a scene padded with NULs reads, whatever
  // follows them); anywhere else Coin's read fails.
  kEndsRead,
  kEndsWord,   // the word ends before it, and the NUL stands where a token is due
  kEndsValue,  // the value ends before it; the string runs on to its closing quote, or to the next blank
  kPassed,     // passed over with the comment
};

// The one table of what a NUL means, by place; every check asks it.
constexpr NulMeaning nulMeaning(Place place) {
  switch (place) {
    case Place::kTokenStart: return NulMeaning::kEndsRead;
    case Place::kInWord: return NulMeaning::kEndsWord;
    case Place::kInString: return NulMeaning::kEndsValue;
    case Place::kInComment: return NulMeaning::kPassed;
  }
  return NulMeaning::kEndsRead;
}

// Whether Coin reads nothing past the byte where a token is due.
constexpr bool endsRead(char c) { return c == kNul && nulMeaning(Place::kTokenStart) == NulMeaning::kEndsRead; }
// Whether the byte ends the word (a token or a name) it stands in.
constexpr bool endsWord(char c) { return c == kNul && nulMeaning(Place::kInWord) == NulMeaning::kEndsWord; }
// Whether the byte ends the value of the string it stands in.
constexpr bool endsValue(char c) { return c == kNul && nulMeaning(Place::kInString) == NulMeaning::kEndsValue; }

// The value Coin keeps of a string whose bytes are given.
constexpr std::string_view valueOf(std::string_view string) {
  size_t end = 0;
  while (end < string.size() && !endsValue(string[end])) ++end;
  return string.substr(0, end);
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
    if (value && endsValue(c)) value = nullptr;
    if (value) value->push_back(c);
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
