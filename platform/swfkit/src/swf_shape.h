// A shape as the movie draws it (fills and lines in twips) and its
// DefineShape3 tag; what the records need of a shape and nothing of the
// kernel's view (swf_view.h draws the shapes).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "swfkit/flash_writer.h"

namespace swfkit {

struct TwipPoint {
  int32_t x, y;
};

// The three line styles of every shape, 1-based as the records use them.
enum LineKind : int { kSilhouette = 1, kCrease = 2, kInternal = 3 };
constexpr int kLineKinds = 3;

struct LineStyle {
  unsigned width;  // twips
  std::array<uint8_t, 3> rgb;
};

struct ShapeDrawing {
  struct Fill {
    std::vector<TwipPoint> outline;  // closed implicitly
    std::array<uint8_t, 3> rgb;
  };
  struct Line {
    TwipPoint a, b;
    LineKind kind;
  };
  std::vector<Fill> fills;  // painter's order, farthest first
  std::vector<Line> lines;
  std::array<LineStyle, kLineKinds> lineStyles;
  double depth = 0;  // mean depth of the points drawn
};

// The options that shape a drawing.
struct DrawOptions {
  bool internalEdges;
  double creaseAngle;     // radians
  double silhouetteSize;  // twips
  FlashFile::Mode mode;
  int screenSize;         // pixels of the frame's width
};

// The frame's size in twips for a screen size: the width, and three
// quarters of it as the height.
TwipPoint frameSize(int screenSize);

// The DefineShape3 tag of the drawing under the character id.
std::string defineShapeTag(int id, const ShapeDrawing& drawing);

}  // namespace swfkit
