// Scenes written by the DXF containers and generators, read back with Coin
// in world coordinates: every vertex of every line segment and triangle a
// traversal meets, with the matrices above it applied.
#pragma once

#include <Inventor/SbVec3f.h>

#include <functional>
#include <string>
#include <vector>

#include "coin_check.h"

#include "dxf/entities/dxf_polyline.h"

namespace dxfio {
class DXFLayerList;
}

namespace dxfio::scenetest {

// A POLYLINE of flags (and counts M, N) over the vertices.
DXFPolyline polylineOf(int flags, const std::vector<POINT3D>& vertices, int m = 0, int n = 0);

// Parses the file at path into list; false when it cannot be opened.
bool parseDxfFile(DXFLayerList& list, const std::string& path);
// Parses text ("/" standing for a line end) into list; the parse's result.
int parseDxfText(DXFLayerList& list, std::string text);

// The scene text of one product "p" holding what body writes.
std::string sceneOf(const std::function<void()>& body);

struct WorldShapes {
  std::vector<SbVec3f> lineVertices;      // two per segment
  std::vector<SbVec3f> triangleVertices;  // three per triangle
};
// What a traversal of the scene draws, in world coordinates.
WorldShapes worldShapes(const sgtest::CoinScene& scene);

// The value of every "DEF name" and "USE name" of the text, in order.
std::vector<std::string> defsAndUses(const std::string& text);

}  // namespace dxfio::scenetest
