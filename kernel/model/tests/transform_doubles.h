// Test doubles of the not-yet-built services the rotation code calls: each
// records its call.
#pragma once

#include <string>
#include <vector>

namespace transform_doubles {

// Calls since the last reset, in order ("RotateTopoParam").
std::vector<std::string>& calls();
void reset();

}  // namespace transform_doubles
