// The yardstick of a file's camera: where Coin's own camera puts points on
// a picture.  The last camera of the scene text (an Inventor or VRML 1.0
// perspective or orthographic camera, or a VRML 97 Viewpoint), its view
// volume at the picture's aspect as Coin's viewers draw it (the default
// viewport mapping: a camera's angle or height spans the picture's smaller
// side, as a Viewpoint's field of view, the view's smallest angle, does),
// with the transformations above it on its path.
#pragma once

#include <array>
#include <string>
#include <vector>

class SoNode;
class SoPath;
class SoSeparator;
class SoType;

namespace coincamera {

// The scene text as Coin reads it (Coin set up first), unreferenced; null
// when Coin refuses it.
SoSeparator* readScene(const std::string& text);
// The path to the last node of the type in traversal order, referenced;
// null when there is none.
SoPath* lastOf(SoNode* root, SoType type);

using Vec = std::array<double, 3>;

struct Spot {
  bool shown = false;   // ahead of a perspective camera's eye
  double x = 0, y = 0;  // pixels from the picture's top left
};

struct CoinView {
  bool found = false;  // Coin read the scene and found a camera in it
  std::vector<Spot> spots;
  Vec eye{}, way{};
  bool parallel = false;
};

// The camera of the scene text in a width x height picture and where it
// puts each point.
CoinView coinView(const std::string& text, int width, int height, const std::vector<Vec>& points);

// ---- The scene the camera tests draw ---------------------------------------------

// A white box 2 wide at the origin and a cube 1 wide at 4 along each axis,
// each of its own colour (channels 0 or 1); every length times a scale.
struct Marker {
  const char* name;
  Vec at;
  std::array<int, 3> rgb;
};
inline constexpr Marker kMarkers[] = {{"red +x", {4, 0, 0}, {1, 0, 0}},   {"magenta -x", {-4, 0, 0}, {1, 0, 1}},
                                      {"green +y", {0, 4, 0}, {0, 1, 0}}, {"cyan -y", {0, -4, 0}, {0, 1, 1}},
                                      {"blue +z", {0, 0, 4}, {0, 0, 1}},  {"yellow -z", {0, 0, -4}, {1, 1, 0}}};

// The camera text (a camera node, or nodes holding or ending in one) and
// the markers at the scale, in VRML 97 or Inventor.
std::string markerScene(bool vrml, const std::string& camera, double scale);

}  // namespace coincamera
