/*
 * Copies the scene text line by line and puts the names kept beside it back as DEF prefixes of the
 * Separators at their places, counted from 0 outside wrapper kits.
 */
#include "named_scene_text.h"

#include <vector>

std::string NamedSceneText(const std::string& text, const SceneNamesBeside& beside) {
  std::string out;
  out.reserve(text.size() + 32 * beside.names.size());
  long long place = 0;
  size_t next = 0;  // of beside.names
  std::vector<size_t> kits;  // indents of the wrapper kits open
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    size_t body = at;
    while (body < end && text[body] == '\t') ++body;
    const std::string line = text.substr(body, end - body);
    const bool kit = line.find(" WrapperKit {") != std::string::npos && line.rfind("DEF ", 0) == 0;
    const bool separator =
        line == "Separator {\n" || (line.rfind("DEF ", 0) == 0 && line.find(" Separator {\n") != std::string::npos);
    const size_t indent = body - at;
    // Nodes inside a kit close at deeper indents, so only a brace at the kit's own indent ends it.
    if (!kits.empty() && line == "}\n" && indent == kits.back()) kits.pop_back();
    out.append(text, at, indent);
    if (separator && kits.empty()) {
      // Only the next name is compared, so the names must come in ascending order of place.
      if (next < beside.names.size() && beside.names[next].first == place) out += "DEF " + beside.names[next++].second + " ";
      ++place;
    }
    out += line;
    if (kit) kits.push_back(indent);
    at = end;
  }
  return out;
}
