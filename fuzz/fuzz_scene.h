// What the fuzz targets that make kernel objects share: a window of the
// stand-in host, made on first use, and the check that a mesh they leave
// can be walked.
#pragma once

#include "geokern/object.h"
#include "geokern/window.h"
#include "kyrelhost/host.h"
#include "kyrelhost/plugins.h"

namespace fuzz {

inline WINDOW3D* sceneWindow() {
  static WINDOW3D* window = [] {
    kyrelhost::bind();
    kyrelhost::bindTools();
    return kyrelhost::openWindow();
  }();
  return window;
}

// Traps unless the facet list walks to its end exactly: counts of at
// least 1, indices below the point count.
inline void trapUnlessWalkable(const REP3D* r) {
  int at = 0;
  for (int f = 0; f < r->numFacets; ++f) {
    const int k = r->facets[at++];
    if (k < 1 || at + k > r->facetLen) __builtin_trap();
    for (int i = 0; i < k; ++i, ++at)
      if (r->facets[at] < 0 || r->facets[at] >= r->numPts) __builtin_trap();
  }
  if (at != r->facetLen) __builtin_trap();
}

}  // namespace fuzz
