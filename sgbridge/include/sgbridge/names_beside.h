// The names of a scene text's parts kept beside the text.  Every name Coin
// reads as a DEF stays in its name table for the life of the process, and
// each later lookup of any name walks past it; so the scene writer writes a
// part's name as a DEF only where a USE may name the part, and otherwise
// keeps the identifier here, by the place of the part's Separator among the
// Separators of the text.  The traversal gives each such Separator its name
// as if Coin had read it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "sgbridge/export.h"

struct SceneNamesBeside {
  // Separators the text opens, in the order Coin reads them (those inside
  // wrapper kits not counted).
  long long separators = 0;
  // (place among those Separators, from 0; identifier), places ascending.
  std::vector<std::pair<long long, std::string>> names;
};

SGBRIDGE_BEGIN_C
// The names beside the last scene text, valid until wrReleaseScene or the
// next wrBeginScene.
SGBRIDGE_API const SceneNamesBeside& wrNamesBeside(void);
SGBRIDGE_END_C

// The scene text as it reads with the names beside it written back as DEFs
// of their Separators (the text the writer once wrote): for checks and
// dumps of the text.  Separators inside wrapper kits are not counted, as
// the writer counts none there.
inline std::string NamedSceneText(const std::string& text, const SceneNamesBeside& beside) {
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
    if (!kits.empty() && line == "}\n" && indent == kits.back()) kits.pop_back();
    out.append(text, at, indent);
    if (separator && kits.empty()) {
      if (next < beside.names.size() && beside.names[next].first == place) out += "DEF " + beside.names[next++].second + " ";
      ++place;
    }
    out += line;
    if (kit) kits.push_back(indent);
    at = end;
  }
  return out;
}
