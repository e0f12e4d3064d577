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
