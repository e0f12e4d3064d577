// The host's command text form (toolhost/records.h): writing and reading items.
#include "kyrelhost/command.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

#include "toolhost/records.h"

namespace kyrelhost {
namespace {

// The cast matters because std::isalnum is undefined for negative char values, which bytes above
// 0x7f can be.
bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool isWord(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!isWordChar(c)) return false;
  return true;
}

// Writes text so that readString gets the same bytes back: quotes and backslashes gain a
// backslash, control bytes become \x and two hex digits (a tab becomes \x09), and bytes from 0x80
// up pass unchanged.
void appendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      // Four characters and the terminating null.
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02x", byte);
      out += buf;
    } else {
      out += c;
    }
  }
  out += '"';
}

// Reads the items of a text, one at a time.
class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  // One malformed item discards the whole result; empty or blank text is valid and gives an empty
  // list.
  std::optional<std::vector<CommandItem>> items() {
    std::vector<CommandItem> out;
    for (skipBlanks(); pos_ < s_.size(); skipBlanks()) {
      CommandItem item;
      if (!readItem(item)) return std::nullopt;
      // Items are separated by blanks: "a=1b" is not two items.
      if (pos_ < s_.size() && s_[pos_] != ' ') return std::nullopt;
      out.push_back(std::move(item));
    }
    return out;
  }

 private:
  void skipBlanks() {
    while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
  }
  bool at(char c) const { return pos_ < s_.size() && s_[pos_] == c; }

  bool readItem(CommandItem& item) {
    // A value may stand without a key, in which case item.key stays empty.
    if (at('"') || at('#') || at('[') || at('(')) return readValue(item);
    const size_t start = pos_;
    while (pos_ < s_.size() && isWordChar(s_[pos_])) ++pos_;
    if (pos_ == start) return false;
    item.key = std::string(s_.substr(start, pos_ - start));
    // A word with no '=' directly after it is a flag; "a =#1" therefore fails, as '=' cannot start
    // an item.
    if (!at('=')) {
      item.kind = protoFlag;
      return true;
    }
    ++pos_;
    return readValue(item);
  }

  bool readValue(CommandItem& item) {
    if (at('"')) {
      item.kind = protoString;
      return readString(item.text);
    }
    if (at('#')) {
      item.kind = protoShape;
      int id = 0;
      if (!readId(id)) return false;
      item.ids.push_back(id);
      return true;
    }
    if (at('[')) {
      item.kind = protoShapes;
      return readIds(item.ids);
    }
    // Whatever matched no other opening character is tried as a point, and readPoint refuses it
    // unless it starts with '('.
    item.kind = protoPoint;
    return readPoint(item.point);
  }

  bool readString(std::string& out) {
    ++pos_;  // the opening quote
    while (pos_ < s_.size()) {
      const char c = s_[pos_++];
      if (c == '"') return true;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= s_.size()) return false;
      const char e = s_[pos_++];
      if (e == '"' || e == '\\') {
        out += e;
      } else if (e == 'x') {
        int value = 0;
        // Exactly two hex digits in either case: "\x4A" gives 4 * 16 + 10 = 74, and a third digit
        // would be ordinary text.
        for (int k = 0; k < 2; ++k) {
          if (pos_ >= s_.size() || !std::isxdigit(static_cast<unsigned char>(s_[pos_]))) return false;
          const char h = char(std::tolower(static_cast<unsigned char>(s_[pos_++])));
          value = value * 16 + (h <= '9' ? h - '0' : h - 'a' + 10);
        }
        out += char(value);
      } else {
        return false;
      }
    }
    return false;  // no closing quote
  }

  // Reads decimal digits, with a leading minus only if signedValue; out is set only on success.
  bool readInt(int& out, bool signedValue) {
    bool negative = false;
    if (signedValue && at('-')) {
      negative = true;
      ++pos_;
    }
    const size_t start = pos_;
    long long value = 0;
    while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) {
      value = value * 10 + (s_[pos_++] - '0');
      // Checked after every digit, so value cannot overflow long long however many digits follow.
      if (value > INT_MAX) return false;
    }
    if (pos_ == start) return false;
    out = int(negative ? -value : value);
    return true;
  }

  bool readId(int& out) {
    if (!at('#')) return false;
    ++pos_;
    return readInt(out, false);
  }

  // "[]" gives an empty list. Unterminated text ends the loop too, because readId fails where no
  // '#' is left.
  bool readIds(std::vector<int>& out) {
    ++pos_;  // [
    for (skipBlanks(); !at(']'); skipBlanks()) {
      int id = 0;
      if (!readId(id)) return false;
      out.push_back(id);
      // Ids need a blank between them: "[#1#2]" is refused.
      if (!at(' ') && !at(']')) return false;
    }
    ++pos_;
    return true;
  }

  // No blanks are allowed inside: "(1,-2)" is read, "(1, -2)" is not.
  bool readPoint(int (&p)[2]) {
    if (!at('(')) return false;
    ++pos_;
    if (!readInt(p[0], true) || !at(',')) return false;
    ++pos_;
    if (!readInt(p[1], true) || !at(')')) return false;
    ++pos_;
    return true;
  }

  // Only a view, so the caller's text must outlive the Reader; the items hold their own copies.
  std::string_view s_;
  size_t pos_ = 0;
};

}  // namespace

// Starts an item: a separating blank, then the key, with '=' when a value follows. An empty key is
// accepted only for values. The key is checked before text_ changes, so a refusal leaves the
// command as it was.
bool CommandText::begin(std::string_view key, bool needsKey) {
  if (key.empty() ? needsKey : !isWord(key)) return false;
  if (!text_.empty()) text_ += ' ';
  text_ += key;
  if (!key.empty() && !needsKey) text_ += '=';
  return true;
}

bool CommandText::addFlag(std::string_view key) { return begin(key, true); }

bool CommandText::addString(std::string_view key, std::string_view text) {
  if (!begin(key, false)) return false;
  appendQuoted(text_, text);
  return true;
}

bool CommandText::addShape(std::string_view key, int id) {
  // The id is tested first because begin already appends; readId accepts no minus sign.
  if (id < 0 || !begin(key, false)) return false;
  text_ += '#' + std::to_string(id);
  return true;
}

bool CommandText::addShapes(std::string_view key, const std::vector<int>& ids) {
  // All ids are checked before anything is written, so one negative id cannot leave a half-written
  // list.
  for (int id : ids)
    if (id < 0) return false;
  if (!begin(key, false)) return false;
  text_ += '[';
  // Ids 3 and 5 become "[#3 #5]".
  for (size_t i = 0; i < ids.size(); ++i) text_ += (i ? " #" : "#") + std::to_string(ids[i]);
  text_ += ']';
  return true;
}

bool CommandText::addPoint(std::string_view key, int x, int y) {
  if (!begin(key, false)) return false;
  text_ += '(' + std::to_string(x) + ',' + std::to_string(y) + ')';
  return true;
}

std::optional<std::vector<CommandItem>> parseCommand(std::string_view text) { return Reader(text).items(); }

// Returns the first match in text order, or null. A null or empty key matches any item of the
// kind, keyed or not. The pointer refers into items and is valid only while that vector is
// unchanged.
const CommandItem* findItem(const std::vector<CommandItem>& items, const char* key, int kind) {
  const bool anyKey = !key || !*key;
  for (const CommandItem& item : items)
    if (item.kind == kind && (anyKey || item.key == key)) return &item;
  return nullptr;
}

}  // namespace kyrelhost
