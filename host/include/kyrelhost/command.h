// The stand-in host's writer and reader of command texts: tool commands,
// answers and results, in the grammar that toolhost/records.h states as
// the contract between the host and the plug-ins.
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
