// The scene text with the names kept beside it written back, for the
// tests' checks and dumps of the text.
#pragma once

#include <string>

#include "sgbridge/names_beside.h"

// The scene text as it reads with the names beside it written back as DEFs
// of their Separators (the text the writer once wrote): for checks and
// dumps of the text.  Separators inside wrapper kits are not counted, as
// the writer counts none there.
std::string NamedSceneText(const std::string& text, const SceneNamesBeside& beside);
