// The yardstick of a picture: Coin's own GL render of a scene text, headless
// through OSMesa, as Coin's viewers draw it.  The scene's last camera where
// it stands; near and far round the shapes as the viewers' automatic
// clipping puts them (the nearest and farthest vertex along the view, a
// thousandth of slack, a perspective near plane no nearer than a
// ten-thousandth of the far one, a parallel one no nearer than the eye's
// plane); a headlight (a directional light along the view) and a mid-grey
// background.
#pragma once

#include <string>

namespace coingl {

struct Render {
  bool drawn = false;  // Coin read the scene, found a camera and drew it
  int width = 0, height = 0;
  std::string rgb;  // top row first
  int at(int x, int y, int channel) const {
    return static_cast<unsigned char>(rgb[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(channel)]);
  }
};

Render coinRender(const std::string& text, int width, int height);

}  // namespace coingl
