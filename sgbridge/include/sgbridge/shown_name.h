// A name or URL as the scene checks and the import's notes quote it: cut
// to kShownNameBytes bytes, so that a hostile name of a kilobyte does not
// fill the message (a path is quoted whole: its last part names the file).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sgbridge {

constexpr size_t kShownNameBytes = 48;

inline std::string shown(std::string_view name) {
  return name.size() <= kShownNameBytes ? std::string(name) : std::string(name.substr(0, kShownNameBytes)) + "...";
}

}  // namespace sgbridge
