// A polygon mesh as the outside libraries take it: points and facet corner
// lists indexing them.
#pragma once

#include <array>
#include <vector>

namespace outside {

struct Mesh {
  std::vector<std::array<double, 3>> points;
  std::vector<std::vector<int>> facets;
};

}  // namespace outside
