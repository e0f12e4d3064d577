// The stand-in host's text form of tool commands, answers and results.
//
// A text is a blank-separated list of items:
//   word                 a flag (kind 0); word is [A-Za-z0-9_]+
//   word=value           a value under a key
//   value                a value without key
// and a value is one of
//   "text"               a string (kind 7): \" and \\ stand for " and \,
//                        \xHH for any byte below 0x20 and 0x7f; other bytes
//                        stand as they are
//   #id                  one shape (kind 5) by object id
//   [#id #id ...]        shapes (kind 6), [] when empty
//   (x,y)                a point (kind 4) of two ints
// Every value is delimited by its own syntax, so no text inside a string can
// end it early or make a key of its own.  Shapes travel by object id and
// are resolved in the current window by the reader.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kyrelhost {

struct CommandItem {
  std::string key;  // empty for a value without key
  int kind = 0;     // protoKind
  std::string text;      // kind 7
  std::vector<int> ids;  // kind 5 (one id) and kind 6
  int point[2] = {0, 0};  // kind 4
};

// Appends items to a command text.  Each adder refuses (false, nothing
// appended) a key that is not a word; an empty key makes a value without
// key, except for a flag, which needs one.
class CommandText {
 public:
  bool addFlag(std::string_view key);
  bool addString(std::string_view key, std::string_view text);
  bool addShape(std::string_view key, int id);
  bool addShapes(std::string_view key, const std::vector<int>& ids);
  bool addPoint(std::string_view key, int x, int y);
  const std::string& text() const { return text_; }
  void clear() { text_.clear(); }

 private:
  bool begin(std::string_view key, bool needsKey);
  std::string text_;
};

// The items of a text; nullopt when the text is not of this form (nothing
// of a malformed text is used).
std::optional<std::vector<CommandItem>> parseCommand(std::string_view text);

// The first item of that kind with that key; a null or empty key takes the
// first item of the kind whatever its key.  Null when none.
const CommandItem* findItem(const std::vector<CommandItem>& items, const char* key, int kind);

}  // namespace kyrelhost
