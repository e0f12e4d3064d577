// What the two transports share inside the desktop library: the process's
// registry of clipboard format names and the rule for names.
#pragma once

#include <string>
#include <string_view>

namespace kyrelplatform::detail {

// Not empty, at most kMaxLinkName bytes, no '/' and no NUL.
bool validLinkName(std::string_view name);
// The format's number, registered on first use; 0 for an invalid name.
unsigned formatNumber(std::string_view name);
// The name of a registered number; null for any other.
const std::string* formatName(unsigned number);

}  // namespace kyrelplatform::detail
