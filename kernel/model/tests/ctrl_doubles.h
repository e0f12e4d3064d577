// Test doubles of the construction generators that regeneration calls: each
// records its call and answers what the test arranged.  Linked into the
// editing tests in place of the not-yet-built entry points.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "geokern/object.h"

namespace doubles {

// Names of the doubles called since the last reset, in order, with the
// arguments that matter to the tests ("Interpol_NURBS_REP3D 3,3,6").
std::vector<std::string>& calls();
// What the next generator call returns (null when unset); called with the
// generator's name.
std::function<GEN3D*(const std::string&)>& generate();

// Clears the calls and the arrangements.
void reset();

}  // namespace doubles
